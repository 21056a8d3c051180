// Message windows: the one small window through which the program tells the user everything.
// It serves as a message (a text and an OK button), a question (up to six buttons, optionally a
// box that remembers the answer), a progress window (a gauge, the remaining time, "Pause" and
// "Stop") and a help text, built from a message request (files/message_request.h). The module
// fills the request calls' hooks when it starts (message_windows_install).
#pragma once
#include <cstdint>

#include "display/window_record.h"
#include "files/message_format.h"
#include "files/message_request.h"
#include "foundation/date_stamp.h"
#include "foundation/status.h"
#include "gui/button.h"
#include "gui/check_box.h"
#include "gui/gauge.h"
#include "gui/label.h"
#include "gui/framebuffer_view.h"
#include "gui/timer.h"
#include "windows/dialog_parts.h"

// Gadget ids.
constexpr uint32_t kMessageSliderId = 9990;
constexpr uint32_t kMessageRememberId = 9991;

struct MessageWindow {
  WindowRecord window;  // first: the engine's window is the record
  ButtonGadget buttons[kMessageMaxButtons];
  GadgetValue button_values[kMessageMaxButtons];
  LabelGadget lines[kMessageMaxLines];
  GadgetValue line_values[kMessageMaxLines];
  GaugeGadget gauge;
  RangeValue gauge_value;
  LabelGadget time_line;
  GadgetValue time_value;
  char time_text[kMessageTimeSize];
  GadgetRecord icon_box;
  CheckBoxGadget remember_box;
  GadgetValue remember_value;
  int32_t preview_position, preview_frames;
  FramebufferView preview_view;  // the frames written, with MESSAGE_PREVIEW
  ViewPicture preview_picture;
  int32_t answer;
  int32_t button_count;
  int32_t toggle_button;  // 0 none, else the button's number
  bool toggle_pressed;
  bool armed;             // a key was pressed while the window was open
  bool built;             // the gadgets exist
  DateStamp opened;
  uint32_t estimate;      // seconds left, 0 none yet
  uint32_t paused_elapsed;
  uint32_t fraction;
  int32_t line_height;
  char title[84];
  char text[kMessageTextSize];  // the formatted message in the display's encoding
  char* wrapped;                // the wrapped lines, each zero-terminated
  uint32_t wrapped_size;
  TimerRecord countdown;        // the quit question's seconds
  MessageRequest request;
};

// Fills the message request hooks (files/message_hooks.h) with the windows below; the program
// does it before any module starts, and test fixtures that open message windows do it too.
void message_windows_install();

int message_window_handler(MessageRecord* message);
void message_layout(MessageWindow* window);
void message_title_update(MessageWindow* window);
int message_icon_draw(MessageRecord* message, GadgetRecord* gadget);

// Slot 0 to 3 of the remembered answers in the file module's record; mode -1 asks (and closes
// the window with the answer when one is remembered), 0 only asks, 1 and 2 store the user's
// answer when the remember box is ticked.
Status message_remembered_answer(MessageRequest* request, uint32_t slot, int32_t mode);

// The countdown of the quit question for another user (message_show_user): started when its
// window opens, and the handler that counts.
void message_countdown_start(MessageRequest* request);
int message_countdown_handler(MessageRecord* message);
