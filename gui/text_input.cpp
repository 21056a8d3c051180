// The text input kind: measurement, layout of the six segments, keys, character entry, moves,
// spin steps, the pointer, the clipboard and the edit menu.
#include "gui/text_input.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "display/clipboard.h"
#include "display/theme_fonts.h"
#include "foundation/charmap.h"
#include "foundation/handle_memory.h"
#include "foundation/key_map.h"
#include "foundation/log.h"
#include "foundation/number_text.h"
#include "foundation/text_string.h"
#include "gui/butt_module.h"
#include "gui/button.h"
#include "gui/input_task.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "gui/theme.h"
#include "gui/widget_support.h"
#include "gui/window_paint.h"

namespace {

// Action codes of the key map.
constexpr uint32_t kCancel = 2, kIncrement = 3, kDecrement = 4, kLeft = 6, kLast = 19,
                   kDelete = 21, kZero = 32, kCut = 0x101, kCopy = 0x102, kPaste = 0x103,
                   kSelectAll = 0x108, kContextMenu = 0x109, kThirdMb = 0x10A, kPasteMb = 0x10B,
                   kClearBefore = 0x4003, kClearAfter = 0x4004;
// Plain keys as pseudo actions, and the edit menu's codes.
constexpr uint32_t kPlain = 0x10000000;
// The codes follow the order of the menu entries: serve_menu adds the chosen index to kMenuCut, so
// entry 2 becomes 172, the paste. classify lets 170 to 174 through without asking the key map, so
// these values must stay consecutive.
constexpr uint8_t kMenuCut = 170, kMenuCopy = 171, kMenuPaste = 172, kMenuClear = 173,
                  kMenuSelectAll = 174;
// Tested against the length before the new character goes in, so a number of ten characters can
// still grow to eleven.
constexpr uint32_t kMaxNumberText = 10;
// Slots handed to butt_kept_text: the five menu texts take 0 to 4 and the three prompts 5 to 7. A
// sixth menu text would run into the first prompt.
constexpr int kMenuTextSlot = 0, kPromptSlot = 5;

// The prompt a field shows in place of its content (0 to 2), or -1: only three values of the
// prompt bits have a text; any other mark (a name that could not be used) leaves the content
// shown on the marked field, so the user sees what was refused.
int prompt_slot(uint64_t flags) {
  switch (flags & INPUT_PROMPT_MASK) {
    case 0x20000000: return 0;
    case 0x60000000: return 1;
    case 0x80000000: return 2;
    default: return -1;
  }
}
constexpr unsigned kMenuTextIds[5] = {6145, 6147, 6149, 6151, 6153};

enum Move { kBack, kForward, kStepUp, kStepDown, kWordBack, kWordForward, kExtendBack,
            kExtendForward, kHome, kEnd };

// Rows by direction, columns the actions left .. last.
constexpr Move kMoves[4][14] = {
    {kBack, kStepUp, kForward, kStepDown, kWordBack, kWordBack, kWordForward, kWordForward,
     kExtendBack, kExtendBack, kExtendForward, kExtendForward, kHome, kEnd},
    {kForward, kStepUp, kBack, kStepDown, kWordForward, kWordForward, kWordBack, kWordBack,
     kExtendForward, kExtendForward, kExtendBack, kExtendBack, kHome, kEnd},
    {kStepUp, kBack, kStepDown, kForward, kWordBack, kWordBack, kWordForward, kWordForward,
     kExtendBack, kExtendBack, kExtendForward, kExtendForward, kHome, kEnd},
    {kStepUp, kForward, kStepDown, kBack, kWordForward, kWordForward, kWordBack, kWordBack,
     kExtendForward, kExtendForward, kExtendBack, kExtendBack, kHome, kEnd},
};

bool numeric(const InputGadget* in) { return in->input_flags & INPUT_NUMERIC; }
bool editing(const InputGadget* in) { return in->input_flags & INPUT_EDITING; }
bool embedded(const InputGadget* in) { return in->input_flags & INPUT_EMBEDDED; }
// Both accessors cast the same value pointer, so numeric() has to be asked first to know which of
// the two types it points to.
NumberValue* number_of(InputGadget* in) { return static_cast<NumberValue*>(in->gadget.value); }
TextValue* text_of(InputGadget* in) { return static_cast<TextValue*>(in->gadget.value); }
// The selection is a half-open byte range. Equal ends mean that nothing is selected, whatever
// their position.
bool has_selection(const InputGadget* in) { return in->sel_start < in->sel_end; }

// The text being edited: the owner's buffer, or the number text of a number field.
struct Source {
  char* text;
  // In bytes and including the terminator, so a text may be at most capacity - 1 bytes long.
  uint32_t capacity;
  uint32_t max_chars;
};

// For a number field each call writes the text afresh from the value into number_buffer. An edit
// made in that buffer is therefore lost at the next call unless number_take or number_parse has
// first carried it into the value.
Source source_of(InputGadget* in) {
  if (numeric(in)) {
    number_text(in, in->number_buffer);
    return {in->number_buffer, uint32_t(sizeof in->number_buffer), 18};
  }
  TextValue* v = text_of(in);
  // A field without a usable text reads as an empty one. Capacity 1 and no characters make
  // enter_character refuse every insertion, so the shared byte is not written there.
  static char empty[1];
  if (!v || !v->text || v->capacity == 0) return {empty, 1, 0};
  return {v->text, v->capacity, v->max_chars};
}

void empty_selection(InputGadget* in) { in->sel_start = in->sel_end = 0; }

void notice(InputGadget* in, MessageRecord* m) {
  // An embedded field sends no notice through here. Its message also keeps its code, which
  // input_handler clears for other fields.
  if (!embedded(in)) change_notice(m, &in->gadget);
}

// Clears the details of the previous end, so a caller that has a refused character to report must
// fill end_kind, end_char and end_codepoint after this call. Key 255 is the value input_handed_in
// looks for; a step over the edge of the text reports another key.
void report_end(InputGadget* in, uint8_t key) {
  in->end_key = key;
  in->end_kind = in->end_char = in->cut_char = 0;
  in->end_codepoint = 0;
  in->input_flags |= INPUT_ENDED;
}

// After an edit: the widest width starts over, the field redraws and reports.
void after_edit(InputGadget* in, MessageRecord* m) {
  in->widest = 0;
  if (!embedded(in)) change_notice(m, &in->gadget);
  // input_layout scrolls to the caret on bit 8 and redraws on any of the bits 1, 2 and 4. 41 is 32
  // + 8 + 1, so it does both.
  input_layout(in, 41);
}

// A number field takes its edited text back into its value; a deletion that leaves no text
// (the last character, or a selection over the whole text) leaves the field blank with
// magnitude 0, so that the digits typed next make a new number.
void number_take(InputGadget* in, const char* text) {
  if (text[0] == 0) {
    number_of(in)->magnitude = 0;
    number_of(in)->negative = 0;
    in->input_flags |= INPUT_BLANK;
    return;
  }
  number_parse(in, text);
}

// Deletes bytes [from, to) of the edited text; answers whether anything changed.
bool delete_range(InputGadget* in, uint32_t from, uint32_t to) {
  // Changes the text, caret and selection but neither notifies nor draws; the callers follow a
  // deletion with after_edit.
  Source s = source_of(in);
  uint32_t length = text_length(s.text);
  to = std::min(to, length);
  if (from >= to) return false;
  // The terminator moves along with the tail. Deleting bytes 1 to 3 of "abcdef" moves the four
  // bytes of "def" and its zero to position 1 and leaves "adef".
  std::memmove(s.text + from, s.text + to, length - to + 1);
  if (numeric(in)) number_take(in, s.text);
  in->cursor = from;
  empty_selection(in);
  return true;
}

void publish(InputGadget* in, int32_t target) { input_publish_selection(in, nullptr, target); }

// Word moves step at least one character, then on until the byte at the caret is a space, a
// control character or punctuation up to "/", or the start (back) or the end (forward). The
// first step carries the caret past the separator it stood before.
uint32_t word_back(const char* text, uint32_t position) {
  if (position == 0) return 0;
  // In "one two" with the caret at 7 this stops at 3, before the space; the next call goes from 3
  // to 0. The unsigned cast makes the bytes of non-ASCII characters count as part of a word.
  do {
    position = text_prev_char(text, position);
  } while (position > 0 && uint8_t(text[position]) > 47);
  return position;
}

uint32_t word_forward(const char* text, uint32_t position) {
  if (!text[position]) return position;
  // The mirror of word_back: from 0 in "one two" it stops at 3, before the space, and from 3 it
  // runs on to the end at 7.
  do {
    position = text_next_char(text, position);
  } while (text[position] && uint8_t(text[position]) > 47);
  return position;
}

bool measurable(const InputGadget* in) {
  return in->gadget.window && in->gadget.window->target.context;
}

void measure(InputGadget* in, const char* text, uint32_t length, Rect* out) {
  *out = {0, 0, 0, 0};
  // Without a window or a drawing context the extent stays empty. Callers then see a width of 0
  // and must not take it for a real measurement.
  if (!measurable(in) || length == 0) return;
  DrawStackEntry entry;
  // The font is set on a pushed drawing state, so the matching pop has to follow the measurement
  // on every path from here.
  draw_push(&entry, &in->gadget.window->target);
  draw_set_font(in->text_code);
  text_extent(text, length, out);
  draw_pop();
}

void redraw(InputGadget* in) { gadget_draw(&in->gadget); }

// Spin steps.
void step_number(InputGadget* in, bool up) {
  // The value is a magnitude with a separate sign, so stepping up brings a negative number towards
  // zero by lowering its magnitude.
  NumberValue* v = number_of(in);
  // A blank field holds magnitude 0, so its first step up gives 1 when the maximum allows it.
  in->input_flags &= ~INPUT_BLANK;
  if (!(in->input_flags & INPUT_SIGNED)) {
    if (up && v->magnitude < v->maximum) ++v->magnitude;
    if (!up && v->magnitude > 0) --v->magnitude;
    return;
  }
  if (up) {
    if (v->negative) {
      // The sign is dropped together with the last unit: -1 becomes 0, not a negative zero. A
      // typed "-0" also becomes plain 0 here.
      if (v->magnitude <= 1) {
        v->magnitude = 0;
        v->negative = 0;
      } else {
        --v->magnitude;
      }
    } else if (v->magnitude < v->maximum) {
      ++v->magnitude;
    }
  } else {
    if (v->negative) {
      if (v->magnitude < v->maximum) ++v->magnitude;
    } else if (v->magnitude == 0) {
      // Zero is where the sign changes on the way down: 0 becomes -1.
      v->magnitude = 1;
      v->negative = 1;
    } else {
      --v->magnitude;
    }
  }
}

void step(InputGadget* in, MessageRecord* m, bool up) {
  if (numeric(in)) {
    step_number(in, up);
  } else {
    TextValue* v = text_of(in);
    if (!v || !v->text) return;
    bool at_caret = (in->input_flags & INPUT_STEP_AT_CARET) && editing(in);
    // The caret is passed on as the limit only while the field is being edited; otherwise 0 is
    // passed.
    int32_t limit = at_caret ? int32_t(in->cursor) : 0;
    int32_t capacity = int32_t(std::min<uint32_t>(v->capacity, 0x7FFFFFFF));
    int32_t after = text_number_step(v->text, up ? 1 : -1, capacity, limit,
                                     (in->input_flags & INPUT_STEP_OPTION) ? 1 : 0, 0);
    // The largest number of characters holds: a step that grew the text past it is undone.
    if (text_char_count(v->text) > v->max_chars)
      text_number_step(v->text, up ? -1 : 1, capacity, limit, 0, 0);
    // The position comes from the first step. If that step was undone, the text may be shorter
    // again, so the position is held to its present length.
    if (at_caret && after >= 0) in->cursor = std::min<uint32_t>(uint32_t(after), text_length(v->text));
  }
  empty_selection(in);
  in->widest = 0;
  if (!embedded(in)) change_notice(m, &in->gadget);
  if (in->input_flags & INPUT_STEP_ENDS) report_end(in, 255);
  // The prompt bits go before the layout, which would otherwise show the prompt in place of the
  // stepped text when the field is not being edited.
  in->input_flags &= ~INPUT_PROMPT_MASK;
  input_layout(in, 15);
}

void stop_repeat(InputGadget* in) {
  // Does nothing when no repeat is under way, so callers need not check first.
  if (!(in->input_flags & INPUT_REPEATING)) return;
  in->input_flags &= ~INPUT_REPEATING;
  timer_stop(&in->repeat_timer);
}

void reset_field(InputGadget* in, MessageRecord* m) {
  if (!in->reset_text) return;
  if (in->gadget.window) window_overlay_remove(in->gadget.window);
  // The length of the old text decides how much of reset_text is taken: a text of five bytes gives
  // a copy limit of 6, less if the buffer is smaller. The old length must be read before the copy
  // overwrites it.
  Source s = source_of(in);
  uint32_t old_length = text_length(s.text);
  if (numeric(in)) {
    // A number shown with a single character becomes blank instead of taking digits from
    // reset_text.
    if (old_length == 1) {
      number_of(in)->magnitude = 0;
      number_of(in)->negative = 0;
      in->input_flags |= INPUT_BLANK;
    } else {
      char copy[sizeof in->number_buffer];
      text_copy_chars(in->reset_text, copy, std::min<uint32_t>(old_length + 1, sizeof copy));
      number_parse(in, copy);
    }
  } else {
    text_copy_chars(in->reset_text, s.text, std::min(old_length + 1, s.capacity));
  }
  report_end(in, 255);
  change_notice(m, &in->gadget);
  in->widest = 0;
  input_layout(in, 41);
}

// Inserts the bytes of one typed character at the caret.
void enter_character(InputGadget* in, MessageRecord* m, const KeyPayload* k) {
  // Four bytes hold the longest case, a code point from 0x10000 up. The key is turned into bytes
  // first; n stays 0 if it types nothing.
  char bytes[4];
  uint32_t n = 0;
  uint32_t codepoint = 0;
  // An escape key is stored as a backslash pair with its character, three bytes in all. Without a
  // character only the quote and the backslash are accepted, as two bytes.
  if (k->escape) {
    if (k->character) {
      bytes[0] = '\\';
      bytes[1] = char(k->escape);
      bytes[2] = char(k->character);
      n = 3;
    } else if (k->escape == '"' || k->escape == '\\') {
      bytes[0] = '\\';
      bytes[1] = char(k->escape);
      n = 2;
    }
  } else if (k->character >= 32 && k->character < 127) {
    // Control with the space key is not a typed space, and it is dropped here without being handed
    // back.
    if (k->key_code == kKeySpace && (m->flags & MESSAGE_CONTROL)) return;
    bytes[0] = char(k->character);
    n = 1;
  } else if (k->code_point >= 128 && k->code_point <= 0x10FFFF) {
    codepoint = k->code_point;
    // The code point is written as UTF-8. U+00E9 becomes the two bytes C3 A9, and U+20AC the three
    // bytes E2 82 AC.
    if (codepoint < 0x800) {
      bytes[0] = char(0xC0 | (codepoint >> 6));
      bytes[1] = char(0x80 | (codepoint & 0x3F));
      n = 2;
    } else if (codepoint < 0x10000) {
      bytes[0] = char(0xE0 | (codepoint >> 12));
      bytes[1] = char(0x80 | ((codepoint >> 6) & 0x3F));
      bytes[2] = char(0x80 | (codepoint & 0x3F));
      n = 3;
    } else {
      bytes[0] = char(0xF0 | (codepoint >> 18));
      bytes[1] = char(0x80 | ((codepoint >> 12) & 0x3F));
      bytes[2] = char(0x80 | ((codepoint >> 6) & 0x3F));
      bytes[3] = char(0x80 | (codepoint & 0x3F));
      n = 4;
    }
  }
  if (n == 0) {
    // input_handler has cleared the message code of a field that is not embedded; setting it to
    // MSG_KEY again is how an unused key goes back to the sender.
    if (in->input_flags & INPUT_PASS_KEYS) m->code = MSG_KEY;
    return;
  }
  // From here on the key counts as used, even if the character is refused below because it is not
  // allowed or there is no room.
  key_payload(m)->key_code = kKeyNone;
  Source s = source_of(in);
  uint32_t length = text_length(s.text);
  in->cursor = std::min(in->cursor, length);
  if (numeric(in)) {
    char c = bytes[0];
    bool ok = n == 1 && !k->escape && length <= kMaxNumberText &&
              ((c >= '0' && c <= '9') || (c == '-' && (in->input_flags & INPUT_SIGNED)) ||
               (c == '%' && (in->input_flags & INPUT_PERCENT)));
    // With the caret before an existing minus sign nothing may be typed, as a digit there would
    // put the sign inside the number. A selection is exempt here and is taken out below.
    if (ok && in->cursor == 0 && s.text[0] == '-' && !has_selection(in)) ok = false;
    if (!ok) return;
    // The change is tried on a copy. If number_parse refuses the result, the caret and the
    // selection stay as they were. The array has room beyond the number buffer for the inserted
    // character.
    char work[sizeof in->number_buffer + 2];
    std::memcpy(work, s.text, length + 1);
    uint32_t at = in->cursor;
    if (has_selection(in)) {
      // The selected part is cut out of the copy, and the insertion point moves to where it began.
      // Length follows, since the insertion below counts the bytes of the tail from it.
      uint32_t end = std::min(in->sel_end, length);
      std::memmove(work + in->sel_start, work + end, length - end + 1);
      at = in->sel_start;
      length -= end - in->sel_start;
    }
    // A sign typed after a leading zero (a field showing "0", the usual state after focusing
    // it) goes in front of it: "-0" reads as a negative zero and the digits follow the sign.
    if (c == '-' && work[0] == '0') at = 0;
    if (c == '-' && at > 0) return;
    std::memmove(work + at + 1, work + at, length - at + 1);
    work[at] = c;
    in->input_flags &= ~INPUT_BLANK;
    if (number_parse(in, work) != STATUS_OK) return;
    empty_selection(in);
    in->cursor = at + 1;
    // After a percent sign the caret goes to the end of the new text, which is one longer than the
    // length before the insertion.
    if (c == '%') in->cursor = length + 1;
    if (in->cursor > length + 1) in->leading_zeros = 0;
    after_edit(in, m);
    return;
  }
  uint32_t chars = text_char_count(s.text);
  // The room check treats the selection as already gone, although it is not deleted until the
  // character is known to fit. A refused character thus leaves the selected text in place.
  uint32_t selected_bytes = has_selection(in) ? std::min(in->sel_end, length) - in->sel_start : 0;
  uint32_t selected_chars = 0;
  for (uint32_t p = in->sel_start; has_selection(in) && p < in->sel_start + selected_bytes;
       p = text_next_char(s.text, p))
    ++selected_chars;
  // The result must stay below the capacity to leave room for the terminator. With capacity 11 and
  // ten bytes, one more byte is refused, but replacing two selected bytes by one passes: 10 - 2 +
  // 1 is 9. The typed character counts as one towards max_chars, however many bytes it has.
  if (length - selected_bytes + n >= s.capacity || chars - selected_chars >= s.max_chars) {
    // With the caret at the end of a full field, the refused character is reported instead of
    // being lost. Its fields are filled after report_end, which clears them.
    if ((in->input_flags & INPUT_AUTO_ADVANCE) && in->cursor >= length) {
      report_end(in, 255);
      in->end_kind = k->escape;
      in->end_char = k->character ? k->character : uint8_t(bytes[0]);
      in->end_codepoint = codepoint ? codepoint : uint8_t(bytes[0]);
      change_notice(m, &in->gadget);
    }
    return;
  }
  if (has_selection(in)) delete_range(in, in->sel_start, in->sel_end);
  // The deletion may have shortened the text and moved the caret, so the length is read again
  // before the tail, with its terminator, is moved up by n bytes.
  length = text_length(s.text);
  std::memmove(s.text + in->cursor + n, s.text + in->cursor, length - in->cursor + 1);
  std::memcpy(s.text + in->cursor, bytes, n);
  in->cursor += n;
  after_edit(in, m);
}

void paste_at_caret(InputGadget* in, MessageRecord* m, uint32_t kind, uint8_t key,
                    uint8_t end_kind) {
  // The cut flag is cleared before the paste, so that finding it set after input_paste tells about
  // this paste and not an earlier one.
  in->input_flags &= ~(INPUT_DRAG_SELECT | INPUT_PASTE_CUT);
  Source s = source_of(in);
  uint32_t length = text_length(s.text);
  // A field that is not being edited has no meaningful caret; the paste goes to the end of its
  // text.
  uint32_t at = editing(in) ? std::min(in->cursor, length) : length;
  if (!has_selection(in)) in->sel_start = in->sel_end = at;
  uint32_t after = input_paste(in, numeric(in) ? nullptr : s.text, at, 0, kind | 0x80);
  empty_selection(in);
  if ((in->input_flags & INPUT_PASTE_CUT) && (in->input_flags & INPUT_AUTO_ADVANCE)) {
    // Replacing a selection can leave the caret before the old position. The test keeps the
    // unsigned difference from wrapping round to a huge count.
    uint32_t inserted = after > at ? after - at : 0;
    // report_end is not used here, because it would clear end_char, to which the number of
    // inserted bytes is added.
    in->end_key = key;
    in->end_kind = end_kind;
    in->end_char = uint8_t(in->end_char + inserted);
    in->end_codepoint = 0;
    in->input_flags |= INPUT_ENDED;
    change_notice(m, &in->gadget);
  }
  in->cursor = after;
  after_edit(in, m);
}

void select_all(InputGadget* in, MessageRecord* m) {
  Source s = source_of(in);
  uint32_t length = text_length(s.text);
  // Nothing is published or redrawn when the whole text is selected already. An empty text also
  // ends here, as 0 is not less than its length.
  if (in->sel_start == 0 && in->sel_end >= length) return;
  in->sel_start = 0;
  in->sel_end = length;
  publish(in, CLIPBOARD_PRIMARY);
  after_edit(in, m);
}

void backspace(InputGadget* in, MessageRecord* m) {
  // A selection is deleted in place of the character before the caret. With nothing selected and
  // the caret at the start, an auto-advancing field reports the backspace as the key that ended
  // it.
  if (has_selection(in)) {
    if (delete_range(in, in->sel_start, in->sel_end)) after_edit(in, m);
    return;
  }
  Source s = source_of(in);
  in->cursor = std::min(in->cursor, text_length(s.text));
  if (in->cursor > 0) {
    delete_range(in, text_prev_char(s.text, in->cursor), in->cursor);
    after_edit(in, m);
  } else if (in->input_flags & INPUT_AUTO_ADVANCE) {
    report_end(in, kKeyBackspace);
    change_notice(m, &in->gadget);
  }
}

void delete_forward(InputGadget* in, MessageRecord* m) {
  if (has_selection(in)) {
    if (delete_range(in, in->sel_start, in->sel_end)) after_edit(in, m);
    return;
  }
  Source s = source_of(in);
  uint32_t length = text_length(s.text);
  // At the end of the text there is nothing to delete. Unlike backspace at the start, this reports
  // no end of the edit.
  if (in->cursor >= length) return;
  delete_range(in, in->cursor, text_next_char(s.text, in->cursor));
  after_edit(in, m);
}

void pass_to_owner(InputGadget* in, MessageRecord* m, uint8_t key) {
  // Marks the key as passed rather than the edit as ended, so INPUT_ENDED is left alone.
  in->input_flags |= INPUT_KEY_PASSED;
  in->end_key = key;
  notice(in, m);
}

void apply_move(InputGadget* in, MessageRecord* m, Move move, uint8_t key) {
  Source s = source_of(in);
  uint32_t length = text_length(s.text);
  in->cursor = std::min(in->cursor, length);
  bool shift = m->flags & MESSAGE_SHIFT;
  // Every move but a step is the field's: the key goes no further (an x-sheet cell editor's
  // table would move its cursor on it).
  if (move != kStepUp && move != kStepDown) key_payload(m)->key_code = kKeyNone;
  switch (move) {
    case kBack:
    case kForward: {
      // With a selection, a plain move just drops it: the caret stays where it is and the next
      // press moves it.
      if (has_selection(in)) {
        empty_selection(in);
        break;
      }
      bool back = move == kBack;
      // A move beyond the edge leaves the text unchanged. An auto-advancing field reports it as an
      // end, with 'p' at the start and 'r' at the end.
      if (back ? in->cursor == 0 : in->cursor >= length) {
        if (in->input_flags & INPUT_AUTO_ADVANCE) {
          report_end(in, back ? 'p' : 'r');
          change_notice(m, &in->gadget);
        }
        return;
      }
      in->cursor = back ? text_prev_char(s.text, in->cursor) : text_next_char(s.text, in->cursor);
      break;
    }
    case kWordBack:
      empty_selection(in);
      in->cursor = word_back(s.text, in->cursor);
      break;
    case kWordForward:
      empty_selection(in);
      in->cursor = word_forward(s.text, in->cursor);
      break;
    case kExtendBack:
    case kExtendForward: {
      bool back = move == kExtendBack;
      if (back ? in->cursor == 0 : in->cursor >= length) break;
      if (!has_selection(in)) in->sel_start = in->sel_end = in->cursor;
      uint32_t old = in->cursor;
      in->cursor = back ? text_prev_char(s.text, old) : text_next_char(s.text, old);
      // The end of the selection on which the caret stood follows it. With 1 to 4 selected in an
      // ASCII text, a step back from 4 gives 1 to 3, and a step back from 1 gives 0 to 4. If the
      // caret was at neither end, the direction decides which end is moved.
      if (old == in->sel_start && in->cursor < in->sel_end) in->sel_start = in->cursor;
      else if (old == in->sel_end && in->cursor > in->sel_start) in->sel_end = in->cursor;
      else if (back) in->sel_start = in->cursor;
      else in->sel_end = in->cursor;
      publish(in, CLIPBOARD_PRIMARY);
      break;
    }
    case kHome:
    case kEnd: {
      uint32_t target = move == kHome ? 0 : length;
      if (in->cursor == target) return;
      // With Shift the selection is rebuilt between the old caret and the target and does not
      // extend an earlier one: from 3 in a text of eight bytes, the end key selects 3 to 8.
      if (shift) {
        in->sel_start = std::min(in->cursor, target);
        in->sel_end = std::max(in->cursor, target);
        publish(in, CLIPBOARD_PRIMARY);
      } else {
        empty_selection(in);
      }
      in->cursor = target;
      break;
    }
    case kStepUp:
    case kStepDown:
      if (in->input_flags & INPUT_SPIN_KEYS) step(in, m, move == kStepUp);
      else pass_to_owner(in, m, key);
      // Leaves without the layout below: step has already done its own, and a passed key changes
      // nothing in the field.
      return;
  }
  input_layout(in, 41);
}

// Reduces a key to an action of the key map, or to kPlain plus its key code when the map has none
// for it. The answer 0 means that the key is not for the field, and key_message hands it back or
// drops it.
uint32_t classify(const MessageRecord* m) {
  const KeyPayload* k = key_payload(const_cast<MessageRecord*>(m));
  uint8_t code = k->key_code;
  KeyInput input{code, k->character, k->count, m->flags};
  if (code >= kKeyEscape && code <= kKeyDelete) {
    uint32_t a = keymap_lookup(input, 0x4000);
    // Only an answer that carries the 0x4000 bit counts as an action for these keys; otherwise the
    // key keeps its plain meaning, such as Return or Backspace.
    return (a & 0x4000) ? a : (kPlain | code);
  }
  if (code >= 32 && code <= 95) {
    uint32_t a = keymap_lookup(input, 256);
    // Of the printable key codes, just these four actions belong to the field. Another shortcut on
    // such a key gives 0 and is not typed as a character.
    if (a == kCut || a == kCopy || a == kPaste || a == kSelectAll) return a;
    return 0;
  }
  if (code > 111 && code != kKeyNone) {
    if (code >= kMenuCut && code <= kMenuSelectAll) return kPlain | code;
    uint32_t a = keymap_lookup(input, 0x4100);
    return a ? a : (kPlain | code);
  }
  return kPlain | code;
}

void end_edit(InputGadget* in, MessageRecord* m) {
  report_end(in, 255);
  // The editing bit must go before the layout, which then splits the text without a caret and may
  // show a prompt.
  in->input_flags &= ~(INPUT_EDITING | INPUT_BLANK);
  // The caret phase goes with the edit: a field left keeps the look of one not being edited.
  in->arrow_state &= ~1u;
  notice(in, m);
  in->widest = 0;
  input_layout(in, 41);
}

void key_message(InputGadget* in, MessageRecord* m) {
  // Works in two stages. The first decides, from press or release and from whether an edit is
  // under way, if the key acts at all. The second turns actions into plain codes, so that a bound
  // key and a menu entry run the same case.
  KeyPayload* k = key_payload(m);
  bool press = !(m->flags & MESSAGE_RELEASE);
  uint32_t action = classify(m);
  if (action == 0) {
    if (in->input_flags & INPUT_PASS_KEYS) m->code = MSG_KEY;
    return;
  }
  if (action == kCancel) {
    // A cancel acts on its release when no edit is under way, by resetting the field. During an
    // edit the release cancels only with spin keys and a grab, while the press is treated as
    // Escape below.
    if (!press) {
      if (!editing(in)) {
        reset_field(in, m);
      } else if ((in->gadget.flags & GADGET_GRAB) && (in->input_flags & INPUT_SPIN_KEYS)) {
        in->input_flags |= INPUT_CANCELLED;
        k->key_code = kKeyNone;
        if (!embedded(in)) grab_end_request();
      }
      return;
    }
    if (!editing(in)) return;
    action = kPlain | kKeyEscape;
  } else if (action == kIncrement || action == kDecrement) {
    // Spin keys step on the press and need no edit under way. On release they return without doing
    // anything.
    if (in->input_flags & INPUT_SPIN_KEYS) {
      if (press) step(in, m, action == kIncrement);
      return;
    }
    if (!editing(in) || !press) return;
  } else if (action == kDelete || action == kZero) {
    // Outside an edit, these two actions reset the field on release. During an edit the press goes
    // on to the code below.
    if (!editing(in)) {
      if (!press) reset_field(in, m);
      return;
    }
    if (!press) return;
  } else if (action == kClearBefore || action == kClearAfter) {
    if (!editing(in) || !press) return;
  } else if (!editing(in) || !press) {
    if (!editing(in) && (in->input_flags & INPUT_PASS_KEYS)) m->code = MSG_KEY;
    return;
  }
  if (in->gadget.window) window_overlay_remove(in->gadget.window);
  Source s = source_of(in);
  uint32_t length = text_length(s.text);
  // The text may have become shorter since the selection was made, for instance when its owner
  // changed the buffer.
  in->sel_end = std::min(in->sel_end, length);
  // 0x100 lies above every 8-bit key code, so an action that is not given a plain code below
  // matches no case of the switch.
  uint32_t plain = (action & kPlain) ? (action & 0xFF) : 0x100;
  if (action == kClearBefore) {
    in->cursor = std::min(in->cursor, length);
    // Selects the word before the caret and lets the backspace case delete it: in "one two" with
    // the caret at the end, bytes 3 to 7 go and "one" is left. An existing selection is deleted
    // instead, and at the start the backspace case still reports an end.
    if (!(in->cursor == 0 || has_selection(in))) {
      in->sel_start = word_back(s.text, in->cursor);
      in->sel_end = in->cursor;
    }
    plain = kKeyBackspace;
  } else if (action == kClearAfter) {
    in->cursor = std::min(in->cursor, length);
    if (!(in->cursor >= length || has_selection(in))) {
      in->sel_start = in->cursor;
      in->sel_end = word_forward(s.text, in->cursor);
    }
    plain = kKeyDelete;
  }
  if (action == kCut) plain = kMenuCut;
  if (action == kCopy) plain = kMenuCopy;
  if (action == kPaste) plain = kMenuPaste;
  if (action == kSelectAll) plain = kMenuSelectAll;
  switch (plain) {
    case kKeyEscape:
      if (!(in->gadget.flags & GADGET_GRAB)) {
        input_layout(in, 41);
        return;
      }
      k->key_code = kKeyNone;
      in->input_flags |= INPUT_CANCELLED;
      // An ordinary field asks for the grab to end and stops here. An embedded one goes on to
      // report its end as Return does, and the cancelled bit tells the two apart in
      // input_handed_in.
      if (!embedded(in)) {
        grab_end_request();
        return;
      }
      [[fallthrough]];
    case kKeyReturn:
      k->key_code = kKeyNone;
      report_end(in, 255);
      if (m->flags & (MESSAGE_SHIFT | MESSAGE_CONTROL)) in->input_flags |= INPUT_MODIFIED_RETURN;
      notice(in, m);
      return;
    case kKeyTab:
      // Tab changes nothing in the field; it is handed back where keys are passed on.
      if (in->input_flags & INPUT_PASS_KEYS) m->code = MSG_KEY;
      return;
    // The edits below are the field's whatever they change: the key goes no further (an
    // x-sheet cell editor's table would act on it too).
    case kMenuCut:
      k->key_code = kKeyNone;
      // A password's text never leaves the field, so it is not cut either.
      if (!has_selection(in) || (in->input_flags & INPUT_PASSWORD)) return;
      // The text must be published before the deletion, which empties the selection.
      publish(in, CLIPBOARD_CLIPBOARD);
      delete_range(in, in->sel_start, in->sel_end);
      after_edit(in, m);
      return;
    case kMenuCopy:
      k->key_code = kKeyNone;
      if (has_selection(in)) publish(in, CLIPBOARD_CLIPBOARD);
      return;
    case kMenuPaste:
      k->key_code = kKeyNone;
      paste_at_caret(in, m, 1, 53, 3);
      return;
    case kMenuSelectAll:
      k->key_code = kKeyNone;
      select_all(in, m);
      return;
    case kKeyBackspace:
    case kMenuClear:
      k->key_code = kKeyNone;
      backspace(in, m);
      return;
    case kKeyDelete:
      k->key_code = kKeyNone;
      delete_forward(in, m);
      return;
    default:
      break;
  }
  // Actions 6 to 19 index the fourteen columns. In direction 0 action 6 is a step back, in
  // direction 1 the same action is a step forward. The mask keeps the row within the table.
  if (!(action & kPlain) && action >= kLeft && action <= kLast) {
    apply_move(in, m, kMoves[in->direction & 3][action - kLeft], k->key_code);
    return;
  }
  enter_character(in, m, k);
}

// The byte position under a window x.
uint32_t position_at(InputGadget* in, int32_t x) {
  Source s = source_of(in);
  uint32_t length = text_length(s.text);
  // Undoes the left margin and the scrolling. With the box at 100, a margin of 5 and a scroll of
  // 20, x = 115 lies 30 into the text.
  int32_t offset = x - (in->gadget.box.rect.x1 + in->hmargin) + in->scroll;
  // A point left of the text gives its start. If nothing can be measured, the answer is the end of
  // the text.
  if (offset <= 0 || !measurable(in)) return offset <= 0 ? 0 : length;
  // The longest prefix whose drawn width does not exceed the offset.
  uint32_t best = 0;
  std::string display;
  for (uint32_t p = 0; p < length;) {
    uint32_t next = text_next_char(s.text, p);
    // The whole prefix is measured each time instead of adding up single widths. The last
    // character is measured on its own just to find its middle.
    std::string piece(s.text, next);
    char buffer[1024];
    uint32_t written = 0;
    if (in->input_flags & INPUT_PASSWORD) password_text(piece.c_str(), buffer, sizeof buffer, &written);
    else text_encode_into(piece.c_str(), buffer, sizeof buffer, &written);
    Rect e;
    measure(in, buffer, written, &e);
    int32_t full = e.x2 - e.x1;
    Rect last;
    std::string one(s.text + p, next - p);
    uint32_t w1 = 0;
    char b1[16];
    if (in->input_flags & INPUT_PASSWORD) password_text(one.c_str(), b1, sizeof b1, &w1);
    else text_encode_into(one.c_str(), b1, sizeof b1, &w1);
    measure(in, b1, w1, &last);
    // A character counts as passed once the point reaches its middle. With characters 10 wide, an
    // offset of 14 gives one character and an offset of 15 gives two.
    if (full - (last.x2 - last.x1) / 2 > offset) break;
    best = next;
    p = next;
  }
  return best;
}

// A greyed field takes no typing and no press that edits it: no key edits or steps it, no press
// starts an edit, pastes or selects. The context-menu button still opens its menu, whose owner
// entries may act on the field's text. The end of a grab still ends an edit under way when the
// field was greyed during it. Keys it refuses go on as the keys of a field not editing do.
bool greyed_refuses(InputGadget* in, MessageRecord* m, uint32_t code) {
  if (code == MSG_KEY) {
    if (in->input_flags & INPUT_PASS_KEYS) m->code = MSG_KEY;
    return true;
  }
  const uint64_t flags = in->gadget.flags;
  const bool pointer = code == MSG_MOTION || code == MSG_RELEASE_KEPT || code == MSG_CURSOR || code == MSG_HOVER ||
                       code == MSG_GRAB;
  // Without a grab the message goes on, so that pointer_message can still end the edit.
  if (!pointer || !(flags & GADGET_GRAB)) return false;
  const bool menu_press = code == MSG_GRAB && (flags & GADGET_PRESS_GRAB) &&
                          keymap_lookup_buttons(m->flags, 256) == kContextMenu;
  return !menu_press;
}

void pointer_message(InputGadget* in, MessageRecord* m, uint32_t code) {
  GadgetRecord* g = &in->gadget;
  // A repeat must not outlive the press that started it.
  if ((in->input_flags & INPUT_REPEATING) && !(g->flags & GADGET_PRESS_GRAB)) stop_repeat(in);
  if (code == MSG_HOVER) {
    if (theme_complexity(widget_look(g)) < 2) {
      g->cursor = 0;
      g->flags &= ~GADGET_ASKS_CURSOR;
      return;
    }
    g->cursor = 2;
    g->flags |= GADGET_ASKS_CURSOR;
  }
  // Losing the grab is what ends an edit here. The bits 2 and 4 of arrow_state, the pressed up and
  // down arrow, are cleared as well.
  if (!(g->flags & GADGET_GRAB)) {
    if (editing(in)) end_edit(in, m);
    in->arrow_state &= ~6u;
    return;
  }
  in->input_flags &= ~INPUT_PROMPT_MASK;
  // A grab without a press, such as one that does not come from a click, starts the edit with the
  // caret at the end of the text.
  if (code == MSG_GRAB && !(g->flags & GADGET_PRESS_GRAB) && !editing(in)) {
    in->input_flags |= INPUT_EDITING;
    in->cursor = text_length(source_of(in).text);
    in->arrow_state |= 1;
    input_layout(in, 41);
    return;
  }
  bool inside = g->flags & GADGET_HOVER;
  bool rules = (code == MSG_GRAB && inside) || (g->flags & GADGET_PRESS_GRAB) ||
               theme_complexity(widget_look(g)) > 1;
  if (!rules) return;
  const Rect& r = g->box.rect;
  // The arrow column lies at the right edge. It is as wide as layout_arrows made it, and with
  // width 0 there are no arrows to hit.
  bool over_arrows = in->arrow_width > 0 && m->x >= r.x2 - in->arrow_width;
  if (over_arrows) {
    if (code == MSG_CURSOR) payload_put_u32(m, 0);
    if (code == MSG_GRAB && (g->flags & GADGET_PRESS_GRAB)) {
      // The upper half steps up and the lower half down. The choice is kept in arrow_state, from
      // which the timer messages take the direction of the repeated steps.
      bool up = m->y < (r.y1 + r.y2) / 2;
      in->arrow_state = (in->arrow_state & ~6u) | (up ? 2u : 4u);
      in->input_flags |= INPUT_REPEATING;
      gadget_timer_restart(&in->repeat_timer, g);
      step(in, m, up);
    } else if (code == MSG_RELEASE_KEPT || (code == MSG_GRAB && !(g->flags & GADGET_PRESS_GRAB))) {
      in->arrow_state &= ~6u;
      stop_repeat(in);
      input_layout(in, 6);
    }
    return;
  }
  // The pointer has left the arrow column with an arrow held, so the repetition ends and the rest
  // of the message is handled as one over the text.
  if (in->arrow_state & 6) {
    in->arrow_state &= ~6u;
    stop_repeat(in);
  }
  Source s = source_of(in);
  uint32_t length = text_length(s.text);
  if (code == MSG_GRAB && (g->flags & GADGET_PRESS_GRAB)) {
    uint32_t at = position_at(in, m->x);
    uint32_t action = keymap_lookup_buttons(m->flags, 256);
    if (action == kThirdMb && (in->input_flags & INPUT_THIRD_PLACES)) action = 0;
    if (action == kContextMenu) {
      in->cursor = at;
      if (!(in->input_flags & INPUT_NO_EDIT_MENU)) input_edit_menu(in, m->x, m->y);
    } else if (action == kPasteMb || action == kThirdMb) {
      // A paste by button sets the caret under the pointer only when it starts the edit; in a
      // running edit it goes in at the present caret.
      if (!editing(in)) {
        in->cursor = at;
        empty_selection(in);
        in->input_flags |= INPUT_EDITING;
      }
      paste_at_caret(in, m, 0, 172, 2);
    } else if (editing(in) && at == std::min(in->cursor, length)) {
      if (in->sel_start == 0 && in->sel_end >= length) {
        empty_selection(in);
      } else {
        in->sel_start = 0;
        in->sel_end = length;
        publish(in, CLIPBOARD_PRIMARY);
      }
    } else {
      in->anchor = at;
      in->input_flags |= INPUT_DRAG_SELECT;
      empty_selection(in);
      in->cursor = at;
    }
  } else if (code == MSG_MOTION && (g->flags & GADGET_PRESS_GRAB)) {
    uint32_t at = position_at(in, m->x);
    in->cursor = at;
    if (in->input_flags & INPUT_DRAG_SELECT) {
      uint32_t a = std::min(in->anchor, at), b = std::max(in->anchor, at);
      // Publishing is skipped while the pointer stays over the same characters and the range is
      // unchanged.
      if (a != in->sel_start || b != in->sel_end) {
        in->sel_start = a;
        in->sel_end = b;
        publish(in, CLIPBOARD_PRIMARY);
      }
    }
  } else {
    if (code == MSG_GRAB) in->input_flags &= ~INPUT_DRAG_SELECT;
    input_layout(in, 41);
    return;
  }
  // Reached after a press or a drag; the other cases have returned above, so a plain release does
  // not open an edit.
  in->input_flags |= INPUT_EDITING;
  in->arrow_state |= 1;
  if (!embedded(in)) {
    in->input_flags |= INPUT_POINTER_EDIT;
    change_notice(m, g);
    m->flags |= 0x40000;
  }
  input_layout(in, 41);
}

// Serves the open edit menu; answers true when the message was the menu's.
bool serve_menu(InputGadget* in, MessageRecord* m, int* answer) {
  // The menu sees each message before the field does. A choice is run as a key of the field; a
  // message the popup does not claim goes on to the normal handling.
  if (!(in->input_flags & INPUT_MENU_OPEN)) return false;
  WindowRecord* w = in->gadget.window;
  GadgetRecord* popup = w ? w->popup_menu : nullptr;
  if (!popup) {
    in->input_flags &= ~INPUT_MENU_OPEN;
    return false;
  }
  *answer = popup_forward_if_open(popup, m, &in->gadget);
  bool open = popup_is_open(popup);
  if (m->code == MSG_CHANGED) {
    // The popup keeps the chosen entry as its value's current choice.
    auto* v = static_cast<GadgetValue*>(popup->value);
    // 99 stands for no choice; input_edit_menu sets it before the popup opens.
    uint32_t choice = v ? v->choice : 99;
    m->code = 0;
    in->input_flags &= ~INPUT_MENU_OPEN;
    if (w) window_overlay_remove(w);
    if (choice < 5) {
      // The popup may still name a greyed entry. Bit n belongs to entry n, so the choice is
      // checked again and ignored.
      if ((in->menu_disabled >> choice) & 1) return true;
      if (choice == 3 && !has_selection(in)) {
        // Clear without a selection applies to the whole text where the field allows it, so the
        // text is selected first and then deleted as a selection.
        if (!(in->input_flags & INPUT_REPLACE_WHOLE)) return true;
        in->sel_start = 0;
        in->sel_end = text_length(source_of(in).text);
      }
      MessageRecord key{};
      key.code = MSG_KEY;
      key.target = m->target;
      key.flags = MF_NO_WINDOW;
      key_payload(&key)->key_code = uint8_t(kMenuCut + choice);
      // key_message ignores keys of a field that is not being edited, so the editing bit is set
      // for the call. A copy leaves no edit open behind it; the other entries keep the edit
      // running.
      bool was_editing = editing(in);
      in->input_flags |= INPUT_EDITING;
      key_message(in, &key);
      if (!was_editing && choice == 1) in->input_flags &= ~INPUT_EDITING;
      // The entry ran on a message of its own. Its notice has to be copied back, or the sender of
      // the real message would not learn of the change.
      if (key.code == MSG_CHANGED) *m = key;
    } else if (choice != 99) {
      in->input_flags |= INPUT_OWNER_ITEM;
      notice(in, m);
    }
    return true;
  }
  if (!open) {
    in->input_flags &= ~INPUT_MENU_OPEN;
    if (w) window_overlay_remove(w);
  }
  // Once the popup has closed without a choice, the field handles the message itself.
  return *answer != 0 && open;
}

void natural_size(InputGadget* in) {
  char text[16];
  uint32_t written = 0;
  text_encode_into(" _", text, sizeof text, &written);
  Rect e;
  measure(in, text, written, &e);
  in->direction = 0;
  int32_t w = e.x2 - e.x1, h = e.y2 - e.y1;
  int32_t f = theme_frame(in->text_code);
  int32_t pw = gui_pixel_width(), ph = gui_pixel_height();
  in->hmargin = (f ? 2 * f + 1 : 3) + 90 / pw;
  int32_t text_height, extra;
  if (in->direction < 2) {
    // A measured width below 8 counts as 8, since 1760 is 220 * 8. With a width of 20 and a pixel
    // width of 100, the result is 44 plus both margins.
    in->gadget.box.min_width = 2 * in->hmargin + (w < 8 ? 1760 : 220 * w) / pw;
    text_height = h;
    extra = h / 16;
  } else {
    in->gadget.box.min_width = 2 * in->hmargin + w;
    text_height = h >= 8 ? 3 * h : 24;
    extra = h >= 8 ? (3 * h) / 16 : 1;
  }
  in->vmargin = extra + theme_frame_scaled(in->text_code) + 90 / ph + 1;
  in->natural_height = 2 * in->vmargin + text_height + 1;
  in->gadget.box.min_height = in->natural_height;
  in->gadget.box.natural = 9999;
}

InputGadget* init_with(InputGadget* in, void* value, WindowRecord* window, uint32_t element) {
  uint32_t W = window ? window->style : 0;
  uint32_t dialog = W & 0x10;
  widget_init(&in->gadget, value, window, 0x102, input_handler, element | dialog);
  // Clears what lies behind the gadget record, so widget_init may run first and its settings
  // survive. This relies on the record being the first member. The zeroed display buffer and
  // capacity are what input_layout and input_release start from.
  std::memset(reinterpret_cast<char*>(in) + sizeof(GadgetRecord), 0,
              sizeof *in - sizeof(GadgetRecord));
  in->gadget.cursor = 2;
  in->text_code = element | dialog;
  in->highlight_code = element | dialog | 3;
  in->text_role_code = element | dialog | 2;
  in->arrow_code = (dialog || theme_complexity(in->highlight_code) > 3) ? 0xAE0u | dialog
                                                                        : 0x280u | dialog;
  timer_init(&in->repeat_timer, nullptr, &in->gadget, 2048);
  in->cursor_width = 1;
  in->input_flags = INPUT_LOADED;
  // Comes last because it measures with text_code and the window set above.
  natural_size(in);
  return in;
}

void layout_arrows(InputGadget* in) {
  // The width is 0 until there is room for arrows. Each early return below therefore leaves a
  // field without them, and its text gets the whole width.
  in->arrow_width = 0;
  if (!(in->input_flags & INPUT_SPIN_ARROWS)) return;
  int32_t fr = theme_frame(in->arrow_code), fv = theme_frame_scaled(in->arrow_code);
  if (fr == 0) fr = fv = 1;
  int32_t width = widget_width(&in->gadget), height = widget_height(&in->gadget);
  if (height < 6) return;
  int32_t half = height / 2;
  if (fv >= half - 2) return;
  int32_t column = in->hmargin + gui_unscale(half - 2);
  // The arrows may not push the text area below the field's minimum width. If too little is left
  // for the frame, they are given up.
  column = std::min(column, width - in->gadget.box.min_width);
  if (column <= in->hmargin + 2 * fr) return;
  in->arrow_width = column;
  // Relative to each half's top-left corner.
  int32_t left = in->hmargin - in->hmargin, right = column - in->hmargin;
  in->up_arrow[0] = {(left + right) / 2, 0};
  in->up_arrow[1] = {right, half - 1};
  in->up_arrow[2] = {left, half - 1};
  // With an odd height the lower half gets the extra row: a height of 21 is split into 10 and 11.
  int32_t lower = height - half;
  in->down_arrow[0] = {left, 1};
  in->down_arrow[1] = {right, 1};
  in->down_arrow[2] = {(left + right) / 2, lower};
  // Shifts both triangles by half a margin. With a margin of 4 and a column of 20, the base runs
  // from 0 to 16 and then from 2 to 18. The insets below are computed from the shifted points.
  for (PolygonPoint& p : in->up_arrow) p.x += in->hmargin / 2;
  for (PolygonPoint& p : in->down_arrow) p.x += in->hmargin / 2;
  in->up_inset_count = uint32_t(polygon_offset(in->up_arrow, in->up_inset, 3, fr, fv));
  in->down_inset_count = uint32_t(polygon_offset(in->down_arrow, in->down_inset, 3, fr, fv));
}

}  // namespace

