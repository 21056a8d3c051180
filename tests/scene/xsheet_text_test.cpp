// X-sheet text export and tab-separated import, through real files; the export is also read
// with Python's csv module, as a spreadsheet would.
#include "scene/xsheet_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "scene/attribute_chain.h"
#include "scene/exposure_column.h"
#include "scene/movie_record.h"
#include "tests/scene/document_fixture.h"

namespace {

// Runs x-sheets through the text format in both directions, over real file descriptors. The
// fixture makes one temporary file per test; exported() empties it, writes a sheet and returns the
// bytes, while imported() overwrites it with text and parses that. Tests fill columns with
// {length, code} runs, where code 0 is an empty cell, then compare the exported text or the runs
// read back. The lookups by name at the end leave the file alone.
std::string temp_path() {
  char path[] = "/tmp/tamlo_xsheet_text_XXXXXX";
  int fd = mkstemp(path);
  close(fd);
  return path;
}

// Gives the tests a container, chars, with walk inside it, and sky and tree outside it. That split
// lets a test tell a path taken from the scene root from one taken relative to a level's owner.
class XsheetText : public DocumentTest {
 public:
  void SetUp() override {
    DocumentTest::SetUp();
    chars = make("chars", 'D');
    walk = make("chars/walk", 'P');
    sky = make("sky", 'X');
    tree = make("tree", 'X');
    path = temp_path();
  }
  void TearDown() override {
    std::remove(path.c_str());
    DocumentTest::TearDown();
  }

  // A new x-sheet of the given number of levels, content names A, B, ...
  XsheetRecord* sheet(uint32_t levels) {
    XsheetRecord* x = xsheet_new(scene, "sheet", nullptr, int32_t(levels));
    char name[2] = {'A', 0};
    for (ColumnEntry* l = x->levels; l; l = l->next, ++name[0])
      std::strcpy(l->column->content_name, name);
    return x;
  }

  std::string exported(XsheetRecord* x) {
    // No O_CREAT, as SetUp has already made the file. O_TRUNC matters when a test exports twice: a
    // shorter second text would otherwise keep the tail of the first.
    int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
    EXPECT_EQ(xsheet_text_export(fd, x), STATUS_OK);
    close(fd);
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  XsheetRecord* imported(const std::string& text) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is opened again for reading.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    int fd = open(path.c_str(), O_RDONLY);
    XsheetRecord* x = xsheet_import_tsv(scene, "in", nullptr, fd);
    close(fd);
    return x;
  }

  // The runs of a column as "length:code" words.
  static std::string runs(const ExposureColumn* column) {
    // Follows the block chain, so the result does not depend on how the runs are split between
    // blocks. Each word ends in a space, and a column without runs gives an empty string.
    std::string out;
    for (ExposureBlock* b = column->first_block; b; b = b->next)
      for (uint32_t i = 0; i < b->count; ++i)
        out += std::to_string(b->runs[i].length) + ":" + std::to_string(b->runs[i].code) + " ";
    return out;
  }

  std::string head(const char* xsheet_name) {
    std::string scene_name = scene->name ? scene->name : "";
    std::string movie_name = scene->movie && scene->movie->name ? scene->movie->name : "";
    return "TAMLO XSHEET\n\nMOVIE  =" + movie_name + "\nSCENE  =" + scene_name + "\nXSHEET =" +
           xsheet_name + "\n\n";
  }

