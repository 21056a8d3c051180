/*
 * Checks the compiler that turns marked-up manual text into a chain of pieces linked by memory
 * handles. Most tests feed a short source to compile and compare the copied chain from pieces or
 * its bracketed form from texts. The compiler draws on the interface texts, the key map and the
 * topic table, so the fixture sets these up first and releases them in reverse order. The last two
 * tests use the shipped English manual, one of them through the loader with its language fallback.
 */
#include "foundation/help_manual.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/charmap.h"
#include "foundation/key_map.h"
#include "foundation/text_tables.h"
#include "foundation/data_tree.h"
#include "foundation/language_list.h"
#include "tests/support/base_texts.h"
#include "tests/support/fresh_process.h"
#include "tests/support/log_capture.h"
#include "tests/support/source_paths.h"

namespace {
// A copy of one compiled piece, so that a test can go on reading it after the chain is freed or
// rebuilt. The length is the stored one and may exceed the size of the text.
struct Piece {
  std::string text;
  uint32_t flags;
  uint32_t topic;
  uint32_t offset;
  uint32_t length;
  MemHandle block;
};

class HelpManual : public BaseTextsTest {
 protected:
  void SetUp() override {
    BaseTextsTest::SetUp();
    texts_english_table_set(kBaseTextTable);
    keymap_clear();
    // Needed by the action markers, which are replaced by the keys bound to the action.
    ASSERT_EQ(keymap_fill_defaults(), STATUS_OK);
    ASSERT_EQ(text_table_parse(kManualTopicTable, &topics_, 1), STATUS_OK);
  }
  void TearDown() override {
    manual_free();
    text_blocks_release(topics_, 0);
    keymap_clear();
    BaseTextsTest::TearDown();
  }

  // The compiler reads the bare descriptor, not the FILE. The flush is needed so that the bytes
  // have left the stdio buffer, and the seek because writing left the shared file position at the
  // end.
  Status compile(const std::string& source) {
    FILE* f = std::tmpfile();
    std::fwrite(source.data(), 1, source.size(), f);
    std::fflush(f);
    lseek(fileno(f), 0, SEEK_SET);
    Status status = manual_compile(fileno(f), topics_);
    std::fclose(f);
    return status;
  }

  std::vector<Piece> pieces() {
    std::vector<Piece> out;
    // Handle 0 ends the chain; after a failed compile the head is 0 and the result is empty.
    for (MemHandle h = manual_chain_head(); h;) {
      auto* p = static_cast<const ManualPiece*>(mem4_translate(h));
      out.push_back({manual_piece_text(p), p->flags, p->topic, p->reference_offset, p->length,
                     p->reference_block});
      h = p->next;
    }
    return out;
  }

  std::string texts() {
    std::string out;
    for (const Piece& p : pieces()) out += "[" + p.text + "]";
    return out;
  }

  MemHandle topics_ = 0;
};
}  // namespace

TEST_F(HelpManual, BlanksAndLines) {
  // Only the last piece's flags are compared. An indent of three blanks gives 0x8000000 and one of
  // four 0x10000000, joined by 0x400000, or by 0x1000000 when an empty line came before. Two
  // blanks shrink to one inside a line. A line end counts as a blank, so a newline followed by one
  // blank leaves two. Doubled braces and angle signs stand for the single character.
  struct Case {
    const char* source;
    const char* texts;
    uint32_t last_flags;
  } cases[] = {
      {"a  b", "[a b]", 0},
      {"a   b", "[a][b]", 0x8400000},
      {"a    b", "[a][b]", 0x10400000},
      {"x\n\n   a", "[x ][a]", 0x9000000},
      {"x\n\n    a", "[x ][a]", 0x11000000},
      {"a\nb", "[a b]", 0},
      {"a\n b", "[a  b]", 0},
      {"a\n   b", "[a ][b]", 0x8400000},
      {"a\r\nb\r\n\r\n\r\nc", "[a b ][c]", 0x1000000},
      {"a{b}c", "[a][CODE][b][/CODE][c]", 0},
      {"a{{b}}c", "[a{b}c]", 0},
      {"a << b >> c", "[a < b > c]", 0},
      {"a < b > c", "[a ][b ][ c]", 0},
      {"a <b> c", "[a ][b][ c]", 0},
      {"x /* note */y", "[x ][y]", 0},
      {"x /* never closed", "[x ]", 0},
      {"it' s", "[it's]", 0},
      {"caf'e", "[caf\\'e]", 0},
      {"a\\nb", "[a\\nb]", 0},
      {"a/b", "[a/b]", 0},
      {"one<@BR>two", "[one][BR][two]", 0},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(compile(c.source), STATUS_OK) << c.source;
    EXPECT_EQ(texts(), c.texts) << c.source;
    EXPECT_EQ(pieces().back().flags, c.last_flags) << c.source;
  }
  // The table above sees only the last piece, so the emphasis on the middle one, and its end after
  // it, are checked here.
  ASSERT_EQ(compile("a < b > c"), STATUS_OK);
  EXPECT_EQ(pieces()[1].flags, kPieceEmphasis);
  EXPECT_EQ(pieces()[2].flags, 0u);
}

