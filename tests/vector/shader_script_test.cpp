// The shader script language: every compile error with its line and character, the compiled
// words of levels, options, keys and translators, and how arguments fall into groups.
#include <string>

#include "tests/vector/script_fixture.h"
#include "vector/shader_compile.h"

namespace {

// Runs short scripts through the parser and compares what it leaves behind. A rejected script is
// judged by its status and by the text, line and character kept in program. An accepted one is
// read in two steps: commands() gives the statement nodes, and groups() gives the words and keys
// of one of them. Both are fetched again after a further compile, because they describe the script
// compiled last. The read failure test calls shader_script_parse itself, as it needs a source that
// fails.
struct ErrorCase {
  const char* script;
  const char* text;
  Status status;
  uint32_t line;
  char character;
};

// A count of zero or less gives an empty string.
std::string repeated(const std::string& part, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += part;
  return out;
}

TEST_F(ScriptTest, EveryErrorReportsItsTextLineAndCharacter) {
  // This makes 251 rules. The commas keep them in one group, and at two words a rule that would be
  // 502 words, which is refused with status 41487 instead of 1004. The string must outlive the
  // table, since its row holds only the c_str() pointer.
  const std::string many_rules = "RECOLOR 1 A1B2" + repeated(",A1B2", 250) + ";";
  const ErrorCase cases[] = {
      {"FOO;", "unknown command", 1004, 1, 0},
      {"MAPEDGES9 1;", "unknown command", 1004, 1, 0},
      {"MAPLEVELMAPLEVEL 1;", "unknown command", 1004, 1, 0},
      {"\n(A);", "missing command", 1004, 2, 0},
      {"MAPLEVEL 1 /x;", "syntax error", 1004, 1, 'x'},
      {"/* open\n\n", "remark not closed before end of file", 1004, 3, 0},
      {"MAPLEVEL 1\n", "unexpected end of file", 1004, 2, 0},
      {"MAPLEVEL 1 !;", "argument syntax error", 1004, 1, '!'},
      {"PARSEMAP 1;", "level arg not needed", 1004, 1, 0},
      {"MAPLEVEL 1 (A) 2;", "level arg not needed", 1004, 1, 0},
      {"MAPLEVEL 1 2\n1;", "duplicate level", 1004, 2, '1'},
      {"MAPLEVEL (A);", "level argument missing", 1004, 1, 0},
      {many_rules.c_str(), "arg too large", 41487, 1, 0},
      {"CLEAR 1 %A1;", "argument not needed", 1004, 1, 'A'},
      {"MAPLEVEL 1 %A123456789012345678901234;", "argument too large", 1004, 1, 0},
      {"MAPLEVEL 1 %;", "syntax error in argument", 1004, 1, ';'},
      {"MAPLEVEL 1 %A=FOO;", "unknown slider after %", 1004, 1, 'A'},
      {"MAPLEVEL 1 %A=RED*x;", "unknown modifier in %", 1004, 1, 'A'},
      {"MAPLEVEL 1 %A=RED*2*3;", "duplicate * after %", 1004, 1, 'A'},
      {"MAPLEVEL 1 %A=RED/2/3;", "duplicate / after %", 1004, 1, 'A'},
      {"MAPLEVEL 1 %A=RED+200+100;", "value out of range", 1004, 1, 0},
      {"MAPLEVEL 1 %A=RED*9;", "value out of range", 1004, 1, 0},
      {"MAPOUTLINE 1 %R300;", "too big value", 1004, 1, 0},
      {"MAPLEVEL 1 %*5;", "bad argument after %", 1004, 1, '*'},
      {"MAPLEVEL 1 %ROUNDISH;", "unknown argument", 1004, 1, 0},
      {"MAPEDGES 1 %X5 %H1;", "unusable argument", 1004, 1, 'H'},
      {"MAPEDGES 1 %X5 %x6;", "unusable argument", 1004, 1, 'x'},
      {"MAPLEVEL 1 %ROUND;", "unusable argument", 1004, 1, ';'},
      {"CLEAR 1\n(A);", "expression arg not needed", 1004, 2, 0},
      {"MAPLEVEL 1 (A) (B);", "expression arg not needed", 1004, 1, 0},
      {"MAPLEVEL 1 (A!);", "unknown key in expression", 1004, 1, '!'},
      {"MAPLEVEL 1 (A;", "unknown key in expression", 1004, 1, ';'},
      {"MAPLEVEL 1 (A a);", "duplicate key in expression", 1004, 1, 'a'},
      {"MAPCLEAR (A|B);", "give only one bitmask", 41487, 1, '|'},
      {"MAPLEVEL 1 A1B2;", "translator not needed", 1004, 1, 'A'},
      {"RECOLOR 1 A1 B2;", "syntax error in translator", 1004, 1, ' '},
      {"RECOLOR 1 A1B2 3;", "syntax error in translator", 1004, 1, '3'},
      {"RECOLOR 1 A1B2+;", "syntax error in translator", 1004, 1, '+'},
      {"RECOLOR 1 A1B+;", "syntax error in translator", 1004, 1, ';'},
      {"RECOLOR 1 A1;", "syntax error in translator", 1004, 1, ';'},
      {"RECOLOR 1 A1B2 (C),D1E2;", "unexpected character", 1004, 1, ','},
      {"RECOLOR 1 A+1B2;", "relative in source", 1004, 1, '+'},
      {"RECOLOR 1 A:+1B2;", "relative in source", 1004, 1, '+'},
      {"RECOLOR 1 *1B2;", "wildcard source with number", 1004, 1, 0},
      {"RECOLOR 1 A1#2;", "transparent with palette id", 1004, 1, '2'},
      {"RECOLOR 1 A256B1;", "number too large", 1004, 1, '6'},
      {"RECOLOR 1 A:1:2B1;", "repeated palette id", 1004, 1, ':'},
      {"RECOLOR 1 A@@B1;", "repeated palette id", 1004, 1, '@'},
      {"NEW abcdefghijklmnopqrstuvwxy;", "name too large", 1004, 1, 0},
  };
  // The checks are EXPECT, so one bad row does not hide the rows after it, and the trace names the
  // script that failed.
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(compile(c.script), c.status);
    EXPECT_EQ(error(), c.text);
    EXPECT_EQ(program->line, c.line);
    EXPECT_EQ(char(program->error_char), c.character);
  }
}