InputGadget* input_init(InputGadget* in, void* value, WindowRecord* window) {
  return init_with(in, value, window, 0x180);
}

InputGadget* input_overlay_init(InputGadget* in, void* value, WindowRecord* window) {
  return init_with(in, value, window, 0x200);
}

int input_update(InputGadget* in) {
  GadgetRecord* g = &in->gadget;
  // An inactive field is left as it is; its next activation message lays it out.
  if (!(g->flags & GADGET_ACTIVE)) return 0;
  g->flags &= ~GADGET_OWNS_SELECTION;
  in->input_flags &= ~INPUT_DRAG_SELECT;
  empty_selection(in);
  in->widest = 0;
  widget_hit_whole(g);
  if (numeric(in)) {
    NumberValue* v = number_of(in);
    // The value may have been set from outside, so it is brought into range before its text is
    // made. An unsigned field drops the sign, and a signed one stores it as exactly 1.
    v->magnitude = std::min(v->magnitude, v->maximum);
    if (!(in->input_flags & INPUT_SIGNED)) v->negative = 0;
    else if (v->negative) v->negative = 1;
  }
  // Must precede input_layout, which subtracts the arrow width from the visible part of the text.
  layout_arrows(in);
  bool fits = widget_width(g) > 2 * in->hmargin + 5 && widget_height(g) > 2 * in->vmargin + 5;
  if (fits) g->flags &= ~GADGET_TOO_SMALL;
  else g->flags |= GADGET_TOO_SMALL;
  // input_deactivate removes the grab but not the editing bit, so an embedded field in the middle
  // of an edit gets its grab back here.
  if (embedded(in) && editing(in)) {
    in->arrow_state |= 1;
    g->flags |= GADGET_GRAB;
  }
  return input_layout(in, 15);
}