  ObjectId chars = 0, walk = 0, sky = 0, tree = 0;
  std::string path;
};

TEST_F(XsheetText, OneHeldCellExportsItsTextThenSlashes) {
  XsheetRecord* x = sheet(1);
  fill(x->levels->column, {{3, sky}});
  EXPECT_EQ(exported(x), head("sheet") + "LEVEL =A\n\n\tsky\n\t/\n\t/\n\n");
}

TEST_F(XsheetText, RowsKeepTheirTabsBeforeCellsAndNoneAfter) {
  XsheetRecord* x = sheet(3);
  ColumnEntry* a = x->levels;
  ColumnEntry* b = a->next;
  ColumnEntry* c = b->next;
  name_buffer_set(&b->name, "Back");
  b->column->owner_key = chars;
  fill(a->column, {{1, sky}, {1, 0}});
  // This column has 2 + 2 + 1 = 5 frames against 2 in each of the others, so it sets the number of
  // rows.
  fill(b->column, {{2, walk}, {2, 0}, {1, walk}});
  fill(c->column, {{1, 0}, {1, tree}});
  EXPECT_EQ(exported(x), head("sheet") +
                             "LEVEL =A\n\n"
                             "LEVEL =B\nNAME  =Back\nPATH  =chars\n\n"
                             "LEVEL =C\n\n"
                             "\tsky\twalk\n"   // frame 0: nothing after the last cell
                             "\t\t/\ttree\n"   // frame 1: the first level is empty
                             "\t\n"            // frame 2: every cell empty, still a row
                             "\t\n"            // frame 3: A and C have ended, B is empty
                             "\t\twalk\n"      // frame 4: an ended level keeps its TAB
                             "\n");
}

TEST_F(XsheetText, ExportReadsAsOneCsvColumnPerLevel) {
  XsheetRecord* x = sheet(2);
  fill(x->levels->column, {{2, sky}, {1, 0}, {1, tree}});
  fill(x->levels->next->column, {{1, 0}, {1, tree}});
  exported(x);
  // Header lines hold no TAB and parse to a single field, so the length test drops them. Cell rows
  // start with a TAB and so with an empty field, which r[1:] removes: frame 1 comes out as
  // "/,tree", and the empty frame 2 as nothing between two bars.
  std::string script =
      "import csv,sys\n"
      "rows=[r for r in csv.reader(open(sys.argv[1],newline=''),delimiter='\\t')"
      " if r and r[0]=='' and len(r)>1]\n"
      "print('|'.join(','.join(r[1:]) for r in rows))\n";
  std::string command = "python3 -c \"$(cat <<'PY'\n" + script + "PY\n)\" " + path;
  FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char out[256] = {};
  std::fgets(out, sizeof out, p);
  pclose(p);
  EXPECT_STREQ(out, "sky|/,tree||tree\n") << "rows as csv sees them, one column per level";
}

TEST_F(XsheetText, ImportMakesLevelsAndCells) {
  XsheetRecord* x = imported("TAMLO XSHEET\r\n\r\nLEVEL =B\r\nNAME =Sky level\r\n"
                             "\tsky\r\n\t/\r\n\t/\tchars/walk\r\n\t\ttree\r\n");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(scene->xsheets, x) << "linked first without an x-sheet to follow";
  ColumnEntry* a = x->levels;
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a->column->content_name, "B");
  EXPECT_STREQ(a->name, "Sky level");
  EXPECT_EQ(runs(a->column), "3:" + std::to_string(sky) + " ");
  ColumnEntry* b = a->next;
  ASSERT_NE(b, nullptr) << "an extra field makes a level";
  // The level first appears in the third row, so the two rows before it become one empty run, 2:0,
  // which keeps walk at frame 2.
  EXPECT_EQ(runs(b->column), "2:0 1:" + std::to_string(walk) + " 1:" + std::to_string(tree) + " ");
  EXPECT_EQ(b->next, nullptr);
}

TEST_F(XsheetText, SettingLinesCountByTheirFirstLetter) {
  // Three levels come from "l=", a bare "L" and "L=". Lower case counts, "nonsense" sets the name
  // because it begins with n, and a setting applies to the level line last read before it.
  XsheetRecord* x = imported("l=ABCDEFG\nnonsense=Named\nPATH=/chars\nXSHEET =ignored\n"
                             "L\np=/chars/walk\nL=C\nP=/chars/missing/deeper\n\twalk\t/\tsky\n");
  ASSERT_NE(x, nullptr);
  ColumnEntry* a = x->levels;
  ASSERT_TRUE(a && a->next && a->next->next);
  EXPECT_STREQ(a->column->content_name, "ABCD") << "content names keep 4 bytes";
  EXPECT_STREQ(a->name, "Named");
  EXPECT_EQ(a->column->owner_key, chars);
  EXPECT_EQ(a->next->column->owner_key, 0u) << "an object that is not a container";
  EXPECT_EQ(a->next->next->column->owner_key, chars) << "the deepest container reached";
  EXPECT_EQ(runs(a->column), "1:" + std::to_string(walk) + " ") << "relative to the owner";
  EXPECT_EQ(runs(a->next->column), "") << "a '/' in an empty column changes nothing";
  EXPECT_EQ(runs(a->next->next->column), "") << "sky is not inside chars";
}