// A failed read is not a script error: the status is STATUS_IO and error_text stays null, so a
// caller must test the pointer before showing it.
TEST_F(ScriptTest, ReadErrorAnswers1008WithoutText) {
  program = shader_program_new();
  MemorySource source{"MAPLEVEL 1;"};
  source.fail = true;
  ShaderScriptSource s{&source, MemorySource::read};
  EXPECT_EQ(shader_script_parse(&s, program), STATUS_IO);
  EXPECT_EQ(program->error_text, nullptr);
}

// The 1 directly after the letters ends the keyword and becomes the level. This cannot be assumed
// for other digits: the error table has MAPEDGES9 refused as an unknown command.
TEST_F(ScriptTest, DigitEndsKeywordAndIsReadAsLevel) {
  ASSERT_EQ(compile("MAPEDGES1(A);"), STATUS_OK);
  auto nodes = commands();
  // The list closes with an end node of id 0, so its size is the number of statements plus one.
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(shader_command_id(nodes[0]), 2u);
  EXPECT_EQ(shader_command_id(nodes[1]), 0u);
  auto g = groups(nodes[0]);
  ASSERT_EQ(g.size(), 2u);
  EXPECT_FALSE(g[0].has_key);
  // Level words count from zero, so level 1 is level_word(0). Levels sit in a leading group
  // without a key, and the expression opens the next group.
  EXPECT_EQ(g[0].words, std::vector<uint32_t>{level_word(0)});
  EXPECT_EQ(g[1].key, (std::vector<uint32_t>{key_bit('A'), key_bit('A')}));
}

// Digit 0 stands for the level after 9, hence level_word(9), while 9 itself gives level_word(8).
// The words keep the written order and are not sorted.
TEST_F(ScriptTest, KeywordsIgnoreCaseAndSlotZeroIsNine) {
  ASSERT_EQ(compile("mapLevel 0 9;"), STATUS_OK);
  auto g = groups(commands()[0]);
  ASSERT_EQ(g.size(), 1u);
  EXPECT_EQ(g[0].words, (std::vector<uint32_t>{level_word(9), level_word(8)}));
}

