// The parts of a message window's build that depend only on its request: the number of text
// lines its size is estimated for, and the buttons it gets (labels and looks).
#pragma once
#include <cstdint>

constexpr int kMessageMaxButtons = 6;
constexpr int kMessageMaxLines = 20;

// Request flags these rules read.
constexpr uint32_t MESSAGE_CANCEL_DEFAULT = 0x8000000;
constexpr uint32_t MESSAGE_NO_DEFAULT_BUTTON = 0x10000000;
constexpr uint32_t MESSAGE_PROCESSING = 0x40000000;
constexpr uint32_t MESSAGE_PROGRESS = 0x80000000;

// The lines a formatted text is sized for: min(n / (n / 8 + 25) + 1, 20) for n bytes, plus one
// for every newline and every two-character escape "\n" (the estimate alone never exceeds 8).
int32_t message_line_estimate(const char* text);

struct MessageButtonPlan {
  int32_t count;
  uint32_t labels[kMessageMaxButtons];  // text ids
  bool cancel_look[kMessageMaxButtons]; // the last button has the cancel look
};

// The buttons of a request: its list (at most 10 ids read, at most 6 made, a 0 ends it), or the
// default button "OK." (7), "Cancel" (9) for the cancel flag, "Stop" (11) for the cancel flag in
// a progress or processing window; none without a list when the no-default flag is set.
MessageButtonPlan message_button_plan(uint32_t flags, const uint32_t* ids);
