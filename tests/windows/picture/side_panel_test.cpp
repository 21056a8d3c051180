// The Paint variant's side panel in a level window on a private X server: the panel built and
// laid out at many window sizes, re-laid out on a resize, a tool chosen and a colour changed with
// clicks, the status line's texts and its widening, and the HSV rows checked against Python's
// colorsys.
#include "tests/windows/picture/picture_window_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <unistd.h>

#include "capture/sublayers.h"
#include "foundation/text_sets.h"
#include "foundation/text_tables.h"
#include "gui/gadget_measure.h"
#include "gui/input_task.h"
#include "gui/theme.h"
#include "tests/windows/picture/python_cases.h"
#include "windows/picture/side_panel.h"

namespace {

bool valid_utf8(const char* s) {
  for (const auto* p = reinterpret_cast<const unsigned char*>(s); *p;) {
    int follow = *p < 0x80 ? 0 : (*p & 0xE0) == 0xC0 ? 1 : (*p & 0xF0) == 0xE0 ? 2 : (*p & 0xF8) == 0xF0 ? 3 : -1;
    if (follow < 0) return false;
    ++p;
    for (; follow > 0; --follow, ++p)
      if ((*p & 0xC0) != 0x80) return false;
  }
  return true;
}

TEST(SidePanelHsv, FollowsColorsysWithinTheSliderSteps) {
  python_cases_check("panel_hsv_check.py", "colorsys", "panel_hsv_cases_", [](std::ofstream& out) {
    std::vector<int32_t> levels;
    for (int32_t v = 0; v < 256; v += 5) levels.push_back(v);
    for (int32_t v : {1, 2, 127, 128, 254}) levels.push_back(v);
    const int32_t old_hue = 123, old_saturation = 45;
    for (int32_t r : levels) {
      for (int32_t g : levels) {
        for (int32_t b : levels) {
          int32_t hue = old_hue, saturation = old_saturation, value = -1;
          rgb_to_panel_hsv(r, g, b, &hue, &saturation, &value);
          out << r << ' ' << g << ' ' << b << ' ' << old_hue << ' ' << hue << ' ' << saturation << ' '
              << value << '\n';
        }
      }
    }
  });
}

TEST(SidePanelHsv, GreyAndBlackKeepWhatIsUndefined) {
  const struct {
    int32_t r, g, b;
    int32_t hue, saturation, value;  // expected, starting from hue 77 and saturation 33
  } cases[] = {
      {128, 128, 128, 77, 0, 50},    // grey: no hue
      {0, 0, 0, 77, 33, 0},          // black: neither hue nor saturation
      {255, 0, 0, 0, 100, 100},
      {255, 128, 0, 30, 100, 100},
      {0, 0, 255, 240, 100, 100},
      {255, 0, 128, 329, 100, 100},  // the sector before red counts from 300; the hue is cut, not rounded
  };
  for (const auto& c : cases) {
    int32_t hue = 77, saturation = 33, value = -1;
    rgb_to_panel_hsv(c.r, c.g, c.b, &hue, &saturation, &value);
    EXPECT_EQ(hue, c.hue) << c.r << ' ' << c.g << ' ' << c.b;
    EXPECT_EQ(saturation, c.saturation) << c.r << ' ' << c.g << ' ' << c.b;
    EXPECT_EQ(value, c.value) << c.r << ' ' << c.g << ' ' << c.b;
  }
}

class SidePanelTest : public PictureWindowTest {
 protected:
  SidePanel& panel() { return window()->panel; }
  Step click_at(const GadgetRecord* g, int dx = 0) {
    return Step{[this, g, dx] {
                  xtest_move_to(observer_, xid(), (g->box.rect.x1 + g->box.rect.x2) / 2 + dx,
                                (g->box.rect.y1 + g->box.rect.y2) / 2);
                  button(true);
                  button(false);
                  return true;
                }, 10};
  }
  // A click in the middle of a check box's box: only the box answers the pointer.
  Step click_box(const CheckBoxGadget& c) {
    return Step{[this, &c] {
                  const Rect& r = c.gadget.box.rect;
                  xtest_move_to(observer_, xid(), r.x1 + (c.box_x0 + c.box_x1) / 2,
                                r.y1 + (c.box_y0 + c.box_y1) / 2);
                  button(true);
                  button(false);
                  return true;
                }, 10};
  }
  std::vector<Step> focused() {
    return {{[this] {
               xtest_focus(observer_, xid());
               return true;
             }},
            {[this] { return (level_->window.flags & WINDOW_ACTIVE) != 0; }, 20}};
  }
  // Opens Paint with the remembered panel width (the sizer's) and lets the idle passes run.
  void open_paint(int32_t extent) {
    ASSERT_EQ(open(kLevelModePaint), STATUS_OK);
    ASSERT_NE(window(), nullptr);
    if (extent > 0) {
      window()->paint_panel_extent = extent;
      ASSERT_EQ(level_window_layout(level_), STATUS_OK);
    }
  }
  GadgetRecord* tool_toggle(uint32_t code) {
    for (PanelButton& t : panel().tools)
      if (t.value.value == code) return &t.gadget.gadget;
    return nullptr;
  }
  static bool visible(const GadgetRecord* g) { return (g->flags & GADGET_VISIBLE) && (g->flags & GADGET_ACTIVE); }
  // The bottom edge of the lowest shown gadget of a row, which may take more than one line.
  static int32_t lowest(std::initializer_list<const GadgetRecord*> row) {
    int32_t y = INT32_MIN;
    for (const GadgetRecord* g : row)
      if (visible(g)) y = std::max(y, g->box.rect.y2);
    return y;
  }