// Two stars before the slash leave the remark open, while three close it. This fits stars being
// taken in pairs: in the first script the second star is already used up when the slash arrives,
// in the other a third star is left to meet it.
TEST_F(ScriptTest, RemarksCloseOnlyAtStarSlash) {
  EXPECT_EQ(compile("/* a **/"), STATUS_DAMAGED);
  EXPECT_EQ(error(), "remark not closed before end of file");
  EXPECT_EQ(compile("/* a ***/ PARSEMAP /* b */ ;"), STATUS_OK);
  EXPECT_EQ(commands().size(), 2u);
}

TEST_F(ScriptTest, OnlyRemarksAndSeparatorsGiveTheEndNodeAlone) {
  ASSERT_EQ(compile(" ; 1 8 ;\n/* x */\n"), STATUS_OK);
  auto nodes = commands();
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(shader_command_id(nodes[0]), 0u);
  EXPECT_EQ(shader_command_line(nodes[0]), 3u);
}

// A slider word packs its parts into bit fields. For ALPHA*2/3+5-9 the factor is stored as 2 - 1
// at bit 11 and the divisor as 3 - 1 at bit 29. The offsets are summed first, 5 - 9 = -4, then
// stored as magnitude 4 at bit 16 with 0x8000 as the sign. With the final 3 the word is
// 0x4004C80B.
TEST_F(ScriptTest, SliderOptionWords) {
  ASSERT_EQ(compile("MAPLEVEL 1 %A=ALPHA*2/3+5-9;"), STATUS_OK);
  auto g = groups(commands()[0]);
  const uint32_t slider = 0x4000 | 1 << 3 | (2 - 1) << 11 | (3u - 1) << 29 | 4 << 16 | 0x8000;
  EXPECT_EQ(g[0].words, (std::vector<uint32_t>{level_word(0), slider | 3}));
  // A slash followed by a star opens a remark even inside an argument, so neither is read as a
  // divisor or factor and the word equals that of plain %A=ALPHA.
  ASSERT_EQ(compile("MAPLEVEL 1 %A=ALPHA/*2*/;"), STATUS_OK);
  EXPECT_EQ(groups(commands()[0])[0].words,
            (std::vector<uint32_t>{level_word(0), 0x4000 | 1 << 3 | 3}));
  // Offsets that cancel out leave both the magnitude and the sign bit clear.
  ASSERT_EQ(compile("MAPLEVEL 1 %A=RED+5-5;"), STATUS_OK);
  EXPECT_EQ(groups(commands()[0])[0].words[1], uint32_t(0x4000 | 2 << 3 | 3));
}

// A named option is stored as a numbered one: %ROUND becomes P with value 1. Option letters ignore
// case, and the x after %s7 is accepted without leaving a trace in the words.
TEST_F(ScriptTest, NumberAndNameOptions) {
  ASSERT_EQ(compile("STROKE 1 %ROUND %q14 %R255 %s7x A1B2;"), STATUS_OK);
  auto g = groups(commands()[0]);
  ASSERT_GE(g.size(), 1u);
  EXPECT_EQ(g[0].words, (std::vector<uint32_t>{level_word(0), option_word('P', 1),
                                               option_word('Q', 14), option_word('R', 255),
                                               option_word('S', 7)}));
  // Whether an option is usable depends on those before it: %q was accepted after %ROUND but is
  // refused after %SMUDGE.
  EXPECT_EQ(compile("STROKE 1 %SMUDGE %q1 A1B2;"), STATUS_DAMAGED);
  EXPECT_EQ(error(), "unusable argument");
}

