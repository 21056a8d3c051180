// The main loop with its real passes, without a display: posted messages, a loop that stops
// when its condition holds, task order, idle polls, popups, broadcasts, replies and crash
// recovery.
#include <csignal>

#include "tests/gui/engine_test_support.h"
#include "tests/support/fresh_process.h"
#include "foundation/fault_signals.h"
#include "tests/support/log_capture.h"

namespace {

// Runs the main loop over windows that record what they receive, then compares codes, order and
// replies with what was posted. A test makes windows, posts records or adds tasks, calls run_loop
// with a stop condition and reads received() or received_by(). Records and tasks are linked by
// address, not copied, so they must stay alive while the loop can reach them. A handler's return
// value is its answer, which can end a broadcast and travels back in a reply.
class EventLoop : public EngineFixture {};

TEST_F(EventLoop, ReturnsAtOnceWithoutWindows) { EXPECT_EQ(event_loop(), 0); }

// The stop condition is true from the start, yet all three messages arrive: run_loop empties the
// queue before it ends.
TEST_F(EventLoop, PostedMessagesArriveOldestFirst) {
  TestWindow* w = make_window("w");
  MessageRecord m[3] = {};
  for (int i = 0; i < 3; ++i) {
    m[i].target = &w->window;
    m[i].code = 1000 + uint32_t(i);
    message_post(&m[i]);
  }
  run_loop([](int) { return true; });
  ASSERT_EQ(received().size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(received()[size_t(i)].code, 1000u + uint32_t(i));
  EXPECT_EQ(g_engine.queue.head, nullptr);
}

// The loop a test drives between its steps: asked before each pass, it stops as soon as the
// condition holds, with the windows and the rest of the queue left as they are; with no window
// left it ends without asking.
TEST_F(EventLoop, UntilStopsBetweenPassesWhenItsConditionHolds) {
  TestWindow* w = make_window("w");
  MessageRecord m[3] = {};
  for (int i = 0; i < 3; ++i) {
    m[i].target = &w->window;
    m[i].code = 1000 + uint32_t(i);
    message_post(&m[i]);
  }
  // A pass delivers one message here. After none or one the condition is false and another pass
  // runs; after two it holds, the call returns 1 and m[2] stays queued.
  EXPECT_EQ(event_loop_until([](void*) { return received().size() >= 2; }, nullptr), 1);
  EXPECT_EQ(received().size(), 2u);
  EXPECT_EQ(g_engine.queue.head, &m[2]);
  window_remove(&w->window);
  EXPECT_EQ(event_loop_until([](void*) { return true; }, nullptr), 0);
}

struct Producer {
  TaskRecord task;
  WindowRecord* target;
  uint32_t code;
  int left;
};

// Returns 0 with a message in m, or 8 with m untouched once left is used up. A nonzero code also
// gets 8 and takes nothing from left. The owner pointer must lead back to the Producer.
int produce(MessageRecord* m, TaskRecord* t, uint32_t code) {
  auto* p = static_cast<Producer*>(t->owner);
  if (code != 0 || p->left == 0) return 8;
  --p->left;
  std::memset(m, 0, sizeof *m);
  m->target = p->target;
  m->code = p->code;
  return 0;
}

// Two tasks with four messages each make eight. Neighbours must differ, as in 1, 2, 1, 2; draining
// one task first would give 1, 1. Which task starts is left open.
TEST_F(EventLoop, TwoUrgentTasksAlternate) {
  TestWindow* w = make_window("w");
  Producer a{{}, &w->window, 1, 4}, b{{}, &w->window, 2, 4};
  for (Producer* p : {&a, &b}) {
    task_init(&p->task);
    p->task.handler = produce;
    p->task.owner = p;
    p->task.flags = TASK_URGENT;
    task_add(&p->task);
  }
  run_loop([](int) { return true; });
  ASSERT_EQ(received().size(), 8u);
  for (size_t i = 1; i < received().size(); ++i)
    EXPECT_NE(received()[i].code, received()[i - 1].code) << i;
  task_remove(&a.task);
  task_remove(&b.task);
}

TEST_F(EventLoop, IdleTaskTurningUrgentMovesToTheUrgentList) {
  TestWindow* w = make_window("w");
  Producer a{{}, &w->window, 1, 2};
  task_init(&a.task);
  a.task.handler = produce;
  a.task.owner = &a;
  task_add(&a.task);
  // Set after task_add, so the task was filed without it; the run has to notice the change and
  // move the task.
  a.task.flags |= TASK_URGENT;
  run_loop([](int) { return true; });
  EXPECT_EQ(received_by("w", 1).size(), 2u);
  EXPECT_TRUE(a.task.flags & TASK_IN_URGENT);
  EXPECT_EQ(g_engine.urgent.head, &a.task);
  task_remove(&a.task);
}

TEST_F(EventLoop, PolledWindowThatMovesBackGetsOneIdleMessage) {
  TestWindow* once = make_window("once", 2);
  TestWindow* always = make_window("always", 2);
  // Adds its own window again from inside the idle handler, so the window changes lists while the
  // loop is working on it.
  once->behaviour = [once](MessageRecord* m) {
    if (m->code == MSG_IDLE) window_add(&once->window);
    return 0;
  };
  run_loop([](int pass) { return pass >= 20; });
  EXPECT_EQ(received_by("once", MSG_IDLE).size(), 1u);
  EXPECT_GE(received_by("always", MSG_IDLE).size(), 15u);
  EXPECT_EQ(once->window.list_kind, 0u);  // removed at the end
  (void)always;
}

TEST_F(EventLoop, ActivationClosesInactivePopupsFirst) {
  TestWindow* main = make_window("main");
  TestWindow* pop1 = make_window("pop1");
  TestWindow* pop2 = make_window("pop2", 2);
  TestWindow* shown = make_window("shown");
  for (TestWindow* p : {pop1, pop2, shown}) p->window.flags |= WINDOW_OPEN | WINDOW_POPUP;
  // The active popup must survive: it gets no message and keeps WINDOW_POPUP, while pop1 loses it.
  shown->window.flags |= WINDOW_ACTIVE;
  MessageRecord off{}, on{};
  off.target = on.target = &main->window;
  off.code = on.code = MSG_ACTIVATION;
  off.flags = MF_OFF;
  message_post(&off);
  message_post(&on);
  run_loop([](int) { return true; });
  std::vector<std::string> order;
  for (const Received& r : received())
    if (r.code != MSG_IDLE) order.push_back(r.who + ":" + std::to_string(r.code));
  // The off message reaches main at once. The on message, the second main:32, waits until both
  // inactive popups have had their 1024.
  EXPECT_EQ(order, (std::vector<std::string>{"main:32", "pop1:1024", "pop2:1024", "main:32"}));
  EXPECT_FALSE(pop1->window.flags & WINDOW_POPUP);
  EXPECT_TRUE(shown->window.flags & WINDOW_POPUP);
}

TEST_F(EventLoop, BroadcastOffersPolledWindowsFirstAndReplies) {
  TestWindow* sender = make_window("sender");
  TestWindow* a = make_window("a");
  TestWindow* p = make_window("p", 2);
  MessageRecord none{};
  none.sender = &sender->window;
  none.code = 500;
  none.flags = MF_BROADCAST | MF_REPLY_WANTED;
  message_post(&none);
  run_loop([](int) { return true; });
  // Nobody answered: every window saw it, list 2 first, and the sender got 0 back.
  std::vector<std::string> order;
  for (const Received& r : received())
    if (r.code == 500) order.push_back(r.who);
  // The sender is offered its own broadcast too, and a, made after it, comes before it.
  EXPECT_EQ(order, (std::vector<std::string>{"p", "a", "sender"}));
  auto replies = received_by("sender", MSG_REPLY);
  ASSERT_EQ(replies.size(), 1u);
  int32_t answer;
  std::memcpy(&answer, replies[0].payload, 4);
  EXPECT_EQ(answer, 0);
  (void)a;
  (void)p;
}

TEST_F(EventLoop, BroadcastStopsAtTheFirstAnswer) {
  TestWindow* sender = make_window("sender");
  make_window("a");
  TestWindow* p = make_window("p", 2);
  // A nonzero answer ends the offering. The polled p is asked first, so a never sees code 500 and
  // the reply carries 6.
  p->behaviour = [](MessageRecord* m) { return m->code == 500 ? 6 : 0; };
  MessageRecord m{};
  m.sender = &sender->window;
  m.code = 500;
  m.flags = MF_BROADCAST | MF_REPLY_WANTED;
  message_post(&m);
  run_loop([](int) { return true; });
  EXPECT_EQ(received_by("a", 500).size(), 0u);
  auto replies = received_by("sender", MSG_REPLY);
  ASSERT_EQ(replies.size(), 1u);
  int32_t answer;
  std::memcpy(&answer, replies[0].payload, 4);
  EXPECT_EQ(answer, 6);
}

TEST_F(EventLoop, ReplyWithoutSenderGoesNowhere) {
  TestWindow* w = make_window("w");
  // The window answers and a reply is wanted, but sender stays null, so no window may receive
  // MSG_REPLY.
  w->answer = 3;
  MessageRecord m{};
  m.target = &w->window;
  m.code = 600;
  m.flags = MF_REPLY_WANTED;
  message_post(&m);
  run_loop([](int) { return true; });
  for (const Received& r : received()) EXPECT_NE(r.code, MSG_REPLY) << r.who;
}

const char* g_hook_name;
int g_hook_calls;

TEST_F(EventLoop, CrashInAGadgetIsLoggedAndTheLoopGoesOn) {
  // A raised signal and the fault word affect the whole process, so the crash gets a process of
  // its own. Findings are gathered in p and returned as text.
  run_in_fresh_process([this] {
    Problems p;
    LogCapture log;
    engine_exception_hook_set([](const char* name) {
      g_hook_name = name;
      ++g_hook_calls;
    });
    TestWindow* w = make_window("w");
    TestGadget* g = make_gadget("g", w, {0, 0, 10, 10});
    g->behaviour = [](MessageRecord*) {
      raise(SIGSEGV);
      return 0;
    };
    static MessageRecord crash{}, after{};
    crash.target = after.target = &w->window;
    crash.code = 700;
    // Directs the message to the window's gadgets, where g raises the signal. Message 701 lacks
    // the flag and reaches w itself, which shows that the loop survived.
    crash.flags = MF_GADGET_LIST;
    after.code = 701;
    message_post(&crash);
    message_post(&after);
    run_loop([](int) { return true; });
    std::string text = log.text();
    p.expect(text.find("exception fault:") != std::string::npos, "no fault line: " + text);
    p.expect(text.find("SIGSEGV (illegal memory access)") != std::string::npos, "no name");
    p.expect(g_hook_calls == 1, "hook calls " + std::to_string(g_hook_calls));
    p.expect(g_hook_name && std::string(g_hook_name).find("SIGSEGV") == 0, "hook name");
    p.expect(received_by("w", 701).size() == 1, "the loop did not go on");
    p.expect(received_by("w", 700).empty(), "the crashed handler's window still got it");
    p.expect((fault_word_get() & kFaultHappened) != 0, "no fault remembered");
    engine_exception_hook_set(nullptr);
    return p.text;
  });
}

}  // namespace