TEST_F(HelpManual, TopicsLinksAndReferences) {
  ASSERT_EQ(compile(">intro 3 Introduction\n\nFirst paragraph."), STATUS_OK);
  std::vector<Piece> p = pieces();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].text, "Introduction");
  EXPECT_EQ(p[0].length, 13u);  // the dropped trailing blank still counts
  // What the viewer and the HTML page show of the title ends with its last letter, not with
  // the terminator that took the blank's place.
  uint32_t shown = 0;
  const char* title = manual_piece_shown_text(manual_topic_start(0x100000, nullptr), &shown);
  EXPECT_EQ(std::string(title, shown), "Introduction");
  // The low bits hold the 3 written after the topic name.
  EXPECT_EQ(p[0].flags, 0x18800003u);
  EXPECT_EQ(p[0].topic, 0x100000u);
  EXPECT_EQ(p[1].text, "First paragraph.");
  EXPECT_EQ(p[1].flags, 0x1000000u);
  // Text after a title keeps the title's topic.
  EXPECT_EQ(p[1].topic, 0x100000u);

  ASSERT_EQ(compile("see <-intro/copyright the copyright> now"), STATUS_OK);
  p = pieces();
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[1].text, "the copyright");
  EXPECT_EQ(p[1].flags, 0x4000000u);
  // In a link the name runs to the first blank and the rest is shown. The piece's topic is the
  // link's target, not the topic it stands in.
  EXPECT_EQ(p[1].topic, 0x100010u);
  EXPECT_EQ(p[0].topic, 0u);
  EXPECT_EQ(p[2].flags, 0u);
  // Closing the link clears the flag but not the topic, so a plain piece may carry the number of
  // the last link.
  EXPECT_EQ(p[2].topic, 0x100010u);

  ASSERT_EQ(compile("x <%intro/copyright, y"), STATUS_OK);
  p = pieces();
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0].text, "x ");
  EXPECT_EQ(p[1].text, "");
  // This marker has no text of its own. The target topic is held in the offset field, and
  // 0x2000000 beside the reference flag 0x20000000 tells it from a reference into a text block.
  // The comma ends the name and stays in the text.
  EXPECT_EQ(p[1].flags, 0x22000000u);
  EXPECT_EQ(p[1].offset, 0x100010u);
  EXPECT_EQ(p[2].text, ", y");

  // An unknown topic name is not an error; the title gets topic 0.
  ASSERT_EQ(compile(">nothing/here 1 Title"), STATUS_OK);
  EXPECT_EQ(pieces()[0].topic, 0u);
}

