// Message requests: what a caller fills to tell the user something through a message, question
// or progress window, and the calls that open, update and close the window of a request. No
// window runs a loop of its own: the caller fills the request, opens the window and returns;
// the answer arrives later through the request's completion callback, once, when the window
// closes. The windows themselves are built above the file services (windows/message/message_window.h)
// and reached through the hooks of files/message_hooks.h; these calls are what the code below
// them uses.
#pragma once
#include <cstdint>

#include "files/message_plan.h"
#include "files/user_quit_request.h"
#include "foundation/status.h"
#include "foundation/text_format.h"

struct MessageWindow;
struct MessageRequest;
struct WindowRecord;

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

// The room of a progress window's remaining-time line.
constexpr uint32_t kMessageTimeSize = 101;

// A new request with its window record, not yet open; without the message windows a plain
// request whose message goes to the log when opened. Null when memory runs out.
MessageRequest* message_request_new();
Status message_open(MessageRequest* request, int rebuild);
void message_window_close(MessageRequest* request, int keep);

void progress_update(MessageRequest* request, int relayout);
int32_t progress_preview_position(MessageRequest* request, int32_t value, int32_t mode);
// The preview's picture (an ImageDescriptor whose words are width x height pixels) for the frame
// aspect (0: unchanged), or none when the window has no preview ready for drawing; the preview
// then shows what was drawn into it.
void* progress_preview_pixmap(MessageRequest* request, uint32_t aspect);
void progress_preview_show(MessageRequest* request);
void progress_toggle_button_set(MessageRequest* request, int32_t index);
Status progress_paused(MessageRequest* request);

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
