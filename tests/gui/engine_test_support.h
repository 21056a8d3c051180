// Shared pieces of the engine tests: windows and gadgets that log what they receive into one
// sequence, and a script task that drives the real main loop and ends it by removing the
// windows.
#pragma once
#include <gtest/gtest.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/engine_state.h"
#include "gui/event_loop.h"
#include "gui/gadget.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "gui/window_list.h"

struct Received {
  std::string who;
  uint32_t code;
  uint32_t flags;
  int32_t x, y;
  uint8_t payload[16];
};

inline std::vector<Received>& received() {
  static std::vector<Received> log;
  return log;
}

inline void note(const std::string& who, const MessageRecord* m) {
  Received r{who, m->code, m->flags, m->x, m->y, {}};
  std::memcpy(r.payload, m->payload, sizeof r.payload);
  received().push_back(r);
}

// The entries of one receiver with one code.
inline std::vector<Received> received_by(const std::string& who, uint32_t code) {
  std::vector<Received> out;
  for (const Received& r : received())
    if (r.who == who && r.code == code) out.push_back(r);
  return out;
}

struct TestWindow {
  WindowRecord window;
  std::string name;
  int answer = 0;
  std::function<int(MessageRecord*)> behaviour;
};

inline int test_window_handler(MessageRecord* m) {
  auto* w = reinterpret_cast<TestWindow*>(m->target);
  note(w->name, m);
  if (w->behaviour) return w->behaviour(m);
  if (m->code == MSG_CLOSE || m->code == MSG_CLOSE_REQUEST) window_default_handler(m);
  return w->answer;
}

struct TestGadget {
  GadgetRecord gadget;
  std::string name;
  int answer = 0;
  std::function<int(MessageRecord*)> behaviour;
};

inline int test_gadget_handler(MessageRecord* m, GadgetRecord* g) {
  auto* t = reinterpret_cast<TestGadget*>(g);
  note(t->name, m);
  if (t->behaviour) return t->behaviour(m);
  return t->answer;
}

class EngineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    received().clear();
    engine_lists_reset();
  }
  void TearDown() override {
    for (auto& w : windows_) window_remove(&w->window);
    engine_lists_reset();
  }

  TestWindow* make_window(const std::string& name, uint32_t list = 1) {
    windows_.push_back(std::make_unique<TestWindow>());
    TestWindow* t = windows_.back().get();
    t->name = name;
    window_init(&t->window);
    t->window.handler = test_window_handler;
    t->window.width = 300;
    t->window.height = 200;
    if (list == 1) window_add(&t->window);
    else if (list == 2) window_add_polled(&t->window);
    return t;
  }

  TestGadget* make_gadget(const std::string& name, TestWindow* w, Rect rect,
                          uint64_t flags = GADGET_ACTIVE | GADGET_TAKES_MESSAGES) {
    gadgets_.push_back(std::make_unique<TestGadget>());
    TestGadget* t = gadgets_.back().get();
    t->name = name;
    gadget_init(&t->gadget);
    t->gadget.handler = test_gadget_handler;
    t->gadget.flags |= flags;
    t->gadget.box.rect = rect;
    t->gadget.hit_x1 = rect.x2 - rect.x1;
    t->gadget.hit_y1 = rect.y2 - rect.y1;
    if (w) {
      // Appended at the end of the window's list, so gadgets are hit in the order made.
      GadgetRecord** end = &w->window.gadgets;
      while (*end) end = &(*end)->next;
      *end = &t->gadget;
      t->gadget.window = &w->window;
    }
    return t;
  }

  // Runs the real loop; each pass in which the idle tasks run, the script is asked whether the
  // test is done; then every window is removed and the loop ends. Answers the script's passes.
  int run_loop(const std::function<bool(int pass)>& script, int max_passes = 100000) {
    struct ScriptTask {
      TaskRecord task;
      std::function<bool(int)> script;
      int passes = 0;
      int max = 0;
      std::vector<std::unique_ptr<TestWindow>>* windows;
    } s;
    task_init(&s.task);
    s.script = script;
    s.max = max_passes;
    s.windows = &windows_;
    s.task.owner = &s;
    s.task.handler = [](MessageRecord*, TaskRecord* task, uint32_t code) {
      auto* self = static_cast<ScriptTask*>(task->owner);
      if (code != 0) return 8;
      if (self->script(self->passes++) || self->passes > self->max) {
        for (auto& w : *self->windows) window_remove(&w->window);
        task_remove(task);
      }
      return 8;
    };
    task_add(&s.task);
    event_loop();
    task_remove(&s.task);
    EXPECT_LE(s.passes, max_passes) << "the script did not end";
    return s.passes;
  }

  std::vector<std::unique_ptr<TestWindow>> windows_;
  std::vector<std::unique_ptr<TestGadget>> gadgets_;
};