TEST_F(HelpManual, BuiltInNamesAndGuiTexts) {
  ASSERT_EQ(compile("log >-d_dbg file"), STATUS_OK);
  std::vector<Piece> p = pieces();
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[1].flags, 0x20000000u);
  // A built-in name is referred to by its offset in the shared name block, where the entry at 6
  // reads tamlodbg.
  EXPECT_EQ(p[1].offset, 6u);
  EXPECT_EQ(p[1].block, manual_name_block());
  const char* names = static_cast<const char*>(mem4_translate(manual_name_block()));
  EXPECT_STREQ(names + p[1].offset, "tamlodbg");
  EXPECT_STREQ(names + kManualNameUpdater, "mupdate");

  // An unknown name, here or for a text key or action, is shown as written without its marker.
  ASSERT_EQ(compile(">-d_other"), STATUS_OK);
  EXPECT_EQ(texts(), "[d_other]");

  ASSERT_EQ(compile("press >-close."), STATUS_OK);
  p = pieces();
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[1].flags, 0xA0000000u);  // text 1 is odd: stored encoded
  const char* data = static_cast<const char*>(mem4_translate(p[1].block));
  EXPECT_STREQ(data + p[1].offset, "Close");
  EXPECT_EQ(p[2].text, ".");  // the English text is the same: nothing in brackets

  ASSERT_EQ(compile(">-no_such_key"), STATUS_OK);
  EXPECT_EQ(texts(), "[no_such_key]");
}

TEST_F(HelpManual, TranslatedGuiTextsShowTheEnglishInBrackets) {
  // A translation loaded over the English texts: the manual shows it and the English after it.
  const TextTableEntry translated[] = {
      {1, 0, "Fermer"}, {38, 0, ","}, {65872, 0, "Pave (num.)-"}, {0, 0, nullptr}};
  // The translation shares the base set's keys, so a key name leads to the same text number in
  // both.
  TextSet french{0, text_set_base()->keys};
  ASSERT_EQ(text_table_parse(translated, &french.texts, 0), STATUS_OK);
  MemHandle english = text_set_base()->texts;
  // Only the texts handle is swapped, and only for the compile, so that the base set owns its
  // English texts again when the fixture tears down.
  text_set_base()->texts = french.texts;
  ASSERT_EQ(compile(">-close >-decimalpoint >-key_numpad"), STATUS_OK);
  text_set_base()->texts = english;
  std::vector<Piece> p = pieces();
  text_blocks_release(french.texts, 0);
  // Three references, each followed by its English text in brackets, and the two blanks between
  // the markers. Only text 1 has an odd number, so only the first reference is flagged as encoded.
  ASSERT_EQ(p.size(), 8u);
  EXPECT_EQ(p[0].flags, kPieceReference | kPieceEncoded);
  EXPECT_EQ(p[1].text, " (Close)");
  EXPECT_EQ(p[2].text, " ");
  EXPECT_EQ(p[3].flags, kPieceReference);
  EXPECT_EQ(p[4].text, " (.)");
  EXPECT_EQ(p[6].flags, kPieceReference);
  EXPECT_EQ(p[7].text, " (Numpad-)");
}

TEST_F(HelpManual, ActionKeys) {
  ASSERT_EQ(compile("Play with >@play."), STATUS_OK);
  std::vector<Piece> p = pieces();
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[1].text, "P, Return/Enter");
  EXPECT_EQ(p[1].flags, kPieceEmphasis);
  EXPECT_EQ(p[2].text, ".");

  // undo has four keys in its context (U, Esc, Ctrl+U, Ctrl+Z): three of them and save's one.
  ASSERT_EQ(compile(">@undo|save"), STATUS_OK);
  EXPECT_EQ(texts(), "[U, Esc, Ctrl+U, Ctrl+S]");
  // The Shift forms of help: of the slots 0-63 only Shift/Ctrl+Esc holds it.
  ASSERT_EQ(compile(">@^help"), STATUS_OK);
  EXPECT_EQ(texts(), "[Shift+Ctrl+Esc]");
  ASSERT_EQ(compile(">@no_action"), STATUS_OK);
  EXPECT_EQ(texts(), "[no_action]");
  // The caret is dropped with the marker, but the alternatives after the bar stay in the text.
  ASSERT_EQ(compile(">@^no_action|other"), STATUS_OK);
  EXPECT_EQ(texts(), "[no_action|other]");
}

