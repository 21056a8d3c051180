// The centred slider, the check box with size buttons and the column header in a real window:
// centring, sizes that follow the option, sorting clicks and edge drags.
#include "tests/gui/widget_test_support.h"

#include <memory>

#include "gui/centred_slider.h"
#include "gui/column_header.h"
#include "gui/size_check.h"

namespace {

class CompoundWidgets : public WidgetFixture {
 protected:
  MessageRecord send(GadgetRecord* g, uint32_t code, int32_t x, int32_t y, uint32_t flags = 0) {
    MessageRecord m{};
    m.code = code;
    m.x = x;
    m.y = y;
    m.flags = flags | MF_NO_WINDOW;
    m.target = g->window;
    g->handler(&m, g);
    return m;
  }
};

TEST_F(CompoundWidgets, TrianglePutsTheSliderBackToTheCentre) {
  TestWindow* w = open_window("W", 20, 20, 400, 200);
  auto c = std::make_unique<CentredSlider>();
  RangeValue value{21, 10, 101, 1};
  centred_slider_init(c.get(), &value, &w->window);
  place(&c->gadget, w, {10, 10, 310, 10 + c->gadget.box.min_height + 10});
  centred_slider_update(c.get());
  EXPECT_TRUE(c->scrollbar.gadget.flags & GADGET_ACTIVE);
  EXPECT_GT(c->gadget.hit_x1, c->gadget.hit_x0);
  c->gadget.flags |= GADGET_GRAB;
  MessageRecord m = send(&c->gadget, MSG_GRAB, 160, c->triangle_box.y1 + 2);
  EXPECT_EQ(value.position, 50u);  // an odd total centres rounded down
  EXPECT_EQ(m.code, MSG_CHANGED);
  m = send(&c->gadget, MSG_GRAB, 160, c->triangle_box.y1 + 2);
  EXPECT_EQ(m.code, MSG_CHANGED);  // already centred: the notice still goes out
  c->gadget.flags &= ~GADGET_GRAB;
  // Below the natural size only the background is shown.
  c->gadget.box.rect = {10, 10, 20, 12};
  centred_slider_update(c.get());
  EXPECT_TRUE(c->gadget.flags & GADGET_TOO_SMALL);
  EXPECT_FALSE(c->scrollbar.gadget.flags & GADGET_ACTIVE);
  centred_slider_release(c.get());
}

TEST_F(CompoundWidgets, SizeButtonsFollowTheOption) {
  TestWindow* w = open_window("W", 20, 20, 400, 200);
  auto c = std::make_unique<SizeCheck>();
  GadgetValue value{22, 0 | (2 << 1), VALUE_TEXT, "Outline"};  // option off, size "m"
  size_check_init(c.get(), &value, &w->window);
  place(&c->gadget, w, {10, 10, 10 + c->gadget.box.min_width + 20, 10 + c->gadget.box.min_height});
  size_check_update(c.get());
  EXPECT_TRUE(c->buttons[1].button_flags & BUTTON_ON);
  for (ButtonGadget& b : c->buttons) EXPECT_TRUE(b.gadget.flags & GADGET_INACTIVE_LOOK);
  // Switching the option on makes the buttons usable without changing the size.
  value.choice |= 1;
  MessageRecord m = send(&c->gadget, MSG_CHANGED, 0, 0);
  EXPECT_EQ(value.choice, 5u);
  for (ButtonGadget& b : c->buttons) EXPECT_FALSE(b.gadget.flags & GADGET_INACTIVE_LOOK);
  EXPECT_EQ(m.code, MSG_CHANGED);
  // Clicking another size moves it there; clicking the lit one turns the size off.
  c->buttons[2].gadget.flags |= GADGET_PRESS_GRAB;
  send(&c->gadget, MSG_CHANGED, 0, 0);
  c->buttons[2].gadget.flags &= ~GADGET_PRESS_GRAB;
  EXPECT_EQ(value.choice, 1u | (3 << 1));
  EXPECT_TRUE(c->buttons[2].button_flags & BUTTON_ON);
  EXPECT_FALSE(c->buttons[1].button_flags & BUTTON_ON);
  c->buttons[2].gadget.flags |= GADGET_PRESS_GRAB;
  send(&c->gadget, MSG_CHANGED, 0, 0);
  c->buttons[2].gadget.flags &= ~GADGET_PRESS_GRAB;
  EXPECT_EQ(value.choice, 1u);
  // Narrower than two buttons and the check box: only the background.
  c->gadget.box.rect = {10, 10, 30, 10 + c->gadget.box.min_height};
  size_check_update(c.get());
  EXPECT_TRUE(c->gadget.flags & GADGET_TOO_SMALL);
  EXPECT_FALSE(c->check.gadget.flags & GADGET_ACTIVE);
  size_check_release(c.get());
}

TEST_F(CompoundWidgets, HeaderSortsAndItsEdgesDrag) {
  TestWindow* w = open_window("W", 20, 20, 400, 200);
  auto h = std::make_unique<ColumnHeader>();
  const char* titles[] = {"Name", "Size", "Date", nullptr};
  GadgetValue value{23, 0, VALUE_ARRAY_RAW, titles};
  int32_t edges[3] = {100, 200, 300};
  PolygonPoint mark[7];
  header_init(h.get(), &value, &w->window);
  h->edges = edges;
  h->mark_points = mark;
  place(&h->gadget, w, {0, 0, 300, h->gadget.box.min_height + 4});
  header_update(h.get());
  EXPECT_EQ(h->count, 3u);
  int32_t y = 5;
  // Clicking the sorted column twice returns the order to its first direction.
  MessageRecord m = send(&h->gadget, MSG_GRAB, 50, y, MESSAGE_RELEASE);
  EXPECT_EQ(m.code, MSG_CHANGED);
  EXPECT_TRUE(h->header_flags & HEADER_REVERSED);
  send(&h->gadget, MSG_GRAB, 50, y, MESSAGE_RELEASE);
  EXPECT_FALSE(h->header_flags & HEADER_REVERSED);
  send(&h->gadget, MSG_GRAB, 250, y, MESSAGE_RELEASE);
  EXPECT_EQ(value.choice, 2u);
  // An edge drag stays between its neighbours and inside the header.
  h->gadget.flags |= GADGET_GRAB;
  send(&h->gadget, MSG_GRAB, 101, y);
  EXPECT_TRUE(h->header_flags & HEADER_DRAGGING);
  send(&h->gadget, MSG_MOTION, 150, y);
  EXPECT_EQ(edges[0], 149);
  send(&h->gadget, MSG_MOTION, 500, y);
  EXPECT_EQ(edges[0], 200);  // up to its neighbour, never past it
  EXPECT_EQ(edges[1], 200);
  h->gadget.flags &= ~GADGET_GRAB;
  send(&h->gadget, MSG_GRAB, 500, y, MESSAGE_RELEASE);
  EXPECT_FALSE(h->header_flags & HEADER_DRAGGING);
  // Now the first two edges stand together: a push drag to the left takes the outer one.
  h->gadget.flags |= GADGET_GRAB;
  send(&h->gadget, MSG_GRAB, 200, y);
  send(&h->gadget, MSG_MOTION, 150, y);
  EXPECT_EQ(edges[0], 150);
  EXPECT_EQ(edges[1], 200);
  h->gadget.flags &= ~GADGET_GRAB;
  send(&h->gadget, MSG_GRAB, 150, y, MESSAGE_RELEASE);
  // Without edges the width is shared equally and edges do not drag.
  h->edges = nullptr;
  header_update(h.get());
  EXPECT_EQ(header_column_at(h.get(), 150), 1);
  EXPECT_EQ(header_edge_at(h.get(), 100), 0);
  h->gadget.flags |= GADGET_GRAB;
  send(&h->gadget, MSG_GRAB, 100, y);
  EXPECT_FALSE(h->header_flags & HEADER_DRAGGING);
  h->gadget.flags &= ~GADGET_GRAB;
  screenshot(w, "column_header");
  header_release(h.get());
}

}  // namespace
