// Sound cells in the x-sheet window of the program as it is assembled: a sound item's name typed
// into cells with real keys makes a run that shows the sound's waveform across its cells, under
// the name, which stays readable; the heads above keep their look; a sound item renamed with the
// Actions page's Rename shows its new name in its cells at once; the tip of a sound cell, and the
// preview of the sound it plays, end when the pointer goes on to another cell; a scene holding a
// long sound is saved over several steps.
#include "tests/program/xsheet_table_driving.h"

#include <glob.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "gui/window_paint.h"
#include "scene/scene_notify.h"
#include "windows/level/sound_preview.h"
#include "windows/xsheet/side_list_items.h"
#include "tests/program/sound_item_making.h"

namespace {

class XsheetSoundProgram : public XsheetTableDriving {
 protected:
  // The pointer moved to a place of the window that no gadget covers, so that no head is hovered.
  void pointer_off_table(XsheetWindow* w) {
    int32_t x, y;
    ASSERT_TRUE(free_point(&w->window, Rect{0, 0, w->window.width, w->window.height}, &x, &y));
    xtest_move_to(observer_, xid(&w->window), x, y);
  }

  // The pixels of the table's head band, left to right along its middle and its last line.
  std::vector<uint32_t> heads(XsheetWindow* w) {
    XsheetTable* t = w->active_table;
    const Rect inner = xsheet_table_inner(t);
    std::vector<uint32_t> out;
    for (int32_t y : {inner.y1 + t->header_height / 2, inner.y1 + t->header_height - 1})
      for (int32_t x = inner.x1; x < inner.x2; ++x) out.push_back(pixel(xid(&w->window), x, y));
    return out;
  }

  // The steps that open the x-sheet of a new scene and make the sound item "tone" in it, told
  // to the scene's watchers as "Load item" tells them when `told`, with the pointer off the table.
  std::vector<Step> tone_made(const char* scene, XsheetWindow** w, bool told) {
    EXPECT_NE(scene_made(scene, {"main"}), nullptr);
    std::vector<Step> steps = xsheet_opening(scene, 0, w);
    steps.push_back({[this, w, told] {
      sound_item_made((*w)->xsheet->scene, "tone", "2 sine 440 vol 0.9");
      if (told) scene_notify_contents((*w)->xsheet->scene, 0);
      pointer_off_table(*w);
      return true;
    }, 5});
    return steps;
  }