Status input_layout(InputGadget* in, uint32_t parts) {
  Source s = source_of(in);
  const char* text = s.text;
  in->byte_length = text_length(text);
  in->char_count = text_char_count(text);
  // A selection that reaches beyond the present text is dropped as a whole rather than shortened.
  if (in->byte_length < in->sel_end) {
    empty_selection(in);
    in->widest = 0;
  }
  uint32_t len = in->byte_length;
  uint32_t bounds[7] = {0, 0, 0, 0, 0, 0, 0};  // segment k runs from bounds[k] to bounds[k + 1]
  const char* prompt = nullptr;
  bool sel = has_selection(in);
  if (editing(in)) {
    // The caret lies between segments 2 and 3. Segments 0 to 2 are the text before it, with a
    // selected part in 1, and segments 3 to 5 the text after it, with a selected part in 4. For
    // "abcdefgh" with 2 to 5 selected and the caret at 5, they are "ab", "cde", nothing, "fgh" and
    // two empty ones; with the caret at 2, "ab" is segment 2, "cde" is 4 and "fgh" is 5.
    uint32_t c = in->cursor = std::min(in->cursor, len);
    uint32_t a = sel ? in->sel_start : c, b = sel ? in->sel_end : c;
    bounds[1] = (sel && c > a) ? a : 0;
    bounds[2] = (sel && c > a) ? std::min(b, c) : 0;
    bounds[3] = c;
    bounds[4] = (sel && b > c) ? std::max(a, c) : len;
    bounds[5] = (sel && b > c) ? b : len;
    bounds[6] = len;
    if (!(sel && c > a)) bounds[1] = bounds[2] = 0;
  } else if (prompt_slot(in->input_flags) >= 0) {
    static const unsigned kPromptTexts[3] = {6157, 6159, 6161};
    int slot = prompt_slot(in->input_flags);
    prompt = butt_kept_text(kPromptSlot + slot, kPromptTexts[slot]);
  } else {
    // Without a caret three segments are enough: before, inside and after the selection. With no
    // selection the whole text falls into segment 2, where a prompt goes too.
    bounds[1] = sel ? in->sel_start : 0;
    bounds[2] = sel ? in->sel_end : 0;
    bounds[3] = bounds[4] = bounds[5] = bounds[6] = len;
  }
  // Convert each segment for display into one run, each followed by a zero byte.
  std::string run;
  uint32_t lengths[6] = {};
  for (int k = 0; k < 6; ++k) {
    std::string piece;
    if (prompt) {
      if (k == 2) piece = prompt;
    } else if (bounds[k + 1] > bounds[k]) {
      piece.assign(text + bounds[k], bounds[k + 1] - bounds[k]);
    }
    std::string out(piece.size() * 4 + 8, '\0');
    uint32_t written = 0;
    if (!piece.empty()) {
      // A prompt in a password field stays readable; masking applies to the content alone.
      if ((in->input_flags & INPUT_PASSWORD) && !prompt)
        password_text(piece.c_str(), out.data(), uint32_t(out.size()), &written);
      else
        text_encode_into(piece.c_str(), out.data(), uint32_t(out.size()), &written);
    }
    lengths[k] = written;
    run.append(out.data(), written);
    run.push_back('\0');
  }
  // The buffer is kept while it is large enough. Its old contents are not needed, so it is freed
  // before the new one is requested.
  if (in->display_capacity < run.size()) {
    std::free(in->display_buffer);
    in->display_capacity = 0;
    in->display_buffer = static_cast<char*>(std::malloc(run.size() + 32));
    if (!in->display_buffer) {
      // The segments pointed into the freed buffer and would dangle if they were kept.
      for (InputSegment& seg : in->segments) seg = InputSegment{};
      log_remark("No memory for input control");
      return STATUS_NO_MEMORY;
    }
    in->display_capacity = uint32_t(run.size() + 32);
  }
  std::memcpy(in->display_buffer, run.data(), run.size());
  char* at = in->display_buffer;
  int32_t total = 0;
  for (int k = 0; k < 6; ++k) {
    InputSegment& seg = in->segments[k];
    // The segments point into the display buffer and stay valid until a later layout replaces it
    // or input_release frees it.
    seg.text = at;
    seg.length = int32_t(lengths[k]);
    Rect e;
    measure(in, at, lengths[k], &e);
    seg.width = e.x2 - e.x1;
    seg.x = -e.x1;
    seg.y = -e.y1;
    total += seg.width;
    at += lengths[k] + 1;
  }
  // widest keeps the largest width since it was last reset, and slack tells how much narrower the
  // text is now: 20 after going from 120 to 100. Edits set widest to 0, so their layout has no
  // slack.
  if (total > in->widest) {
    in->widest = total;
    in->slack = 0;
  } else {
    in->slack = in->widest - total;
  }
  in->cursor_width = std::max(1, theme_frame(in->highlight_code));
  if (editing(in) && (parts & 8)) {
    int32_t visible = widget_width(&in->gadget) - 2 * in->hmargin - in->arrow_width;
    // The caret is kept m away from both edges. With 100 visible, a minimum width of 64 and a
    // caret 1 wide, m is 10. A caret at 150 then scrolls to 61 and appears at 89; moving back to
    // 65 scrolls to 55, which puts it 10 from the left edge.
    int32_t m = std::min(visible, in->gadget.box.min_width / 4 + 4) / 2;
    int32_t l = in->segments[0].width + in->segments[1].width + in->segments[2].width;
    if (l < m) in->scroll = 0;
    else if (l - m < in->scroll) in->scroll = l - m;
    else if (visible + in->scroll - m < l + in->cursor_width)
      in->scroll = l + in->cursor_width + m - visible;
  }
  if (parts & 7) redraw(in);
  return STATUS_OK;
}