TEST_F(HelpManual, BadEndingsAndSplitting) {
  // Each source ends inside a marker or right after a character that needs the next one to be
  // understood. Failure must leave neither a partial chain nor a name block.
  for (const char* source : {"a <", "a >", "a\\", "a '", "a <b>", "a <@x>", "a >>>"}) {
    EXPECT_EQ(compile(source), STATUS_DAMAGED) << source;
    EXPECT_EQ(manual_chain_head(), 0u) << source;
    EXPECT_EQ(manual_name_block(), 0u) << source;
  }
  // The same source as a failing one above, but with one character after the closing sign, which
  // is enough.
  EXPECT_EQ(compile("a <b>\n"), STATUS_OK);

  // A run longer than a piece is logged and continued; the rest of the file still compiles.
  LogCapture log;
  // 10000 bytes need at least three pieces of at most 4096 each; the link makes four.
  std::string source(10000, 'x');
  source += "\n\n<-intro last>\n";
  ASSERT_EQ(compile(source), STATUS_OK);
  std::vector<Piece> p = pieces();
  ASSERT_GE(p.size(), 4u);
  // Counting the letters over all pieces shows that none is lost or doubled where the run is cut.
  size_t xs = 0;
  for (const Piece& piece : p) {
    EXPECT_LE(piece.text.size(), kManualPieceMax);
    for (char c : piece.text) xs += c == 'x';
  }
  EXPECT_EQ(xs, 10000u);
  EXPECT_EQ(p[p.size() - 2].text, "last");
  EXPECT_EQ(p[p.size() - 2].flags, kPieceLink | kPieceParagraph);
  EXPECT_NE(log.text().find("help manual: a piece longer than 4096 bytes"), std::string::npos);
}

namespace {
// The repository root, with a closing slash.
std::string source_root() { return source_path(""); }
}  // namespace

TEST_F(HelpManual, ShippedEnglishManualCompilesEveryTopic) {
  FILE* f = std::fopen((source_root() + "data/var/langs/engldocs.lng").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(manual_compile(fileno(f), topics_), STATUS_OK);
  std::fclose(f);
  std::vector<Piece> p = pieces();
  int titles = 0;
  uint32_t last_topic = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i].flags & kPieceTopicStart) {
      ++titles;
      EXPECT_FALSE(p[i].text.empty()) << i;
      EXPECT_NE(p[i].topic, 0u) << p[i].text;
      // Strictly rising numbers also rule out a topic that appears twice.
      EXPECT_GT(p[i].topic, last_topic) << p[i].text;
      // Every topic is written for this version of the manual, which the viewer flags otherwise.
      EXPECT_EQ(p[i].flags & kPieceTopicNumber, 1u) << p[i].text;
      last_topic = p[i].topic;
      // Every topic has a paragraph of its own.
      ASSERT_LT(i + 1, p.size());
      EXPECT_EQ(p[i + 1].topic, p[i].topic) << p[i].text;
    }
    // Every action named in the manual is bound and shown with its keys.
    EXPECT_EQ(p[i].text.find(">@"), std::string::npos) << p[i].text;
    // Unknown names are shown as written, and many contain an underscore, so one left in the text
    // points to a name that was not found.
    EXPECT_EQ(p[i].text.find('_'), std::string::npos) << p[i].text;
  }
  // Both figures describe the shipped manual and have to follow when topics are added or removed.
  EXPECT_EQ(titles, 113);
  EXPECT_EQ(last_topic, 0x103FFFu);
}

TEST(HelpManualLoad, FallsBackToEnglishFromTheDataTree) {
  run_in_fresh_process([] {
    Problems problems;
    init_mem();
    charmap_init(charmap_main());
    charmap_finish_order(charmap_main());
    data_root_set((source_root() + "data/").c_str(), 1);
    // With German chosen the loader still ends up with the English manual, and it reports the
    // language it really used.
    language_add(make_tag("GERM"));
    Tag language = 0;
    MemHandle head = manual_load(kManualTopicTable, &language);
    problems.expect(head != 0, "no manual");
    problems.expect(language == kLanguageEnglish, "not English");
    // A second load returns the existing chain, and the language argument may be null. The chain
    // must therefore be freed below before the forced language can have an effect.
    problems.expect(manual_load(kManualTopicTable, nullptr) == head, "compiled twice");
    manual_free();
    problems.expect(manual_chain_head() == 0, "not freed");
    language_force(make_tag("FRAN"));
    manual_load(kManualTopicTable, &language);
    problems.expect(manual_chain_head() != 0 && language == kLanguageEnglish, "forced fallback");
    manual_free();
    return problems.text;
  });
}