  // The steps that type "tone" with Return into the first cells of level A, from A1 down, one a
  // row, and end the entry with Escape.
  std::vector<Step> tone_entered(XsheetWindow** w, uint32_t rows) {
    std::vector<Step> steps = cursor_to(w, 0, 0);
    for (uint32_t row = 1; row <= rows; ++row)
      for (const Step& s : typed_entry(w, "tone", row)) steps.push_back(s);
    steps.push_back({[this] {
      key(XK_Escape);
      return true;
    }});
    steps.push_back({[w] { return !((*w)->active_table->flags & kTableEditorOpen); }, 5});
    return steps;
  }
};

// Fault: the waveform was drawn after the name in the text's own colour, so a tone showed as a
// black box over "tone".
TEST_F(XsheetSoundProgram, ASoundRunShowsItsWaveformUnderItsReadableName) {
  XsheetWindow* w = nullptr;
  std::vector<uint32_t> heads_before;
  std::vector<Step> steps = tone_made("sounding", &w, false);
  steps.push_back({[&] {
    heads_before = heads(w);
    return true;
  }});
  for (const Step& s : tone_entered(&w, 2)) steps.push_back(s);
  steps.push_back({[&] {
    pointer_off_table(w);
    return true;
  }, 5});
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  ASSERT_EQ(column_texts(w, 0), (std::vector<std::string>{"tone", "tone"}));

  XsheetTable* t = w->active_table;
  ASSERT_TRUE(t->flags & kTableGraphicCells);
  const Window window = xid(&w->window);
  TableColumn* a = column_at(t, 0);
  const int32_t x1 = xsheet_table_window_x(t, a->x_start) + t->cell_text_x;
  const int32_t x2 = xsheet_table_window_x(t, a->x_end) - t->cell_pad_x;
  // Ink: the dark pixels of the cell text, which is drawn anti-aliased.
  auto ink = [](uint32_t p) { return ((p >> 16) & 0xFF) < 0x50 && ((p >> 8) & 0xFF) < 0x50 && (p & 0xFF) < 0x50; };
  const int32_t sheet_y = xsheet_table_row_y(t, 20) + t->row_height / 2;
  const uint32_t sheet = pixel(window, x1, sheet_y);

  // No pixel column of the first cell is ink from its top to its bottom: the name's letters
  // stand out against what lies under them.
  const int32_t top = xsheet_table_row_y(t, 0);
  int solid = 0;
  for (int32_t x = x1; x < x2; ++x) {
    bool all_ink = true;
    for (int32_t y = top + 1; y < top + t->row_height - 1 && all_ink; ++y)
      all_ink = ink(pixel(window, x, y));
    solid += all_ink;
  }
  EXPECT_EQ(solid, 0) << "pixel columns of the first cell's text area that are solid ink";
  // The name's letters are drawn in A1.
  int letters = 0;
  for (int32_t x = x1; x < x2; ++x)
    for (int32_t y = top + 1; y < top + t->row_height - 1; ++y) letters += ink(pixel(window, x, y));
  EXPECT_GT(letters, 10);
  // The waveform spans the middle of the second cell, which has no name.
  const int32_t middle = xsheet_table_row_y(t, 1) + t->row_height / 2;
  int wave = 0;
  for (int32_t x = x1; x < x2; ++x) wave += pixel(window, x, middle) != sheet;
  EXPECT_GT(wave, (x2 - x1) / 4);
  // The heads look as they did before the sound run was made.
  EXPECT_EQ(heads(w), heads_before);
  EXPECT_TRUE(run_steps(closing_unsaved(&w)));
}

// Fault: a renamed item told the x-sheet window only to read its side list again; the table was
// not drawn again, so the sound's cells kept showing the old name until something else redrew
// them.
TEST_F(XsheetSoundProgram, ARenamedSoundShowsItsNewNameInItsCells) {
  XsheetWindow* w = nullptr;
  // The item told to the scene's watchers, so that the side list lists it.
  std::vector<Step> steps = tone_made("renaming", &w, true);
  for (const Step& s : tone_entered(&w, 2)) steps.push_back(s);
  steps.push_back({[&] {
    click_gadget_of(&w->window, *xsheet_window_gadget(w, kXsTabActions));
    return true;
  }, 5});
  steps.push_back({[&w] { return xsheet_window_gadget(w, kXsRename) != nullptr; }, 5});
  // The item's row of the side list clicked, its new name typed into "Item:", Rename clicked.
  int passes = 0;
  steps.push_back({[&] {
    const ListGadget& list = xsheet_gadget_entry(w, kXsSideList)->list;
    for (uint32_t i = 0; i < list_row_count(const_cast<ListGadget*>(&list)); ++i) {
      const NameNode* e = side_list_entry(w, i);
      if (e && e->name && std::string(e->name) == "tone") return list_row_click(&w->window, list, int32_t(i), &passes);
    }
    return false;
  }, 10});
  for (const Step& s : field_typing([&w] { return &w->window; },
                                    [&w] { return &xsheet_gadget_entry(w, kXsItem)->input; }, "dialogue", false))
    steps.push_back(s);
  steps.push_back({[&] {
    pointer_off_table(w);
    click_gadget_of(&w->window, *xsheet_window_gadget(w, kXsRename));
    return true;
  }, 5});
  steps.push_back({[&w] { return column_texts(w, 0) == std::vector<std::string>{"dialogue", "dialogue"}; }, 10});
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());

  // What the table shows is what it draws when the whole window is drawn again.
  XsheetTable* t = w->active_table;
  const Window window = xid(&w->window);
  const Rect cells = {xsheet_table_window_x(t, column_at(t, 0)->x_start), xsheet_table_row_y(t, 0),
                      xsheet_table_window_x(t, column_at(t, 0)->x_end), xsheet_table_row_y(t, 2)};
  const std::vector<uint32_t> shown = region_pixels(window, cells);
  window_redraw_rect(&w->window, nullptr);
  ASSERT_TRUE(wait_idle());
  const std::vector<uint32_t> drawn = region_pixels(window, cells);
  ASSERT_FALSE(drawn.empty());
  size_t differing = 0;
  for (size_t i = 0; i < std::min(shown.size(), drawn.size()); ++i) differing += shown[i] != drawn[i];
  EXPECT_EQ(differing, 0u) << "pixels of the renamed sound's cells that a redraw changes";
  EXPECT_TRUE(run_steps(closing_unsaved(&w)));
}