TEST_F(XsheetText, ExportedTextReadsBackIntoTheSameCells) {
  XsheetRecord* x = sheet(2);
  fill(x->levels->column, {{2, sky}, {2, 0}, {1, tree}});
  fill(x->levels->next->column, {{1, 0}, {3, walk}, {1, 0x4000FF00u}});
  name_buffer_set(&x->levels->next->name, "Walk");
  x->levels->next->column->owner_key = chars;
  std::string text = exported(x);
  XsheetRecord* back = imported(text);
  ASSERT_NE(back, nullptr);
  ColumnEntry* a = back->levels;
  ASSERT_TRUE(a && a->next);
  EXPECT_EQ(runs(a->column), runs(x->levels->column)) << "all-empty frames survive";
  EXPECT_EQ(runs(a->next->column), runs(x->levels->next->column));
  EXPECT_STREQ(a->next->name, "Walk");
  EXPECT_EQ(a->next->column->owner_key, chars);
  // The new sheet is named by imported(), not by the XSHEET line it reads, so that line is the one
  // expected difference. 13 is the length of "XSHEET =sheet".
  EXPECT_EQ(exported(back), text.replace(text.find("XSHEET =sheet"), 13, "XSHEET =in"));
}

TEST_F(XsheetText, LongLinesBinaryBytesAndManyFieldsAreBounded) {
  std::string sky_code = std::to_string(sky);
  // The zero byte is added as a one-character string because a literal would end at it. The third
  // row has kImportLevelLimit + 101 TABs, which puts its sky in a field beyond the limit.
  std::string text = "L=A\n\t" + std::string(20000, 'x') + "\n\tsky" + std::string(1, '\0') +
                     "junk\n\t" + std::string(kImportLevelLimit + 100, '\t') + "sky\n\tsky\n";
  XsheetRecord* x = imported(text);
  ASSERT_NE(x, nullptr);
  // Row 0 is the first 8,191 bytes of the long line; its rest reads as setting lines.
  // Row 1 ends at the zero byte; "junk" is a setting line; row 2 has too many fields.
  EXPECT_EQ(runs(x->levels->column), "1:0 1:" + sky_code + " 1:0 1:" + sky_code + " ");
  uint32_t count = 0;
  for (ColumnEntry* l = x->levels; l; l = l->next) ++count;
  EXPECT_EQ(count, kImportLevelLimit);
}

TEST_F(XsheetText, AFailedWriteAnswers1008) {
  XsheetRecord* x = sheet(1);
  fill(x->levels->column, {{3, sky}});
  // Linux fails writes to /dev/full as if the disk had no space left, which gives the export a
  // real write error.
  int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  EXPECT_EQ(xsheet_text_export(full, x), STATUS_IO);
  close(full);
}

TEST_F(XsheetText, FindsLevelTemplatesByName) {
  MovieRecord movie{};
  auto add = [&](uint8_t subtag, const std::string& data) {
    // Sized by data.size(), so zero bytes inside the data count. The address returned lies in the
    // stored record, which lets the checks tell which record was found.
    AttributeRecord* record = attribute_add(&movie.attributes, uint32_t(data.size()));
    record->tag = '+';
    record->subtag = subtag;
    std::memcpy(attribute_data(record), data.data(), data.size());
    return reinterpret_cast<char*>(attribute_data(record));
  };
  char* walks = add(1, std::string("walks\0\2entries", 14));
  add(1, "unterminated");                        // no name end: never matched
  add(2, std::string("runs\0", 5));             // a level's link, not a template set
  // Shares its name with the subtag 2 record above, so a lookup that ignored the subtag could
  // return the wrong one.
  char* runs = add(1, std::string("runs\0\1x", 7));
  EXPECT_EQ(level_template_find(&movie, "walks"), walks);
  EXPECT_EQ(level_template_find(&movie, "runs"), runs);
  EXPECT_EQ(level_template_find(&movie, "unterminated"), nullptr);
  EXPECT_EQ(level_template_find(&movie, "none"), nullptr);
  chain_free(&movie.attributes, 0);
}

TEST_F(XsheetText, FindsXsheetsByName) {
  XsheetRecord* x = sheet(1);
  EXPECT_EQ(xsheet_find_by_name(scene, "sheet"), x);
  EXPECT_EQ(xsheet_find_by_name(scene, "none"), nullptr);
}

}  // namespace