// Each alternative between bars takes two words: the first holds the bits it names, the second the
// same bits without the negated ones. A blank and & both join keys into one alternative. The five
// symbols add 2 + 4 + 8 + 16 + 32 = 62, and ~ reaches only the B right after it.
TEST_F(ScriptTest, KeyTermsAndNegation) {
  ASSERT_EQ(compile("MAPLEVEL 1 (A|~B C & %:*@#);"), STATUS_OK);
  auto g = groups(commands()[0]);
  ASSERT_EQ(g.size(), 2u);
  const uint32_t second = key_bit('B') | key_bit('C') | 2 | 4 | 8 | 16 | 32;
  EXPECT_EQ(g[1].key, (std::vector<uint32_t>{key_bit('A'), key_bit('A'), second,
                                             second & ~key_bit('B')}));
  // Two negations cancel, so A is back in the second word.
  ASSERT_EQ(compile("MAPLEVEL 1 (~~A);"), STATUS_OK);
  EXPECT_EQ(groups(commands()[0])[1].key, (std::vector<uint32_t>{key_bit('A'), key_bit('A')}));
}

// Empty parentheses still open a group, but one without a key. A translator written after them
// joins that group, which is why the second script also gives two groups and not three.
TEST_F(ScriptTest, EmptyParenthesesGiveNoKey) {
  ASSERT_EQ(compile("MAPLEVEL 1 %A9 ();"), STATUS_OK);
  auto g = groups(commands()[0]);
  ASSERT_EQ(g.size(), 2u);
  EXPECT_FALSE(g[1].has_key);
  ASSERT_EQ(compile("RECOLOR 1 () A1B2;"), STATUS_OK);
  g = groups(commands()[0]);
  ASSERT_EQ(g.size(), 2u);
  EXPECT_FALSE(g[1].has_key);
}

// A comma, with or without a blank after it, or no gap at all continues the group, while a blank
// alone starts a new one. A rule takes two words, source then destination.
TEST_F(ScriptTest, RuleGroupsFollowCommasAndBlanks) {
  // 0x20000000 marks a plain number held at bit 16. Signed numbers carry other marks, as the
  // destination modifiers show.
  const uint32_t a1 = tag_word('A') | 1 << 16 | 0x20000000, b2 = tag_word('B') | 2 << 16 | 0x20000000;
  const uint32_t c3 = tag_word('C') | 3 << 16 | 0x20000000, d4 = tag_word('D') | 4 << 16 | 0x20000000;
  for (const char* one : {"RECOLOR 1 A1B2,C3D4;", "RECOLOR 1 A1B2C3D4;", "RECOLOR 1 A1B2, C3D4;"}) {
    SCOPED_TRACE(one);
    ASSERT_EQ(compile(one), STATUS_OK);
    auto g = groups(commands()[0]);
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[1].words, (std::vector<uint32_t>{a1, b2, c3, d4}));
  }
  ASSERT_EQ(compile("RECOLOR 1 A1B2 C3D4;"), STATUS_OK);
  auto g = groups(commands()[0]);
  ASSERT_EQ(g.size(), 3u);
  EXPECT_EQ(g[1].words, (std::vector<uint32_t>{a1, b2}));
  EXPECT_EQ(g[2].words, (std::vector<uint32_t>{c3, d4}));
  // The blank would have to end the group, but the rule still lacks its destination, so this is an
  // error.
  EXPECT_EQ(compile("RECOLOR 1 A1 B2;"), STATUS_DAMAGED);
}

// Blanks split the four rules into four groups behind the level group. A negative number is stored
// modulo 256 beside its mark: -5 becomes 251 with 0x80000000, and the palette part -1 becomes 255
// with 0x90. Of palette 300 the byte at bit 8 holds 300 - 256 = 44. The signs *, # and = used as a
// source give a word without a tag.
TEST_F(ScriptTest, DestinationModifiers) {
  ASSERT_EQ(compile("RECOLOR 1 *B-5 A:300*@ #C+7:-1 =D:+2;"), STATUS_OK);
  auto g = groups(commands()[0]);
  ASSERT_EQ(g.size(), 5u);
  EXPECT_EQ(g[1].words, (std::vector<uint32_t>{0x40 | 1, tag_word('B') | 251 << 16 | 0x80000000}));
  EXPECT_EQ(g[2].words, (std::vector<uint32_t>{tag_word('A') | 0x08 | 44 << 8, 0x40 | 1 | 0x80}));
  EXPECT_EQ(g[3].words, (std::vector<uint32_t>{0x20 | 1, tag_word('C') | 7 << 16 | 0x40000000 |
                                                            0x90 | 255 << 8}));
  EXPECT_EQ(g[4].words, (std::vector<uint32_t>{0x60 | 1, tag_word('D') | 0x10 | 2 << 8}));
}