// Fault: a hover that moved on to a cell without a note redrew the window, which paints a shown
// tip again, so a sound cell's tip stayed up and its sound went on playing while the pointer lay
// over other cells; only leaving the table ended them.
TEST_F(XsheetSoundProgram, ASoundCellsTipEndsWithItsPreviewOnAnotherCell) {
  XsheetWindow* w = nullptr;
  std::vector<Step> steps = tone_made("previewing", &w, false);
  for (const Step& s : tone_entered(&w, 3)) steps.push_back(s);
  // The pointer rests on the sound's second cell until its tip shows and the preview plays.
  steps.push_back({[&] {
    pointer_to_cell(w, 0, 1);
    return true;
  }, 5});
  steps.push_back({[&w] {
    return (sound_preview_state()->flags & kPreviewPlaying) && (w->window.flags & WINDOW_OVERLAY);
  }});
  // On to an empty cell below the sound.
  steps.push_back({[&] {
    pointer_to_cell(w, 0, 6);
    return true;
  }, 5});
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  EXPECT_FALSE(sound_preview_state()->flags & kPreviewPlaying) << "the sound goes on playing";
  EXPECT_FALSE(w->window.flags & WINDOW_OVERLAY) << "the tip stays up";
  EXPECT_TRUE(run_steps(closing_unsaved(&w)));
}

// The files of the data root's movies that match the pattern ("*.ba", "*.ba.tmp*"), with their
// sizes.
std::map<std::string, off_t> movie_file_sizes(const std::string& root, const char* pattern) {
  std::map<std::string, off_t> sizes;
  glob_t found{};
  if (glob((root + "/movies/*/" + pattern).c_str(), 0, nullptr, &found) == 0) {
    for (size_t i = 0; i < found.gl_pathc; ++i) {
      struct stat st {};
      if (stat(found.gl_pathv[i], &st) == 0) sizes[found.gl_pathv[i]] = st.st_size;
    }
  }
  globfree(&found);
  return sizes;
}

// Fault: the save cut only a single big record into a step's share; the sample blocks of a long
// sound, each well below the share, went to the file all in one step, so a ten-minute sound held
// the program for over a second. The loop, between the steps of the save, finds the scene's new
// file half written.
TEST_F(XsheetSoundProgram, ALongSoundIsSavedOverSeveralSteps) {
  ASSERT_NE(scene_made("long sound", {"main"}), nullptr);
  XsheetWindow* w = nullptr;
  std::vector<Step> steps = xsheet_opening("long sound", 0, &w);
  steps.push_back({[&] {
    sound_item_made(w->xsheet->scene, "song", "600 sine 300:900 vol 0.8");
    scene_notify_contents(w->xsheet->scene, 0);
    return true;
  }, 5});
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  // The scene's file: one that is new or changed since the click and holds the sound's 26 MB.
  // The cases before this one in the same data root may have left bigger scene files.
  const std::map<std::string, off_t> before = movie_file_sizes(data_root(), "*.ba");
  auto saved_size = [&before] {
    for (const auto& [path, size] : movie_file_sizes(data_root(), "*.ba")) {
      const auto was = before.find(path);
      if (size > (off_t(20) << 20) && (was == before.end() || was->second != size)) return size;
    }
    return off_t(0);
  };
  std::vector<off_t> seen;
  click_gadget_of(&w->window, *xsheet_window_gadget(w, kXsSave));
  ASSERT_TRUE(run_until([&] {
    const std::map<std::string, off_t> writing = movie_file_sizes(data_root(), "*.ba.tmp*");
    for (const auto& [path, size] : writing) seen.push_back(size);
    return writing.empty() && saved_size() > 0;
  }, 200000)) << "the scene was saved with its sound";
  ASSERT_TRUE(wait_idle());
  const off_t written = saved_size();
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](off_t size) {
    return size > written / 4 && size < written * 3 / 4;
  })) << "the program answered only before and after the sound was written";
  EXPECT_TRUE(run_steps(closing(&w)));
  EXPECT_TRUE(scene_removed("long sound"));
}

}  // namespace
