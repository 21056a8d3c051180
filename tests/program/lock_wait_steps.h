// Steps of the program's wait for the movie database's lock that another station holds: the
// wait's progress window shown and gone, and the wait ended by its Cancel or by the other
// station letting the lock go. A program fixture takes them by deriving from
// LockWaitSteps<its own base>.
#pragma once
#include <cstdint>
#include <vector>

#include "gtest/gtest.h"
#include "tests/program/other_station.h"
#include "windows/message/message_window.h"

// The text of the wait's progress window.
constexpr uint32_t kLockWaitText = 0x10023A;

template <class Base>
class LockWaitSteps : public Base {
 protected:
  using Step = typename Base::Step;

  // A step that waits until the wait is shown, the program serving its loop.
  static Step lock_wait_shown() {
    return {[] {
              MessageWindow* m = Base::message_of(kLockWaitText);
              return m && m->built && (m->window.flags & WINDOW_OPEN);
            }, 10};
  }

  // A step that waits until the wait's window is gone.
  static Step lock_wait_over() {
    return {[] { return Base::message_of(kLockWaitText) == nullptr; }, 10};
  }

  // Appends the end of a wait: Cancel answered and the wait gone, then the other station
  // letting go; or, not cancelled, the other station letting go and the wait gone.
  void lock_wait_ended(std::vector<Step>* steps, LockHoldingStation* other, bool cancel) {
    if (cancel) {
      for (const Step& s : this->message_answer(kLockWaitText, 0)) steps->push_back(s);
      steps->push_back(lock_wait_over());
    }
    steps->push_back({[other] {
      EXPECT_EQ(other->release(), 0);
      return true;
    }});
    if (!cancel) steps->push_back(lock_wait_over());
  }
};