// second links the groups in written order, while next names the group to continue with. A comma
// before the parentheses makes the keyed group share the next of the group before it, and the
// blank before (F) ends that sharing.
TEST_F(ScriptTest, ConditionsAndSharedContinuation) {
  ASSERT_EQ(compile("RECOLOR 1 A1B2,(C)D1E2 (F)G1H2;"), STATUS_OK);
  ShaderNode* command = commands()[0];
  ShaderNode* levels = command->second;
  ShaderNode* first = levels->second;
  ShaderNode* shared = first->second;
  ShaderNode* third = shared->second;
  // Stops here if the chain is too short, because the last check reads through this pointer.
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(first->key, nullptr);
  ASSERT_NE(shared->key, nullptr);
  EXPECT_EQ(shared->key[0], key_bit('C'));
  EXPECT_EQ(shared->next, first->next);  // shares the continuation of the group before ","
  // The link passes over the shared group, although second still visits it.
  EXPECT_EQ(first->next, third);
  EXPECT_EQ(third->key[0], key_bit('F'));
}

// Options go into the words of the group that follows or holds them, so %S5 behind the final (A)
// reaches neither group. VECTOR is written without levels here: its option forms a group alone,
// and a key joins that same group instead of opening another.
TEST_F(ScriptTest, OptionsAfterTheLastGroupAreDropped) {
  ASSERT_EQ(compile("MAPEDGES 1 (A) %S5;"), STATUS_OK);
  auto g = groups(commands()[0]);
  EXPECT_EQ(g[0].words, std::vector<uint32_t>{level_word(0)});
  EXPECT_TRUE(g[1].words.empty());
  ASSERT_EQ(compile("MAPEDGES 1 %S5 (A);"), STATUS_OK);
  EXPECT_EQ(groups(commands()[0])[0].words,
            (std::vector<uint32_t>{level_word(0), option_word('S', 5)}));
  ASSERT_EQ(compile("VECTOR %C3;"), STATUS_OK);
  g = groups(commands()[0]);
  ASSERT_EQ(g.size(), 1u);
  EXPECT_EQ(g[0].words, std::vector<uint32_t>{option_word('C', 3)});
  ASSERT_EQ(compile("VECTOR %C3 (A);"), STATUS_OK);
  g = groups(commands()[0]);
  ASSERT_EQ(g.size(), 1u);
  EXPECT_EQ(g[0].key, (std::vector<uint32_t>{key_bit('A'), key_bit('A')}));
  EXPECT_EQ(g[0].words, std::vector<uint32_t>{option_word('C', 3)});
}

// The first parentheses are the mask and give one pair of words; ~A leaves the second word 0. The
// next ones are an ordinary key, so two alternatives take four words. Key and translator land in
// separate groups.
TEST_F(ScriptTest, MapClearTakesSetMaskKeyThenTranslator) {
  ASSERT_EQ(compile("MAPCLEAR (~A) (B|C) D1E2;"), STATUS_OK);
  auto g = groups(commands()[0]);
  ASSERT_EQ(g.size(), 3u);
  EXPECT_EQ(g[0].key, (std::vector<uint32_t>{key_bit('A'), 0}));
  EXPECT_EQ(g[1].key.size(), 4u);
  EXPECT_EQ(g[2].words.size(), 2u);
  // With one pair of parentheses there is only the mask and no key, and a translator is then
  // refused.
  EXPECT_EQ(compile("MAPCLEAR (A) D1E2;"), STATUS_DAMAGED);
  EXPECT_EQ(error(), "translator not needed");
}

// (C) stands between two translators, yet it gets a group of its own without words. Later keys
// attach to the translator behind them, as (D) does with E1F2.
TEST_F(ScriptTest, RemapFirstKeyFormsAGroupWhereverWritten) {
  ASSERT_EQ(compile("REMAP 1 %R4 A1B2 (C) (D)E1F2;"), STATUS_OK);
  auto g = groups(commands()[0]);
  ASSERT_EQ(g.size(), 4u);
  EXPECT_EQ(g[0].words, (std::vector<uint32_t>{level_word(0), option_word('R', 4)}));
  EXPECT_EQ(g[1].words.size(), 2u);
  EXPECT_EQ(g[2].key, (std::vector<uint32_t>{key_bit('C'), key_bit('C')}));
  EXPECT_EQ(g[3].key, (std::vector<uint32_t>{key_bit('D'), key_bit('D')}));
  EXPECT_EQ(g[3].words.size(), 2u);
}