int input_handler(MessageRecord* m, GadgetRecord* g) {
  auto* in = static_cast<InputGadget*>(g->owner);
  int answer = 0;
  if (serve_menu(in, m, &answer)) return answer;
  uint32_t code = m->code;
  // The code is saved and cleared, so after the call a code other than 0 means that the field set
  // one, as a notice or a returned key. An embedded field leaves the message's code to its owner.
  if (!embedded(in)) m->code = 0;
  if ((g->flags & GADGET_INACTIVE_LOOK) && greyed_refuses(in, m, code)) return 0;
  switch (code) {
    case MSG_KEY:
      key_message(in, m);
      break;
    case MSG_MOTION:
    case MSG_RELEASE_KEPT:
    case MSG_CURSOR:
    case MSG_HOVER:
    case MSG_GRAB:
      pointer_message(in, m, code);
      break;
    case MSG_DRAW: {
      Rect clip;
      std::memcpy(&clip, m->payload, sizeof clip);
      input_draw(in, &clip);
      break;
    }
    case MSG_VALUE: {
      // byte_length still holds the length from the last layout, because input_update has not run
      // yet.
      uint32_t old_length = in->byte_length;
      in->scroll = 0;
      in->input_flags = (in->input_flags & ~INPUT_PROMPT_MASK) | INPUT_LOADED;
      if (editing(in)) {
        uint32_t length = text_length(source_of(in).text);
        // A caret at the old end goes to the new end: 5 in a text of 5 becomes 8 when the new text
        // has 8 bytes. A caret at 2 stays at 2 as long as the text is that long.
        if (in->cursor >= old_length || in->cursor > length) in->cursor = length;
      }
      if (!embedded(in)) change_notice(m, g);
      input_update(in);
      break;
    }
    case MSG_ACTIVATE:
      input_update(in);
      break;
    case MSG_TIMER_STEP:
    case MSG_TIMER_END:
      // A timer message repeats the step of the held arrow. With neither arrow bit set, the timer
      // is stopped.
      if (in->arrow_state & 6) step(in, m, in->arrow_state & 2);
      else stop_repeat(in);
      break;
    case MSG_SELECTION_LOST:
      if (has_selection(in)) {
        empty_selection(in);
        input_layout(in, 41);
      }
      break;
    default:
      break;
  }
  return 0;
}

