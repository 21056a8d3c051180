// The side list's Thumbnails control, driven with the real pointer: its box turns the item rows
// into thumbnail rows showing each picture, its glyphs pick the row height, the Effects tab
// leaves thumbnails and the Items tab brings them back; the choice outlives the window.
#include "tests/windows/xsheet/xsheet_fixture.h"

#include <X11/Xutil.h>

#include <map>

#include "compositor/display_views.h"
#include "files/message_texts.h"
#include "gui/engine_module.h"
#include "gui/graf_settings.h"
#include "gui/theme.h"
#include "tests/windows/level/thumbnail_support.h"
#include "windows/xsheet/side_list_effects.h"
#include "windows/xsheet/side_list_rows.h"
#include "windows/xsheet/shgui_module.h"
#include "windows/xsheet/xsheet_window.h"

namespace {

class SideListThumbnailsTest : public XsheetFixture {
 protected:
  static ListGadget* list_of(XsheetWindow* w) {
    return reinterpret_cast<ListGadget*>(xsheet_window_gadget(w, kXsSideList));
  }
  static SizeCheck* glyphs_of(XsheetWindow* w) {
    return reinterpret_cast<SizeCheck*>(xsheet_window_gadget(w, kXsThumbnails));
  }
  static uint32_t row_named(XsheetWindow* w, const char* name) {
    uint32_t row = 0;
    for (NameNode* n = w->side_entries; n; n = n->next, ++row)
      if (std::strcmp(n->name, name) == 0) return row;
    return ~0u;
  }
  // How many pixels of each colour (0xRRGGBB) a row of the side list shows on screen.
  std::map<uint32_t, int> row_colours(XsheetWindow* w, uint32_t row) {
    XSync(g_display.main.display, False);
    const ListGadget& l = *list_of(w);
    const int top = l.view.y1 + int(row - l.top_row) * l.row_height - l.top_offset;
    std::map<uint32_t, int> counts;
    if (top < l.view.y1 || top + l.row_height > l.view.y2) return counts;
    XImage* image = XGetImage(observer_, w->window.platform.x_window, l.view.x1, top,
                              unsigned(l.view.x2 - l.view.x1), unsigned(l.row_height), AllPlanes, ZPixmap);
    if (!image) return counts;
    for (int y = 0; y < image->height; ++y)
      for (int x = 0; x < image->width; ++x) ++counts[uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF];
    XDestroyImage(image);
    return counts;
  }
  int red_in(XsheetWindow* w, const char* name) { return row_colours(w, row_named(w, name))[0xFF0000]; }
  // How many of the shared display views are bound to the window.
  static int bound_views(const WindowRecord* window) {
    int n = 0;
    for (int i = 0; i < kDisplayViews; ++i) n += display_view_window(i) == window ? 1 : 0;
    return n;
  }
  // The list's base row height, as the item lists compute it.
  static int32_t base_height(const ListGadget& l) {
    const int32_t cfv = theme_frame_scaled(l.cursor_code);
    return l.text_height + (cfv ? 2 * cfv : 2);
  }
};

TEST_F(SideListThumbnailsTest, TheControlShowsPicturesAndTheTabsLeaveAndBringThemBack) {
  thumbnail_size_share(0);
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  solid_picture(scene_, "walk", 0xFFFF0000u);
  add_object("empty", 'P');  // a picture without pixels shows none
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  SizeCheck* glyphs = glyphs_of(w);
  ASSERT_NE(glyphs, nullptr) << "the program's theme draws the list's own rows";
  ListGadget* list = list_of(w);
  const Window xw = w->window.platform.x_window;
  const int32_t plain = list->row_height;
  const WindowRecord* closed = &w->window;
  struct Seen {
    int red_plain = -1, red_on = 0, red_empty = -1, red_large = 0, red_effects = -1, red_back = 0;
    int32_t height_on = 0, height_large = 0, height_effects = 0, height_back = 0, width = 0, base = 0;
    bool view_bound = false;
    uint32_t effect_rows = 0;
    bool drawn_effects = false;
  } seen;
  std::vector<Step> steps = {focus_step(w)};
  steps.push_back({[&] {
                     seen.red_plain = red_in(w, "walk");
                     click_gadget(xw, glyphs->check.gadget);
                     return true;
                   }, 5});
  steps.push_back({[&] { return (w->state & kXsheetWindowThumbnails) && red_in(w, "walk") > 0; }, 5});
  steps.push_back({[&] {
                     seen.red_on = red_in(w, "walk");
                     seen.red_empty = red_in(w, "empty");
                     seen.height_on = list->row_height;
                     screenshot(xw, "xsheet_side_list_thumbnails");
                     click_gadget(xw, glyphs->buttons[2].gadget);  // "l"
                     return true;
                   }, 5});
  steps.push_back({[&] { return w->side_binding.view_mode == 7 && red_in(w, "walk") > 0; }, 5});
  steps.push_back({[&] {
                     seen.red_large = red_in(w, "walk");
                     seen.height_large = list->row_height;
                     click_gadget(xw, *xsheet_window_gadget(w, kXsTabEffects));
                     return true;
                   }, 5});
  steps.push_back({[&] { return (w->state & kXsheetWindowEffectsTab) != 0; }, 10});
  steps.push_back({[&] {
                     seen.red_effects = row_colours(w, 0)[0xFF0000];
                     seen.height_effects = list->row_height;
                     seen.effect_rows = list_row_count(list);
                     // The effect names are drawn: the first row holds more than one colour.
                     seen.drawn_effects = row_colours(w, 0).size() > 1;
                     screenshot(xw, "xsheet_side_list_effects");
                     click_gadget(xw, *xsheet_window_gadget(w, kXsTabItems));
                     return true;
                   }, 5});
  steps.push_back({[&] { return !(w->state & kXsheetWindowEffectsTab) && red_in(w, "walk") > 0; }, 10});
  steps.push_back({[&] {
                     seen.red_back = red_in(w, "walk");
                     seen.height_back = list->row_height;
                     seen.width = list->gadget.box.rect.x2 - list->gadget.box.rect.x1;
                     seen.base = base_height(*list);
                     seen.view_bound = bound_views(&w->window) > 0;
                     return true;
                   }});
  for (const Step& s : closing(w)) steps.push_back(s);
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(seen.red_plain, 0) << "plain rows show no picture";
  EXPECT_GT(seen.red_on, 20);
  EXPECT_EQ(seen.red_empty, 0);
  EXPECT_GT(seen.height_on, plain);
  EXPECT_EQ(seen.height_on, item_list_row_height(1, seen.width, seen.base)) << "no size: from the width";
  EXPECT_EQ(seen.height_large, 3 * seen.base) << "\"l\": three base rows";
  EXPECT_GT(seen.red_large, 0);
  EXPECT_EQ(seen.effect_rows, uint32_t(kEffectCount));
  EXPECT_EQ(seen.height_effects, seen.base) << "effects are plain rows";
  EXPECT_EQ(seen.red_effects, 0);
  EXPECT_TRUE(seen.drawn_effects);
  EXPECT_EQ(seen.height_back, seen.height_large) << "the Items tab brings the thumbnails back";
  EXPECT_GT(seen.red_back, 0);
  // The Close button closed the window. It gave back the shared display views that showed its
  // thumbnails (a view left bound to a closed window would draw the next window's pictures
  // through that window's gone resources) and kept the choice: thumbnails on in the module
  // settings, the size in the shared byte.
  EXPECT_EQ(xsheet_windows_first(), nullptr);
  EXPECT_TRUE(seen.view_bound);
  EXPECT_EQ(bound_views(closed), 0);
  EXPECT_TRUE(shgui_state()->settings.flags & kShguiThumbnails);
  EXPECT_EQ(thumbnail_size_shared(), 3u);
  EXPECT_EQ(gui_options()[kGuiOptionThumbnailSize] & 0xC, 0) << "stored inverted";
  thumbnail_size_share(0);
}

// The command follows the control's value: on turns thumbnails on (except over the effects),
// off turns them off, and a value that changes nothing leaves the state alone.
TEST_F(SideListThumbnailsTest, TheCommandFollowsTheValueAndNotOverTheEffects) {
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  ASSERT_NE(glyphs_of(w), nullptr);
  GadgetValue* value = static_cast<GadgetValue*>(glyphs_of(w)->gadget.value);
  struct Case {
    bool effects;
    uint32_t value;
    bool before, after;
    uint32_t mode;
  } cases[] = {
      {false, 1, false, true, 1},  {false, 5, true, true, 5},   {false, 0, true, false, 0},
      {false, 6, false, false, 0}, {true, 1, false, false, 0},  {true, 0, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "effects " << c.effects << " value " << c.value);
    xsheet_window_tab_select(w, c.effects ? kXsTabEffects : kXsTabItems);
    w->state = (w->state & ~kXsheetWindowThumbnails) | (c.before ? kXsheetWindowThumbnails : 0);
    value->choice = c.value;
    side_list_thumbnails_command(w);
    EXPECT_EQ((w->state & kXsheetWindowThumbnails) != 0, c.after);
    EXPECT_EQ(side_list_view_mode(w), c.mode);
  }
}

// A theme whose lists draw no rows of their own has no Thumbnails control: the side list keeps
// plain rows even when the module settings remember thumbnails on.
TEST_F(SideListThumbnailsTest, APlainListThemeHasNoControlAndPlainRows) {
  const uint32_t looks[2] = {theme_complexity(0x3e0u), theme_complexity(0x3f0u)};
  const uint32_t flags = shgui_state()->settings.flags;
  for (uint32_t code : {0x3e0u, 0x3f0u}) theme_complexity_set(code, 1);  // the object-list look
  shgui_state()->settings.flags |= kShguiThumbnails;
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  solid_picture(scene_, "walk", 0xFFFF0000u);
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(xsheet_window_gadget(w, kXsThumbnails), nullptr);
  EXPECT_EQ(side_list_view_mode(w), 0u);
  ListGadget* list = list_of(w);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->row_drawer, nullptr) << "the list draws its rows itself";
  side_list_thumbnails_command(w);  // no control: nothing to follow
  EXPECT_EQ(side_list_view_mode(w), 0u);
  // The program's look and settings come back.
  xsheet_window_close(w, 0);
  theme_complexity_set(0x3e0u, looks[0]);
  theme_complexity_set(0x3f0u, looks[1]);
  shgui_state()->settings.flags = flags;
}