// Extra blanks before the name are skipped and the next blank ends it, so a new statement may
// follow without a semicolon. The name lies as zero-ended text in the node's words, hence the
// cast.
TEST_F(ScriptTest, NewStoresItsDisplayName) {
  ASSERT_EQ(compile("NEW  sky_2 MAPLEVEL 1;"), STATUS_OK);
  ShaderNode* command = commands()[0];
  ASSERT_NE(command->second, nullptr);
  const char* name = reinterpret_cast<const char*>(command->second->words);
  EXPECT_STREQ(name, "sky_2");
}

TEST_F(ScriptTest, LinesFollowTheKeywordAndTheArgument) {
  ASSERT_EQ(compile("PARSEMAP;\n\nMAPLEVEL\n 1\n;"), STATUS_OK);
  EXPECT_EQ(shader_command_line(commands()[1]), 3u);
  EXPECT_EQ(compile("PARSEMAP;\n\nMAPLEVEL\n 1\n (A\n!);"), STATUS_DAMAGED);
  EXPECT_EQ(program->line, 6u);
}

// A padded line has 32 characters, so the text is 300 * 32 + 13 = 9613 long. Being longer than two
// chunks, it makes the parser carry its state and line count across reads.
TEST_F(ScriptTest, ScriptsLongerThanOneChunk) {
  std::string text = repeated("PARSEMAP; /* padding padding */\n", 300) + "MAPLEVEL 1 2;";
  ASSERT_GT(text.size(), 2 * kShaderReadChunk);
  ASSERT_EQ(compile(text), STATUS_OK);
  auto nodes = commands();
  // 300 PARSEMAP statements, the MAPLEVEL and the end node.
  ASSERT_EQ(nodes.size(), 302u);
  EXPECT_EQ(shader_command_line(nodes[300]), 301u);
  EXPECT_EQ(groups(nodes[300])[0].words, (std::vector<uint32_t>{level_word(0), level_word(1)}));
}

// A null second is therefore normal, and code that walks the groups must allow for it. The loop
// covers the end node too.
TEST_F(ScriptTest, StatementsWithoutArgumentsFormNoGroup) {
  ASSERT_EQ(compile("PARSEMAP; MAPCLEAR;"), STATUS_OK);
  for (ShaderNode* n : commands()) EXPECT_EQ(n->second, nullptr);
}

}  // namespace

namespace {

// The report is built from the fields of program, so the path set by hand appears in it.
TEST_F(ScriptTest, ErrorReportTextShowsPathTextLineAndCharacter) {
  ASSERT_EQ(compile("PARSEMAP;\nMAPLEVEL 1 !;"), STATUS_DAMAGED);
  std::strcpy(program->path, "var/shaders/edges.txt");
  char text[512];
  ASSERT_EQ(shader_error_text(program, text, sizeof text), STATUS_OK);
  const std::string shown = text;
  // Searching backwards from position 0 can match only at the start, so this checks the prefix.
  EXPECT_EQ(shown.rfind("Shader script error in file", 0), 0u) << shown;
  EXPECT_NE(shown.find("var/shaders/edges.txt"), std::string::npos) << shown;
  EXPECT_NE(shown.find("argument syntax error"), std::string::npos) << shown;
  EXPECT_NE(shown.find("in line 2 at"), std::string::npos) << shown;
  EXPECT_NE(shown.find("!"), std::string::npos) << shown;

  ASSERT_EQ(compile("MAPLEVEL (A);"), STATUS_DAMAGED);
  ASSERT_EQ(shader_error_text(program, text, sizeof text), STATUS_OK);
  EXPECT_NE(std::string(text).find("level argument missing"), std::string::npos) << text;
  // This error has character 0, and the report then leaves out the part that would show one.
  EXPECT_EQ(std::string(text).find(" at "), std::string::npos) << text;
}

}  // namespace