  // Every shown gadget lies in its own area and over no other; the tool row is there.
  void expect_panel_sound(const std::string& what) {
    PictureWindow* w = window();
    SidePanel& p = panel();
    std::vector<std::pair<GadgetRecord*, const LayoutBox*>> shown;
    GadgetRecord* colour[kPanelGadgetMax];
    const int32_t colour_n = panel_colour_gadgets(w, colour, kPanelGadgetMax);
    // The lists lie in the level window's pane region, the width sizer between the side area
    // and the canvas; every other gadget in its area of the side area.
    const LayoutBox pane_area = [&] {
      LayoutBox b{};
      b.rect = level_->pane_region;
      return b;
    }();
    const LayoutBox sizer_area = [&] {
      LayoutBox b{};
      b.rect = Rect{w->side_area.x2, w->side_area.y1, w->canvas_view.gadget.box.rect.x1, w->side_area.y2};
      return b;
    }();
    auto area_of = [&](GadgetRecord* g) -> const LayoutBox* {
      if (g == &p.width_sizer.gadget.gadget) return &sizer_area;
      for (GadgetRecord* l : {&p.entry_list.gadget.gadget, &p.colour_list.gadget.gadget, &p.short_list.gadget.gadget,
                              &p.split_sizer.gadget.gadget})
        if (g == l) return &pane_area;
      if (std::find(colour, colour + colour_n, g) != colour + colour_n) return &p.panel_box;
      for (PanelButton& b : p.pens)
        if (g == &b.gadget.gadget) return &p.slot_column_box;
      for (GadgetRecord* c : {&p.target_label.gadget.gadget, &p.target.gadget.gadget, &p.model_sheet.gadget.gadget,
                              &p.model_path.gadget.gadget, &p.model_file.gadget.gadget,
                              &p.palette_colours.gadget.gadget, &p.tracker.gadget.gadget, &p.shadow.gadget.gadget,
                              &p.backlight_label.gadget.gadget, &p.backlight.gadget.gadget, &p.capture.gadget.gadget,
                              &p.create.gadget.gadget, &p.undo.gadget.gadget, &p.sublayer_label.gadget.gadget,
                              &p.sublayer.gadget.gadget})
        if (g == c) return &p.slot_column_box;
      for (PanelButton& b : p.presets)
        if (g == &b.gadget.gadget) return &p.preset_strip_box;
      return &p.tool_area_box;
    };
    GadgetRecord* all[kPanelGadgetMax];
    const int32_t n = panel_all_gadgets(w, all, kPanelGadgetMax);
    for (int32_t i = 0; i < n; ++i) {
      if (visible(all[i])) shown.emplace_back(all[i], area_of(all[i]));
    }
    ASSERT_FALSE(shown.empty()) << what;
    for (size_t i = 0; i < shown.size(); ++i) {
      const Rect& r = shown[i].first->box.rect;
      EXPECT_TRUE(inside(r, shown[i].second->rect))
          << what << ": gadget " << shown[i].first->box.min_width << " at " << r.x1 << "," << r.y1 << ".."
          << r.x2 << "," << r.y2 << " outside its area " << shown[i].second->rect.x1 << ".." << shown[i].second->rect.x2
          << " x " << shown[i].second->rect.y1 << ".." << shown[i].second->rect.y2;
      if (shown[i].second != &pane_area && shown[i].second != &sizer_area) EXPECT_TRUE(inside(r, w->side_area)) << what;
      for (size_t j = 0; j < i; ++j) {
        const Rect& o = shown[j].first->box.rect;
        EXPECT_FALSE(overlap(r, o)) << what << ": gadgets " << j << " and " << i << " at " << o.x1 << ","
                                    << o.y1 << ".." << o.x2 << "," << o.y2 << " and " << r.x1 << "," << r.y1
                                    << ".." << r.x2 << "," << r.y2;
      }
    }
    for (PanelButton& t : p.tools) EXPECT_TRUE(visible(&t.gadget.gadget)) << what;
    // The pane keeps both lists and the sizer between them while it has room for them.
    const Rect& pane = level_->pane_region;
    if (pane.x2 - pane.x1 > 4 * level_->gap + level_->vbar_room && pane.y2 - pane.y1 > 6 * level_->gap_scaled + level_->hbar_room) {
      EXPECT_TRUE(visible(&p.colour_list.gadget.gadget)) << what;
      EXPECT_TRUE(visible(&p.short_list.gadget.gadget)) << what;
      EXPECT_TRUE(visible(&p.split_sizer.gadget.gadget)) << what;
      EXPECT_GT(p.colour_list.gadget.gadget.box.rect.y2, p.colour_list.gadget.gadget.box.rect.y1) << what;
    }
  }
  // Lays the panel out for every tool: it is sound, shows the options of that tool only, and
  // all seven colour rows when it has a colour section.
  void expect_every_tool(const std::string& where) {
    PictureWindow* w = window();
    SidePanel& p = panel();
    for (int32_t tool = kToolNone; tool <= kToolPicker; ++tool) {
      w->state.tool_page = tool;
      panel_gadgets_disable(w, 0);
      picture_panel_layout(level_, 0);
      const std::string what = where + " tool " + std::to_string(tool);
      expect_panel_sound(what);
      GadgetRecord* mine[48];
      const int32_t k = panel_tool_gadgets(w, tool, mine, 48);
      for (int32_t other = kToolMask; other <= kToolPicker; ++other) {
        GadgetRecord* theirs[48];
        const int32_t m = panel_tool_gadgets(w, other, theirs, 48);
        for (int32_t i = 0; i < m; ++i) {
          if (std::find(mine, mine + k, theirs[i]) == mine + k) EXPECT_FALSE(visible(theirs[i])) << what;
        }
      }
      // The first option row shows, unless its first gadget is wider than the tool area holds:
      // a row too wide for its area is left out rather than drawn past the area's edge.
      if (tool != kToolNone) {
        const bool too_wide = mine[0]->box.min_width > p.tool_width - 2 * level_->gap;
        EXPECT_NE(visible(mine[0]), too_wide) << what << (too_wide ? ": the too wide first option row is left out"
                                                                   : ": the first option row fits");
      }
      // "Action:" stands just before its menu when they share a line.
      const GadgetRecord &action_label = p.action_label.gadget.gadget, &action = p.action.gadget.gadget;
      if (tool == kToolMask && visible(&action) && action_label.box.rect.y1 == action.box.rect.y1) {
        EXPECT_LE(action_label.box.rect.x2, action.box.rect.x1) << what;
        EXPECT_GE(action_label.box.rect.x2 + std::max(level_->gap, 4), action.box.rect.x1) << what;
        EXPECT_GE(action_label.box.rect.x1, p.floating.gadget.gadget.box.rect.x2) << what;
      }
      const bool section = panel().panel_width > 0;
      switch (w->panel_page) {
        case kPageColour:
          for (int32_t i = 0; i < kColourRows; ++i)
            EXPECT_EQ(visible(&panel().colour_sliders[i].gadget.gadget), section) << what;
          break;
        case kPagePalette:
          EXPECT_EQ(visible(&panel().entry_name.gadget.gadget), section) << what << ": the name row";
          for (int32_t i = 1; i < kColourRows; ++i) EXPECT_FALSE(visible(&panel().colour_sliders[i].gadget.gadget)) << what;
          break;
        default:
          EXPECT_EQ((panel().model_view.gadget.flags & GADGET_VISIBLE) != 0, section) << what;
          EXPECT_FALSE(visible(&panel().colour_sliders[0].gadget.gadget)) << what;
          break;
      }
    }
  }
  // The same on every page of the colour section, the palette page with each kind of row current.
  void expect_every_page(const std::string& where) {
    PictureWindow* w = window();
    const struct {
      int32_t page;
      uint32_t flags;
    } pages[] = {{kPageColour, 0},
                 {kPagePalette, 0},
                 {kPagePalette, kDisplayPaletteRow},
                 {kPagePalette, kDisplayScopeRow | kDisplaySublayerRow},
                 {kPagePalette, kDisplayScopeRow | kDisplayMovieScope},
                 {kPageModelSheet, 0}};
    for (const auto& page : pages) {
      w->panel_page = page.page;
      w->state.flags = page.flags;
      expect_every_tool(where + " page " + std::to_string(page.page) + " flags " + std::to_string(page.flags));
    }
    w->panel_page = kPageColour;
    w->state.flags = 0;
  }
};

TEST_F(SidePanelTest, TheLayoutHoldsAtEverySizeForEveryTool) {
  const struct {
    int w, h;
  } sizes[] = {{800, 600}, {1024, 768}, {1280, 1024}, {1920, 1080}, {2560, 1440}, {3840, 2160}};
  for (int32_t extent : {0, 760}) {
    open_paint(extent);
    std::vector<Step> steps = focused();
    for (const auto& size : sizes) {
      steps.push_back({[&] {
        XResizeWindow(observer_, xid(), size.w, size.h);
        XFlush(observer_);
        return true;
      }});
      steps.push_back({[&] { return level_->window.width == size.w && level_->window.height == size.h; }, 20});
      steps.push_back({[&] {
        // Pixels twice as tall as wide, and square again: the panel made anew for each.
        const int32_t pixel_w = gui_pixel_width(), pixel_h = gui_pixel_height();
        for (int32_t scale : {2, 1}) {
          gui_pixel_aspect_set(pixel_w, pixel_h * scale);
          EXPECT_EQ(picture_panel_build(level_, 1), STATUS_OK);
          EXPECT_EQ(level_window_layout(level_), STATUS_OK);
          // "Manual leak closure" on brings the spline rows into the fill tool's options.
          for (uint32_t closure : {0u, 1u}) {
            panel().closure.value.choice = closure;
            expect_every_page(std::to_string(size.w) + "x" + std::to_string(size.h) + " extent " +
                              std::to_string(extent) + " scale " + std::to_string(scale) + " closure " +
                              std::to_string(closure));
          }
          panel().closure.value.choice = 0;
          gui_pixel_aspect_set(pixel_w, pixel_h);
        }
        if (extent > 0) EXPECT_GT(panel().panel_width, 0) << "a wide panel has its colour section " << size.w << " side " << window()->side_area.x2 - window()->side_area.x1 << " alpha " << panel().colour_labels[0].gadget.gadget.box.min_width << " " << panel().colour_sliders[0].gadget.gadget.box.min_width << " " << panel().colour_inputs[0].gadget.gadget.box.min_width;
        return true;
      }});
    }
    ASSERT_TRUE(run_steps(steps)) << extent;
  }
}

TEST_F(SidePanelTest, AreaWidthsFollowTheContent) {
  open_paint(0);
  PictureWindow* w = window();
  SidePanel& p = panel();
  const int32_t gx = level_->gap;
  // A narrow content has no colour section and no strip; the column takes half.
  PanelAreas a = panel_area_widths(w, 200, 200, 400);
  EXPECT_EQ(a.P, 0);
  EXPECT_EQ(a.S, 0) << "the presets do not fit an eighth of the width";
  EXPECT_EQ(a.C, (200 - gx) / 2);
  EXPECT_EQ(a.T, 200 - gx - a.C);
  // A wide one: the colour section at most a quarter, the strip when it takes less than a
  // quarter of the column, and the four widths fill the content less one gap.
  a = panel_area_widths(w, 1600, 1600, 900);
  EXPECT_GT(a.P, 0);
  EXPECT_LE(a.P, 1600 / 4);
  EXPECT_GT(a.S, 0);
  EXPECT_LT(4 * a.S, a.C + a.S);
  EXPECT_EQ(a.P + a.C + a.S + a.T, 1600 - gx);
  EXPECT_LE(a.S, p.presets[0].gadget.gadget.box.min_width + 2 * gx);
}

TEST_F(SidePanelTest, ClicksChooseAToolAndAColourAndTheResizeLaysOutAgain) {
  open_paint(760);
  PictureWindow* w = window();
  SidePanel& p = panel();
  std::vector<Step> steps = focused();
  steps.push_back(click_at(tool_toggle(330)));  // F
  steps.push_back({[&] { return w->state.tool_page == kToolFill; }, 20});
  steps.push_back({[&] {
    EXPECT_TRUE(visible(&p.patching.gadget.gadget));
    EXPECT_TRUE(visible(&p.tolerance.gadget.gadget));
    EXPECT_FALSE(visible(&p.pensize.gadget.gadget));
    EXPECT_TRUE(p.tools[2].gadget.button_flags & BUTTON_ON);
    EXPECT_TRUE(inside(p.patching.gadget.gadget.box.rect, p.tool_area_box.rect));
    EXPECT_GT(screenshot(xid(), "side_panel_fill"), 0);
    return true;
  }});
  steps.push_back(click_at(tool_toggle(329)));  // M
  steps.push_back({[&] { return w->state.tool_page == kToolMask; }, 20});
  steps.push_back({[&] {
    // In a tall area the mask options spread down: the last row ends one gap above the bottom.
    const GadgetRecord& select = p.select.gadget.gadget;
    EXPECT_TRUE(visible(&select));
    EXPECT_EQ(lowest({&select, &p.region_fill.gadget.gadget, &p.invert.gadget.gadget, &p.deselect.gadget.gadget,
                      &p.smoothing_label.gadget.gadget, &p.smoothing.gadget.gadget}),
              w->side_area.y2 - level_->gap_scaled);
    EXPECT_GT(p.unfocus.gadget.gadget.box.rect.y1, p.outline_shape.gadget.gadget.box.rect.y2 + level_->gap_scaled)
        << "the rows from Unfocus on took half of the spare height";
    EXPECT_FALSE(visible(&p.patching.gadget.gadget));
    return true;
  }});
  steps.push_back(click_at(tool_toggle(331)));  // D
  steps.push_back({[&] { return w->state.tool_page == kToolDraw; }, 20});
  steps.push_back({[&] {
    EXPECT_TRUE(visible(&p.pensize.gadget.gadget));
    EXPECT_FALSE(visible(&p.patching.gadget.gadget)) << "the fill options went with the fill tool";
    EXPECT_FALSE(p.tools[2].gadget.button_flags & BUTTON_ON);
    EXPECT_FALSE(p.smoothing.gadget.gadget.flags & GADGET_INACTIVE_LOOK) << "drawing uses the smoothing";
    return true;
  }});
  steps.push_back(click_at(tool_toggle(331)));  // D again: the draw tool stays
  steps.push_back({[&] { return (p.tools[5].gadget.button_flags & BUTTON_ON) != 0; }, 20});
  steps.push_back({[&] {
    EXPECT_EQ(w->state.tool_page, kToolDraw);
    EXPECT_TRUE(visible(&p.pensize.gadget.gadget));
    return true;
  }});
  // A click at the right end of the Red track raises red; the inputs and HSV follow.
  steps.push_back({[&] { return visible(&p.colour_sliders[1].gadget.gadget); }});
  steps.push_back(click_at(&p.colour_sliders[1].gadget.gadget,
                           (p.colour_sliders[1].gadget.gadget.box.rect.x2 - p.colour_sliders[1].gadget.gadget.box.rect.x1) / 2 - 3));
  steps.push_back({[&] { return p.colour_sliders[1].value.position > 0; }, 20});
  steps.push_back({[&] {
    const int32_t red = int32_t(p.colour_sliders[1].value.position);
    EXPECT_EQ(p.colour_inputs[1].value.magnitude, uint32_t(red));
    int32_t hue = -1, saturation = -1, value = -1;
    rgb_to_panel_hsv(red, 0, 0, &hue, &saturation, &value);
    EXPECT_EQ(p.colour_sliders[4].value.position, uint32_t(hue));
    EXPECT_EQ(p.colour_sliders[5].value.position, 100u);
    EXPECT_EQ(p.colour_sliders[6].value.position, uint32_t(value));
    return true;
  }});
  int32_t old_tools_y = 0, old_height = 0;
  steps.push_back({[&] {
    old_tools_y = p.tools[0].gadget.gadget.box.rect.y1;
    old_height = w->side_area.y2 - w->side_area.y1;
    EXPECT_GT(screenshot(xid(), "side_panel_tall"), 0);
    XResizeWindow(observer_, xid(), 1000, 520);
    XFlush(observer_);
    return true;
  }});
  steps.push_back({[&] { return level_->window.width == 1000 && level_->last_width == 1000; }, 50});
  steps.push_back({[&] {
    EXPECT_NE(w->side_area.y2 - w->side_area.y1, old_height);
    EXPECT_EQ(p.tools[0].gadget.gadget.box.rect.y1, old_tools_y) << "the tool row stays at the top";
    expect_panel_sound("after the resize");
    // The colour rows spread over the new height: the Value row ends inside it.
    EXPECT_LE(p.colour_sliders[6].gadget.gadget.box.rect.y2, w->side_area.y2);
    EXPECT_GT(screenshot(xid(), "side_panel_short"), 0);
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
}

TEST_F(SidePanelTest, TheStatusLineTellsWhatIsInUse) {
  open_paint(0);
  PictureWindow* w = window();
  SidePanel& p = panel();
  PathContext root = path_context_root(scene_);
  w->state.picture_width = 640;
  w->state.picture_height = 480;
  w->canvas_view.device.aspect = 37449;
  const uint64_t view_flags = w->canvas_view.gadget.flags;
  const struct {
    const char* name;
    uint32_t flags;      // display flags
    uint64_t view;       // canvas view flags added
    int32_t tool, shape;
    uint32_t colour;
    bool palette;
    PanelSlider* grabbed[2];
    const char* text;
  } cases[] = {
      {"idle", 0, 0, kToolNone, 0, 0, false, {}, "Resolution: 640x480 (TV 4:3)"},
      {"pointer moved", kDisplayPointerMoved, 0, kToolDraw, 0, 0, false, {}, "X:12 Y:34"},
      {"fill drag", kDisplayPointerMoved | kDisplayDragging, 0, kToolFill, 0, 0, false, {}, "X:12 Y:34 (2x4)"},
      {"held drag", kDisplayPointerMoved | kDisplayDragging | kDisplayDragHeld, 0, kToolFill, 0, 0, false, {}, "X:12 Y:34"},
      {"mask rectangle", kDisplayDragging, kViewTracking, kToolMask, 0, 0, false, {}, "X:12 Y:34 (2x4)"},
      {"mask freehand", kDisplayDragging, kViewTracking, kToolMask, 3, 0, false, {}, "X:12 Y:34"},
      {"line drag", kDisplayDragging, kViewTracking, kToolLine, 0, 0, false, {}, "X:12 Y:34 (2x4)"},
      {"draw drag", kDisplayDragging, kViewTracking, kToolDraw, 0, 0, false, {}, "X:12 Y:34"},
      {"picker rgba", 0, kViewTracking | kViewPicking, kToolPicker, 0, 0x80102030, false, {}, "R:16 G:32 B:48 A:128"},
      {"picker palette", 0, kViewTracking | kViewPicking, kToolPicker, 0, 0x00C80305, true, {}, "Palette: 3 Index: 5 A: 200"},
      {"transparent", 0, kViewTracking | kViewPicking, kToolPicker, 0, 0x0000FFFF, false, {}, "Transparent color"},
      {"transparent palette slot", 0, kViewTracking | kViewPicking, kToolPicker, 0, 0x0000FFFF, true, {}, "Palette: 255 Index: 255 A: 0"},
      {"picker elsewhere", 0, kViewTracking, kToolPicker, 0, 0x80102030, false, {}, "X:12 Y:34"},
      {"size and patching dragged", 0, 0, kToolFill, 0, 0, false, {&p.pensize, &p.patching}, "Patching: 7"},
      {"pressure dragged", 0, 0, kToolDraw, 0, 0, false, {&p.pressure}, "Pressure: 255"},
      {"mask transform scaled", kDisplayPointerMoved | kDisplayDragging, 0, kToolMask, 0, 0, false, {}, "dX:-3 dY:4 (scale: 1.5)"},
      {"fill transform skewed", kDisplayPointerMoved | kDisplayDragging, 0, kToolFill, 0, 0, false, {}, "dX:-3 dY:4 (skew: -0.25)"},
      {"fill transform offset", kDisplayPointerMoved | kDisplayDragging, 0, kToolFill, 0, 0, false, {}, "dX:-3 dY:4"},
      {"draw transform ignored", kDisplayPointerMoved | kDisplayDragging, 0, kToolDraw, 0, 0, false, {}, "X:12 Y:34"},
  };
  p.patching.value.position = 7;
  // The pointer at (12, 34), pressed at (10, 30). A transform drag moved (-3, 4) since its press
  // (the pointer holds the offset then); about the pivot (20, 20) the press point and the
  // pointer give a scale of 1.5, or a skew of -0.25. The fill tool moves a pattern.
  static const uint32_t kPattern[3] = {0, 1 | 1u << 16, 0xFF0000FF};
  const CanvasPoint pointer{12, 34, 0, 0}, pressed{10, 30, 0, 0};
  for (int32_t pair = 0; pair < 2; ++pair) w->state.pivot_x[pair] = w->state.pivot_y[pair] = 20;
  for (const auto& c : cases) {
    const std::string name = c.name;
    w->state.pattern = c.tool == kToolFill && name.find("transform") != std::string::npos ? kPattern : nullptr;
    w->state.morph_pivot_switch = name == "mask transform scaled" || name == "fill transform skewed";
    w->state.warp_mode = name == "fill transform skewed" ? 1 : 0;
    const bool transform = name.find("transform") != std::string::npos && c.tool != kToolDraw;
    w->input.pointer = transform ? CanvasPoint{-3, 4, 0, 0} : pointer;
    w->input.last_point = name == "mask transform scaled" ? CanvasPoint{11, 32, 0, 0}
                          : transform                     ? CanvasPoint{1, 12, 0, 0}
                                                          : pressed;
    w->state.flags = c.flags;
    w->canvas_view.gadget.flags = view_flags | c.view;
    w->state.tool_page = c.tool;
    p.shape = c.shape;
    w->pen_page = 2;
    w->state.colour_slots[2] = c.colour;
    p.slot_palette[2] = c.palette;
    for (PanelSlider* s : c.grabbed)
      if (s) s->gadget.gadget.flags |= GADGET_GRAB | GADGET_ACTIVE;
    char text[kStatusTextBytes];
    picture_info_text(w, text, sizeof text);
    EXPECT_STREQ(text, c.text) << c.name;
    for (PanelSlider* s : c.grabbed)
      if (s) s->gadget.gadget.flags &= ~GADGET_GRAB;
  }
  w->state.flags = 0;
  w->state.pattern = nullptr;
  w->state.morph_pivot_switch = 0;
  w->canvas_view.gadget.flags = view_flags;
  // The model sheet shown and pressed tells the colour; a fill drag without a pattern to move
  // shows the rectangle.
  w->state.tool_page = kToolNone;
  w->state.colour_slots[2] = 0x80102030;
  p.slot_palette[2] = false;
  p.model_view.gadget.flags |= GADGET_ACTIVE | GADGET_GRAB;
  char colour[kStatusTextBytes];
  picture_info_text(w, colour, sizeof colour);
  EXPECT_STREQ(colour, "R:16 G:32 B:48 A:128");
  p.model_view.gadget.flags &= ~GADGET_GRAB;
  picture_info_text(w, colour, sizeof colour);
  EXPECT_STREQ(colour, "Resolution: 640x480 (TV 4:3)") << "shown but not pressed";
  p.model_view.gadget.flags &= ~GADGET_ACTIVE;
  w->state.flags = kDisplayPointerMoved | kDisplayDragging;
  w->state.tool_page = kToolFill;
  w->input.pointer = pointer;
  w->input.last_point = pressed;
  picture_info_text(w, colour, sizeof colour);
  EXPECT_STREQ(colour, "X:12 Y:34 (2x4)");
  w->state.flags = 0;
  // A flip names the item, "?" once it is gone, and a long name is cut at a whole character
  // within the 80 bytes.
  w->flip_item = int32_t(picture_);
  p.flip_offset = -2;
  char text[kStatusTextBytes];
  picture_info_text(w, text, sizeof text);
  EXPECT_STREQ(text, "Flip: -2 \\^\"drawing\\'\"");
  std::string long_name;
  for (int i = 0; i < 40; ++i) long_name += "\xC3\xA9";  // 80 bytes of two-byte characters
  AttributeRecord* head = object_create_at_path(long_name.c_str(), &root, 'P', 0);
  ASSERT_NE(head, nullptr);
  w->flip_item = int32_t(head->size & ~kIdModifierMask);
  picture_info_text(w, text, sizeof text);
  EXPECT_LT(std::strlen(text), size_t(kStatusTextBytes));
  EXPECT_TRUE(valid_utf8(text)) << text;
  EXPECT_EQ(std::strncmp(text, "Flip: -2 \\^\"\xC3\xA9", 14), 0) << text;
  w->flip_item = int32_t(0x80FFFFF0u);
  picture_info_text(w, text, sizeof text);
  EXPECT_STREQ(text, "Flip: -2 \\^\"?\\'\"");
  w->flip_item = 0;
}

TEST_F(SidePanelTest, ALineThatDoesNotFitWidensThePanelOnce) {
  open_paint(0);
  PictureWindow* w = window();
  SidePanel& p = panel();
  std::vector<Step> steps = focused();
  steps.push_back({[&] { return !p.widen_pending && visible(&p.status.gadget.gadget); }, 20});
  int32_t extent = 0, width = 0, long_item = 0;
  steps.push_back({[&] {
    const Rect& r = p.status.gadget.gadget.box.rect;
    EXPECT_GE(r.x2 - r.x1, p.status_min_width) << "the first line got its room";
    // Pixel check: the label shows its text (more than one colour) where it stands.
    std::set<uint32_t> colours;
    for (int x = r.x1; x < r.x2; x += 2) colours.insert(pixel(xid(), x, (r.y1 + r.y2) / 2));
    EXPECT_GT(colours.size(), 1u);
    extent = w->paint_panel_extent;
    width = p.status_min_width;
    // A longer line: a flip to an item with a long name.
    PathContext root = path_context_root(scene_);
    AttributeRecord* head = object_create_at_path("drawing-of-the-long-walk-across-the-old-bridge", &root, 'P', 0);
    EXPECT_NE(head, nullptr);
    long_item = head ? int32_t(head->size & ~kIdModifierMask) : 0;
    w->flip_item = long_item;
    picture_info_line(w);
    return true;
  }});
  steps.push_back({[&] {
    EXPECT_GT(p.status_min_width, width);
    EXPECT_GT(w->paint_panel_extent, extent) << "the side area widened";
    // So long a line gets half of the canvas at most and is cut to its label there.
    const Rect& r = p.status.gadget.gadget.box.rect;
    const Rect& canvas = w->canvas_view.gadget.box.rect;
    EXPECT_LT(r.x2 - r.x1, p.status_min_width);
    EXPECT_GE(canvas.x2 - canvas.x1, (canvas.x2 - extent) / 3) << "the canvas kept its room";
    EXPECT_EQ(std::strstr(w->status_text, "old-bridge"), nullptr) << w->status_text;
    EXPECT_NE(std::strstr(w->status_text, "drawing-of"), nullptr) << w->status_text;
    EXPECT_TRUE(visible(&p.tools[0].gadget.gadget)) << "the panel was laid out again";
    expect_panel_sound("after widening");
    EXPECT_GT(screenshot(xid(), "side_panel_wide_status"), 0);
    // A shorter line keeps the width; the same long line again widens nothing.
    const int32_t wide = p.status_min_width, wider_extent = w->paint_panel_extent;
    w->flip_item = 0;
    picture_info_line(w);
    EXPECT_EQ(p.status_min_width, wide);
    EXPECT_EQ(std::strncmp(w->status_text, "Resolution: ", 12), 0) << w->status_text;
    w->flip_item = long_item;
    picture_info_line(w);
    EXPECT_EQ(p.status_min_width, wide);
    EXPECT_EQ(w->paint_panel_extent, wider_extent);
    w->flip_item = 0;
    return true;
  }, 5});
  EXPECT_TRUE(run_steps(steps));
}

TEST_F(SidePanelTest, ARebuildKeepsValuesAndTheRecordVariantTakesThePanelAway) {
  open_paint(760);
  PictureWindow* w = window();
  SidePanel& p = panel();
  p.colour_sliders[2].value.position = 99;
  p.pressure.value.position = 12;
  p.tools[1].value.choice = 1;
  p.invert.gadget.gadget.flags |= GADGET_INACTIVE_LOOK;
  ASSERT_EQ(picture_panel_build(level_, 1), STATUS_OK);
  EXPECT_EQ(p.colour_sliders[2].value.position, 99u);
  EXPECT_EQ(p.colour_inputs[2].value.magnitude, 99u);
  EXPECT_EQ(p.pressure.value.position, 12u);
  EXPECT_TRUE(p.invert.gadget.gadget.flags & GADGET_INACTIVE_LOOK) << "a disabled button stays so";
  // The build shows nothing: the layout does.
  GadgetRecord* all[kPanelGadgetMax];
  int32_t n = panel_all_gadgets(w, all, kPanelGadgetMax);
  for (int32_t i = 0; i < n; ++i) EXPECT_FALSE(all[i]->flags & GADGET_VISIBLE) << i;
  ASSERT_EQ(level_window_layout(level_), STATUS_OK);
  EXPECT_TRUE(visible(&p.tools[0].gadget.gadget));
  // Each panel gadget is in the window's list once.
  std::set<GadgetRecord*> chain;
  for (GadgetRecord* g = level_->window.gadgets; g; g = g->next) EXPECT_TRUE(chain.insert(g).second);
  for (int32_t i = 0; i < n; ++i) EXPECT_EQ(chain.count(all[i]), 1u) << i;
  ASSERT_EQ(picture_variant_switch(level_, kVariantRecord), STATUS_OK);
  for (GadgetRecord* g = level_->window.gadgets; g; g = g->next) {
    for (int32_t i = 0; i < n; ++i) EXPECT_NE(g, all[i]) << "a panel gadget is left in the Record variant";
  }
  ASSERT_EQ(picture_variant_switch(level_, kVariantPaint), STATUS_OK);
  EXPECT_TRUE(visible(&p.tools[0].gadget.gadget));
}

TEST_F(SidePanelTest, ThePagesOfTheColourSectionShowTheirRows) {
  open_paint(760);
  PictureWindow* w = window();
  SidePanel& p = panel();
  const int32_t gy = level_->gap_scaled;
  const Rect& area = p.panel_box.rect;
  ASSERT_GT(p.panel_width, 0);
  auto shown = [&](const GadgetRecord& g) { return visible(&g); };
  std::vector<Step> steps = focused();
  steps.push_back({[&] {
    // A colour entry: its name row, the Alpha row, the menus and "Coupling" from the top, and
    // its two buttons at the bottom.
    w->state.flags = kDisplayCoupling;
    picture_panel_page_set(w, kPagePalette);
    EXPECT_TRUE(shown(p.entry_label.gadget.gadget));
    EXPECT_FALSE(shown(p.palette_name_label.gadget.gadget));
    EXPECT_TRUE(shown(p.colour_sliders[0].gadget.gadget)) << "the Alpha row stays";
    EXPECT_FALSE(shown(p.colour_sliders[1].gadget.gadget));
    for (const GadgetRecord* g : {&p.draw_on.gadget.gadget, &p.usage.gadget.gadget, &p.coupling.gadget.gadget,
                                  &p.update_entry.gadget.gadget, &p.new_entry.gadget.gadget})
      EXPECT_TRUE(shown(*g));
    EXPECT_FALSE(shown(p.rename.gadget.gadget));
    EXPECT_FALSE(shown(p.palette_code.gadget.gadget));
    EXPECT_EQ(p.coupling.value.choice, 1u) << "the coupling bit shows";
    EXPECT_EQ(p.update_entry.gadget.gadget.box.rect.y2, area.y2 - gy) << "the buttons end at the bottom";
    EXPECT_LT(p.coupling.gadget.gadget.box.rect.y2, p.update_entry.gadget.gadget.box.rect.y1);
    EXPECT_EQ(p.entry_name.gadget.gadget.box.rect.x2, area.x2 - level_->gap) << "the name stretches";
    EXPECT_GT(screenshot(xid(), "side_panel_palette_entry"), 0);
    // The movie scope's entry: only the name row and the Alpha row.
    w->state.flags = kDisplayMovieScope;
    picture_panel_page_set(w, kPagePalette);
    EXPECT_TRUE(shown(p.entry_name.gadget.gadget));
    EXPECT_TRUE(shown(p.colour_sliders[0].gadget.gadget));
    for (const GadgetRecord* g : {&p.draw_on.gadget.gadget, &p.coupling.gadget.gadget, &p.update_entry.gadget.gadget,
                                  &p.new_entry.gadget.gadget})
      EXPECT_FALSE(shown(*g));
    // A palette: "Palette:" with the code, its five buttons at the bottom, Delete enabled.
    w->state.flags = kDisplayPaletteRow;
    p.remove.gadget.gadget.flags |= GADGET_INACTIVE_LOOK;
    picture_panel_page_set(w, kPagePalette);
    EXPECT_TRUE(shown(p.palette_name_label.gadget.gadget));
    EXPECT_FALSE(shown(p.entry_label.gadget.gadget));
    EXPECT_TRUE(shown(p.palette_code.gadget.gadget));
    EXPECT_FALSE(shown(p.colour_sliders[0].gadget.gadget));
    for (const PanelButton* b : {&p.rename, &p.remove, &p.set_palette, &p.save_palette, &p.new_entry})
      EXPECT_TRUE(shown(b->gadget.gadget));
    EXPECT_FALSE(p.remove.gadget.gadget.flags & GADGET_INACTIVE_LOOK);
    EXPECT_FALSE(shown(p.update_entry.gadget.gadget));
    int32_t lowest = 0;
    for (const PanelButton* b : {&p.rename, &p.remove, &p.set_palette, &p.save_palette, &p.new_entry})
      lowest = std::max(lowest, b->gadget.gadget.box.rect.y2);
    EXPECT_EQ(lowest, area.y2 - gy);
    EXPECT_GT(p.entry_name.gadget.gadget.box.rect.y1, area.y1 + gy) << "the name row came down";
    EXPECT_GT(screenshot(xid(), "side_panel_palette"), 0);
    // A sublayer of a scope: its opacity, Change to / Duplicate as / Delete, then the name row and
    // the scope's palette buttons.
    w->state.flags = kDisplayScopeRow | kDisplaySublayerRow;
    picture_panel_page_set(w, kPagePalette);
    for (const GadgetRecord* g : {&p.sublayer_opacity.gadget.gadget, &p.sub_change.gadget.gadget,
                                  &p.sub_duplicate.gadget.gadget, &p.remove.gadget.gadget, &p.linear.gadget.gadget,
                                  &p.new_palette.gadget.gadget, &p.unify_palette.gadget.gadget,
                                  &p.load_palette.gadget.gadget})
      EXPECT_TRUE(shown(*g));
    EXPECT_LT(p.sublayer_opacity.gadget.gadget.box.rect.y2, p.entry_name.gadget.gadget.box.rect.y1);
    // The model sheet: the view fills the panel; the palette gadgets went.
    picture_panel_page_set(w, kPageModelSheet);
    const Rect& v = p.model_view.gadget.box.rect;
    EXPECT_TRUE(p.model_view.gadget.flags & GADGET_VISIBLE);
    EXPECT_EQ(v.x1, area.x1);
    EXPECT_EQ(v.x2, area.x2);
    EXPECT_EQ(v.y1, area.y1 + gy);
    EXPECT_EQ(v.y2, area.y2 - gy);
    EXPECT_FALSE(shown(p.sublayer_opacity.gadget.gadget));
    EXPECT_FALSE(shown(p.entry_name.gadget.gadget));
    // Back to the colour editor: all seven rows, no view.
    w->state.flags = 0;
    picture_panel_page_set(w, kPageColour);
    for (int32_t i = 0; i < kColourRows; ++i) EXPECT_TRUE(shown(p.colour_sliders[i].gadget.gadget)) << i;
    EXPECT_FALSE(p.model_view.gadget.flags & GADGET_VISIBLE);
    EXPECT_FALSE(p.model_view.gadget.flags & kViewShown);
    expect_panel_sound("back on the colour page");
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
}

TEST_F(SidePanelTest, AToggleAndAMenuEntryChangeWhichOptionsAreOn) {
  open_paint(760);
  PictureWindow* w = window();
  SidePanel& p = panel();
  auto on = [](const PanelCheck& c) { return c.value.choice != 0; };
  auto enabled = [](const GadgetRecord& g) { return !(g.flags & GADGET_INACTIVE_LOOK); };
  std::vector<Step> steps = focused();
  steps.push_back(click_at(tool_toggle(330)));  // F
  steps.push_back({[&] { return w->state.tool_page == kToolFill && visible(&p.pattern.gadget.gadget); }, 20});
  steps.push_back({[&] {
    EXPECT_FALSE(enabled(p.move.gadget.gadget)) << "no pattern: Move and Morph wait";
    EXPECT_FALSE(enabled(p.constrain.gadget.gadget));
    EXPECT_TRUE(visible(&p.constrain.gadget.gadget));
    EXPECT_TRUE(enabled(p.closure.gadget.gadget));
    EXPECT_TRUE(enabled(p.patching.gadget.gadget));
    EXPECT_FALSE(enabled(p.healer_menu.gadget.gadget));
    return true;
  }});
  steps.push_back(click_box(p.pattern.gadget));
  steps.push_back({[&] { return on(p.pattern) && enabled(p.move.gadget.gadget); }, 20});
  steps.push_back({[&] {
    EXPECT_TRUE(enabled(p.morph.gadget.gadget));
    EXPECT_TRUE(enabled(p.constrain.gadget.gadget));
    EXPECT_TRUE(enabled(p.closure.gadget.gadget)) << "neither Move nor Morph pressed";
    // Outside the mask tool Move works on a fill pattern: a pixel of one.
    static const uint32_t kPattern[] = {0, 1u | 1u << 16, 0xFF00FF00u};
    w->state.pattern = kPattern;
    return true;
  }});
  steps.push_back(click_at(&p.move.gadget.gadget));
  steps.push_back({[&] { return p.move.value.choice != 0; }, 20});
  steps.push_back({[&] { return !enabled(p.closure.gadget.gadget); }, 20});
  steps.push_back(click_box(p.healer.gadget));
  steps.push_back({[&] { return on(p.healer) && !enabled(p.patching.gadget.gadget); }, 20});
  steps.push_back({[&] {
    EXPECT_FALSE(enabled(p.patching_label.gadget.gadget));
    EXPECT_TRUE(enabled(p.healer_menu.gadget.gadget));
    expect_panel_sound("fill with pattern and healer");
    EXPECT_GT(screenshot(xid(), "side_panel_fill_options"), 0);
    return true;
  }});
  // The draw tool: "Remap" from the pen type menu takes the colour range and the pattern cloning
  // away; "Clone" gives back the cloning only.
  steps.push_back(click_at(tool_toggle(331)));  // D
  steps.push_back({[&] { return w->state.tool_page == kToolDraw && visible(&p.pen_mode.gadget.gadget); }, 20});
  steps.push_back({[&] {
    EXPECT_TRUE(enabled(p.use_range.gadget.gadget));
    EXPECT_TRUE(enabled(p.clone_pattern.gadget.gadget));
    return true;
  }});
  for (const Step& s : popup_choose(xid(), p.pen_mode.gadget, 4)) steps.push_back(s);
  steps.push_back({[&] { return p.pen_mode.value.choice == 4 && !enabled(p.use_range.gadget.gadget); }, 20});
  steps.push_back({[&] {
    EXPECT_FALSE(enabled(p.clone_pattern.gadget.gadget));
    return true;
  }});
  for (const Step& s : popup_choose(xid(), p.pen_mode.gadget, 15)) steps.push_back(s);
  steps.push_back({[&] { return p.pen_mode.value.choice == 15 && enabled(p.clone_pattern.gadget.gadget); }, 20});
  steps.push_back({[&] {
    EXPECT_FALSE(enabled(p.use_range.gadget.gadget));
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
}

TEST_F(SidePanelTest, TheToolOptionsShareTheSpareHeight) {
  open_paint(760);
  PictureWindow* w = window();
  SidePanel& p = panel();
  const int32_t gy = level_->gap_scaled;
  auto lay = [&](int32_t tool) {
    w->state.tool_page = tool;
    panel_gadgets_disable(w, 0);
    picture_panel_layout(level_, 0);
  };
  const int32_t bottom = p.tool_area_box.rect.y2 - gy;
  // In a tall area the last row of each tool ends one gap above the bottom, and the Pressure row
  // stands between "Pen size:" and "Pen type:".
  for (int32_t tool : {kToolDraw, kToolLine, kToolOutline}) {
    lay(tool);
    const Rect& size = p.pensize.gadget.gadget.box.rect;
    const Rect& pressure = p.pressure.gadget.gadget.box.rect;
    const Rect& type = p.pen_shape.gadget.gadget.box.rect;
    EXPECT_TRUE(visible(&p.pressure.gadget.gadget)) << tool;
    EXPECT_EQ(lowest({&p.penmode_label.gadget.gadget, &p.pen_shape.gadget.gadget, &p.pen_mode.gadget.gadget,
                      &p.smoothing_label.gadget.gadget, &p.smoothing.gadget.gadget}),
              bottom)
        << tool;
    EXPECT_GT(pressure.y1, size.y2) << tool;
    EXPECT_GT(type.y1, pressure.y2) << tool;
    EXPECT_TRUE(p.pen_shape.gadget.gadget.flags & 0x8000) << tool << ": pen shape and mode joined";
    EXPECT_EQ(p.pen_shape.gadget.gadget.box.rect.x2, p.pen_mode.gadget.gadget.box.rect.x1) << tool;
  }
  lay(kToolPicker);
  EXPECT_TRUE(visible(&p.range1.gadget.gadget));
  EXPECT_TRUE(visible(&p.range2.gadget.gadget));
  EXPECT_EQ(p.save_range.gadget.gadget.box.rect.y2, bottom) << "the range buttons stand at the bottom";
  EXPECT_LT(p.range1.gadget.gadget.box.rect.y2, p.range2.gadget.gadget.box.rect.y1);
  EXPECT_LT(p.range2.gadget.gadget.box.rect.y2, p.save_range.gadget.gadget.box.rect.y1);
  EXPECT_GT(p.range1.gadget.gadget.box.rect.y1, p.setup_menu.gadget.gadget.box.rect.y2);
  lay(kToolFill);
  EXPECT_TRUE(visible(&p.tolerance.gadget.gadget));
  EXPECT_LE(p.tolerance.gadget.gadget.box.rect.y2, bottom);
  EXPECT_GT(p.patching.gadget.gadget.box.rect.y1, p.repeat.gadget.gadget.box.rect.y2 + gy)
      << "the slider rows came down";
  // In a short area the Pressure row goes first and "Pen type:" stands at the bottom; the picker's
  // toggles go and its buttons stand at the bottom.
  std::vector<Step> steps = focused();
  steps.push_back({[&] {
    XResizeWindow(observer_, xid(), 1000, 420);
    XFlush(observer_);
    return true;
  }});
  steps.push_back({[&] { return level_->window.height == 420 && level_->last_width == 1000; }, 50});
  steps.push_back({[&] {
    // The side area is stretched past the content here: the pane below it is left out.
    level_->pane_region = Rect{};
    for (int32_t height = 240; height >= 60; height -= 4) {
      w->side_area.y2 = w->side_area.y1 + height;
      for (int32_t tool : {kToolDraw, kToolOutline, kToolPicker}) {
        lay(tool);
        const std::string what = "height " + std::to_string(height) + " tool " + std::to_string(tool);
        const int32_t low = w->side_area.y2 - gy;
        if (tool == kToolPicker) {
          if (visible(&p.save_range.gadget.gadget) && !visible(&p.range1.gadget.gadget))
            EXPECT_EQ(p.save_range.gadget.gadget.box.rect.y2, low) << what;
          continue;
        }
        if (visible(&p.pen_shape.gadget.gadget) && !visible(&p.pressure.gadget.gadget)) {
          // The row may wrap: its lowest gadget ends at the bottom.
          int32_t lowest = 0;
          for (const GadgetRecord* g : {&p.penmode_label.gadget.gadget, &p.pen_shape.gadget.gadget,
                                        &p.pen_mode.gadget.gadget, &p.smoothing.gadget.gadget})
            if (visible(g)) lowest = std::max(lowest, g->box.rect.y2);
          EXPECT_EQ(lowest, low) << what;
          EXPECT_TRUE(visible(&p.pensize.gadget.gadget)) << what;
        }
        expect_panel_sound(what);
      }
    }
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
}

}  // namespace

TEST_F(SidePanelTest, TheListsShareThePaneRegion) {
  open_paint(760);
  SidePanel& p = panel();
  const Rect pane = level_->pane_region;
  const int32_t gx = level_->gap, gy = level_->gap_scaled;
  ASSERT_LT(pane.x1, pane.x2);
  const GadgetRecord &entries = p.entry_list.gadget.gadget, &colours = p.colour_list.gadget.gadget,
                     &short_list = p.short_list.gadget.gadget, &bar = p.split_sizer.gadget.gadget;
  for (const GadgetRecord* g : {&entries, &colours, &short_list, &bar}) {
    EXPECT_TRUE(visible(g));
    EXPECT_TRUE(inside(g->box.rect, pane));
  }
  EXPECT_EQ(entries.box.rect.y1, pane.y1 + gy);
  EXPECT_EQ(colours.box.rect.y2, pane.y2);
  EXPECT_EQ(short_list.box.rect.x1, pane.x1 + gx);
  EXPECT_LE(entries.box.rect.y2 + gy, short_list.box.rect.y1);
  EXPECT_LE(short_list.box.rect.y2 + gy, colours.box.rect.y1);
  EXPECT_LE(std::abs((entries.box.rect.y2 - entries.box.rect.y1) - (colours.box.rect.y2 - colours.box.rect.y1)), gy + 1)
      << "without a split the lists share the height";
}

TEST_F(SidePanelTest, ClicksOnTheListsAndDragsOfTheSizersReachTheWindow) {
  open_paint(760);
  PictureWindow* w = window();
  SidePanel& p = panel();
  static const char* const kNames[] = {"Ink", "Paint", "Shadow", "Light", nullptr};
  GadgetRecord* bound[] = {&p.palette_colours.gadget.gadget, &p.draw_on.gadget.gadget, &p.usage.gadget.gadget,
                           &p.coupling.gadget.gadget,        &p.update_entry.gadget.gadget,
                           &p.new_entry.gadget.gadget,       &p.palette_setup.gadget.gadget,
                           &p.setup_menu.gadget.gadget};
  for (GadgetRecord* g : bound) EXPECT_TRUE(g->flags & GADGET_INACTIVE_LOOK) << "no palette is current yet";
  uint32_t rows = 0;
  int32_t extent = 0, split = 0, entry_bottom = 0, side_right = 0;
  std::vector<Step> steps = focused();
  // The window's first idle pass takes its item and chooses its palette (it has none); then a
  // palette's colours stand in the colour list.
  steps.push_back({[&] { return (w->state.flags & kDisplayEnclosePass) != 0; }, 20});
  steps.push_back({[&] {
    rows = list_row_count(&p.entry_list.gadget);
    EXPECT_GE(rows, 2u) << "the picture's owners are listed";
    panel_palette_source_set(w, kNames);
    for (GadgetRecord* g : bound) EXPECT_FALSE(g->flags & GADGET_INACTIVE_LOOK) << "a palette is current";
    return true;
  }});
  steps.push_back({[&] { return visible(&p.entry_list.gadget.gadget) && p.entry_list.gadget.row_height > 0; }, 20});
  steps.push_back({[&] {
    int32_t x, y;
    list_row_point(p.entry_list.gadget, 1, &x, &y);
    xtest_move_to(observer_, xid(), x, y);
    button(true);
    button(false);
    return true;
  }, 10});
  steps.push_back({[&] { return w->state.sublayer_list_row == 1; }, 20});
  steps.push_back({[&] {
    EXPECT_EQ(p.entry_list.value.choice, 1u);
    int32_t x, y;
    list_row_point(p.colour_list.gadget, 2, &x, &y);
    xtest_move_to(observer_, xid(), x, y);
    button(true);
    button(false);
    return true;
  }, 10});
  steps.push_back({[&] { return p.colour_list.value.choice == 2; }, 20});
  steps.push_back({[&] {
    const std::string line = w->status_text;
    EXPECT_NE(line.find("Palette: 0 Index: 2"), std::string::npos) << line;
    EXPECT_NE(line.find("Shadow"), std::string::npos) << line;
    EXPECT_GT(screenshot(xid(), "side_lists"), 0);
    return true;
  }});
  steps.push_back(click_box(p.short_list.gadget));
  steps.push_back({[&] { return w->state.sublayer_short_list == 1; }, 20});
  steps.push_back({[&] {
    EXPECT_LT(list_row_count(&p.entry_list.gadget), rows) << "the short list leaves the owners out";
    return true;
  }});
  steps.push_back(click_box(p.short_list.gadget));
  steps.push_back({[&] { return w->state.sublayer_short_list == 0; }, 20});
  steps.push_back({[&] {
    EXPECT_EQ(list_row_count(&p.entry_list.gadget), rows);
    // The sizer between the lists moves the split down.
    split = w->list_split;
    entry_bottom = p.entry_list.gadget.gadget.box.rect.y2;
    const Rect& r = p.split_sizer.gadget.gadget.box.rect;
    xtest_move_to(observer_, xid(), (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
    button(true);
    return true;
  }, 10});
  steps.push_back({[&] {
    const Rect& r = p.split_sizer.gadget.gadget.box.rect;
    xtest_move_to(observer_, xid(), (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2 + 20);
    return true;
  }, 20});
  steps.push_back({[&] {
    button(false);
    return true;
  }, 10});
  steps.push_back({[&] { return w->list_split == split + 20; }, 20});
  steps.push_back({[&] {
    EXPECT_EQ(p.entry_list.gadget.gadget.box.rect.y2, entry_bottom + 20);
    expect_panel_sound("after the split moved");
    // The sizer beside the side area widens it.
    extent = w->paint_panel_extent;
    side_right = w->side_area.x2;
    const Rect& r = p.width_sizer.gadget.gadget.box.rect;
    EXPECT_TRUE(visible(&p.width_sizer.gadget.gadget));
    xtest_move_to(observer_, xid(), (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
    button(true);
    return true;
  }, 10});
  steps.push_back({[&] {
    const Rect& r = p.width_sizer.gadget.gadget.box.rect;
    xtest_move_to(observer_, xid(), (r.x1 + r.x2) / 2 + 40, (r.y1 + r.y2) / 2);
    return true;
  }, 20});
  steps.push_back({[&] {
    button(false);
    return true;
  }, 10});
  // The pointer's grab inside the thin bar may shift the drag by a pixel.
  steps.push_back({[&] { return std::abs(w->paint_panel_extent - (extent + 40)) <= 1; }, 20});
  steps.push_back({[&] {
    EXPECT_EQ(w->side_area.x2 - side_right, w->paint_panel_extent - extent) << "the side area follows the bar";
    EXPECT_EQ(p.width_sizer.gadget.gadget.box.rect.x1, w->side_area.x2);
    expect_panel_sound("after the side area widened");
    return true;
  }});
  steps.push_back({[&] {
    // Without a palette the colour line goes and the palette-bound gadgets wait again.
    panel_palette_source_set(w, nullptr);
    for (GadgetRecord* g : bound) EXPECT_TRUE(g->flags & GADGET_INACTIVE_LOOK);
    picture_info_line(w);
    EXPECT_EQ(std::string(w->status_text).find("Palette:"), std::string::npos) << w->status_text;
    // A rebuild keeps the colour list's source and row; "Short list" is off after it.
    EXPECT_EQ(p.colour_list.value.choice, 0u) << "no palette, no colour row";
    panel_palette_source_set(w, kNames);
    p.colour_list.value.choice = 3;
    p.short_list.value.choice = 1;
    EXPECT_EQ(picture_panel_build(level_, 1), STATUS_OK);
    EXPECT_EQ(p.colour_list.value.source, static_cast<const void*>(kNames));
    EXPECT_EQ(p.colour_list.value.choice, 3u);
    EXPECT_EQ(p.short_list.value.choice, 0u);
    EXPECT_FALSE(p.palette_colours.gadget.gadget.flags & GADGET_INACTIVE_LOOK);
    EXPECT_EQ(level_window_layout(level_), STATUS_OK);
    expect_panel_sound("after the rebuild");
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
}

TEST_F(SidePanelTest, TheColourRampsComeInGroupsAsTheAreaGrows) {
  open_paint(760);
  PictureWindow* w = window();
  SidePanel& p = panel();
  ASSERT_TRUE(p.ramps_built) << "the fixture's theme draws fancy looks";
  level_->pane_region = Rect{};
  const int32_t top = w->side_area.y1;
  std::set<int32_t> states;
  for (int32_t height = 140; height <= 900; height += 6) {
    w->side_area.y2 = top + height;
    panel_gadgets_disable(w, 0);
    picture_panel_layout(level_, 0);
    const std::string what = "height " + std::to_string(height);
    bool on[kColourRows];
    for (int32_t i = 0; i < kColourRows; ++i) on[i] = visible(&p.ramps[i].gadget.gadget);
    EXPECT_TRUE(on[1] == on[2] && on[2] == on[3]) << what << ": red, green and blue come together";
    EXPECT_TRUE(on[4] == on[5] && on[5] == on[6]) << what << ": hue, saturation and value come together";
    if (on[0]) EXPECT_TRUE(on[1]) << what << ": alpha after the RGB ramps";
    if (on[4]) EXPECT_TRUE(on[0]) << what << ": HSV after alpha";
    states.insert(int32_t(on[1]) + int32_t(on[0]) + int32_t(on[4]));
    for (int32_t i = 0; i < kColourRows; ++i) {
      if (!on[i]) continue;
      const Rect& ramp = p.ramps[i].gadget.gadget.box.rect;
      const Rect& slider = p.colour_sliders[i].gadget.gadget.box.rect;
      EXPECT_EQ(ramp.x1, slider.x1) << what << " ramp " << i;
      EXPECT_EQ(ramp.x2, slider.x2) << what << " ramp " << i;
      EXPECT_LE(ramp.y2, slider.y1) << what << " ramp " << i << " stands above its slider";
      EXPECT_LE(ramp.y2, p.colour_labels[i].gadget.gadget.box.rect.y1) << what << " ramp " << i;
      EXPECT_GE(ramp.y2 - ramp.y1, 8) << what;
    }
    expect_panel_sound(what);
  }
  EXPECT_EQ(states, (std::set<int32_t>{0, 1, 2, 3})) << "every step from no ramps to all of them was seen";

  // The picker's colour range toggle held down: the status line tells the pen colour, but only
  // where the ramps exist.
  w->state.tool_page = kToolPicker;
  w->pen_page = 0;
  w->state.colour_slots[0] = 0x80FF4020;
  p.range1.gadget.gadget.flags |= GADGET_ACTIVE;
  p.range1.gadget.button_flags |= BUTTON_ON;
  picture_info_line(w);
  EXPECT_STREQ(w->status_text, "R:255 G:64 B:32 A:128");
  p.ramps_built = false;
  picture_info_line(w);
  EXPECT_EQ(std::string(w->status_text).find("R:"), std::string::npos) << w->status_text;
  p.range1.gadget.button_flags &= ~BUTTON_ON;

  // At a plain theme the ramps are not built at all.
  const uint32_t slot_look = (p.pens[0].gadget.face_code & ~0x1Fu) | 2;
  const uint32_t kept = theme_complexity(slot_look);
  theme_complexity_set(slot_look, 1);
  ASSERT_EQ(picture_panel_build(level_, 1), STATUS_OK);
  EXPECT_FALSE(p.ramps_built);
  EXPECT_EQ(p.ramps[0].value.value, 0u);
  GadgetRecord* all[kPanelGadgetMax];
  const int32_t n = panel_all_gadgets(w, all, kPanelGadgetMax);
  for (PanelButton& r : p.ramps) EXPECT_EQ(std::find(all, all + n, &r.gadget.gadget), all + n);
  panel_gadgets_disable(w, 0);
  picture_panel_layout(level_, 0);
  expect_panel_sound("without ramps");
  theme_complexity_set(slot_look, kept);
}

// The outline tool's shader choice, made only while there are shader scripts.
// The program's shader list stands in for the scripts on disk: windows that open share it.
struct ShaderListStandIn {
  ShaderMenuList kept;
  explicit ShaderListStandIn(const char** items) : kept(*shader_menu_list()) {
    shader_menu_list()->items = items;
    shader_menu_list()->count = 2;
    shader_menu_list()->users = 1;
  }
  ~ShaderListStandIn() { *shader_menu_list() = kept; }
};

TEST_F(SidePanelTest, TheSublayerMenuAndTheShaderChoiceAreChosenFrom) {
  // Each entry as the shader list keeps it: the display text, then its file's name.
  static const char* kShaders[] = {"Shader", "Emboss\0emboss.shader", "Glow\0glow.shader", nullptr};
  ShaderListStandIn shaders(kShaders);
  open_paint(760);
  PictureWindow* w = window();
  SidePanel& p = panel();
  ASSERT_TRUE(p.shader_exists);
  const int32_t gx = level_->gap;
  std::vector<Step> steps = focused();
  steps.push_back({[&] {
    // The Sublayer row stands between the shadow row and the capture row, its menu at the
    // column's right edge and its label just before it.
    const GadgetRecord &label = p.sublayer_label.gadget.gadget, &menu = p.sublayer.gadget.gadget;
    EXPECT_TRUE(visible(&menu));
    EXPECT_TRUE(visible(&label));
    EXPECT_EQ(menu.box.rect.x2, p.slot_column_box.rect.x2 - gx);
    EXPECT_GT(menu.box.rect.y1, p.shadow.gadget.gadget.box.rect.y2);
    EXPECT_LT(menu.box.rect.y2, p.capture.gadget.gadget.box.rect.y1);
    if (label.box.rect.y1 == menu.box.rect.y1) {
      EXPECT_LE(label.box.rect.x2, menu.box.rect.x1);
      EXPECT_GE(label.box.rect.x2 + std::max(gx, 4), menu.box.rect.x1) << "the label stands by its menu";
    }
    return true;
  }});
  for (const Step& s : popup_choose(xid(), p.sublayer.gadget, 3)) steps.push_back(s);
  steps.push_back({[&] { return p.sublayer.value.choice == 3 && w->state.draw_layer == 3; }, 20});
  steps.push_back(click_at(tool_toggle(333)));  // O
  steps.push_back({[&] { return w->state.tool_page == kToolOutline && visible(&p.shader.gadget.gadget); }, 20});
  steps.push_back({[&] {
    const GadgetRecord &whole = p.whole.gadget.gadget, &shader = p.shader.gadget.gadget;
    if (whole.box.rect.y1 == shader.box.rect.y1)
      EXPECT_EQ(shader.box.rect.x2, p.tool_area_box.rect.x2 - gx) << "the shader choice stands at the right edge";
    expect_panel_sound("outline with shaders");
    EXPECT_GT(screenshot(xid(), "side_panel_outline_shader"), 0);
    return true;
  }});
  // The choice's list opens when the pointer leaves it with the button held.
  steps.push_back({[&] {
    const Rect& r = p.shader.gadget.gadget.box.rect;
    xtest_move_to(observer_, xid(), (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
    button(true);
    return true;
  }, 10});
  steps.push_back({[&] {
    const Rect& r = p.shader.gadget.gadget.box.rect;
    xtest_move_to(observer_, xid(), (r.x1 + r.x2) / 2, r.y2 + 4);
    return true;
  }, 10});
  steps.push_back({[&] {
    if (!(p.shader.gadget.button_flags & BUTTON_POPUP_OPEN)) return false;
    int x, y;
    popup_entry_centre(p.shader.gadget, 1, &x, &y);
    xtest_move_to(observer_, xid(), x, y);
    return true;
  }, 10});
  steps.push_back({[&] {
    button(false);
    return true;
  }, 10});
  steps.push_back({[&] { return p.shader.value.choice == 2; }, 20});  // "Glow", after the title
  steps.push_back({[&] {
    // Without shader scripts a rebuild leaves the choice out of the outline row.
    w->state.shader_menu = nullptr;
    EXPECT_EQ(picture_panel_build(level_, 1), STATUS_OK);
    EXPECT_FALSE(p.shader_exists);
    EXPECT_EQ(level_window_layout(level_), STATUS_OK);
    EXPECT_FALSE(visible(&p.shader.gadget.gadget));
    EXPECT_TRUE(visible(&p.whole.gadget.gadget));
    expect_panel_sound("outline without shaders");
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
}

TEST_F(SidePanelTest, TheEntryListFollowsARebuiltSublayerList) {
  open_paint(760);
  PictureWindow* w = window();
  SidePanel& p = panel();
  auto chain_rows = [&] {
    uint32_t n = 0;
    for (const SublayerEntry* e = w->state.sublayers; e; e = e->next) ++n;
    return n;
  };
  const uint32_t all = list_row_count(&p.entry_list.gadget);
  ASSERT_EQ(all, chain_rows());
  // The list is rebuilt elsewhere (as an item switch does): the entry list's rows follow it, and
  // every row's text is the name of the row it stands for.
  w->state.sublayer_short_list = 1;
  sublayer_list_build(&w->state);
  EXPECT_EQ(list_row_count(&p.entry_list.gadget), chain_rows());
  EXPECT_LT(chain_rows(), all);
  uint32_t i = 0;
  for (const SublayerEntry* e = w->state.sublayers; e; e = e->next, ++i) EXPECT_EQ(p.entry_texts[i], e->name) << i;
  EXPECT_EQ(p.entry_texts[i], nullptr);
  w->state.sublayer_short_list = 0;
  sublayer_list_build(&w->state);
  EXPECT_EQ(list_row_count(&p.entry_list.gadget), all);
}

TEST_F(SidePanelTest, AfterAShrinkOnlyTheShownGadgetsAnswerThePointer) {
  open_paint(760);
  PictureWindow* w = window();
  std::vector<Step> steps = focused();
  steps.push_back({[&] {
    w->state.tool_page = kToolDraw;
    XResizeWindow(observer_, xid(), 1000, 900);
    XFlush(observer_);
    return true;
  }});
  steps.push_back({[&] { return level_->window.height == 900 && level_->last_height == 900; }, 50});
  steps.push_back({[&] {
    XResizeWindow(observer_, xid(), 1000, 330);
    XFlush(observer_);
    return true;
  }});
  steps.push_back({[&] { return level_->window.height == 330 && level_->last_height == 330; }, 50});
  steps.push_back({[&] {
    // A row that no longer fits keeps no place where a click could reach it.
    GadgetRecord* all[kPanelGadgetMax];
    const int32_t n = panel_all_gadgets(w, all, kPanelGadgetMax);
    int32_t hidden = 0;
    for (int32_t i = 0; i < n; ++i) {
      if (!(all[i]->flags & GADGET_VISIBLE)) ++hidden;
      if (all[i]->flags & GADGET_ACTIVE) EXPECT_TRUE(all[i]->flags & GADGET_VISIBLE) << "gadget " << i << " answers unseen";
    }
    EXPECT_GT(hidden, 0) << "the short window hides some rows";
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
}

namespace {

// Tips shown when the pointer rests on a gadget: a row's own label text, a pen's colour, and the
// help text a palette-bound gadget shows while there is no palette.
TEST_F(SidePanelTest, TipsShowOnHover) {
  gui_tips_option_set(1);
  open_paint(760);
  SidePanel& p = panel();
  const struct {
    const GadgetRecord* gadget;
    const char* tip;
  } cases[] = {
      {&p.colour_sliders[4].gadget.gadget, "Hue:"},
      {&p.colour_sliders[6].gadget.gadget, "Value:"},
      {&p.pens[0].gadget.gadget, "R:0 G:0 B:0 A:255"},  // a pen's swatch tells its colour
      {&p.palette_colours.gadget.gadget, "Choose a palette first"},
      {&p.backlight.gadget.gadget, "Backlight:"},
  };
  // Where the pointer rests: a check box answers over its box only.
  auto point_of = [&](const GadgetRecord* g, int* x, int* y) {
    if (g == &p.palette_colours.gadget.gadget) {
      const CheckBoxGadget& c = p.palette_colours.gadget;
      *x = g->box.rect.x1 + (c.box_x0 + c.box_x1) / 2;
      *y = g->box.rect.y1 + (c.box_y0 + c.box_y1) / 2;
      return;
    }
    *x = (g->box.rect.x1 + g->box.rect.x2) / 2;
    *y = (g->box.rect.y1 + g->box.rect.y2) / 2;
  };
  std::string seen[std::size(cases)];
  std::vector<Step> steps = focused();
  for (size_t i = 0; i < std::size(cases); ++i) {
    steps.push_back({[&, i] {
      const GadgetRecord* g = cases[i].gadget;
      EXPECT_TRUE(visible(g)) << cases[i].tip;
      level_->window.overlay_data = nullptr;
      int x, y;
      point_of(g, &x, &y);
      xtest_move_to(observer_, xid(), x, y);
      return true;
    }, 5});
    steps.push_back({[&, i, tries = 0]() mutable {
      // The tip timer runs in real time: a loaded machine may need many passes.
      const char* shown = static_cast<const char*>(level_->window.overlay_data);
      if (!shown && ++tries < 4000) return false;
      seen[i] = shown ? shown : "";
      return true;
    }, 10});
  }
  EXPECT_TRUE(run_steps(steps, 60000));
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(seen[i], cases[i].tip);
}

// The tips that follow what a gadget does: the name input names its label, Delete what it
// deletes, the line tool's Opacity and Thickness explain the line; a palette gives the
// palette-bound gadgets their own tips back.
TEST_F(SidePanelTest, TipsFollowThePageTheToolAndThePalette) {
  open_paint(760);
  PictureWindow* w = window();
  SidePanel& p = panel();
  EXPECT_EQ(p.draw_on.gadget.gadget.tip_text, uint32_t(kTipHelpPaletteFirst)) << "no palette yet";
  const char* names[] = {"a", "b", nullptr};
  panel_palette_source_set(w, names);
  EXPECT_EQ(p.draw_on.gadget.gadget.tip_text, uint32_t(kTipDrawOn));
  EXPECT_EQ(p.palette_colours.gadget.gadget.tip_text, 0u);
  panel_palette_source_set(w, nullptr);
  EXPECT_EQ(p.palette_colours.gadget.gadget.tip_text, uint32_t(kTipHelpPaletteFirst));
  const struct {
    uint32_t flags;
    uint32_t name_tip, delete_tip;
  } pages[] = {{kDisplayPaletteRow, kTipPaletteName, kTipDeletePalette},
               {kDisplayScopeRow | kDisplaySublayerRow, kTipPaletteName, kTipDeleteSublayer},
               {0, kTipPaletteEntry, kTipDeletePalette}};
  w->panel_page = kPagePalette;
  for (const auto& page : pages) {
    w->state.flags = page.flags;
    panel_gadgets_disable(w, 0);
    picture_panel_layout(level_, 0);
    EXPECT_EQ(p.entry_name.gadget.gadget.tip_text, page.name_tip) << page.flags;
    EXPECT_EQ(p.remove.gadget.gadget.tip_text, page.delete_tip) << page.flags;
  }
  w->panel_page = kPageColour;
  w->state.flags = 0;
  for (const auto& tool : {std::pair{kToolLine, uint32_t(kTipHelpOpacityLine)}, std::pair{kToolDraw, uint32_t(kTipOpacity)}}) {
    w->state.tool_page = tool.first;
    panel_gadgets_disable(w, 0);
    picture_panel_layout(level_, 0);
    EXPECT_EQ(p.opacity.gadget.gadget.tip_text, tool.second) << tool.first;
  }
}

// With "Manual leak closure" on, the fill tool shows the closure splines' rows below its check
// boxes and above "Patching:"; off, or where the rows do not fit, they stay hidden, and a spline
// row that does not fit ends the options there.
TEST_F(SidePanelTest, TheSplineRowsStandWithManualLeakClosure) {
  open_paint(760);
  PictureWindow* w = window();
  SidePanel& p = panel();
  w->state.tool_page = kToolFill;
  level_->pane_region = Rect{};
  GadgetRecord* spline_rows[] = {&p.splines_label.gadget.gadget, &p.spline_delete.gadget.gadget,
                                 &p.spline_clear.gadget.gadget, &p.spline_operation.gadget.gadget,
                                 &p.to_point.gadget.gadget, &p.fast_preview.gadget.gadget,
                                 &p.spline_weight.gadget.gadget, &p.spline_weight_input.gadget.gadget};
  auto lay_out = [&](uint32_t closure, int32_t height) {
    p.closure.value.choice = closure;
    w->side_area.y2 = w->side_area.y1 + height;
    panel_gadgets_disable(w, 0);
    picture_panel_layout(level_, 0);
  };
  lay_out(0, 900);
  for (GadgetRecord* g : spline_rows) EXPECT_FALSE(visible(g)) << "closure off";
  EXPECT_TRUE(visible(&p.tolerance.gadget.gadget));
  lay_out(1, 900);
  for (GadgetRecord* g : spline_rows) EXPECT_TRUE(visible(g)) << "closure on";
  EXPECT_GE(p.splines_label.gadget.gadget.box.rect.y1, p.closure.gadget.gadget.box.rect.y2);
  EXPECT_GE(p.patching_label.gadget.gadget.box.rect.y1, p.spline_weight.gadget.gadget.box.rect.y2);
  EXPECT_TRUE(visible(&p.tolerance.gadget.gadget));
  expect_panel_sound("closure on");
  // Shorter and shorter: once a spline row is cut, "Patching:" is gone as well.
  bool cut_seen = false;
  for (int32_t height = 900; height >= 120; height -= 10) {
    lay_out(1, height);
    const std::string what = "height " + std::to_string(height);
    expect_panel_sound(what);
    if (!visible(&p.spline_weight.gadget.gadget)) {
      cut_seen = true;
      EXPECT_FALSE(visible(&p.patching.gadget.gadget)) << what;
    }
  }
  EXPECT_TRUE(cut_seen);
  p.closure.value.choice = 0;
}

// A colour ramp shows the ramp of the present colour across its face: the red ramp of a dark
// colour runs from dark at the left to red at the right, and follows the sliders when redrawn.
TEST_F(SidePanelTest, TheColourRampsDrawTheirRamps) {
  open_paint(760);
  PictureWindow* w = window();
  SidePanel& p = panel();
  ASSERT_TRUE(p.ramps_built);
  uint32_t left = 0, right = 0, blue_right = 0;
  long shot = -1;
  std::vector<Step> steps = focused();
  steps.push_back({[&] {
    XResizeWindow(observer_, xid(), 1200, 1000);
    XFlush(observer_);
    return true;
  }});
  steps.push_back({[&] { return level_->window.height == 1000; }, 50});
  steps.push_back({[&] {
    for (int32_t i = 0; i < 4; ++i) p.colour_sliders[i].value.position = i == 0 ? 255 : 16;
    picture_panel_hsv_update(w);
    level_window_layout(level_);
    colour_ramps_redraw(w, 0x77);
    return true;
  }, 10});
  steps.push_back({[&] {
    const GadgetRecord& red = p.ramps[1].gadget.gadget;
    EXPECT_TRUE(visible(&red));
    const Rect& r = red.box.rect;
    const int y = (r.y1 + r.y2) / 2;
    // Inside the frame at the left, and four fifths across (clear of the choice's corner mark).
    left = pixel(xid(), r.x1 + 6, y);
    right = pixel(xid(), r.x1 + 4 * (r.x2 - r.x1) / 5, y);
    const Rect& b = p.ramps[3].gadget.gadget.box.rect;
    blue_right = pixel(xid(), b.x1 + 4 * (b.x2 - b.x1) / 5, (b.y1 + b.y2) / 2);
    shot = screenshot(xid(), "side_panel_colour_ramps");
    return true;
  }, 10});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_LT(left >> 16 & 0xFF, 0x40u) << std::hex << left;
  EXPECT_GT(right >> 16 & 0xFF, 0x90u) << std::hex << right;
  EXPECT_LT(right >> 8 & 0xFF, 0x30u) << std::hex << right << ": green stays at the colour's 16";
  EXPECT_GT(blue_right & 0xFF, 0x90u) << std::hex << blue_right;
  EXPECT_LT(blue_right >> 16 & 0xFF, 0x30u) << std::hex << blue_right;
  EXPECT_GT(shot, 0);
}

}  // namespace
