// The picture content's Record panel in the program as it is assembled, opened from the x-sheet
// window's Record menu: the naming of the next capture in exposure-sheet mode, the info line as
// the panel first shows it, and the "Display settings" and "Crop to content" windows it opens.
#include "tests/program/record_driving.h"

#include "capture/capture_parameters.h"
#include "capture/display_panels.h"
#include "windows/picture/record_panel.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>


namespace {

class RecordPanelProgram : public RecordDriving {
 protected:
  // The first and last rows of a label's rect on screen that hold text pixels (dark ones), -1
  // for none.
  std::pair<int32_t, int32_t> text_rows(LevelWindow* l, const LabelGadget& label) {
    const Rect& r = label.gadget.box.rect;
    const std::vector<uint32_t> pixels = region_pixels(xid(&l->window), r);
    const int32_t width = r.x2 - r.x1;
    int32_t first = -1, last = -1;
    for (size_t i = 0; i < pixels.size(); ++i) {
      const uint32_t c = pixels[i];
      if (((c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF)) / 3 >= 100) continue;
      const int32_t row = int32_t(i) / width;
      if (first < 0) first = row;
      last = row;
    }
    return {first, last};
  }

  // Opens the Record panel of a new scene and waits until the program is idle.
  bool opened(const char* scene, XsheetWindow** w, LevelWindow** l, PictureWindow** p) {
    return run_steps(record_opening(scene, w, l, p)) && wait_idle();
  }
};

// In exposure-sheet mode the "Next" key makes room after the current item and names the next
// picture one number on: a1 becomes a2.
// Fault: the renumbering stepped the name and "Next" stepped it again, so the captures skipped a
// number each (a1, a3, a5).
TEST_F(RecordPanelProgram, NextInExposureSheetModeStepsTheNameOnce) {
  XsheetWindow* w = nullptr;
  LevelWindow* l = nullptr;
  PictureWindow* p = nullptr;
  std::vector<Step> steps = record_opening("next", &w, &l, &p);
  const std::vector<Step> rest = {
      {[&] {
         EXPECT_STREQ(l->item_name, "a1");
         click_gadget_of(&l->window, p->top.sheet_mode.gadget);
         return true;
       }, 5},
      {[&] { return (p->top.sheet_mode_value.choice & 1) != 0; }, 5},
      {[&] {
         xtest_focus(observer_, xid(&l->window));
         key(XK_space);  // "vdigi_next"
         return true;
       }, 5},
      {[&] { return std::strcmp(l->item_name, "a1") != 0; }, 5},
  };
  steps.insert(steps.end(), rest.begin(), rest.end());
  EXPECT_TRUE(run_steps(steps));
  ASSERT_NE(l, nullptr);
  EXPECT_STREQ(l->item_name, "a2");
  EXPECT_TRUE(run_steps(closing_unsaved(&w)));
}

// The info line ("Resolution: ...") stands in its row as the "Advance:" label beside it does,
// its letters whole, when the panel first opens.
// Fault: the label was made before its line was written; measured empty, it put the text's
// baseline at its top edge, so only the lowest pixels of the letters showed.
TEST_F(RecordPanelProgram, TheInfoLineShowsWholeAtTheFirstOpening) {
  XsheetWindow* w = nullptr;
  LevelWindow* l = nullptr;
  PictureWindow* p = nullptr;
  ASSERT_TRUE(opened("info", &w, &l, &p));
  ASSERT_EQ(std::strncmp(p->status_text, "Resolution: ", 12), 0) << p->status_text;
  const std::pair<int32_t, int32_t> info = text_rows(l, p->record.info);
  const std::pair<int32_t, int32_t> advance = text_rows(l, p->record.advance_label);
  ASSERT_GE(advance.first, 1) << "the Advance: label shows its text";
  EXPECT_NEAR(info.first, advance.first, 2) << "the info line's letters start at the top of the label, cut";
  EXPECT_GT(info.second, advance.second - 2);
  EXPECT_TRUE(run_steps(closing(&w)));
}

// The parameter list shows six of its rows; its scroll bar brings the lowest ones into view, and
// a click there selects that parameter.
// Fault: the list went into the window without its scroll bars, so the rows below the sixth could
// not be reached with the pointer.
TEST_F(RecordPanelProgram, TheParameterListScrollsToItsLastRow) {
  XsheetWindow* w = nullptr;
  LevelWindow* l = nullptr;
  PictureWindow* p = nullptr;
  ASSERT_TRUE(opened("rows", &w, &l, &p));
  const ListGadget& list = p->record.parameter_list;
  const int32_t last = kCaptureParameterCount - 1;
  ASSERT_LT((list.view.y2 - list.view.y1) / std::max(list.row_height, 1), kCaptureParameterCount)
      << "the list shows every row without scrolling";
  const std::vector<Step> steps = {
      {[&, passes = 0]() mutable { return list_row_click_by_arrows(&l->window, list, last, &passes); }, 5},
      settled([&] { return p->record.page.selected == last; }),
  };
  EXPECT_TRUE(run_steps(steps)) << "the list's scroll bar does not bring its last row into view";
  EXPECT_EQ(p->record.page.selected, last);
  EXPECT_TRUE(run_steps(closing(&w)));
}

// "Display settings" and "Crop" open their windows at a first size that gives every gadget the
// room it measures: each row as tall as its texts, each half of a shared row as wide.
// Faults: the display settings' first size was 22 text lines for 20 rows and their 21 gaps, so
// each row came out lower than a line of text and the check boxes lost their descenders ("Show
// key pictures only" read "Show kev pictures onlv"); the crop window's width came from the
// widest text alone, and the "Enclose" button beside "Manual crop and capture" cut it to
// "Manual crop and captur".
TEST_F(RecordPanelProgram, PanelWindowsOpenWithRoomForEveryText) {
  struct Opened {
    WindowRecord* window;
    GadgetRecord* close;
    std::vector<const GadgetRecord*> gadgets;
  };
  const struct {
    const char* scene;
    GadgetRecord* (*button)(PictureWindow*);
    bool (*opened)(DisplayPanels*, Opened*);
  } cases[] = {
      {"display", [](PictureWindow* p) { return &p->top.display_settings.gadget; },
       [](DisplayPanels* o, Opened* out) {
         DisplaySettingsPanel* d = &o->display;
         *out = {&d->window, &d->close_button.gadget,
                 {&d->labels[0].gadget, &d->view_menu.gadget, &d->labels[3].gadget, &d->sublayer_label.gadget,
                  &d->close_button.gadget}};
         for (const CheckBoxGadget& b : d->onion_boxes) out->gadgets.push_back(&b.gadget);
         for (const CheckBoxGadget& b : d->sublayer_boxes) out->gadgets.push_back(&b.gadget);
         return d->built;
       }},
      {"crop", [](PictureWindow* p) { return &p->record.crop.gadget; },
       [](DisplayPanels* o, Opened* out) {
         CropToContentPanel* c = &o->crop_panel;
         *out = {&c->window, &c->close_button.gadget,
                 {&c->border_label.gadget, &c->border_input.gadget, &c->select_all.gadget, &c->enclose.gadget,
                  &c->close_button.gadget}};
         for (const CheckBoxGadget& b : c->boxes) out->gadgets.push_back(&b.gadget);
         return c->built;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scene);
    XsheetWindow* w = nullptr;
    LevelWindow* l = nullptr;
    PictureWindow* p = nullptr;
    Opened o{};
    std::vector<Step> steps = record_opening(c.scene, &w, &l, &p);
    steps.push_back({[&] {
      click_gadget_of(&l->window, *c.button(p));
      return true;
    }, 5});
    steps.push_back({[&] {
      return p->record.panels && c.opened(p->record.panels, &o) && (o.window->flags & WINDOW_OPEN);
    }, 10});
    ASSERT_TRUE(run_steps(steps));
    ASSERT_TRUE(wait_idle());
    for (const GadgetRecord* g : o.gadgets) {
      const Rect& r = g->box.rect;
      EXPECT_GE(r.x2 - r.x1, g->box.min_width) << "the gadget at y " << r.y1 << ", x " << r.x1 << " is narrower than its text";
      EXPECT_GE(r.y2 - r.y1, g->box.min_height) << "the gadget at y " << r.y1 << " is lower than its text";
      EXPECT_LE(r.x2, o.window->width) << "the gadget at y " << r.y1 << " reaches past the window's right edge";
      EXPECT_LE(r.y2, o.window->height) << "the gadget at y " << r.y1 << " reaches below the window";
    }
    EXPECT_TRUE(run_steps({{[&] {
                              click_gadget_of(o.window, *o.close);
                              return true;
                            }, 5},
                           {[&] { return !(o.window->flags & WINDOW_OPEN); }, 10}}));
    EXPECT_TRUE(run_steps(closing(&w)));
  }
}

// At the size the window opens at on a 1024 x 768 screen, and larger, with the exposure-sheet
// pane beside the canvas or without it, the page shows its capture buttons in the region below
// the canvas and leaves the canvas its size.
// Fault: the page was only laid over the bottom of the canvas's area, and dropped when it took
// more than half of it, so at the opening size on such a screen no capture control showed and
// the region below the canvas stayed empty.
TEST_F(RecordPanelProgram, ThePageShowsBelowTheCanvasAtTheSizesOfSmallerScreens) {
  XsheetWindow* w = nullptr;
  LevelWindow* l = nullptr;
  PictureWindow* p = nullptr;
  ASSERT_TRUE(opened("small", &w, &l, &p));
  const struct {
    int width, height;
    bool sheet_mode;
  } cases[] = {{896, 640, false}, {840, 590, false}, {1180, 900, false}, {896, 640, true},
               {l->window.width, l->window.height, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << (c.sheet_mode ? " with the pane" : ""));
    ASSERT_TRUE(run_steps({{[&] {
                             XResizeWindow(observer_, xid(&l->window), unsigned(c.width), unsigned(c.height));
                             XFlush(observer_);
                             return true;
                           }},
                           settled([&] { return l->window.width == c.width && l->window.height == c.height; }),
                           {[&] {
                             if (((p->top.sheet_mode_value.choice & 1) != 0) != c.sheet_mode)
                               click_gadget_of(&l->window, p->top.sheet_mode.gadget);
                             return true;
                           }, 5},
                           settled([&] { return ((p->top.sheet_mode_value.choice & 1) != 0) == c.sheet_mode; })}));
    ASSERT_TRUE(wait_idle());
    const Rect canvas = p->canvas_view.gadget.box.rect;
    for (const ButtonGadget* b : {&p->record.scan, &p->record.capture, &p->record.next}) {
      const GadgetRecord& g = b->gadget;
      EXPECT_TRUE(g.flags & GADGET_ACTIVE) << "a capture button is shown";
      EXPECT_GE(g.box.rect.y1, canvas.y2) << "below the canvas";
      EXPECT_LE(g.box.rect.y2, l->window.height) << "inside the window";
      EXPECT_LE(g.box.rect.x2, l->content_area.x2);
    }
    EXPECT_EQ(canvas.y2 - canvas.y1, l->content_area.y2 - l->content_area.y1 - l->hbar_room)
        << "the canvas keeps the content area";
  }
  // The last size is the one it opened at, which the next level window opens at again.
  EXPECT_TRUE(run_steps(closing(&w)));
}

}  // namespace

namespace {

class RecordPegsProgram : public RecordDriving {};

constexpr int kByPegs = 7;  // the entry "By pegs" of the rotation menu

// "By pegs" chosen at once on a first run maps the live frame into a field of the field aspect's
// shape (TV 4:3 on a first run), which the canvas then holds and shows the test bars in; the
// rotation is set back to "None" at the end.
// Fault: the peg modes kept no field aspect until "Configure pegs" had been shown, so "By pegs"
// made a field one pixel wide ("Resolution: 1x576") and the canvas showed nothing of the frame.
TEST_F(RecordPegsProgram, ByPegsMapsTheFrameIntoAFieldOfTheFieldAspect) {
  XsheetWindow* w = nullptr;
  LevelWindow* l = nullptr;
  PictureWindow* p = nullptr;
  std::vector<Step> steps = record_opening("pegs", &w, &l, &p);
  for (const Step& s : live_picture(&l, &p)) steps.push_back(s);
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(run_steps(menu_entry(&l->window, p->record.rotate, kByPegs)));
  const std::vector<Step> shown = {
      settled([&] { return p->capture.rotation == kByPegs && p->state.canvas_height > 1; }),
  };
  EXPECT_TRUE(run_steps(shown));
  EXPECT_TRUE(wait_idle());
  const int32_t cw = p->state.canvas_width, ch = p->state.canvas_height;
  EXPECT_GT(ch, 100) << p->status_text;
  EXPECT_NEAR(double(cw) / std::max(ch, 1), 4.0 / 3.0, 0.02) << "a field of " << cw << "x" << ch << ": "
                                                              << p->status_text;
  // The next live frames come into the new field: their bars show.
  EXPECT_TRUE(run_steps({{[&] { return canvas_words(p, 6).size() >= 4; }, 20}})) << "the field shows the frame's bars";
  EXPECT_TRUE(run_steps(menu_entry(&l->window, p->record.rotate, 0)));
  EXPECT_TRUE(run_steps({settled([&] { return p->capture.rotation == 0; })}));
  // The next Record window of the process opens with the rotation this one closes with.
  EXPECT_EQ(p->capture.rotation, 0) << "\"Rotate:\" was not set back to \"None\"";
  EXPECT_TRUE(run_steps(closing(&w)));
}

}  // namespace
