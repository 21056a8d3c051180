// The text input: editing over UTF-8 and escapes, moves, number fields, password fields, the
// clipboard, pastes cut at the capacity, and the number text helpers.
#include "tests/gui/kind_logic_support.h"

#include <string>
#include <vector>

#include "display/clipboard.h"
#include "gui/text_input.h"

namespace {

// Calls the input handler directly with hand-built messages, without a window, and checks the
// buffer, caret, selection and message code that result. A test binds in_ to a value with
// make_text or make_number, starts editing with focus() where it needs to, and then sends keys one
// at a time. Carets and selections are byte offsets, while max_chars and char_count count
// characters, an escape being one. Cut, copy and paste share one clipboard, which is reset before
// each test and freed after it.
constexpr uint8_t kCtrlA = 32, kCtrlC = 34, kCtrlV = 53, kCtrlX = 55;

class TextInputTest : public KindLogicTest {
 protected:
  void SetUp() override {
    KindLogicTest::SetUp();
    // Without a display the clipboard is the program's own buffer.
    clipboard_state_reset();
  }
  void TearDown() override {
    input_release(&in_);
    clipboard_buffers_free();
    KindLogicTest::TearDown();
  }
  // A test may call this several times, so the old binding is released before its buffer is
  // rewritten. The flags go in after input_init and before activate(), so that input_update
  // already sees them. The capacity includes the terminating zero: 8 holds seven bytes. The text
  // itself must fit the 128 bytes of buffer_.
  void make_text(const char* text, uint32_t capacity = 64, uint32_t max_chars = 100,
                 uint64_t flags = 0) {
    input_release(&in_);
    std::memset(buffer_, 0, sizeof buffer_);
    std::strcpy(buffer_, text);
    tv_ = {5, 0, buffer_, capacity, max_chars};
    input_init(&in_, &tv_, nullptr);
    in_.input_flags |= flags;
    activate();
  }
  void make_number(uint32_t magnitude, uint32_t maximum, uint64_t flags = 0) {
    input_release(&in_);
    nv_ = {6, magnitude, maximum, 0};
    input_init(&in_, &nv_, nullptr);
    in_.input_flags |= INPUT_NUMERIC | flags;
    activate();
  }
  void activate() {
    in_.gadget.box.rect = {0, 0, 200, 24};
    in_.gadget.flags |= GADGET_ACTIVE;
    input_update(&in_);
  }
  // The focus arrives without a press: editing starts with the caret at the end.
  void focus() {
    // Gaining and losing the grab arrive under the same message code. Here GADGET_GRAB is set
    // before the message; the last test clears it and sends MESSAGE_RELEASE instead.
    in_.gadget.flags |= GADGET_GRAB;
    MessageRecord m = message(MSG_GRAB);
    input_handler(&m, &in_.gadget);
  }
  // Returns the message as the handler left it, because the handler reports through it: a key that
  // changes the value comes back as MSG_CHANGED. The text of a key is given as a character, a code
  // point, or a character with an escape mark.
  MessageRecord key(uint8_t code, uint8_t character = 0, uint32_t flags = 0,
                    uint32_t code_point = 0, uint8_t escape = 0) {
    MessageRecord m = message(MSG_KEY, 0, 0, flags);
    KeyPayload* k = key_payload(&m);
    k->key_code = code;
    k->character = character;
    k->code_point = code_point;
    k->escape = escape;
    input_handler(&m, &in_.gadget);
    return m;
  }
  // Letter key codes count from 0 at 'a', so only lower-case letters work here. The kCtrl
  // constants are the same codes plus 32: 'v' is 21 and kCtrlV is 53.
  MessageRecord type(char c) { return key(uint8_t(c - 'a'), uint8_t(c)); }
  MessageRecord action(const char* name) {
    // The first key code whose default binding in the input's contexts is the action.
    uint32_t want = action_by_name(name);
    for (int code = 0; code < 255; ++code) {
      for (int16_t count : {int16_t(1), int16_t(-1)}) {
        KeyInput input{uint8_t(code), 0, count, 0};
        // The mask of contexts depends on the code: 32 to 95 use 256, codes above 111 use 0x4100,
        // which is 256 and 0x4000 together, and the rest use 0x4000.
        uint32_t mask = code >= 32 && code <= 95 ? 256 : code > 111 ? 0x4100 : 0x4000;
        if (keymap_lookup(input, mask) != want) continue;
        MessageRecord m = message(MSG_KEY, 0, 0, code == kKeyWheel ? MESSAGE_WHEEL : 0);
        key_payload(&m)->key_code = uint8_t(code);
        key_payload(&m)->count = count;
        input_handler(&m, &in_.gadget);
        return m;
      }
    }
    // An unbound name marks the test as failed but does not stop it; the caller gets an empty
    // message.
    ADD_FAILURE() << "no key for " << name;
    return {};
  }
  std::string shown() {
    std::string out;
    for (const InputSegment& s : in_.segments)
      if (s.length > 0) out.append(s.text, size_t(s.length));
    return out;
  }