void input_deactivate(InputGadget* in) {
  stop_repeat(in);
  // The editing bit remains set, so input_update can resume an embedded edit.
  in->gadget.flags &= ~(GADGET_GRAB | GADGET_HOVER | GADGET_PRESS_GRAB);
}

void input_release(InputGadget* in) {
  std::free(in->display_buffer);
  in->display_buffer = nullptr;
  // With pointer and capacity both cleared, a second release is harmless to the buffer and a later
  // layout allocates a new one.
  in->display_capacity = 0;
  for (InputSegment& seg : in->segments) seg = InputSegment{};
  stop_repeat(in);
  gadget_forget(&in->gadget);
}

void input_disable(InputGadget* in) { in->gadget.flags &= ~GADGET_ACTIVE; }

// The list needs room for six pointers. The answer is the address of the closing null, where a
// caller with a larger array can add entries of its own.
const char** edit_menu_texts(const char** list) {
  for (int i = 0; i < 5; ++i) list[i] = butt_kept_text(kMenuTextSlot + i, kMenuTextIds[i]);
  list[5] = nullptr;
  return &list[5];
}

int32_t input_width_for(InputGadget* in, const char* sample) {
  Rect e;
  // The sample is measured as it stands, without the charmap conversion used for the content, so
  // it has to be in display form.
  measure(in, sample, uint32_t(std::strlen(sample)), &e);
  if (e.x2 <= e.x1) return 0;
  // The caret keeps up to half of (min_width / 4 + 4) from the edge before the text scrolls.
  const int32_t keep = (in->gadget.box.min_width / 4 + 4) / 2;
  const int32_t caret = std::max(1, theme_frame(in->highlight_code));
  // The counterpart of the scrolling in input_layout. With a margin of 4, no arrows, a sample 50
  // wide, a caret of 1 and a minimum width of 64, the sum is 8 + 0 + 50 + 1 + 10 = 69.
  return 2 * in->hmargin + in->arrow_width + (e.x2 - e.x1) + caret + keep;
}

