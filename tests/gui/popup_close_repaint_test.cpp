// An open popup menu drawn over other gadgets, closed by real input (XTest) through the engine's
// loop: every pixel it covered is painted again by what lies under it.
#include "tests/gui/widget_test_support.h"

#include <vector>

#include "gui/button.h"
#include "gui/label.h"

namespace {

class PopupCloseRepaint : public WidgetFixture {
 protected:
  // The window's pixels in a rect, read from a second connection.
  std::vector<uint32_t> area(TestWindow* w, const Rect& r) {
    XSync(g_display.main.display, False);
    std::vector<uint32_t> out;
    XImage* image =
        XGetImage(observer_, xid(w), r.x1, r.y1, unsigned(r.x2 - r.x1), unsigned(r.y2 - r.y1),
                  AllPlanes, ZPixmap);
    if (!image) return out;
    for (int y = 0; y < r.y2 - r.y1; ++y)
      for (int x = 0; x < r.x2 - r.x1; ++x)
        out.push_back(uint32_t(XGetPixel(image, x, y) & 0xFFFFFF));
    XDestroyImage(image);
    return out;
  }
};

TEST_F(PopupCloseRepaint, ClosedMenuLeavesNoFragmentOverTheGadgetsUnderIt) {
  TestWindow* w = open_window("W", 20, 20, 400, 300);
  const char* texts[] = {"Off", "Window", "Fullscreen", "Video", "Sound", "Pictures", nullptr};
  GadgetValue value{77, 0, VALUE_ARRAY, texts};
  ButtonGadget menu;
  button_menu_init(&menu, &value, &w->window);
  place(&menu.gadget, w, {40, 40, 200, 40 + menu.gadget.box.min_height});
  button_update(&menu);
  // Labels under where the menu opens, so that what it covered is more than the canvas.
  GadgetValue label_values[3];
  LabelGadget labels[3];
  for (int i = 0; i < 3; ++i) {
    label_values[i] = GadgetValue{uint32_t(200 + i), 0, VALUE_TEXT, texts[i + 1]};
    label_init(&labels[i], &label_values[i], &w->window);
    int top = menu.gadget.box.rect.y2 + 4 + 24 * i;
    place(&labels[i].gadget, w, {44, top, 260, top + 20});
  }
  Rect whole = {0, 0, 400, 300};
  std::vector<uint32_t> before, after;
  Rect covered{};
  std::vector<Step> steps = activate(w);
  steps.push_back({[&] {
    before = area(w, whole);
    return true;
  }});
  // Opened by a press on the button and closed by the release off the menu: nothing chosen.
  steps.push_back({[&] {
    int x, y;
    hit_centre(menu.gadget, &x, &y);
    move_to(w, x, y);
    button(true);
    return true;
  }, 10});
  steps.push_back({[&] {
    if (!(menu.button_flags & BUTTON_POPUP_OPEN)) return false;
    covered = w->window.overlay_rect;
    move_to(w, 380, 280);
    return true;
  }, 10});
  steps.push_back({[&] {
    button(false);
    return true;
  }, 10});
  steps.push_back({[&] { return !(menu.button_flags & BUTTON_POPUP_OPEN); }, 20});
  steps.push_back({[&] {
    after = area(w, whole);
    return true;
  }});
  ASSERT_TRUE(run_steps(steps));
  ASSERT_GT(covered.y2, menu.gadget.box.rect.y2) << "the menu covered nothing under its button";
  ASSERT_EQ(before.size(), after.size());
  int differing = 0;
  for (int y = covered.y1; y < covered.y2; ++y)
    for (int x = covered.x1; x < covered.x2; ++x) {
      const Rect& b = menu.gadget.box.rect;
      if (x >= b.x1 && x < b.x2 && y >= b.y1 && y < b.y2) continue;  // the face may change
      size_t at = size_t(y) * 400 + size_t(x);
      if (before[at] != after[at]) ++differing;
    }
  EXPECT_EQ(differing, 0) << "pixels the closed menu left in " << covered.x1 << "," << covered.y1
                          << " - " << covered.x2 << "," << covered.y2;
  for (LabelGadget& l : labels) label_release(&l);
  button_release(&menu);
}

}  // namespace
