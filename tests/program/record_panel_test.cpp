// The picture content's Record panel in the program as it is assembled, opened from the x-sheet
// window's Record menu: the naming of the next capture in exposure-sheet mode, the info line as
// the panel first shows it, and the "Display settings" and "Crop to content" windows it opens.
#include "tests/program/record_driving.h"

#include "capture/display_panels.h"
#include "windows/picture/record_panel.h"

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
  ASSERT_TRUE(run_steps(record_opening("info", &w, &l, &p)));
  ASSERT_TRUE(wait_idle());
  ASSERT_EQ(std::strncmp(p->status_text, "Resolution: ", 12), 0) << p->status_text;
  const std::pair<int32_t, int32_t> info = text_rows(l, p->record.info);
  const std::pair<int32_t, int32_t> advance = text_rows(l, p->record.advance_label);
  ASSERT_GE(advance.first, 1) << "the Advance: label shows its text";
  EXPECT_NEAR(info.first, advance.first, 2) << "the info line's letters start at the top of the label, cut";
  EXPECT_GT(info.second, advance.second - 2);
  EXPECT_TRUE(run_steps(closing(&w)));
}

// "Display settings" opens its window at a first size that gives every row the height its text
// needs: the labels, check boxes and menus are placed at least as tall as they measure.
// Fault: the first size was 22 text lines for 20 rows and their 21 gaps, so each row came out
// lower than a line of text and the check boxes' texts lost their descenders ("Show key
// pictures only" read "Show kev pictures onlv").
TEST_F(RecordPanelProgram, DisplaySettingsOpenWithRowsAsTallAsTheirTexts) {
  XsheetWindow* w = nullptr;
  LevelWindow* l = nullptr;
  PictureWindow* p = nullptr;
  DisplaySettingsPanel* d = nullptr;
  std::vector<Step> steps = record_opening("display", &w, &l, &p);
  steps.push_back({[&] {
    click_gadget_of(&l->window, p->top.display_settings.gadget);
    return true;
  }, 5});
  steps.push_back({[&] {
    d = p->record.panels ? &p->record.panels->display : nullptr;
    return d && d->built && (d->window.flags & WINDOW_OPEN);
  }, 10});
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  std::vector<const GadgetRecord*> rows = {&d->labels[0].gadget, &d->view_menu.gadget, &d->labels[3].gadget,
                                           &d->sublayer_label.gadget, &d->close_button.gadget};
  for (const CheckBoxGadget& b : d->onion_boxes) rows.push_back(&b.gadget);
  for (const CheckBoxGadget& b : d->sublayer_boxes) rows.push_back(&b.gadget);
  for (const GadgetRecord* g : rows) {
    const Rect& r = g->box.rect;
    EXPECT_GE(r.y2 - r.y1, g->box.min_height) << "a row of the window at y " << r.y1 << " is lower than its text";
    EXPECT_LE(r.y2, d->window.height) << "a row of the window lies below its bottom";
  }
  EXPECT_TRUE(run_steps({{[&] {
                            click_gadget_of(&d->window, d->close_button.gadget);
                            return true;
                          }, 5},
                         {[&] { return !(d->window.flags & WINDOW_OPEN); }, 10}}));
  EXPECT_TRUE(run_steps(closing(&w)));
}

// "Crop" opens the "Crop to content" window at a first size that gives every gadget the room it
// measures, also the check boxes that share a row with a button.
// Fault: the width came from the widest text alone, and the left half of a row was narrower than
// "Manual crop and capture", which the "Enclose" button cut to "Manual crop and captur".
TEST_F(RecordPanelProgram, CropToContentOpensWithRoomForEveryText) {
  XsheetWindow* w = nullptr;
  LevelWindow* l = nullptr;
  PictureWindow* p = nullptr;
  CropToContentPanel* c = nullptr;
  std::vector<Step> steps = record_opening("crop", &w, &l, &p);
  steps.push_back({[&] {
    click_gadget_of(&l->window, p->record.crop.gadget);
    return true;
  }, 5});
  steps.push_back({[&] {
    c = p->record.panels ? &p->record.panels->crop_panel : nullptr;
    return c && c->built && (c->window.flags & WINDOW_OPEN);
  }, 10});
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  std::vector<const GadgetRecord*> gadgets = {&c->border_label.gadget, &c->border_input.gadget,
                                              &c->select_all.gadget,   &c->enclose.gadget,
                                              &c->close_button.gadget};
  for (const CheckBoxGadget& b : c->boxes) gadgets.push_back(&b.gadget);
  for (const GadgetRecord* g : gadgets) {
    const Rect& r = g->box.rect;
    EXPECT_GE(r.x2 - r.x1, g->box.min_width) << "the gadget at y " << r.y1 << ", x " << r.x1 << " is narrower than its text";
    EXPECT_GE(r.y2 - r.y1, g->box.min_height) << "the gadget at y " << r.y1 << " is lower than its text";
    EXPECT_LE(r.x2, c->window.width) << "the gadget at y " << r.y1 << " reaches past the window's edge";
  }
  EXPECT_TRUE(run_steps({{[&] {
                            click_gadget_of(&c->window, c->close_button.gadget);
                            return true;
                          }, 5},
                         {[&] { return !(c->window.flags & WINDOW_OPEN); }, 10}}));
  EXPECT_TRUE(run_steps(closing(&w)));
}

}  // namespace