// The effect names are looked up again after the module restarts: a restart frees the texts
// they were taken from (here the program's language update releases the text set and loads it
// again in between), and the names kept from before would point into freed memory.
TEST_F(SideListThumbnailsTest, EffectNamesAreReadAgainAfterARestart) {
  const char* const* before = effect_names();
  ASSERT_NE(before[0], nullptr);
  shgui_state_end();
  engine_rebuild(1);
  ASSERT_EQ(shgui_state_start(), STATUS_OK);
  const char* const* names = effect_names();
  EXPECT_EQ(names[0], message_text_or_empty(0x1200));
  EXPECT_STREQ(names[0], "Fade");
  EXPECT_STREQ(names[kEffectCount - 1], "Render the group to file");
}

// The shared size byte keeps the size inverted in bits 2 and 3 and leaves its other bits alone;
// the bytes' start value (all ones) reads as no size.
TEST(ThumbnailSizeShared, InvertedInItsTwoBits) {
  uint8_t& byte = gui_options()[kGuiOptionThumbnailSize];
  const uint8_t saved = byte;
  byte = 0xFF;
  EXPECT_EQ(thumbnail_size_shared(), 0u);
  const struct {
    uint32_t size;
    uint8_t byte;
  } cases[] = {{0, 0xFF}, {1, 0xFB}, {2, 0xF7}, {3, 0xF3}};
  for (const auto& c : cases) {
    thumbnail_size_share(c.size);
    EXPECT_EQ(byte, c.byte) << c.size;
    EXPECT_EQ(thumbnail_size_shared(), c.size);
  }
  byte = 0x00;
  thumbnail_size_share(2);
  EXPECT_EQ(byte, 0x04);
  byte = saved;
}

}  // namespace
