// Printing from the x-sheet window. The x-sheet print is read back as plain text (one character
// a grid cell): which rows are printed and which carry frame numbers, page breaks and page
// numbers, the columns that fit, run texts repeated at the top of a page; item prints of several
// sounds go one after another into the same file; and through the window with real clicks, the
// Print button's dialog prints a PostScript page that Ghostscript reads.
#include "tests/windows/xsheet/xsheet_message_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "files/printer_output.h"
#include "formats/printer_device.h"
#include "foundation/class_registry.h"
#include "formats/printer_dialog.h"
#include "gui/gadget_services.h"
#include "scene/cell_texts.h"
#include "scene/xsheet_format.h"
#include "sound/sound_markers.h"
#include "sound/sound_item.h"
#include "sound/wav_handler.h"
#include "tests/sound/wav_test_support.h"
#include "tests/windows/level/thumbnail_support.h"
#include "windows/xsheet/item_commands.h"
#include "windows/xsheet/side_list_items.h"
#include "windows/xsheet/xsheet_print.h"

namespace {

// Reads in binary so that form feeds and carriage returns reach sheet_pages unchanged. A file that
// cannot be opened gives an empty string, not an error, so a caller sees no pages or a failed
// search.
std::string sheet_file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A printed page of the plain-text form: its lines, and the frame numbers of its rows (0 for a
// row without one) read from the left margin.
struct SheetPage {
  // Every line of the page, heading included, without its line end; the tests index it by
  // position, such as 1 for the page number and 3 for the column labels.
  std::vector<std::string> lines;
  // Only the lines between the first and the second line of dashes.
  std::vector<std::string> rows;
  // Runs parallel to rows: both grow together in sheet_pages, so an index into one is valid in the
  // other.
  std::vector<int> numbers;
};

// The test for an empty line is needed because find_first_not_of gives npos for it too, and a
// blank line would otherwise count as a rule.
bool all_dashes(const std::string& line) {
  return !line.empty() && line.find_first_not_of('-') == std::string::npos;
}

// Splits the text at form feeds, then sorts each page's lines by the number of dash lines passed
// so far: none yet is the heading, one is the grid, two or more is what follows the grid. An empty
// text gives an empty vector.
std::vector<SheetPage> sheet_pages(const std::string& text) {
  std::vector<SheetPage> pages;
  std::stringstream all(text);
  std::string chunk;
  while (std::getline(all, chunk, '\f')) {
    SheetPage page;
    std::stringstream lines(chunk);
    std::string line;
    while (std::getline(lines, line)) {
      // A carriage return left at the end would keep a dash line from being recognised and would
      // add one to the widths the tests measure.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      page.lines.push_back(line);
    }
    // Two form feeds in a row, or one at the very start, leave a chunk without lines, which is not
    // counted as a page.
    if (page.lines.empty()) continue;
    int dashes = 0;
    for (const std::string& l : page.lines) {
      if (all_dashes(l)) {
        ++dashes;
        continue;
      }
      if (dashes != 1) continue;
      page.rows.push_back(l);
      // Without a bar, find gives npos and the whole line is taken as the margin; this is how a
      // sheet without columns still yields its number.
      const std::string left = l.substr(0, l.find('|'));
      const size_t a = left.find_first_not_of(' ');
      // atoi stops at the first character that is no digit, so a margin of "  12 " gives 12 and a
      // bare row with a number at each end gives the left one. A blank margin gives 0, which no
      // frame uses because the numbers start at 1.
      page.numbers.push_back(a == std::string::npos ? 0 : std::atoi(left.c_str() + a));
    }
    pages.push_back(page);
  }
  return pages;
}

// Gives each test a folder of its own for printed files and sound files, and builders for a
// request and a sheet. A test prints into the path held in the request's command, then reads the
// same path back.
class XsheetPrintTest : public XsheetMessageFixture {
 protected:
  void SetUp() override {
    XsheetMessageFixture::SetUp();
    // An ASSERT in the base SetUp returns only from that function, so its failure has to be looked
    // for here before going on.
    ASSERT_FALSE(HasFatalFailure());
    folder_ = temp_folder("xsheet_print");
  }
  void TearDown() override {
    // Setting KEEP_PRINT to any value, even an empty one, leaves the printed files in place to be
    // looked at.
    if (!std::getenv("KEEP_PRINT")) std::system(("rm -rf '" + folder_ + "'").c_str());
    XsheetMessageFixture::TearDown();
  }
  // A plain-text request into a file of the folder.
  PrintRequest text_request(const std::string& name, uint32_t more = 0) {
    // The rest of the request is zeroed, so a test starts from known flags and adds its own
    // through the last parameter. With kPrintToFile set, command holds the output path.
    PrintRequest r{};
    r.flags = kPrintToFile | kPrintPlainText | more;
    std::snprintf(r.command, sizeof r.command, "%s/%s", folder_.c_str(), name.c_str());
    return r;
  }
  // An x-sheet whose levels show item "a" for the given numbers of frames, in a table.
  XsheetTable* sheet_table(const std::vector<uint32_t>& lengths) {
    XsheetRecord* x = new_xsheet(int32_t(lengths.size()));
    if (!x) return nullptr;
    item_a_ = add_object("a", 'P');
    for (size_t i = 0; i < lengths.size(); ++i) {
      ColumnEntry* level = level_at(x, int32_t(i));
      // The size 5 holds an L, three digits and the terminator; the printed column headings are
      // searched for these labels. A level of length 0 gets its label but no exposure.
      std::snprintf(level->column->content_name, 5, "L%03d", int(i));
      if (lengths[i]) expose(level, {{lengths[i], item_cell(item_a_)}});
    }
    TestWindow* tw = open_window("sheet", 20, 20, 600, 400);
    return table_on(tw, x, {0, 0, 600, 400});
  }
  std::string folder_;
  ObjectId item_a_ = 0;
};

// Comparing the whole vector of numbers checks two things at once: how many rows were printed and
// which of them are numbered.
TEST_F(XsheetPrintTest, RowsAndTheirFrameNumbers) {
  struct Case {
    const char* what;
    std::optional<std::pair<uint32_t, uint32_t>> block;  // selected frames, first and last
    uint32_t range_first, range_last;                       // the x-sheet's range, 1-based (0 none)
    std::vector<int> numbers;                               // per printed row
  };
  // Builds one entry for each of count rows, with 0 outside from..to: upto(3, 5, 12) is 0, 0, 3,
  // 4, 5 and then seven zeros.
  auto upto = [](int from, int to, int count) {
    std::vector<int> v;
    for (int i = 1; i <= count; ++i) v.push_back(i >= from && i <= to ? i : 0);
    return v;
  };
  // The levels are 12 and 7 frames long. Without a range that gives 12 + 1 = 13 rows; with a range
  // the extra row goes, and the count is the larger of 12 and the range's end, so 20 for the range
  // up to 20. Block frames count from 0 while printed numbers count from 1, so the block 3 to 5
  // prints 4, 5, 6.
  const Case cases[] = {
      {"no block, no range: one row past the longest level", std::nullopt, 0, 0, upto(1, 13, 13)},
      {"a block prints exactly its rows", std::make_pair(3u, 5u), 0, 0, {4, 5, 6}},
      {"rows outside the range have no number", std::nullopt, 3, 5, upto(3, 5, 12)},
      {"a range past the levels prints up to its end", std::nullopt, 0, 20, upto(1, 20, 20)},
      {"a last frame before the first is raised to it", std::nullopt, 7, 2, upto(7, 7, 12)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    XsheetTable* t = sheet_table({12, 7});
    ASSERT_NE(t, nullptr);
    FrameFormat format{};
    format.interval_first = c.range_first;
    format.interval_second = c.range_last;
    ASSERT_EQ(xsheet_format_set(t->xsheet, &format), STATUS_OK);
    if (c.block) xsheet_table_select(t, t->columns, c.block->first, c.block->second);
    PrintRequest r = text_request("rows.txt");
    ASSERT_EQ(xsheet_print(&r, t, false), STATUS_OK);
    const std::vector<SheetPage> pages = sheet_pages(sheet_file_text(r.command));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].numbers, c.numbers);
    // The number stands on both sides of a numbered row.
    for (size_t i = 0; i < pages[0].rows.size(); ++i) {
      if (!pages[0].numbers[i]) continue;
      const std::string& row = pages[0].rows[i];
      const std::string n = std::to_string(pages[0].numbers[i]);
      // Takes the last n.size() characters before any trailing blanks. A numbered row has at least
      // its left number, so the start position cannot wrap below zero.
      EXPECT_EQ(row.substr(row.find_last_not_of(' ') + 1 - n.size(), n.size()), n) << row;
    }
    // The table goes before the scene it shows. The fixture's list and scene pointer are then
    // cleared, so that the next case builds a new sheet and nothing released stays referenced.
    xsheet_table_release(t);
    tables_.clear();
    scene_destroy(scene_);
    scene_ = nullptr;
  }
}

TEST_F(XsheetPrintTest, PagesHeadingsAndRunTexts) {
  struct Case {
    bool large;
    size_t pages;
    size_t width;
  };
  // One level of 120 frames prints 121 rows: 50 + 50 + 21 on three small pages, or 100 + 21 on two
  // large ones.
  for (const Case& c : {Case{false, 3, 70}, Case{true, 2, 150}}) {
    SCOPED_TRACE(c.large ? "100 rows" : "50 rows");
    XsheetTable* t = sheet_table({120});
    ASSERT_NE(t, nullptr);
    PrintRequest r = text_request("pages.txt");
    ASSERT_EQ(xsheet_print(&r, t, c.large), STATUS_OK);
    const std::vector<SheetPage> pages = sheet_pages(sheet_file_text(r.command));
    ASSERT_EQ(pages.size(), c.pages);
    const size_t per_page = c.large ? 100 : 50;
    for (size_t p = 0; p < pages.size(); ++p) {
      const SheetPage& page = pages[p];
      ASSERT_GE(page.lines.size(), 4u);
      EXPECT_NE(page.lines[0].find("Tamlo exposure sheet  Date: "), std::string::npos);
      const std::string pg = "Pg. " + std::to_string(p + 1) + "/" + std::to_string(c.pages);
      EXPECT_NE(page.lines[1].find("X-sheet: main"), std::string::npos) << page.lines[1];
      EXPECT_NE(page.lines[1].find(pg), std::string::npos) << page.lines[1];
      EXPECT_LE(page.lines[0].size(), c.width);
      EXPECT_NE(page.lines[3].find("L000"), std::string::npos) << "the level's label heads its column";
      // The last page takes the rest: for the third small page 121 - 2 * 50 = 21. The subtraction
      // is unsigned, and stays above zero because the page count was asserted first.
      const size_t expected_rows = std::min(per_page, 121 - p * per_page);
      ASSERT_EQ(page.rows.size(), expected_rows);
      // Numbering runs on across pages, so the small pages start at 1, 51 and 101.
      EXPECT_EQ(page.numbers.front(), int(p * per_page + 1));
      // The run's text at its start, and again at the top of every later page; not between.
      EXPECT_NE(page.rows[0].find("a"), std::string::npos) << page.rows[0];
      EXPECT_EQ(page.rows[1].find("a"), std::string::npos) << page.rows[1];
    }
    xsheet_table_release(t);
    tables_.clear();
    scene_destroy(scene_);
    scene_ = nullptr;
  }
}

// The marks of effect, mover and sound runs in the text form: an effect's value on each row,
// the mover's keys, the sound's level bars and its marker on the frame it falls on.
TEST_F(XsheetPrintTest, EffectMoverAndSoundRunsCarryTheirMarks) {
  XsheetRecord* x = new_xsheet(3);
  ASSERT_NE(x, nullptr);
  FrameFormat format{};
  // The speed is held in 1/256 frames a second, so this is 25 frames a second and one frame covers
  // 8000 / 25 = 320 samples.
  format.speed = 25 * 256;
  ASSERT_EQ(xsheet_format_set(x, &format), STATUS_OK);
  const ObjectId walk = add_object("walk", 'M');
  const std::string wav = folder_ + "/talk.wav";
  // 0.4 seconds at 25 frames a second is 10 frames, the length exposed below, so the sound fills
  // its run and each of its rows has a level to show.
  ASSERT_EQ(std::system(("sox -R -n -b 16 -r 8000 -c 1 '" + wav + "' synth 0.4 sine 300").c_str()), 0);
  const ObjectId talk = add_object("talk", kSoundKind);
  ASSERT_EQ(load_path(wav, item_of(scene_, talk), wav_handler()), STATUS_OK);
  // 8000 samples a second at 25 frames: frame 3 begins at sample 960.
  ASSERT_NE(sound_marker_set(item_of(scene_, talk), nullptr, nullptr, 1000, "oh", 0), nullptr);
  // The shift binds tighter than the or: 255 goes into bits 8 to 15, and the low byte stays 0.
  const uint32_t fade = 0x40000000u | 255u << 8;  // from 0 to 255
  expose(level_at(x, 0), {{5, fade}});
  // The mask keeps the key pair within the low 12 bits, so it cannot change the item id in the
  // bits above.
  expose(level_at(x, 1), {{4, item_cell(walk) | (cell_key_pair_encode(0x01, 0, 0) & 0xFFFu)}});
  expose(level_at(x, 2), {{10, item_cell(talk)}});
  TestWindow* tw = open_window("sheet", 20, 20, 600, 400);
  XsheetTable* t = table_on(tw, x, {0, 0, 600, 400});
  PrintRequest r = text_request("marks.txt");
  ASSERT_EQ(xsheet_print(&r, t, false), STATUS_OK);
  const std::vector<SheetPage> pages = sheet_pages(sheet_file_text(r.command));
  ASSERT_EQ(pages.size(), 1u);
  const std::vector<std::string>& rows = pages[0].rows;
  // The longest run is the sound's 10 frames, and one row is printed past it.
  ASSERT_EQ(rows.size(), 11u);
  // Returns the text between two bars; column 0 is what follows the first bar, after the margin.
  // The row must have at least column + 1 bars, since a failed search gives npos, and npos + 1
  // wraps to 0 and starts again at the margin.
  auto cell = [&](size_t row, int column) {
    size_t at = 0;
    for (int i = 0; i <= column; ++i) at = rows[row].find('|', at) + 1;
    return rows[row].substr(at, rows[row].find('|', at) - at);
  };
  // The value rises by 100 / 5 = 20 percent a frame, so the fifth row stands at 80 and the full
  // value is not reached within the run. The leading blank in the first entry makes all of them
  // three characters, to match the end of the cell.
  const char* percent[] = {" 0%", "20%", "40%", "60%", "80%"};
  for (size_t row = 0; row < 5; ++row) {
    const std::string c = cell(row, 0);
    EXPECT_EQ(c.substr(c.size() - 3), percent[row]) << row << ": " << c;
  }
  for (size_t row = 0; row < 4; ++row) {
    const std::string c = cell(row, 1);
    EXPECT_EQ(c.substr(c.size() - 3), " AB") << row << ": " << c;
  }
  EXPECT_EQ(cell(5, 0).find('%'), std::string::npos) << "past the effect's run";
  EXPECT_EQ(cell(4, 1).find("AB"), std::string::npos) << "past the mover's run";
  for (size_t row = 0; row < 10; ++row) {
    const std::string c = cell(row, 2);
    EXPECT_NE(c.find('='), std::string::npos) << "a level bar on row " << row << ": " << c;
    // The marker at sample 1000 falls in frame 1000 / 320 = 3, counted from 0, and its text must
    // be on that row and on no other.
    EXPECT_EQ(c.find("oh") != std::string::npos, row == 3) << row << ": " << c;
  }
  EXPECT_NE(cell(0, 2).find("talk"), std::string::npos);
}

TEST_F(XsheetPrintTest, OnlyTheColumnsThatFitArePrinted) {
  // Ten levels on 70 characters: 8 characters a column at the least, so 8 of them fit.
  XsheetTable* t = sheet_table(std::vector<uint32_t>(10, 3));
  ASSERT_NE(t, nullptr);
  PrintRequest r = text_request("columns.txt");
  ASSERT_EQ(xsheet_print(&r, t, false), STATUS_OK);
  const std::vector<SheetPage> pages = sheet_pages(sheet_file_text(r.command));
  ASSERT_EQ(pages.size(), 1u);
  const std::string& heads = pages[0].lines[3];
  for (int i = 0; i < 10; ++i) {
    char label[8];
    std::snprintf(label, sizeof label, "L%03d", i);
    // 70 / 8 leaves room for 8 whole columns, so L000 to L007 are expected and L008 and L009 must
    // be absent.
    EXPECT_EQ(heads.find(label) != std::string::npos, i < 8) << label << " in " << heads;
  }
  for (const std::string& row : pages[0].rows) EXPECT_LE(row.size(), 70u) << row;
}

TEST_F(XsheetPrintTest, WithoutPrintableColumnsOnlyTheFramesArePrinted) {
  // No level has frames: the heading and one numbered row, no column and no division by none.
  XsheetTable* t = sheet_table({0, 0});
  ASSERT_NE(t, nullptr);
  PrintRequest r = text_request("empty.txt");
  ASSERT_EQ(xsheet_print(&r, t, false), STATUS_OK);
  const std::vector<SheetPage> pages = sheet_pages(sheet_file_text(r.command));
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_NE(pages[0].lines[1].find("Pg. 1/1"), std::string::npos);
  // The longest level has 0 frames, and the one row past it is the only row.
  EXPECT_EQ(pages[0].numbers, std::vector<int>{1});
  EXPECT_EQ(pages[0].rows[0].find('|'), std::string::npos);
}

TEST_F(XsheetPrintTest, APrinterThatCannotOpenPrintsNothing) {
  XsheetTable* t = sheet_table({4});
  ASSERT_NE(t, nullptr);
  // The two folders in this path are never created, so the output file cannot be opened.
  PrintRequest r = text_request("missing/folder/out.txt");
  EXPECT_NE(xsheet_print(&r, t, false), STATUS_OK);
  // The printer is free again for the next job.
  PrintRequest next = text_request("next.txt");
  EXPECT_EQ(xsheet_print(&next, t, false), STATUS_OK);
  EXPECT_FALSE(sheet_pages(sheet_file_text(next.command)).empty());
}

TEST_F(XsheetPrintTest, SeveralItemsFollowOneAnotherInTheFile) {
  new_xsheet(1);
  std::vector<ObjectId> ids;
  for (const char* name : {"one", "two"}) {
    const std::string path = folder_ + "/" + name + ".wav";
    ASSERT_EQ(std::system(("sox -R -n -b 16 -r 8000 -c 1 '" + path + "' synth 0.5 sine 300").c_str()), 0);
    const ObjectId id = add_object(name, kSoundKind);
    ASSERT_NE(id, 0u);
    ASSERT_EQ(load_path(path, item_of(scene_, id), wav_handler()), STATUS_OK);
    ids.push_back(id);
  }
  PrintRequest r = text_request("items.txt");
  item_print(&r, nullptr, scene_, item_of(scene_, ids[0]), ids[0], 0);
  // The same request is used again; the flag makes this print go on after the first one in the
  // file. The first call passes 0 and so starts the file.
  item_print(&r, nullptr, scene_, item_of(scene_, ids[1]), ids[1], kItemPrintFollowing);
  const std::string text = sheet_file_text(r.command);
  EXPECT_NE(text.find("Item: one"), std::string::npos) << "the first item is kept";
  // This check is needed for the order below to mean anything: a missing text gives npos, the
  // largest value, which would pass as "after".
  EXPECT_NE(text.find("Item: two"), std::string::npos);
  EXPECT_LT(text.find("Item: one"), text.find("Item: two"));
}

TEST_F(XsheetPrintTest, AnItemKindWithoutAPrintFormIsRefused) {
  new_xsheet(1);
  open_window("owner", 20, 20, 200, 100);
  const ObjectId id = add_object("walk", 'M');
  PrintRequest r = text_request("mover.txt");
  std::vector<Step> steps = {{[&] {
                                item_print(&r, nullptr, scene_, item_of(scene_, id), id, 0);
                                return true;
                              }},
                             {[&] { return open_message(1048662) != nullptr; }, 20}};
  EXPECT_TRUE(run_steps(steps));
  // The file must not exist at all; an empty one would also open and fail here.
  EXPECT_FALSE(std::ifstream(r.command).good()) << "nothing was printed";
}

// A picture item is an image page under its heading: Ghostscript's rendering of the page shows
// the picture's red. Without a printer device for pictures the user is told and nothing prints.
TEST_F(XsheetPrintTest, APictureItemPrintsAsAnImagePage) {
  new_xsheet(1);
  open_window("owner", 20, 20, 200, 100);
  const ObjectId red = solid_picture(scene_, "red", 0xFFFF0000u);
  ASSERT_NE(red, 0u);
  PrintRequest none = text_request("none.ps");
  // Without the plain-text flag the print goes into the file as PostScript.
  none.flags &= ~kPrintPlainText;
  // The program's printer device withdrawn for the first print, registered again for the second.
  ClassRecord* printer = nullptr;
  // Keeps the pointer to the device's record, which is needed to register the same device again
  // below.
  ASSERT_NE(class_handler_find(make_tag("PRFB"), make_tag("HWFB"), &printer), nullptr);
  class_unregister(printer);
  std::vector<Step> steps = {{[&] {
                                item_print(&none, nullptr, scene_, item_of(scene_, red), red, 0);
                                return true;
                              }},
                             {[&] { return open_message(1048664) != nullptr; }, 20}};
  // An EXPECT and not an ASSERT: returning here would leave the device unregistered for whatever
  // prints later in the same process.
  EXPECT_TRUE(run_steps(steps));
  ASSERT_EQ(class_register(nullptr, printer), STATUS_OK);
  EXPECT_FALSE(std::ifstream(none.command).good());

  PrintRequest r = text_request("red.ps");
  r.flags &= ~kPrintPlainText;
  item_print(&r, nullptr, scene_, item_of(scene_, red), red, 0);
  const std::string page = sheet_file_text(r.command);
  // rfind with position 0 can match only at the very start, so this asks whether the file begins
  // with the PostScript signature.
  ASSERT_EQ(page.rfind("%!PS", 0), 0u);
  EXPECT_NE(run_output("ps2ascii '" + std::string(r.command) + "'").find("Item: red"), std::string::npos);
  const std::string ppm = folder_ + "/red.ppm";
  // The raw PPM form has three bytes a pixel and is easily counted. At 20 dots an inch the image
  // stays small, and a square inch is 400 pixels.
  ASSERT_EQ(std::system(("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r20 -o '" + ppm + "' '" +
                         r.command + "' >/dev/null 2>&1").c_str()),
            0);
  const std::string image = sheet_file_text(ppm);
  size_t reds = 0;
  // After the three header lines (and the comment lines Ghostscript puts among them), three
  // bytes a pixel.
  size_t at = 0;
  // The header lines are the format's tag, the size and the largest value. A comment line is
  // skipped without being counted; a missing line end leaves the position at npos, which the
  // assertion below catches.
  for (int lines = 0; lines < 3 && at < image.size();) {
    const bool comment = image[at] == '#';
    at = image.find('\n', at);
    if (at == std::string::npos) break;
    ++at;
    if (!comment) ++lines;
  }
  ASSERT_LT(at, image.size()) << "the rendering has its header";
  // The limits leave room for small colour shifts in rendering, while black text and white paper
  // stay out. The loop's bound drops an incomplete last pixel.
  for (size_t i = at; i + 2 < image.size(); i += 3)
    if (uint8_t(image[i]) > 200 && uint8_t(image[i + 1]) < 60 && uint8_t(image[i + 2]) < 60) ++reds;
  // 100 pixels are a quarter of a square inch at this resolution, more than a few stray dots would
  // give.
  EXPECT_GT(reds, 100u) << "the picture is on the page";
}

// Through the window: the Print button, the printer settings dialog's Print button, a page.
TEST_F(XsheetPrintTest, ThePrintButtonPrintsThePageThroughTheDialog) {
  XsheetRecord* x = new_xsheet(2);
  ASSERT_NE(x, nullptr);
  const ObjectId a = add_object("a", 'P'), b = add_object("b", 'P');
  // The first level is 3 + 4 = 7 frames long, so the sheet has 8 rows on a single page; the checks
  // for frames 1 to 8 and "Pg. 1/1" rest on this.
  expose(level_at(x, 0), {{3, item_cell(a)}, {4, item_cell(b)}});
  expose(level_at(x, 1), {{5, item_cell(b)}});
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  // The click step below dereferences this gadget without a check of its own.
  ASSERT_NE(xsheet_window_gadget(w, kXsPrint), nullptr);
  const std::string path = folder_ + "/sheet.ps";
  // Null both before a job exists and once the dialog has gone, so the same call serves to wait
  // for it to open and to close.
  auto dialog = [&] { return w->print_job ? static_cast<PrinterDialog*>(w->print_job->request.dialog) : nullptr; };
  std::vector<Step> steps = {focus_step(w),
                             {[&] { return (w->window.flags & WINDOW_ACTIVE) != 0; }, 20},
                             {[&] {
                                click_gadget(w->window.platform.x_window, *xsheet_window_gadget(w, kXsPrint));
                                return true;
                              }, 10}};
  // The last callback changes the request while the dialog is open, so the print that follows the
  // press goes into the test's file and not to a printer.
  for (Step& s : press_when_open([&] { return dialog() ? &dialog()->window : nullptr; },
                                 [&] { return &dialog()->print_button.gadget; },
                                 [&] {
                                   PrintRequest& r = w->print_job->request;
                                   EXPECT_FALSE(r.flags & kPrintLargePages) << "50 rows a page";
                                   r.flags = (r.flags | kPrintToFile) & ~kPrintPlainText;
                                   std::snprintf(r.command, sizeof r.command, "%s", path.c_str());
                                 }))
    steps.push_back(s);
  steps.push_back({[&] { return dialog() == nullptr; }, 10});
  steps.push_back({[&] {
    EXPECT_FALSE(w->state & kXsheetWindowSheetPrintLarge);
    // The job itself stays after the dialog ends, and only its owner is cleared.
    EXPECT_EQ(w->print_job->owner, nullptr) << "the answer was taken";
    return true;
  }});
  EXPECT_TRUE(run_steps(steps, 6000));
  const std::string page = sheet_file_text(path);
  ASSERT_EQ(page.rfind("%!PS", 0), 0u) << "a PostScript page was written";
  // The nullpage device runs the whole page without drawing it. Error output is joined to the
  // result, so the exact match demands both exit code 0 and no message at all.
  EXPECT_EQ(run_output("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage '" + path + "' 2>&1; echo rc=$?"),
            "rc=0\n");
  const std::string words = run_output("ps2ascii '" + path + "'");
  EXPECT_NE(words.find("Tamlo exposure sheet"), std::string::npos) << words;
  EXPECT_NE(words.find("X-sheet: main"), std::string::npos) << words;
  EXPECT_NE(words.find("Pg. 1/1"), std::string::npos) << words;
  // The blanks on both sides keep a frame from being found inside another number, or 1 from being
  // found in "1/1".
  for (int frame = 1; frame <= 8; ++frame)
    EXPECT_NE(words.find(" " + std::to_string(frame) + " "), std::string::npos) << frame;
}

// Print item on a range of the side list: one dialog for both items, which are printed one
// after another into the chosen file under their headings; a cancelled dialog prints nothing.
TEST_F(XsheetPrintTest, PrintItemOnARangePrintsEachItem) {
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  for (const char* name : {"one", "two"}) {
    const std::string wav = folder_ + "/" + name + ".wav";
    ASSERT_EQ(std::system(("sox -R -n -b 16 -r 8000 -c 1 '" + wav + "' synth 0.3 sine 300").c_str()), 0);
    const ObjectId id = add_object(name, kSoundKind);
    ASSERT_EQ(load_path(wav, item_of(scene_, id), wav_handler()), STATUS_OK);
  }
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  const std::string printed = folder_ + "/items.txt", cancelled = folder_ + "/cancelled.txt";
  auto dialog = [&] { return w->print_job ? static_cast<PrinterDialog*>(w->print_job->request.dialog) : nullptr; };
  // range_end is one past the last entry, so 0 and 2 take in the two sounds. Both the printed and
  // the cancelled round start through this.
  auto print_range = [&] {
    side_list_reload(w);
    w->range_first = 0;
    w->range_end = 2;
    item_command_run(w, 0x4810);
    return true;
  };
  // Returns false until the dialog is open, which makes the step wait. It then asks for the focus,
  // and the step after it waits until the window is active before anything is clicked.
  auto dialog_up = [&] {
    if (!dialog() || !(dialog()->window.flags & WINDOW_OPEN)) return false;
    xtest_focus(observer_, dialog()->window.platform.x_window);
    return true;
  };
  // Builds the step that ends the dialog with Print or Cancel. Path and choice are captured by
  // value because the returned step runs after this call's parameters are gone; the rest refers to
  // the test's own locals, which outlive run_steps.
  auto answer_with = [&](const std::string& path, bool print) {
    return [&, path, print] {
      PrintRequest& r = w->print_job->request;
      EXPECT_EQ(w->print_job->item, 0u) << "several items, no single one";
      EXPECT_NE(w->print_job->ids, nullptr);
      // The request has to be filled in before the click, since the click ends the dialog and the
      // print uses what stands there.
      r.flags |= kPrintToFile | kPrintPlainText;
      std::snprintf(r.command, sizeof r.command, "%s", path.c_str());
      click_gadget(dialog()->window.platform.x_window,
                   print ? dialog()->print_button.gadget : dialog()->cancel_button.gadget);
      return true;
    };
  };
  // Two rounds of the same steps: command, dialog open, dialog active, answer, dialog gone. Each
  // round has its own file name, so the missing second file can be put down to Cancel alone.
  std::vector<Step> steps = {focus_step(w),
                             {[&] { return (w->window.flags & WINDOW_ACTIVE) != 0; }, 20},
                             {print_range, 5},
                             {dialog_up, 10},
                             {[&] { return (dialog()->window.flags & WINDOW_ACTIVE) != 0; }, 20},
                             {answer_with(printed, true), 10},
                             {[&] { return dialog() == nullptr; }, 10},
                             {[&] {
                                // Checked before the second round starts, because that round sets
                                // a new id buffer in the same job.
                                EXPECT_EQ(w->print_job->ids, nullptr) << "the id buffer is freed";
                                EXPECT_EQ(open_message(0x200038), nullptr) << "the note is closed";
                                return print_range();
                              }, 5},
                             {dialog_up, 10},
                             {[&] { return (dialog()->window.flags & WINDOW_ACTIVE) != 0; }, 20},
                             {answer_with(cancelled, false), 10},
                             {[&] { return dialog() == nullptr; }, 10},
                             {[&] {
                                EXPECT_EQ(w->print_job->ids, nullptr) << "cancelled, the buffer is freed";
                                return true;
                              }}};
  EXPECT_TRUE(run_steps(steps, 6000));
  const std::string text = sheet_file_text(printed);
  ASSERT_NE(text.find("Item: one"), std::string::npos) << text;
  ASSERT_NE(text.find("Item: two"), std::string::npos) << text;
  EXPECT_LT(text.find("Item: one"), text.find("Item: two"));
  EXPECT_FALSE(std::ifstream(cancelled).good()) << "a cancelled dialog prints nothing";
}

}  // namespace