bool input_handed_in(const InputGadget* in) {
  // True while the edit is still open, was not cancelled and last reported key 255, as Return
  // does. After end_edit it is false, because the editing bit is gone.
  return (in->input_flags & (INPUT_EDITING | INPUT_CANCELLED)) == INPUT_EDITING && in->end_key == 255;
}

void input_edit_menu(InputGadget* in, int32_t x, int32_t y) {
  in->input_flags &= ~INPUT_MENU_OPEN;
  WindowRecord* w = in->gadget.window;
  GadgetRecord* popup = w ? w->popup_menu : nullptr;
  if (!popup) return;
  // Static because the popup's value keeps a pointer to the array after this function has
  // returned.
  static const char* standard[6];
  const char* const* entries = in->menu_texts;
  uint32_t disabled = 0;
  if (entries) {
    // Bits 0 to 4 are worked out anew each time; the bits above them belong to the owner's entries
    // and are kept.
    disabled = in->menu_disabled & ~0x1Fu;
  } else {
    edit_menu_texts(standard);
    entries = standard;
  }
  const char* paste = clipboard_paste(CLIPBOARD_CLIPBOARD);
  if (!paste || !paste[0]) disabled |= 4;
  if (!has_selection(in)) {
    // 3 covers cut and copy, 4 is paste and 8 is clear. A password field greys cut and copy even
    // with a selection.
    disabled |= 3;
    if (!(in->input_flags & INPUT_REPLACE_WHOLE)) disabled |= 8;
  }
  if (in->input_flags & INPUT_PASSWORD) disabled |= 3;
  in->menu_disabled = (in->menu_disabled & ~0x1Fu) | (disabled & 0x1F);
  auto* value = static_cast<GadgetValue*>(popup->value);
  if (!value) return;
  value->source_kind = VALUE_ARRAY_RAW;
  value->source = entries;
  value->choice = 99;
  auto* button = static_cast<ButtonGadget*>(popup->owner);
  button->disabled_entries = disabled;
  popup->flags |= GADGET_GRAB;
  // The field counts the menu as open only when the popup did open; otherwise serve_menu would
  // wait for an answer.
  if (popup_open(button, x, y, 1) == STATUS_OK) in->input_flags |= INPUT_MENU_OPEN;
}

int input_paste_continue(InputGadget* in, uint8_t* report) {
  // Report needs three bytes. Byte 0 selects the kind and byte 1 goes to input_paste. If this
  // paste is cut as well, bytes 1 and 2 are rewritten for the next call and the answer is 1;
  // otherwise it is 0 and they are left alone.
  uint32_t kind = report[0] == 3 ? 3 : 2;
  Source s = source_of(in);
  uint32_t at = std::min(in->cursor, text_length(s.text));
  in->input_flags &= ~INPUT_PASTE_CUT;
  uint32_t after = input_paste(in, numeric(in) ? nullptr : s.text, at, report[1], kind);
  in->cursor = after;
  in->widest = 0;
  input_layout(in, 41);
  if (!(in->input_flags & INPUT_PASTE_CUT)) return 0;
  report[1] = in->end_char;
  report[2] = in->cut_char;
  return 1;
}
