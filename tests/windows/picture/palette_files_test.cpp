// The palette page's files on a private X server: a palette text file loaded into the scene's
// palettes with the "Load palette" button and into the movie's through the entry list's context
// menu, the current palette saved and its colours replaced from a file (its name and number
// kept), a colour range loaded and saved; each file named by typing into the file selector and
// confirming. Also the colour range taken from a file's colours, hostile range files, and the
// window's messages shown once per key.
#include "tests/windows/picture/picture_window_fixture.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "capture/deformation_map.h"
#include "capture/palette_text_file.h"
#include "capture/sublayer_commit.h"
#include "files/file_handler.h"
#include "files/file_requests.h"
#include "foundation/class_registry.h"
#include "foundation/text_tables.h"
#include "image/palette_chunk.h"
#include "scene/attribute_chain.h"
#include "scene/scene_list.h"
#include "scene/tkd_handler.h"
#include "tests/scene/movie_file_read.h"
#include "windows/selector/file_selector_window.h"
#include "windows/picture/palette_events.h"
#include "windows/picture/panel_file_requests.h"
#include "windows/picture/picture_messages.h"
#include "windows/picture/side_panel.h"

namespace {

// The text id compared with each seen message's text_id after a range file without colours, so
// that check does not depend on the wording.
constexpr uint32_t kCannotLoad = 0x10000C;

// Reads the file in binary, so comparisons are exact to the byte, line ends included. A file that
// cannot be opened gives an empty string, which then fails the caller's comparison instead of
// stopping the test run.
std::string palette_file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A palette attribute's colours, name and number.
struct ReadPalette {
  int32_t count = 0;
  uint32_t colours[256] = {};
  std::string name;
  uint8_t number = 0;
  uint8_t owner = 0;
};

// Walks the attribute chain to the first record tagged 'P' with subtag 101 and unpacks it;
// palettes further down the chain are not looked at. Without one it returns false and leaves *out
// as it was, so a filled ReadPalette can be passed again for a check that no palette exists.
bool read_palette(MemHandle chain, ReadPalette* out) {
  for (AttributeRecord* r = attribute_record(chain); r; r = attribute_record(r->next)) {
    if (r->tag != 'P' || r->subtag != 101) continue;
    // The first slot carries the palette's own name, which leaves 256 for the names of as many
    // colours as the colour array holds.
    const char* names[257];
    out->count = palette_chunk_read(reinterpret_cast<const uint8_t*>(r), out->colours, nullptr, names);
    out->name = names[0] ? names[0] : "";
    out->number = attribute_data(r)[0];
    out->owner = r->owner;
    return true;
  }
  return false;
}

// Gives each test a temporary folder for palette files and the helpers to find list rows, start
// file requests and answer the selector. Tests that use the mouse or keyboard collect Steps in a
// vector and hand them to run_steps; a step that returns false is tried again, which is how the
// waits work. The lambdas run only then, so whatever they capture by reference must still be alive
// at that call.
class PaletteFilesTest : public PictureWindowTest {
 protected:
  void SetUp() override {
    PictureWindowTest::SetUp();
    // An ASSERT that fails in the base SetUp returns only from that function, so the failure has
    // to be asked for here before going on.
    ASSERT_FALSE(HasFatalFailure());
    // A writable array, since mkdtemp replaces the X characters in place with the name it chose.
    char name[] = "/tmp/palette_files_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
  }
  // The base fixture is taken down first; the folder then goes with everything in it, the files
  // written by the program included.
  void TearDown() override {
    PictureWindowTest::TearDown();
    std::system(("rm -rf '" + folder_ + "'").c_str());
  }
  // Writes a file into the test's folder and returns its path. The temporary stream is closed at
  // the end of its statement, so the text is in the file before the path is handed out.
  std::string file(const std::string& name, const std::string& text) {
    const std::string path = folder_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // Opens the window in paint mode with a panel extent of 760. The extent is set before the layout
  // call so that the layout works with the new value. Any failure to open gives nullptr, which the
  // tests assert on.
  PictureWindow* open_wide() {
    if (open(kLevelModePaint) != STATUS_OK) return nullptr;
    PictureWindow* w = window();
    if (!w) return nullptr;
    w->paint_panel_extent = 760;
    level_window_layout(level_);
    return w;
  }
  // A scene palette "Three" number 3 with three colours.
  void scene_palette() {
    // The tests that use this palette add it before they open the window, so that it is already in
    // the scene when the rows are first listed.
    const uint32_t colours[] = {0xFF102030, 0xFF405060, 0xFF708090};
    const char* names[] = {"a", "b", "c"};
    MemHandle handle = 0;
    uint8_t* record = palette_chunk_build(colours, "Three", nullptr, names, &handle, 3, 3);
    ASSERT_NE(record, nullptr);
    // The old head goes into the new record's next before the scene's handle is replaced; the
    // other way round the rest of the chain would be lost.
    reinterpret_cast<AttributeRecord*>(record)->next = scene_->attributes;
    scene_->attributes = handle;
  }
  // Returns the zero-based position of the first entry whose masked kind bits equal the wanted
  // ones, which is also its row number in the list. No match gives -1, so callers check the result
  // before casting it to unsigned.
  int32_t row_where(uint32_t mask, uint32_t kind) {
    int32_t n = 0;
    for (const SublayerEntry* e = window()->state.sublayers; e; e = e->next, ++n)
      if ((e->kind & mask) == kind) return n;
    return -1;
  }
  // Compares the low five bits of the kind: the tests pass 0 for the movie's row and 1 for the
  // scene's. The first row that matches is taken.
  int32_t scope_row(uint32_t scope) { return row_where(0x1F, scope); }
  // A palette row keeps its number in the eight bits where a sublayer row keeps its opacity. The
  // kRowPalette bit is therefore tested as well; without it a sublayer with opacity 7 would be
  // taken for palette 7.
  int32_t palette_row(uint32_t number) {
    int32_t n = 0;
    for (const SublayerEntry* e = window()->state.sublayers; e; e = e->next, ++n)
      if ((e->kind & kRowPalette) && (e->kind >> kRowOpacityShift & 0xFF) == number) return n;
    return -1;
  }
  // Looks the selector up afresh through the window's request on each call, because it comes and
  // goes while the steps run. A null result therefore serves as the sign that no selector is open.
  SelectorWindowRecord* selector() {
    PictureWindow* w = window();
    return w ? selector_window_of(&w->files.request) : nullptr;
  }
  // The steps that type a path into the open selector's name field and confirm it.
  void choose_path(std::vector<Step>& steps, const std::string& path) {
    // The later steps use selector() without a null check and rely on this wait for it to open.
    steps.push_back({[this] { return selector() != nullptr; }, 20});
    steps.push_back({[this] {
      xtest_focus(observer_, selector()->window.platform.x_window);
      return true;
    }, 20});
    // Clicks and keys are sent only after the window has become active; the focus request alone
    // does not show that it has arrived.
    steps.push_back({[this] { return (selector()->window.flags & WINDOW_ACTIVE) != 0; }, 10});
    steps.push_back({[this] {
      click_gadget(selector()->window.platform.x_window, selector()->name_input.gadget);
      return true;
    }, 10});
    // The path is captured by value, since the step runs after choose_path has returned. End
    // followed by 80 backspaces clears a name already in the field, provided it is at most 80
    // characters long; anything beyond that would stay in front of the typed path.
    steps.push_back({[this, path] {
      key(XK_End);
      for (int i = 0; i < 80; ++i) key(XK_BackSpace);
      type(path);
      key(XK_Return);
      return true;
    }, 10});
    // Presses Return again on each try until the selector is gone, so the steps after this one
    // start with the request answered, however many confirmations it takes.
    steps.push_back({[this] {
      if (!selector()) return true;
      key(XK_Return);
      return false;
    }, 10});
  }
  // Focuses the picture window, waits until it is active, then waits until the entry list is
  // visible and has a row height. The row clicks that follow need a laid-out list, since a row's
  // place on screen depends on that height.
  std::vector<Step> focus_window() {
    return {{[this] {
              xtest_focus(observer_, xid());
              return true;
            }},
            {[this] { return (level_->window.flags & WINDOW_ACTIVE) != 0; }, 20},
            {[this] {
              const ListGadget& l = window()->panel.entry_list.gadget;
              return (l.gadget.flags & GADGET_VISIBLE) && l.row_height > 0;
            }, 20}};
  }
  // Holds the gadget by reference, so the click goes to where the gadget is when the step runs,
  // not where it was when the step was made. The gadget must outlive run_steps, as the panel's own
  // gadgets do.
  Step click(const GadgetRecord& g) {
    return {[this, &g] {
              click_gadget(xid(), g);
              return true;
            }, 10};
  }
  std::string folder_;
};

TEST_F(PaletteFilesTest, ALoadedFileBecomesAPaletteOfTheSceneRowChosen) {
  const std::string path = file("loaded.txt", "TAMLO COLORS\n\nID=7\nNAME=Loaded\n\n255 200 0 0 =Red\n128 0 200 0\n");
  PictureWindow* w = open_wide();
  ASSERT_NE(w, nullptr);
  SidePanel& p = w->panel;
  const int32_t scene_row = scope_row(1);
  ASSERT_GE(scene_row, 0) << "the scene is one of the picture's scopes";
  std::vector<Step> steps = focus_window();
  steps.push_back(list_row_click(p.entry_list.gadget, uint32_t(scene_row), 1));
  // Waits until the click has made the scene's row the palette target and the button is visible; a
  // click sent earlier could miss the button or act on another row.
  steps.push_back({[&] { return w->palette_target.row == scene_row && (p.load_palette.gadget.gadget.flags & GADGET_VISIBLE); }, 20});
  steps.push_back(click(p.load_palette.gadget.gadget));
  choose_path(steps, path);
  // The row number looked for comes from the file's ID=7, so its appearance shows that the load
  // has finished and the rows were listed again.
  steps.push_back({[&] { return palette_row(7) >= 0; }, 20});
  steps.push_back({[&] {
    EXPECT_GT(screenshot(xid(), "palette_loaded_into_scene"), 0);
    return true;
  }});
  ASSERT_TRUE(run_steps(steps));
  ReadPalette got;
  ASSERT_TRUE(read_palette(scene_->attributes, &got));
  EXPECT_EQ(got.count, 2);
  // A colour line reads alpha, red, green, blue: "255 200 0 0" gives FF C8 00 00, and "128 0 200
  // 0" gives 80 00 C8 00. The text after "=" names the colour and is not part of the value.
  EXPECT_EQ(got.colours[0], 0xFFC80000u);
  EXPECT_EQ(got.colours[1], 0x8000C800u);
  EXPECT_EQ(got.name, "Loaded");
  EXPECT_EQ(got.number, 7);
  EXPECT_EQ(got.owner, '1') << "the scene's digit marks the record";
  EXPECT_FALSE(read_palette(movie_->attributes, &got)) << "only the chosen scope gets it";
}

TEST_F(PaletteFilesTest, TheMovieRowsMenuLoadsIntoTheMoviesPalettes) {
  const std::string path = file("movie.txt", "TAMLO COLORS\n\nID=2\n\n255 1 2 3\n");
  PictureWindow* w = open_wide();
  ASSERT_NE(w, nullptr);
  SidePanel& p = w->panel;
  const int32_t movie_row = scope_row(0);
  ASSERT_GE(movie_row, 0);
  std::vector<Step> steps = focus_window();
  const auto point = [&p, movie_row](int* x, int* y) { list_row_point(p.entry_list.gadget, uint32_t(movie_row), x, y); };
  // The last argument picks the menu entry: 0 loads a palette on the movie's row, while the
  // sublayer row's menu in a later test has that command at 3.
  for (Step& s : context_menu_choose(xid(), point, w->popup, 0)) steps.push_back(s);
  choose_path(steps, path);
  // The movie has no attributes before the load, so any chain handle at all means that the palette
  // has been linked.
  steps.push_back({[&] { return movie_->attributes != 0; }, 20});
  ASSERT_TRUE(run_steps(steps));
  ReadPalette got;
  ASSERT_TRUE(read_palette(movie_->attributes, &got));
  EXPECT_EQ(got.count, 1);
  EXPECT_EQ(got.colours[0], 0xFF010203u);
  EXPECT_EQ(got.number, 2);
  EXPECT_EQ(got.owner, '0');
  EXPECT_FALSE(read_palette(scene_->attributes, &got));
  // This chain is read back from the movie's file, apart from the one in memory. It belongs to the
  // test, which frees it with chain_free at the end.
  MemHandle on_disk = movie_file_attributes(movie_);
  ReadPalette stored;
  EXPECT_TRUE(read_palette(on_disk, &stored)) << "the movie's file holds the loaded palette";
  EXPECT_EQ(stored.colours[0], 0xFF010203u);
  EXPECT_EQ(stored.number, 2);
  chain_free(&on_disk, 0);
}

TEST_F(PaletteFilesTest, SaveWritesTheCurrentPaletteAndUpdateKeepsItsNameAndNumber) {
  scene_palette();
  const std::string saved = folder_ + "/saved.txt";
  // Differs from the scene's palette in number, name and colour count, so the checks can tell what
  // was taken over: the count goes from 3 to 2, while "Three" and 3 must stay.
  const std::string other = file("other.txt", "TAMLO COLORS\n\nID=9\nNAME=Other\n\n255 9 8 7 =x\n255 6 5 4\n");
  PictureWindow* w = open_wide();
  ASSERT_NE(w, nullptr);
  SidePanel& p = w->panel;
  const int32_t row = palette_row(3);
  ASSERT_GE(row, 0);
  std::vector<Step> steps = focus_window();
  steps.push_back(list_row_click(p.entry_list.gadget, uint32_t(row), 1));
  // Saving needs a current palette, so the step waits for the row click to set handle_ref as well
  // as for the button to show.
  steps.push_back({[&] { return w->palette.handle_ref && (p.save_palette.gadget.gadget.flags & GADGET_VISIBLE); }, 20});
  steps.push_back(click(p.save_palette.gadget.gadget));
  choose_path(steps, saved);
  steps.push_back({[&] { return access(saved.c_str(), F_OK) == 0; }, 20});
  // Choosing the path moved the focus to the selector, so it is brought back to the picture window
  // before the next button is clicked.
  steps.push_back({[this] {
    xtest_focus(observer_, xid());
    return true;
  }, 10});
  steps.push_back(click(p.set_palette.gadget.gadget));
  choose_path(steps, other);
  steps.push_back({[&] { return w->palette.count == 2; }, 20});
  steps.push_back({[&] {
    EXPECT_STREQ(w->palette.display[0], "x") << "the colour list shows the file's colours";
    return true;
  }});
  ASSERT_TRUE(run_steps(steps));
  // Each colour is written in decimal, alpha first: 0xFF102030 becomes "255 16 32 48", followed by
  // its name after "=".
  EXPECT_EQ(palette_file_text(saved), "TAMLO COLORS\n\nID=3\nNAME=Three\n\n255 16 32 48 =a\n255 64 80 96 =b\n255 112 128 144 =c\n");
  ReadPalette got;
  ASSERT_TRUE(read_palette(scene_->attributes, &got));
  EXPECT_EQ(got.count, 2);
  EXPECT_EQ(got.colours[0], 0xFF090807u);
  EXPECT_EQ(got.name, "Three") << "the palette keeps its own name";
  EXPECT_EQ(got.number, 3) << "and its own number";
}

TEST_F(PaletteFilesTest, AColourRangeComesFromAFileAndGoesToOne) {
  std::string many = "TAMLO COLORS\n\nID=0\n\n";
  // The red value equals the line's index, so any entry of the loaded range tells which line of
  // the file it came from.
  for (int i = 0; i < 256; ++i) many += "255 " + std::to_string(i) + " 0 0\n";
  const std::string three = file("three.txt", "TAMLO COLORS\n\nID=0\n\n255 0 0 0\n255 0 0 255\n255 255 255 255\n");
  const std::string full = file("full.txt", many);
  const std::string empty = file("empty.txt", "TAMLO COLORS\n\nID=4\nNAME=none\n\n");
  const std::string saved = folder_ + "/range.txt";
  PictureWindow* w = open_wide();
  ASSERT_NE(w, nullptr);
  PictureWindowState& s = w->state;
  // Range 1 is switched on so that loading and saving work on gradient_tables[0], the table
  // checked below.
  w->panel.range1.gadget.button_flags |= BUTTON_ON;
  s.tint_key = 7;  // a tinted copy of the range the pen holds
  uint32_t before[256];
  std::vector<Step> steps = focus_window();
  // Makes a step that sends the panel event directly, without a button click. The code is captured
  // by value because the parameter is gone by the time the step runs.
  const auto start = [&](int32_t code) {
    return Step{[&, code] {
                  palette_event(w, nullptr, uint32_t(code));
                  return true;
                }, 5};
  };
  steps.push_back(start(kPanelLoadRange));
  choose_path(steps, three);
  steps.push_back({[&] {
    EXPECT_EQ(s.gradient_tables[0][1], 0xFF000000u) << "the first colour at the start";
    EXPECT_EQ(s.gradient_tables[0][255], 0xFFFFFFFFu) << "the last at the end";
    // The range fills entries 1 to 255. Entry 0 lies outside it and has an alpha of zero.
    EXPECT_EQ(s.gradient_tables[0][0], 0x0000FFFFu);
    EXPECT_EQ(s.tint_key, 0u) << "the pen's tinted copy of the old range is dropped";
    // Keeps the range just loaded, so the next load can be shown to leave all 256 entries
    // unchanged.
    std::copy(s.gradient_tables[0], s.gradient_tables[0] + 256, before);
    return true;
  }});
  // A file without colours leaves the range and says so.
  steps.push_back(start(kPanelLoadRange));
  choose_path(steps, empty);
  steps.push_back({[&] {
    EXPECT_TRUE(std::equal(before, before + 256, s.gradient_tables[0]));
    bool told = false;
    for (const SeenMessage& m : seen_messages()) told |= m.text_id == kCannotLoad;
    EXPECT_TRUE(told) << "the user hears that the file gave nothing";
    return true;
  }});
  steps.push_back(start(kPanelLoadRange));
  choose_path(steps, full);
  steps.push_back({[&] {
    // Only 255 entries are free for 256 colours, so the first is dropped and colour i lands in
    // entry i: entry 1 has red 1 and entry 255 has red 255.
    EXPECT_EQ(s.gradient_tables[0][1], 0xFF010000u) << "256 colours: the range starts at the second";
    EXPECT_EQ(s.gradient_tables[0][255], 0xFFFF0000u);
    return true;
  }});
  steps.push_back(start(kPanelSaveRange));
  choose_path(steps, saved);
  steps.push_back({[&] { return access(saved.c_str(), F_OK) == 0; }, 20});
  ASSERT_TRUE(run_steps(steps));
  // The saved range holds entries 1 to 255 without entry 0. Its colours follow the ID line
  // directly, whereas a saved palette has a blank line between them.
  std::string want = "TAMLO COLORS\n\nID=0\n";
  for (int i = 1; i < 256; ++i) want += "255 " + std::to_string(i) + " 0 0\n";
  EXPECT_EQ(palette_file_text(saved), want);
}

TEST_F(PaletteFilesTest, ANewLoadClosesTheRequestStillOpen) {
  const std::string path = file("second.txt", "TAMLO COLORS\n\nID=5\n\n255 5 5 5\n");
  PictureWindow* w = open_wide();
  ASSERT_NE(w, nullptr);
  w->panel.range1.gadget.button_flags |= BUTTON_ON;
  uint32_t before[256];
  std::copy(w->state.gradient_tables[0], w->state.gradient_tables[0] + 256, before);
  ASSERT_EQ(panel_file_request_start(w, kPanelFileLoadRange), STATUS_OK);
  SelectorWindowRecord* first = selector();
  ASSERT_NE(first, nullptr);
  // The target row is set by hand in place of a click, which is enough for the palette load to go
  // to the scene.
  w->palette_target.row = scope_row(1);
  ASSERT_EQ(palette_event(w, nullptr, kPanelLoadPalette), true);
  ASSERT_NE(selector(), nullptr);
  std::vector<Step> steps;
  choose_path(steps, path);
  steps.push_back({[&] { return palette_row(5) >= 0; }, 20});
  steps.push_back({[&] {
    // The chosen file holds one colour and would also do as a colour range, so a range request
    // that was still alive would have changed this table when the path was confirmed.
    EXPECT_TRUE(std::equal(before, before + 256, w->state.gradient_tables[0])) << "the range load was closed, not run";
    return true;
  }});
  ASSERT_TRUE(run_steps(steps));
}

TEST_F(PaletteFilesTest, SavingAMorphWithoutOneSaysSoOnce) {
  PictureWindow* w = open_wide();
  ASSERT_NE(w, nullptr);
  messages_clear();
  EXPECT_NE(panel_file_request_start(w, kPanelFileSaveMorph), STATUS_OK);
  // The second call must be refused as well, but without a second message while the first is open.
  EXPECT_NE(panel_file_request_start(w, kPanelFileSaveMorph), STATUS_OK);
  EXPECT_EQ(selector(), nullptr);
  int shown = 0;
  // Counts only the messages that begin with the phrase; each comparison adds 0 or 1.
  for (const SeenMessage& m : seen_messages()) shown += m.text.find("No morph created yet") == 0;
  EXPECT_EQ(shown, 1);
}

TEST_F(PaletteFilesTest, AMessageIsShownOncePerTextWhileItIsOpen) {
  PictureWindow* w = open_wide();
  ASSERT_NE(w, nullptr);
  messages_clear();
  PictureWindowState* s = &w->state;
  constexpr uint32_t kHasPalette = 0x1001E2, kNoSublayer = 0x1001E0, kItemIsFolder = 1048658;
  picture_message_once(s, kHasPalette, nullptr);
  picture_message_once(s, kHasPalette, nullptr);
  picture_message_once(s, kNoSublayer, nullptr);
  // A text with a name shows the name, and once too.
  picture_message_once(s, kItemIsFolder, "dir");
  // The text id alone decides whether a message is already open: "other" is not shown, and the
  // open window keeps its argument "dir".
  picture_message_once(s, kItemIsFolder, "other");
  ASSERT_EQ(seen_messages().size(), 3u);
  EXPECT_EQ(seen_messages()[0].text_id, kHasPalette);
  EXPECT_EQ(seen_messages()[1].text_id, kNoSublayer);
  EXPECT_EQ(seen_messages()[2].text_id, kItemIsFolder);
  EXPECT_EQ(seen_messages()[2].argument, "dir");
  EXPECT_NE(seen_messages()[0].text.find("attached palette data"), std::string::npos) << seen_messages()[0].text;
  // Closed, it may be shown again.
  message_window_close(seen_messages()[0].request, 0);
  // Closing took the first message out of the list and moved the others forward, so kNoSublayer is
  // now at 0 and the message shown again is added at 2.
  picture_message_once(s, kHasPalette, nullptr);
  ASSERT_EQ(seen_messages().size(), 3u);
  EXPECT_EQ(seen_messages()[0].text_id, kNoSublayer);
  EXPECT_EQ(seen_messages()[2].text_id, kHasPalette);
  // The capture layer's messages reach the list, and its edits put the window's watcher first.
  ASSERT_NE(sublayer_commit_hooks()->message_once, nullptr);
  ASSERT_NE(sublayer_commit_hooks()->watcher_first, nullptr);
  SceneWatcher other{};
  // Puts another watcher at the head, so that watcher_first has something to do; the window's own
  // watcher would otherwise already be in front.
  list_link_head(&scene_->watchers, &other);
  ASSERT_NE(scene_->watchers, &level_->scene_watcher);
  sublayer_commit_hooks()->watcher_first(s);
  EXPECT_EQ(scene_->watchers, &level_->scene_watcher);
  // The watcher lives on this function's stack and has to leave the scene's list before the test
  // returns, or the list would point to dead memory.
  list_unlink(&other);
}

// A deformation made with the mask tool is saved as an object file through the selector.
TEST_F(PaletteFilesTest, ADeformationMapIsSavedToTheFileChosen) {
  // Object files are written through the item data handler the program registers.
  const int32_t kW = 8, kH = 6;
  PictureWindow* w = open_on_item(picture_item("base", std::vector<uint32_t>(kW * kH, 0xFF204060), kW, kH));
  ASSERT_NE(w, nullptr);
  PictureWindowState& s = w->state;
  ASSERT_EQ(s.canvas_width, kW);
  std::vector<uint32_t> map(kW * kH);
  std::vector<uint8_t> protect(kW * kH, 0);
  deformation_map_reset(map.data(), kW, kH);
  // One pixel, column 3 of row 2, is protected and moved. Its index is 2 * 8 + 3 = 19, the same
  // one read after the map is loaded back.
  protect[2 * kW + 3] = 255;
  map[2 * kW + 3] = deformation_entry(5, 3);
  // The state only points into the test's vectors. A later step clears both pointers before the
  // load starts.
  s.deformation_map = map.data();
  s.protect_mask = protect.data();
  // The flag and the tool numbers put the window by hand into the state in which the mask tool has
  // an edit under way.
  s.flags |= kPictureFlagProvisionalEdit;
  s.tool_page = 1;
  s.tool = 1;
  const std::string path = folder_ + "/shift.tkd";
  std::vector<Step> steps{{[&] {
    EXPECT_EQ(panel_file_request_start(w, kPanelFileSaveMorph), STATUS_OK);
    EXPECT_STREQ(selector()->window.title, "Save deformation map to file");
    return true;
  }}};
  choose_path(steps, path);
  steps.push_back({[&] { return access(path.c_str(), F_OK) == 0; }, 20});
  steps.push_back({[&] {
    // With the pointer cleared, a map that appears afterwards can only come from the load, and the
    // wait for a non-null pointer below becomes meaningful.
    s.deformation_map = nullptr;
    s.protect_mask = nullptr;
    EXPECT_EQ(panel_file_request_start(w, kPanelFileLoadMorph), STATUS_OK);
    return true;
  }});
  // Loaded back through the selector, the map moves the same pixel.
  choose_path(steps, path);
  uint32_t loaded = 0;
  steps.push_back({[&] {
    if (!s.deformation_map) return false;
    loaded = s.deformation_map[2 * kW + 3];
    return true;
  }, 20});
  ASSERT_TRUE(run_steps(steps));
  EXPECT_EQ(palette_file_text(path).substr(0, 4), "ZEMB") << "a native object file";
  EXPECT_EQ(loaded, deformation_entry(5, 3)) << "the map read back from the file";
}

// Every file button opens the selector with its own title, on the window's one request.
TEST_F(PaletteFilesTest, TheLoadsOpenTheSelectorWithTheirTitles) {
  PictureWindow* w = open_wide();
  ASSERT_NE(w, nullptr);
  const struct {
    int32_t kind;
    const char* title;
  } cases[] = {
      {kPanelFileModelSheet, "Load model sheet from file"},
      {kPanelFileLoadMorph, "Load deformation map from file"},
      {kPanelFileLoadRange, "Load color range from file"},
      {kPanelFileSaveRange, "Save color range to file"},
  };
  for (const auto& c : cases) {
    // The request of the round before is still open here; each start has to replace it, not fail
    // because of it.
    ASSERT_EQ(panel_file_request_start(w, c.kind), STATUS_OK) << c.title;
    ASSERT_NE(selector(), nullptr) << c.title;
    EXPECT_STREQ(selector()->window.title, c.title);
  }
  file_request_close(&w->files.request, 0);
  EXPECT_EQ(selector(), nullptr);
  EXPECT_NE(panel_file_request_start(w, kPanelFileSavePalette), STATUS_OK) << "no palette is current";
  EXPECT_EQ(selector(), nullptr);
}

// The palette buttons' refusals and the sublayer rows' marks.
TEST_F(PaletteFilesTest, ButtonsActOnlyOnTheRowsTheyAreFor) {
  scene_palette();
  PictureWindow* w = open_on_item(picture_item("layers", std::vector<uint32_t>(16, 0xFF0000FF), 4, 4));
  ASSERT_NE(w, nullptr);
  PictureWindowState& s = w->state;
  messages_clear();
  // "New palette" on the picture's own row makes nothing.
  w->palette_target.row = scope_row(kRowOwnerPicture);
  ASSERT_GE(w->palette_target.row, 0);
  const MemHandle item_before = sublayer_item_head(&s)->next;
  uint32_t palettes_before = 0;
  // The scene already holds palette 3, so the rows are counted before and after the event instead
  // of being checked for none.
  for (const SublayerEntry* e = s.sublayers; e; e = e->next) palettes_before += (e->kind & kRowPalette) != 0;
  palette_event(w, nullptr, kPanelNewPalette);
  uint32_t palettes_after = 0;
  for (const SublayerEntry* e = s.sublayers; e; e = e->next) palettes_after += (e->kind & kRowPalette) != 0;
  EXPECT_EQ(palettes_after, palettes_before);
  EXPECT_EQ(sublayer_item_head(&s)->next, item_before);
  // On the scene's row it makes one there.
  w->palette_target.row = scope_row(1);
  // The new palette takes its number from the panel's field, so the 12 entered here is the row
  // looked for afterwards.
  std::snprintf(w->panel.entry_name_text, sizeof w->panel.entry_name_text, "Fresh");
  w->panel.palette_code.value.magnitude = 12;
  palette_event(w, nullptr, kPanelNewPalette);
  EXPECT_GE(palette_row(12), 0);
  // "Delete" with a sublayer row current takes the sublayer away, not the current palette.
  const int32_t sublayer = row_where(kRowKindMask, kRowSublayer);
  ASSERT_GE(sublayer, 0);
  // The row is looked up again because adding palette 12 may have moved the rows. Now a palette
  // and a sublayer row are both current, and "Delete" has to choose between them.
  palette_select(w, sublayer_row_at(&s, palette_row(3)), palette_row(3));
  ASSERT_NE(w->palette.handle_ref, nullptr);
  s.flags |= kDisplaySublayerRow;
  s.sublayer_list_row = sublayer;
  palette_event(w, nullptr, kPanelDelete);
  EXPECT_GE(palette_row(3), 0) << "the palette stays";
  // Picture data sits in the item's chain as a record tagged 'F', so the chain is searched to its
  // end for one that was left.
  bool any_picture = false;
  for (AttributeRecord* r = attribute_record(sublayer_item_head(&s)->next); r; r = attribute_record(r->next))
    any_picture |= r->tag == 'F';
  EXPECT_FALSE(any_picture) << "the sublayer went";
}

// "Load palette" from a sublayer row's menu puts the palette behind that sublayer's picture data,
// even when another row was clicked before.
TEST_F(PaletteFilesTest, ASublayersMenuLoadsThePaletteIntoThePicture) {
  const std::string path = file("layer.txt", "TAMLO COLORS\n\nID=6\n\n255 4 5 6\n");
  PictureWindow* w = open_on_item(picture_item("inked", std::vector<uint32_t>(16, 0xFF00FF00), 4, 4));
  ASSERT_NE(w, nullptr);
  w->paint_panel_extent = 760;
  ASSERT_EQ(level_window_layout(level_), STATUS_OK);
  ListGadget& list = w->panel.entry_list.gadget;
  const int32_t row = row_where(kRowKindMask, kRowSublayer), scene_row = scope_row(1);
  ASSERT_GE(row, 0);
  const auto point = [&list, row](int* x, int* y) { list_row_point(list, uint32_t(row), x, y); };
  std::vector<Step> steps = focus_window();
  // Makes the scene's row the palette target first, so a load that used the old target instead of
  // the menu's row would show up in the scene's attributes.
  steps.push_back(list_row_click(list, uint32_t(scene_row), 1));
  steps.push_back({[&] { return w->palette_target.row_saved == scene_row; }, 20});
  steps.push_back({[&] {
    list_select_row(&list, uint32_t(row));  // scrolled into view
    return true;
  }, 10});
  for (Step& st : context_menu_choose(xid(), point, w->popup, 3)) steps.push_back(st);
  choose_path(steps, path);
  steps.push_back({[&] { return palette_row(6) >= 0; }, 20});
  ASSERT_TRUE(run_steps(steps));
  PathContext root = path_context_root(scene_);
  ObjectSlot* slot = path_context_find(&root, "inked");
  ASSERT_NE(slot, nullptr);
  AttributeRecord* f = nullptr;
  AttributeRecord* after = nullptr;
  // Runs to the end of the item's chain, so f is its last 'F' record and after is the record
  // directly behind that one.
  for (AttributeRecord* r = attribute_record(object_head(slot)->next); r; r = attribute_record(r->next))
    if (r->tag == 'F') {
      f = r;
      after = attribute_record(r->next);
    }
  ASSERT_NE(f, nullptr);
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->tag, 'P');
  EXPECT_EQ(after->subtag, 101);
  EXPECT_TRUE(f->subtag & 0x80) << "the picture data is marked as followed by a palette";
  ReadPalette got;
  EXPECT_FALSE(read_palette(scene_->attributes, &got)) << "not into the scene clicked before";
}

// A loaded palette whose record cannot be built tells the user and links nothing.
TEST_F(PaletteFilesTest, APaletteThatCannotBeBuiltIsReported) {
  PictureWindow* w = open_wide();
  ASSERT_NE(w, nullptr);
  messages_clear();
  w->palette_target.row = scope_row(1);
  ASSERT_TRUE(palette_event(w, nullptr, kPanelLoadPalette));
  FileRequest& request = w->files.request;
  ASSERT_NE(request.selector, nullptr);
  // The completion the load hands its palette to, called with a palette past the record's limit.
  auto* pending = static_cast<PaletteLoadRecord*>(request.data);
  ASSERT_NE(pending, nullptr);
  // The test calls the pending load's completion itself, which reaches a colour count that the
  // load through the selector is not needed for.
  const FileRequestDone done = pending->done;
  auto* file = static_cast<PaletteLoadRecord*>(std::calloc(1, sizeof(PaletteLoadRecord)));
  // One more than the 256 colours a palette can hold, so building the record has to fail.
  file->count = 257;
  // A separate request carries the load's own data and the made-up result. The window's request
  // stays open through the call and is closed afterwards.
  FileRequest answer{};
  answer.data = pending->data;
  answer.result = reinterpret_cast<char**>(file);
  done(&answer, STATUS_OK);
  // The record stays the test's own: the completion may read it during the call but must neither
  // free it nor keep it.
  std::free(file);
  file_request_close(&request, 0);
  ASSERT_EQ(seen_messages().size(), 1u);
  EXPECT_EQ(seen_messages()[0].text_id, uint32_t(kTextNoMemoryForOperation));
  ReadPalette got;
  EXPECT_FALSE(read_palette(scene_->attributes, &got));
}

// The opacity slider writes into the current sublayer row only; "Coupling" follows its box.
TEST_F(PaletteFilesTest, TheOpacitySliderAndCouplingReachTheirRows) {
  PictureWindow* w = open_on_item(picture_item("opaque", std::vector<uint32_t>(16, 0xFF0000FF), 4, 4));
  ASSERT_NE(w, nullptr);
  PictureWindowState& s = w->state;
  const int32_t row = row_where(kRowKindMask, kRowSublayer);
  // The row must be above 0, because row 0 is used below as a current row that is not this
  // sublayer.
  ASSERT_GT(row, 0);
  SublayerEntry* e = sublayer_row_at(&s, row);
  const uint32_t before = e->kind;
  w->panel.sublayer_opacity.value.position = 100;
  w->entry_menu.entry_row = 0;
  palette_event(w, nullptr, kPanelSublayerOpacity);
  EXPECT_EQ(e->kind, before) << "no sublayer row is current";
  w->entry_menu.entry_row = row;
  palette_event(w, nullptr, kPanelSublayerOpacity);
  EXPECT_EQ(row_opacity(e), 100u);
  // Clears the eight opacity bits on both sides, so a change in any other bit of the kind is
  // noticed.
  EXPECT_EQ(e->kind & ~(0xFFu << kRowOpacityShift), before & ~(0xFFu << kRowOpacityShift)) << "only the opacity bits";
  w->entry_menu.entry_row = scope_row(1);
  const uint32_t scene_before = sublayer_row_at(&s, scope_row(1))->kind;
  palette_event(w, nullptr, kPanelSublayerOpacity);
  EXPECT_EQ(sublayer_row_at(&s, scope_row(1))->kind, scene_before) << "a scope row has no opacity";
  // Switches on and then off, so the flag is shown to be cleared as well as set.
  for (uint32_t on : {1u, 0u}) {
    w->panel.coupling.value.choice = on;
    palette_event(w, nullptr, kPanelCoupling);
    EXPECT_EQ((s.flags & kDisplayCoupling) != 0, on == 1);
  }
}

// A sublayer row's mark column: a plain click hides the sublayer; the context menu opened there
// offers only the three states, and "Visible but inactive" makes it inactive and no longer hidden.
TEST_F(PaletteFilesTest, TheMarkColumnAndTheMenuSetASublayersState) {
  PictureWindow* w = open_on_item(picture_item("marks", std::vector<uint32_t>(16, 0xFF00FF00), 4, 4));
  ASSERT_NE(w, nullptr);
  w->paint_panel_extent = 760;
  ASSERT_EQ(level_window_layout(level_), STATUS_OK);
  SidePanel& p = w->panel;
  ListGadget& list = p.entry_list.gadget;
  const int32_t row = row_where(kRowKindMask, kRowSublayer);
  ASSERT_GE(row, 0);
  SublayerEntry* e = sublayer_row_at(&w->state, row);
  ASSERT_NE(e->stored_data, nullptr);
  const uint32_t kHidden = 0x20, kLocked = 0x40;
  uint32_t before = 0;
  // Takes the height of the row's usual point but moves x to the middle of the mark column,
  // measured from the list's left edge.
  const auto mark_point = [&list, row](int* x, int* y) {
    list_row_point(list, uint32_t(row), x, y);
    *x = list.view.x1 + list.check_width / 2;
  };
  std::vector<Step> steps = focus_window();
  steps.push_back({[&] {
    // Makes the mark column as wide as a row is high, so there is a column to hit whatever width
    // it had before.
    list.check_width = list.row_height;
    list_select_row(&list, uint32_t(row));  // scrolled into view
    e->kind |= kLocked;
    // Taken after the locked bit is set, so the wait in the next step compares only what the click
    // itself changed.
    before = e->kind;
    int x, y;
    mark_point(&x, &y);
    xtest_move_to(observer_, xid(), x, y);
    button(true);
    button(false);
    return true;
  }, 10});
  steps.push_back({[&] { return ((e->kind ^ before) & kHidden) != 0; }, 20});
  steps.push_back({[&] {
    EXPECT_FALSE(e->kind & kLocked) << "a plain press clears the other state";
    return true;
  }});
  // Entry 2 is "Visible but inactive". The hidden bit is still set from the click, so the choice
  // has to clear it as well as set the locked one.
  for (Step& st : context_menu_choose(xid(), mark_point, w->popup, 2)) steps.push_back(st);
  steps.push_back({[&] { return (e->kind & kLocked) != 0; }, 20});
  steps.push_back({[&] {
    EXPECT_FALSE(e->kind & kHidden) << "visible but inactive is no longer hidden";
    EXPECT_EQ(w->popup.popup_entries, 3) << "in the mark column only the three states are offered";
    EXPECT_GT(screenshot(xid(), "sublayer_marks"), 0);
    return true;
  }});
  ASSERT_TRUE(run_steps(steps));
}

TEST(ColourRangeTake, CountsDecideWhereTheRangeStarts) {
  auto* s = static_cast<PictureWindowState*>(std::calloc(1, sizeof(PictureWindowState)));
  auto* file = static_cast<PaletteLoadRecord*>(std::calloc(1, sizeof(PaletteLoadRecord)));
  // The low byte equals the index, so the ends of the range show which of the file's colours they
  // hold.
  for (uint32_t i = 0; i < 256; ++i) file->colours[i] = 0xFF000000u | i;
  // Entries 1 to 255 take the colours. With 255 of them the fit is one to one, so entry 255 holds
  // colour 254, 0xFE; with 2 they lie at the two ends.
  const struct {
    uint32_t count;
    Status status;
    uint32_t first, last;
  } cases[] = {
      {0, STATUS_NONE, 0x12345678u, 0x12345678u},  // nothing in the file: unchanged
      {1, STATUS_OK, 0x01000000u, 0xFF000000u},  // one colour grows out of transparency
      {2, STATUS_OK, 0xFF000000u, 0xFF000001u},
      {255, STATUS_OK, 0xFF000000u, 0xFF0000FEu},
      {256, STATUS_OK, 0xFF000001u, 0xFF0000FFu},  // the first of 256 is left out
  };
  for (const auto& c : cases) {
    uint32_t range[256];
    // Filled afresh for each case, so a count of 0 can be seen to leave the range alone.
    std::fill(range, range + 256, 0x12345678u);
    file->count = c.count;
    EXPECT_EQ(colour_range_take(s, range, file), c.status) << c.count;
    EXPECT_EQ(range[1], c.first) << c.count;
    EXPECT_EQ(range[255], c.last) << c.count;
  }
  // Without a file the call has to return before it touches the range, which is null here too.
  EXPECT_EQ(colour_range_take(s, nullptr, nullptr), STATUS_NONE);
  std::free(file);
  std::free(s);
}

TEST(ColourRangeFile, WhatIsNoColourRangeLeavesTheRangeAlone) {
  auto* s = static_cast<PictureWindowState*>(std::calloc(1, sizeof(PictureWindowState)));
  // In order: no text, a header cut short, a file that ends before its colours, a channel value
  // above 255, and a well-formed file with one colour.
  const struct {
    const char* text;
    Status status;
  } cases[] = {
      {"", STATUS_DAMAGED},
      {"TAMLO COLOR", STATUS_DAMAGED},
      {"TAMLO COLORS\n\nID=1\n", STATUS_DAMAGED},
      {"TAMLO COLORS\n\nID=1\n\n300 1 2 3\n", STATUS_DAMAGED},
      {"TAMLO COLORS\n\nID=1\n\n255 1 2 3\n", STATUS_OK},
  };
  for (const auto& c : cases) {
    // An anonymous memory file provides a real descriptor to read from without a file on disk.
    const int fd = memfd_create("range", 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, c.text, std::strlen(c.text)), ssize_t(std::strlen(c.text)));
    // Writing left the offset at the end, where the reader would find nothing, so it is set back
    // to the start.
    lseek(fd, 0, SEEK_SET);
    uint32_t range[256];
    std::fill(range, range + 256, 7u);
    EXPECT_EQ(colour_range_file_read(fd, s, range), c.status) << c.text;
    close(fd);
    if (c.status != STATUS_OK) EXPECT_EQ(range[1], 7u) << c.text;
    else EXPECT_EQ(range[255], 0xFF010203u);
  }
  std::free(s);
}

}  // namespace
