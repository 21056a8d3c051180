// Message windows: the one small window through which the program tells the user everything.
// It serves as a message (a text and an OK button), a question (up to six buttons, optionally a
// box that remembers the answer), a progress window (a gauge, the remaining time, "Pause" and
// "Stop") and a help text. No window runs a loop of its own: the caller fills the request,
// opens the window and returns; the answer arrives later through the request's completion
// callback, once, when the window closes.
#pragma once
#include <cstdint>

#include "display/window_record.h"
#include "files/message_plan.h"
#include "files/user_quit_request.h"
#include "foundation/date_stamp.h"
#include "foundation/status.h"
#include "foundation/text_format.h"
#include "gui/button.h"
#include "gui/check_box.h"
#include "gui/gauge.h"
#include "gui/label.h"
#include "gui/timer.h"

struct MessageWindow;
struct MessageRequest;

// Called once when the window closes with the answer; progress windows also get the notices
// below without closing.
using MessageCallback = void (*)(MessageRequest* request, int32_t answer);

struct MessageRequest {
  MessageRequest* next;
  MessageRequest* previous;
  MessageRequest** owner_link;  // the pointer that points at this request; none in no list
  MessageWindow* window;        // none once closed
  MessageCallback completion;
  void* data;
  int32_t values[2];
  uint32_t flags;               // MESSAGE_* and the progress fraction in the low byte
  uint32_t text_id;
  uint32_t title_id;
  uint32_t remember_id;
  const int32_t* argument_ids;  // zero-ended; -1 keeps the caller's item
  const uint32_t* button_ids;   // zero-ended
  const char* message_text;     // the text id's text, looked up once
  FormatItem* arguments;
  const char* title_text;       // the title id's text, looked up once
  WindowRecord* parent;
};

// Request flags (see also message_plan.h).
constexpr uint32_t MESSAGE_FRACTION = 0xFF;
constexpr uint32_t MESSAGE_ICON_MASK = 0x700000;
constexpr uint32_t MESSAGE_ICON_INFORMATION = 0x100000, MESSAGE_ICON_WARNING = 0x200000,
                   MESSAGE_ICON_ATTENTION = 0x300000, MESSAGE_ICON_QUESTION = 0x400000,
                   MESSAGE_ICON_FAULT = 0x500000;
constexpr uint32_t MESSAGE_KEEP_OPEN = 0x20000;
constexpr uint32_t MESSAGE_REMEMBER_TICKED = 0x40000;
constexpr uint32_t MESSAGE_TELL_BUILD = 0x80000;
constexpr uint32_t MESSAGE_DRAW_HOOK = 0x800000;
constexpr uint32_t MESSAGE_KEEP_TITLE = 0x1000000;
constexpr uint32_t MESSAGE_PREVIEW_SLIDER = 0x2000000;
constexpr uint32_t MESSAGE_PREVIEW = 0x4000000;
constexpr uint32_t MESSAGE_HELP = 0x20000000;

// Notices of progress windows.
constexpr int32_t kMessageDrawPreview = -1;
constexpr int32_t kMessagePausePressed = 9980;
constexpr int32_t kMessagePauseReleased = 9981;
constexpr int32_t kMessageBuilt = 9982;

// Gadget ids.
constexpr uint32_t kMessageSliderId = 9990;
constexpr uint32_t kMessageRememberId = 9991;

constexpr uint32_t kMessageTextSize = 4096;
constexpr uint32_t kMessageTimeSize = 101;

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

MessageRequest* message_request_new();
Status message_open(MessageRequest* request, int rebuild);
void message_window_close(MessageRequest* request, int keep);
int message_window_handler(MessageRecord* message);
void message_layout(MessageWindow* window);
void message_title_update(MessageWindow* window);
int message_icon_draw(MessageRecord* message, GadgetRecord* gadget);

void progress_update(MessageRequest* request, int relayout);
int32_t progress_preview_position(MessageRequest* request, int32_t value, int32_t mode);
void* progress_preview_pixmap(MessageRequest* request, uint32_t aspect);
void progress_toggle_button_set(MessageRequest* request, int32_t index);
Status progress_paused(MessageRequest* request);

// Slot 0 to 3 of the remembered answers in the file module's record; mode -1 asks (and closes
// the window with the answer when one is remembered), 0 only asks, 1 and 2 store the user's
// answer when the remember box is ticked.
Status message_remembered_answer(MessageRequest* request, uint32_t slot, int32_t mode);

// Ready-made completion callbacks.
void message_no_reply(MessageRequest* request, int32_t answer);
void message_data_free(MessageRequest* request, int32_t answer);
void message_data_release(MessageRequest* request, int32_t answer);

// One-call messages.
void message_show(uint32_t text_id);
void message_show_once(uint32_t text_id, MessageRequest** list, WindowRecord* parent);
void message_show_text(uint32_t text_id, const char* text);
void message_show_text_listed(uint32_t text_id, const char* text, MessageRequest** list);
void message_show_name(uint32_t text_id, const char* name);
void message_show_name_listed(uint32_t text_id, const char* name, MessageRequest** list);
void message_show_render_error(const char* text, const char* second_text, int32_t frame_index);
void message_show_restart(MessageCallback restart_handling, uint32_t text_id,
                          void* data = nullptr);

// The request lists: linking at a list's head and leaving it.
void message_list_link(MessageRequest* request, MessageRequest** list);
void message_list_unlink(MessageRequest* request);


// With an object: the quit question with a countdown of about 40 seconds; without: the warning
// that another user edits the same scene. The bell rings when the window opens.
void message_show_user(const char* scene_name, const char* user_name, UserQuitRequest* object);
int message_countdown_handler(MessageRecord* message);
void message_user_reply(MessageRequest* request, int32_t answer);
