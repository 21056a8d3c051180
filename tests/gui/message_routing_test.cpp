// Message routing, window lists, gadget hit tests and tasks, without a display.
#include "tests/gui/engine_test_support.h"

#include "gui/task.h"

namespace {

// Messages are delivered by direct calls here. The test windows and gadgets log what they get in
// received(), and the tests compare that log and the returned answers.
class Routing : public EngineFixture {};

TEST_F(Routing, ConsumingGadgetStopsTheChainButNotTheWindow) {
  TestWindow* w = make_window("w");
  TestGadget* a = make_gadget("a", w, {0, 0, 10, 10});
  TestGadget* b = make_gadget("b", w, {10, 0, 20, 10});
  make_gadget("c", w, {20, 0, 30, 10});
  // A non-zero answer consumes the message for the gadgets, so "c" never hears it. The window is
  // still called last, and its 7 is the result, not the 1 from "b".
  b->answer = 1;
  w->answer = 7;
  MessageRecord m{};
  m.target = &w->window;
  m.code = 77;
  m.flags = MF_GADGET_LIST;
  EXPECT_EQ(deliver_message(&m), 7);
  ASSERT_EQ(received().size(), 3u);
  EXPECT_EQ(received()[0].who, "a");
  EXPECT_EQ(received()[1].who, "b");
  EXPECT_EQ(received()[2].who, "w");
  (void)a;
}

TEST_F(Routing, ClearedCodeStopsTheChainAndNoWindowFlagSkipsTheWindow) {
  TestWindow* w = make_window("w");
  TestGadget* a = make_gadget("a", w, {0, 0, 10, 10});
  make_gadget("b", w, {10, 0, 20, 10});
  // The handler returns 0, so it is the cleared code that keeps "b" from being called.
  // MF_NO_WINDOW then leaves out the window, and the result is 0 instead of its 9.
  a->behaviour = [](MessageRecord* m) {
    m->code = 0;
    m->flags |= MF_NO_WINDOW;
    return 0;
  };
  MessageRecord m{};
  m.target = &w->window;
  m.code = 5;
  m.flags = MF_GADGET_LIST;
  w->answer = 9;
  EXPECT_EQ(deliver_message(&m), 0);
  ASSERT_EQ(received().size(), 1u);
  EXPECT_EQ(received()[0].who, "a");
}

TEST_F(Routing, ChainsByFlag) {
  TestWindow* w = make_window("w");
  TestGadget* a = make_gadget("a", w, {0, 0, 10, 10});
  TestGadget* b = make_gadget("b", w, {10, 0, 20, 10});
  TestGadget* c = make_gadget("c", w, {20, 0, 30, 10});
  // Without GADGET_TAKES_MESSAGES this gadget gets nothing itself, but a chain still runs through
  // it to the next one.
  TestGadget* quiet = make_gadget("quiet", w, {30, 0, 40, 10}, GADGET_ACTIVE);
  // Focus chain c -> quiet -> a; payload chain from quiet.
  w->window.focus_gadget = &c->gadget;
  c->gadget.focus_next = &quiet->gadget;
  quiet->gadget.focus_next = &a->gadget;
  // The payload chain starts at the gadget in the payload and goes on along focus_next, so from
  // "quiet" it reaches "a". When both the list and the focus flag are set, the list decides the
  // order. The window comes last in every row.
  struct Case {
    uint32_t flags;
    std::vector<std::string> order;
  } cases[] = {
      {MF_GADGET_LIST, {"a", "b", "c", "w"}},
      {MF_FOCUS_CHAIN, {"c", "a", "w"}},
      {MF_PAYLOAD_CHAIN, {"a", "w"}},
      {MF_FOCUS_CHAIN | MF_GADGET_LIST, {"a", "b", "c", "w"}},
      {0, {"w"}},
  };
  for (const Case& k : cases) {
    received().clear();
    MessageRecord m{};
    m.target = &w->window;
    m.code = 3;
    m.flags = k.flags;
    // Stored for every row, though the expected orders show it matters only with MF_PAYLOAD_CHAIN.
    payload_put_pointer(&m, &quiet->gadget);
    deliver_message(&m);
    std::vector<std::string> order;
    for (const Received& r : received()) order.push_back(r.who);
    EXPECT_EQ(order, k.order) << k.flags;
  }
  (void)b;
}

TEST_F(Routing, NoTargetAndWindowHandlerCall) {
  MessageRecord m{};
  m.code = 1;
  EXPECT_EQ(deliver_message(&m), 0);
  EXPECT_EQ(window_handler_call(&m), 0);
  TestWindow* w = make_window("w");
  make_gadget("a", w, {0, 0, 10, 10});
  w->answer = 4;
  m.target = &w->window;
  m.flags = MF_GADGET_LIST;
  // The direct call passes over the gadgets even with MF_GADGET_LIST set, so "a" stays silent.
  EXPECT_EQ(window_handler_call(&m), 4);
  ASSERT_EQ(received().size(), 1u);
  EXPECT_EQ(received()[0].who, "w");
}

TEST_F(Routing, HitTestsFollowListOrderAndExclusiveEdges) {
  TestWindow* w = make_window("w");
  TestGadget* big = make_gadget("big", w, {0, 0, 100, 100});
  TestGadget* small = make_gadget("small", w, {10, 10, 20, 20});
  TestGadget* off = make_gadget("off", w, {200, 0, 210, 10}, GADGET_TAKES_MESSAGES);
  EXPECT_EQ(window_gadget_at(&w->window, 15, 15), &big->gadget);
  // The point is inside "small", but "big" comes earlier in the list and takes it. A covered
  // gadget gives STATUS_NONE, while a point outside gives STATUS_FAILED.
  EXPECT_EQ(gadget_hit_test(&small->gadget, 15, 15), STATUS_NONE);
  EXPECT_EQ(gadget_hit_test(&big->gadget, 99, 99), STATUS_OK);
  EXPECT_EQ(gadget_hit_test(&big->gadget, 100, 50), STATUS_FAILED);
  EXPECT_EQ(gadget_hit_test(&off->gadget, 205, 5), STATUS_FAILED);  // not active
  TestGadget* lone = make_gadget("lone", nullptr, {0, 0, 10, 10});
  // The point lies inside the rect, so it is the lack of a window that makes this fail.
  EXPECT_EQ(gadget_hit_test(&lone->gadget, 5, 5), STATUS_FAILED);
  EXPECT_EQ(window_gadget_at(nullptr, 5, 5), nullptr);
}

TEST_F(Routing, HitPolygonNarrowsTheHitRect) {
  TestWindow* w = make_window("w");
  TestGadget* tri = make_gadget("tri", w, {50, 50, 70, 70},
                                GADGET_ACTIVE | GADGET_TAKES_MESSAGES | GADGET_HIT_POLYGON);
  // The points count from the gadget's top left corner. (52, 52) becomes (2, 2), inside the
  // triangle; (68, 68) becomes (18, 18), beyond its slanted side though still within the rect.
  static const PolygonPoint triangle[3] = {{0, 0}, {20, 0}, {0, 20}};
  tri->gadget.hit_polygon = triangle;
  tri->gadget.hit_polygon_count = 3;
  EXPECT_EQ(window_gadget_at(&w->window, 52, 52), &tri->gadget);
  EXPECT_EQ(window_gadget_at(&w->window, 68, 68), nullptr);
}

TEST_F(Routing, NoticesCarryValueAndReachOnlyTheGadget) {
  TestWindow* w = make_window("w");
  TestGadget* g = make_gadget("g", w, {0, 0, 10, 10});
  uint32_t value[4] = {42, 0, 0, 0};
  g->gadget.value = value;
  g->answer = 3;
  EXPECT_EQ(notify_value(&g->gadget), 3);
  EXPECT_EQ(notify_activate(&g->gadget), 3);
  // Two entries for two notices: the window was not called for either. The value notice carries
  // the first word of value at the start of its payload.
  ASSERT_EQ(received().size(), 2u);
  EXPECT_EQ(received()[0].code, MSG_VALUE);
  EXPECT_EQ(received()[0].flags, MF_NOTICE);
  uint32_t got;
  std::memcpy(&got, received()[0].payload, 4);
  EXPECT_EQ(got, 42u);
  EXPECT_EQ(received()[1].code, MSG_ACTIVATE);
  // Draw only when active and visible.
  EXPECT_EQ(gadget_draw(&g->gadget), int(GADGET_ACTIVE));
  g->gadget.flags |= GADGET_VISIBLE;
  EXPECT_EQ(gadget_draw(&g->gadget), 3);
  EXPECT_EQ(received().back().code, MSG_DRAW);
}

TEST_F(Routing, GadgetsAttachInFrontAndForgetDropsFocus) {
  TestWindow* w = make_window("w");
  TestGadget* old = make_gadget("old", w, {0, 0, 10, 10});
  TestGadget* a = make_gadget("a", nullptr, {0, 0, 10, 10});
  TestGadget* b = make_gadget("b", nullptr, {0, 0, 10, 10});
  // The two gadgets are linked beforehand and go in as one chain, giving a, b, old. Each needs its
  // window set, not just the first, which is why "b" is checked.
  a->gadget.next = &b->gadget;
  gadgets_attach(&a->gadget, &w->window);
  EXPECT_EQ(w->window.gadgets, &a->gadget);
  EXPECT_EQ(b->gadget.next, &old->gadget);
  EXPECT_EQ(b->gadget.window, &w->window);
  gadgets_attach(nullptr, &w->window);
  w->window.focus_gadget = &b->gadget;
  // The window would otherwise keep pointing at a gadget that is going away.
  gadget_forget(&b->gadget);
  EXPECT_EQ(w->window.focus_gadget, nullptr);
}

TEST_F(Routing, WindowListsAndThePollCursor) {
  TestWindow* a = make_window("a");
  TestWindow* b = make_window("b");
  TestWindow* p = make_window("p", 2);
  EXPECT_EQ(window_list_head(1), &b->window);  // newer windows stand in front
  EXPECT_EQ(b->window.next, &a->window);
  EXPECT_EQ(window_list_head(2), &p->window);
  EXPECT_EQ(window_list_head(3), nullptr);
  // Set by hand to tell the two ways of adding apart: window_add_polled keeps the cursor,
  // window_add clears it. Both first take the window out of the list it was in, so "a" is never in
  // two lists.
  g_engine.poll_cursor = &p->window;
  window_add_polled(&a->window);  // leaves the cursor alone
  EXPECT_EQ(g_engine.poll_cursor, &p->window);
  EXPECT_EQ(window_list_head(2), &a->window);
  EXPECT_EQ(a->window.list_kind, 2u);
  EXPECT_EQ(window_list_head(1), &b->window);
  EXPECT_EQ(b->window.next, nullptr);
  window_add(&a->window);  // resets it
  EXPECT_EQ(g_engine.poll_cursor, nullptr);
  EXPECT_EQ(window_list_head(1), &a->window);
  // Adding the window that is already at the head must not link it to itself, so its next is still
  // "b".
  window_add(&a->window);
  EXPECT_EQ(window_list_head(1), &a->window);
  EXPECT_EQ(a->window.next, &b->window);
  window_unlink(&a->window);
  // A list_kind of 0 marks a window that is in no list.
  EXPECT_EQ(a->window.list_kind, 0u);
  EXPECT_EQ(window_list_head(1), &b->window);
  window_unlink(&a->window);  // harmless twice
  EXPECT_EQ(window_list_head(1), &b->window);
}

TEST_F(Routing, ClosingHandsOwnedWindowsToTheOwnersOwner) {
  TestWindow* top = make_window("top");
  TestWindow* mid = make_window("mid");
  // The owned window is in the other list, so closing "mid" has to find its windows in both kinds.
  TestWindow* leaf = make_window("leaf", 2);
  mid->window.owner = &top->window;
  leaf->window.owner = &mid->window;
  // A new window starts with only WINDOW_CLOSED, so the open and active state is set up by hand.
  // Closing must turn WINDOW_ACTIVE into WINDOW_WAS_ACTIVE.
  mid->window.flags |= WINDOW_OPEN | WINDOW_ACTIVE;
  mid->window.flags &= ~WINDOW_CLOSED;
  window_close(&mid->window);
  EXPECT_EQ(leaf->window.owner, &top->window);
  EXPECT_TRUE(mid->window.flags & WINDOW_CLOSED);
  EXPECT_TRUE(mid->window.flags & WINDOW_WAS_ACTIVE);
  EXPECT_FALSE(mid->window.flags & WINDOW_OPEN);
  EXPECT_EQ(mid->window.list_kind, 1u);  // closing keeps it in its list
}

TEST_F(Routing, DefaultOwnerAndInit) {
  TestWindow* owner = make_window("owner");
  window_default_owner_set(&owner->window);
  TestWindow* w = make_window("w");
  EXPECT_EQ(w->window.owner, &owner->window);
  EXPECT_EQ(window_default_owner_get(), &owner->window);
  EXPECT_EQ(w->window.flags, WINDOW_CLOSED);
  // Reset so that windows made later don't get this test's window as their owner.
  window_default_owner_set(nullptr);
}

// Pairs a task with a log of the codes and windows it was told about.
struct CountingTask {
  TaskRecord task;
  std::vector<std::pair<uint32_t, WindowRecord*>> heard;
};

int counting_handler(MessageRecord* m, TaskRecord* t, uint32_t code) {
  // The handler gets only the TaskRecord, so owner must point back to the enclosing CountingTask
  // before the task is added.
  static_cast<CountingTask*>(t->owner)->heard.push_back({code, m->target});
  return 8;
}

TEST_F(Routing, TasksHearOfWindowsAndCanBeAddedAgain) {
  CountingTask urgent, idle;
  for (CountingTask* t : {&urgent, &idle}) {
    task_init(&t->task);
    t->task.handler = counting_handler;
    t->task.owner = t;
  }
  // The flag is set before task_add, which picks the urgent or the idle list by it.
  urgent.task.flags = TASK_URGENT;
  task_add(&urgent.task);
  task_add(&idle.task);
  task_add(&idle.task);  // already in a list
  EXPECT_EQ(g_engine.urgent.count, 1);
  EXPECT_EQ(g_engine.idle.count, 1);
  EXPECT_TRUE(urgent.task.flags & TASK_IN_URGENT);
  TestWindow* w = make_window("w");
  window_remove(&w->window);
  // One entry each: making the window was not reported, only removing it.
  ASSERT_EQ(urgent.heard.size(), 1u);
  EXPECT_EQ(urgent.heard[0].first, TASK_WINDOW_REMOVED);
  EXPECT_EQ(urgent.heard[0].second, &w->window);
  ASSERT_EQ(idle.heard.size(), 1u);
  task_remove(&idle.task);
  // A second removal must not lower the count again, and the task can still be added afterwards.
  task_remove(&idle.task);
  EXPECT_EQ(g_engine.idle.count, 0);
  task_add(&idle.task);
  EXPECT_EQ(g_engine.idle.count, 1);
  EXPECT_EQ(g_engine.idle.head, &idle.task);
  // Both tasks are locals, so they must leave the engine's lists before the test returns.
  task_remove(&idle.task);
  task_remove(&urgent.task);
  EXPECT_EQ(g_engine.urgent.count, 0);
  // In an empty list tail holds the address of head; it must not stay pointing into the removed
  // task.
  EXPECT_EQ(g_engine.urgent.tail, &g_engine.urgent.head);
}

}  // namespace