  InputGadget in_{};
  TextValue tv_{};
  NumberValue nv_{};
  char buffer_[128];
};

// The four characters put the caret at byte 10. Backspace takes the whole three-byte escape, back
// to 7, left crosses the four-byte character to 3, and delete then removes those four bytes at
// once.
TEST_F(TextInputTest, TypingAndBackspaceNeverCutACharacter) {
  make_text("");
  focus();
  EXPECT_TRUE(in_.input_flags & INPUT_EDITING);
  MessageRecord m = type('a');
  EXPECT_EQ(m.code, MSG_CHANGED);
  key(kKeyNone, 0, 0, 0xE9);            // é as a code point: two UTF-8 bytes
  key(kKeyNone, 0, 0, 0x1F600);         // four bytes
  key(kKeyNone, 'e', 0, 0, '\'');       // an escape of three bytes
  EXPECT_STREQ(buffer_, "a\xC3\xA9\xF0\x9F\x98\x80\\'e");
  EXPECT_EQ(in_.cursor, 1u + 2 + 4 + 3);
  EXPECT_EQ(in_.char_count, 4u);
  key(kKeyBackspace);
  EXPECT_STREQ(buffer_, "a\xC3\xA9\xF0\x9F\x98\x80");
  action("left");
  EXPECT_EQ(in_.cursor, 3u);
  key(kKeyDelete);
  EXPECT_STREQ(buffer_, "a\xC3\xA9");
  key(kKeyBackspace);
  EXPECT_STREQ(buffer_, "a");
}

// With nothing to delete or cross, these keys leave the field alone and INPUT_ENDED clear. Under
// INPUT_AUTO_ADVANCE the same keys are recorded in end_key, and the backspace message comes back
// as MSG_CHANGED.
TEST_F(TextInputTest, EmptyFieldIgnoresDeletesAndReportsWithAutoAdvance) {
  make_text("");
  focus();
  key(kKeyBackspace);
  key(kKeyDelete);
  action("left");
  action("first");
  EXPECT_STREQ(buffer_, "");
  EXPECT_FALSE(in_.input_flags & INPUT_ENDED);
  in_.input_flags |= INPUT_AUTO_ADVANCE;
  MessageRecord m = key(kKeyBackspace);
  EXPECT_EQ(in_.end_key, kKeyBackspace);
  EXPECT_EQ(m.code, MSG_CHANGED);
  action("left");
  EXPECT_EQ(in_.end_key, 'p');
}

// Seven bytes and the terminating zero fill a capacity of 8. The extra character is dropped either
// way; only INPUT_AUTO_ADVANCE hands it on in end_char.
TEST_F(TextInputTest, FullBufferRefusesAndReportsTheCharacterAtTheEnd) {
  make_text("abcdefg", 8);
  focus();
  type('h');
  EXPECT_STREQ(buffer_, "abcdefg");
  EXPECT_FALSE(in_.input_flags & INPUT_ENDED);
  in_.input_flags |= INPUT_AUTO_ADVANCE;
  MessageRecord m = type('h');
  EXPECT_STREQ(buffer_, "abcdefg");
  EXPECT_TRUE(in_.input_flags & INPUT_ENDED);
  EXPECT_EQ(in_.end_char, 'h');
  EXPECT_EQ(m.code, MSG_CHANGED);
  // A multi-byte character that would not fit is refused whole.
  make_text("abcdef", 8);
  focus();
  // U+20AC needs three bytes in UTF-8, but after six bytes and the terminating zero only one of
  // the eight is free.
  key(kKeyNone, 0, 0, 0x20AC);
  EXPECT_STREQ(buffer_, "abcdef");
}

// The limit of 3 counts characters, not bytes: "ab" and one two-byte letter reach it with four
// bytes, so the second letter is refused though the buffer has room.
TEST_F(TextInputTest, LargestNumberOfCharactersHolds) {
  make_text("ab", 64, 3);
  focus();
  key(kKeyNone, 0, 0, 0xE9);
  key(kKeyNone, 0, 0, 0xE9);
  EXPECT_STREQ(buffer_, "ab\xC3\xA9");
}

TEST_F(TextInputTest, WordMovesStopBeforeTheSpace) {
  make_text("ab cd");
  focus();
  action("page_left");
  EXPECT_EQ(in_.cursor, 2u);
  action("first");
  action("page_right");
  EXPECT_EQ(in_.cursor, 2u);
  // Multi-byte letters count as word characters.
  make_text("\xC3\xA9\xC3\xA9 x");
  focus();
  action("first");
  action("page_right");
  // Two letters of two bytes each put the space at byte 4; stopping inside or between them would
  // give a smaller offset.
  EXPECT_EQ(in_.cursor, 4u);
}

TEST_F(TextInputTest, WordMovesStepPastTheSeparatorTheyStandBefore) {
  make_text("ab, cd ef");
  focus();
  action("first");
  std::vector<uint32_t> forward, back;
  // The fifth move in each direction has nowhere to go and must leave the caret at 9 or at 0.
  for (int i = 0; i < 5; ++i) {
    action("page_right");
    forward.push_back(in_.cursor);
  }
  for (int i = 0; i < 5; ++i) {
    action("page_left");
    back.push_back(in_.cursor);
  }
  EXPECT_EQ(forward, (std::vector<uint32_t>{2, 3, 6, 9, 9}));
  EXPECT_EQ(back, (std::vector<uint32_t>{6, 3, 2, 0, 0}));
}

// The bytes are x at 0, the accented letter at 1 and 2, and y at 3. Two moves left from 4 go to 3
// and then 1, with the caret at the moving end of the selection.
TEST_F(TextInputTest, ExtendingSelectsWholeCharacters) {
  make_text("x\xC3\xA9y");
  focus();
  action("skip_left");
  action("skip_left");
  EXPECT_EQ(in_.sel_start, 1u);
  EXPECT_EQ(in_.sel_end, 4u);
  EXPECT_EQ(in_.cursor, 1u);
}

TEST_F(TextInputTest, CutCopyAndPasteThroughTheClipboard) {
  make_text("hello");
  focus();
  key(kCtrlA);
  EXPECT_EQ(in_.sel_start, 0u);
  EXPECT_EQ(in_.sel_end, 5u);
  key(kCtrlX);
  EXPECT_STREQ(buffer_, "");
  ASSERT_NE(clipboard_paste(CLIPBOARD_CLIPBOARD), nullptr);
  EXPECT_STREQ(clipboard_paste(CLIPBOARD_CLIPBOARD), "hello");
  key(kCtrlV);
  // Pasting does not use up the clipboard, so the second paste appends the same five bytes at the
  // caret.
  key(kCtrlV);
  EXPECT_STREQ(buffer_, "hellohello");
  EXPECT_EQ(in_.cursor, 10u);
  action("first");
  action("skip_right");
  action("skip_right");
  key(kCtrlC);
  EXPECT_STREQ(clipboard_paste(CLIPBOARD_CLIPBOARD), "he");
}

TEST_F(TextInputTest, PasteIsCutAtTheCapacity) {
  make_text("abcde", 8);
  clipboard_set("12345", 5, CLIPBOARD_CLIPBOARD);
  focus();
  key(kCtrlV);
  // Five bytes, two pasted ones and the terminating zero make up the capacity of 8, so "345" is
  // lost and INPUT_PASTE_CUT says so.
  EXPECT_STREQ(buffer_, "abcde12");
  EXPECT_TRUE(in_.input_flags & INPUT_PASTE_CUT);
  // Never half a character: two bytes free and a three-byte character next.
  make_text("abcde", 9);
  clipboard_set("1\xE2\x82\xAC", 4, CLIPBOARD_CLIPBOARD);
  focus();
  key(kCtrlV);
  EXPECT_STREQ(buffer_, "abcde1");
}

TEST_F(TextInputTest, PasteStopsAtALineBreakEscape) {
  make_text("");
  // The break is the two characters backslash and n, not a newline byte, which makes the text
  // eight bytes long. The paste keeps only what precedes it.
  clipboard_set("one\\ntwo", 8, CLIPBOARD_CLIPBOARD);
  focus();
  key(kCtrlV);
  EXPECT_STREQ(buffer_, "one");
}

// Seven bytes show as four marks, because the escape and the accented letter count once each.
// "before" is put on the clipboard to prove that copy and cut leave it untouched; the cut must not
// delete the text either.
TEST_F(TextInputTest, PasswordFieldShowsTheMaskAndNeverPublishes) {
  make_text("s\\'e\xC3\xA9t", 64, 100, INPUT_PASSWORD);
  EXPECT_EQ(shown(), "####");
  clipboard_set("before", 6, CLIPBOARD_CLIPBOARD);
  focus();
  key(kCtrlA);
  key(kCtrlC);
  key(kCtrlX);
  EXPECT_STREQ(clipboard_paste(CLIPBOARD_CLIPBOARD), "before");
  EXPECT_STREQ(buffer_, "s\\'e\xC3\xA9t");
}

// The press at x 190 falls right of the text in a field 200 wide, where the caret already stands.
// The first press selects everything; the second empties the selection, not the field. The message
// is rebuilt because the handler may alter it.
TEST_F(TextInputTest, SelectAllOnTheCaretAndAgainEmpties) {
  make_text("word");
  focus();
  in_.gadget.flags |= GADGET_PRESS_GRAB | GADGET_HOVER;
  MessageRecord press = message(MSG_GRAB, 190, 10, MESSAGE_LEFT_BUTTON);
  input_handler(&press, &in_.gadget);
  EXPECT_EQ(in_.sel_start, 0u);
  EXPECT_EQ(in_.sel_end, 4u);
  press = message(MSG_GRAB, 190, 10, MESSAGE_LEFT_BUTTON);
  input_handler(&press, &in_.gadget);
  EXPECT_EQ(in_.sel_start, in_.sel_end);
}

TEST_F(TextInputTest, NumberFieldTyping) {
  make_number(0, 0xFFFFFFFFu, INPUT_BLANK);
  EXPECT_EQ(shown(), "");
  focus();
  // Digit keys have the code 128 plus the digit and carry the character as well.
  for (char c : std::string("1234")) key(uint8_t(128 + c - '0'), uint8_t(c));
  EXPECT_EQ(nv_.magnitude, 1234u);
  key(kKeyNone, '-');
  EXPECT_EQ(nv_.negative, 0u);  // unsigned
  // A signed field showing "0" with the caret at its end takes the sign in front of the zero.
  make_number(0, 1000, INPUT_SIGNED);
  focus();
  ASSERT_EQ(in_.cursor, 1u);
  key(kKeyNone, '-');
  EXPECT_EQ(nv_.negative, 1u);
  EXPECT_EQ(shown(), "-");
  key(uint8_t(128 + 5), '5');
  EXPECT_EQ(nv_.magnitude, 5u);
  EXPECT_EQ(nv_.negative, 1u);
  EXPECT_EQ(shown(), "-5");
  // Behind digits other than a leading zero the sign is refused.
  key(kKeyNone, '-');
  EXPECT_EQ(shown(), "-5");
  make_number(1234567890, 0xFFFFFFFFu);
  in_.leading_zeros = 1;
  focus();
  // One leading zero and ten digits make 11 bytes. Another 5 would give 12345678905, above the
  // maximum of 4294967295, so the value must stay as it is.
  EXPECT_EQ(in_.byte_length, 11u);
  key(uint8_t(128 + 5), '5');
  EXPECT_EQ(nv_.magnitude, 1234567890u);
}

// Steps stop at the maximum, and at zero unless the field is signed. There 0 goes down to -1, and
// -1 goes up to 0 with the sign cleared. MSG_CHANGED comes back even when the value could not
// move.
TEST_F(TextInputTest, NumberSteps) {
  struct Case {
    uint64_t flags;
    uint32_t magnitude, negative, maximum;
    bool up;
    uint32_t want_magnitude, want_negative;
  } cases[] = {
      {0, 0, 0, 10, false, 0, 0},
      {INPUT_SIGNED, 0, 0, 10, false, 1, 1},
      {INPUT_SIGNED, 1, 1, 10, true, 0, 0},
      {INPUT_SIGNED, 5, 1, 10, true, 4, 1},
      {0, 10, 0, 10, true, 10, 0},
      {0, 7, 0, 10, true, 8, 0},
  };
  for (const Case& c : cases) {
    make_number(c.magnitude, c.maximum, c.flags | INPUT_SPIN_KEYS);
    // The sign is set only now because make_number rewrites the whole value with a sign of 0.
    nv_.negative = c.negative;
    MessageRecord m = action(c.up ? "increment" : "decrement");
    EXPECT_EQ(nv_.magnitude, c.want_magnitude) << c.magnitude << c.up;
    EXPECT_EQ(nv_.negative, c.want_negative) << c.magnitude << c.up;
    EXPECT_EQ(m.code, MSG_CHANGED);
  }
}

TEST_F(TextInputTest, NumberTextAndParse) {
  make_number(0, 1000, INPUT_SIGNED | INPUT_PERCENT);
  char out[32];
  struct Case {
    const char* text;
    Status status;
    uint32_t magnitude, negative, zeros;
  } cases[] = {
      {"-0", STATUS_OK, 0, 1, 0},   {"007", STATUS_OK, 7, 0, 2}, {"000", STATUS_OK, 0, 0, 2},
      {"2000", STATUS_OK, 1000, 0, 0}, {"99999999999", STATUS_NONE, 1000, 0, 0},
  };
  // The cases share one value, so their order matters: "2000" is clamped to 1000, and the refused
  // text after it must leave that 1000 standing. In "000" the last zero is the number and the
  // other two are leading zeros.
  for (const Case& c : cases) {
    EXPECT_EQ(number_parse(&in_, c.text), c.status) << c.text;
    EXPECT_EQ(nv_.magnitude, c.magnitude) << c.text;
    if (c.status == STATUS_OK) {
      EXPECT_EQ(nv_.negative, c.negative) << c.text;
      EXPECT_EQ(in_.leading_zeros, c.zeros) << c.text;
    }
  }
  // Clamped once; a further text above the maximum while at it is refused.
  EXPECT_EQ(number_parse(&in_, "5000"), STATUS_NONE);
  in_.percent_base = 200;
  // A percentage is taken of percent_base: 50 percent of 200 is 100.
  EXPECT_EQ(number_parse(&in_, "50%"), STATUS_OK);
  EXPECT_EQ(nv_.magnitude, 100u);
  nv_ = {6, 0, 10, 1};
  in_.leading_zeros = 0;
  // A zero magnitude with the sign set is written as the bare sign, the state after typing "-" and
  // before any digit.
  EXPECT_EQ(number_text(&in_, out), 1u);
  EXPECT_STREQ(out, "-");
  in_.input_flags &= ~INPUT_SIGNED;
  EXPECT_EQ(number_parse(&in_, "-5"), STATUS_NONE);
  nv_ = {6, 5, 10, 0};
  in_.input_flags |= INPUT_BLANK;
  // INPUT_BLANK hides only a zero. With a magnitude of 5 the digit is written and the flag is
  // dropped.
  EXPECT_EQ(number_text(&in_, out), 1u);
  EXPECT_FALSE(in_.input_flags & INPUT_BLANK);
}

// The signed field reads -12 and stops at the first letter. The unsigned one stops at the sign, so
// it keeps 0 rather than taking 12.
TEST_F(TextInputTest, PasteIntoANumberTakesTheSignOnlyWhenSigned) {
  clipboard_set("-12ab", 5, CLIPBOARD_CLIPBOARD);
  make_number(0, 1000, INPUT_SIGNED | INPUT_BLANK);
  focus();
  key(kCtrlV);
  EXPECT_EQ(nv_.magnitude, 12u);
  EXPECT_EQ(nv_.negative, 1u);
  make_number(0, 1000, INPUT_BLANK);
  focus();
  key(kCtrlV);
  EXPECT_EQ(nv_.magnitude, 0u);
}

// The eight bytes are a letter, a two-byte escape, a three-byte escape and a two-byte letter,
// hence four marks. The long text checks that the count reaches 500 when the output has room.
TEST_F(TextInputTest, PasswordMaskCountsEscapesAsOneCharacter) {
  char out[16];
  uint32_t n = 0;
  EXPECT_EQ(password_text("a\\n\\'e\xC3\xA9", out, sizeof out, &n), STATUS_OK);
  EXPECT_EQ(std::string(out, n), "####");
  std::string long_text(500, 'x');
  std::string big(600, 0);
  EXPECT_EQ(password_text(long_text.c_str(), big.data(), 600, &n), STATUS_OK);
  EXPECT_EQ(n, 500u);
}

TEST_F(TextInputTest, ReturnEndsTheEditWithTheReport) {
  make_text("x");
  focus();
  MessageRecord m = key(kKeyReturn, 0, MESSAGE_SHIFT);
  EXPECT_EQ(m.code, MSG_CHANGED);
  EXPECT_EQ(in_.end_key, 255);
  EXPECT_TRUE(in_.input_flags & INPUT_ENDED);
  EXPECT_TRUE(in_.input_flags & INPUT_MODIFIED_RETURN);
  // Losing the grab ends the edit.
  in_.gadget.flags &= ~GADGET_GRAB;
  // INPUT_ENDED is still set from the Return, so it is cleared by hand; otherwise the last check
  // would pass without the lost grab setting it.
  in_.input_flags &= ~INPUT_ENDED;
  MessageRecord lost = message(MSG_GRAB, 0, 0, MESSAGE_RELEASE);
  input_handler(&lost, &in_.gadget);
  EXPECT_FALSE(in_.input_flags & INPUT_EDITING);
  EXPECT_TRUE(in_.input_flags & INPUT_ENDED);
}

}  // namespace
