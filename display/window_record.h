// The engine's window and message records. The display backend creates the platform window of
// every WindowRecord and fills the engine input messages, so the records are declared at this
// level; the GUI engine owns their lists and handlers.
#pragma once
#include <cstdint>

#include "display/draw_target.h"
#include "display/x11_types.h"
#include "foundation/date_stamp.h"
#include "foundation/rect.h"

struct GadgetRecord;
struct LayoutBox;
struct MessageRecord;

// The platform part of a window: its X window, input context and their state.
struct WindowPlatform {
  uint32_t flags;          // WINDOW_PLATFORM_UNMEASURED_*
  Window x_window;         // none while the window is not open
  Window predecessor;      // the X window that was in front when this one was created
  Cursor cursor;           // the X cursor now defined for the window
  Atom protocols_atom;     // WM_PROTOCOLS at creation
  Atom delete_atom;        // WM_DELETE_WINDOW at creation
  int32_t frame_dx, frame_dy;  // requested position minus where the inner area was put
  XIC input_context;
  XOC output_context;
  long input_event_mask;   // the events the input context wants filtered
};

constexpr uint32_t WINDOW_PLATFORM_UNMEASURED_ORDINARY = 0x8;
constexpr uint32_t WINDOW_PLATFORM_UNMEASURED_DIALOG = 0x10;

struct WindowRecord {
  WindowRecord* next;
  WindowRecord* previous;
  WindowRecord** link;
  WindowRecord* owner;
  GadgetRecord* focus_gadget;
  GadgetRecord* gadgets;
  void* reserved1[2];
  void* backing_slot;
  int (*handler)(MessageRecord* message);
  void* reserved2;
  uint32_t reserved3;
  uint32_t list_kind;      // 0 none, 1 normal list, 2 polled list
  uint32_t flags;          // WINDOW_*
  int32_t x, y;            // origin of the outer frame on the screen
  int32_t width, height;   // inner size
  uint32_t default_cursor;
  uint32_t style;          // theme code of the background; 0x10 the dialog look
  LayoutBox* background_boxes;
  const char* title;       // none for an untitled window
  DrawTarget target;
  Rect overlay_rect;
  int (*overlay_painter)(WindowRecord* window);
  void* overlay_data;
  char overlay_text[100];
  GadgetRecord* popup_menu;
  WindowPlatform platform;
};

// Window flags the display backend reads.
constexpr uint32_t WINDOW_OPEN = 0x1;
constexpr uint32_t WINDOW_ACTIVE = 0x2;
constexpr uint32_t WINDOW_CLOSED = 0x8;
constexpr uint32_t WINDOW_SIZE_MESSAGES = 0x100;
constexpr uint32_t WINDOW_NO_GRIP = 0x800;
constexpr uint32_t WINDOW_WAS_ACTIVE = 0x8000;
constexpr uint32_t WINDOW_STYLE_DIALOG = 0x10;

struct MessageRecord {
  MessageRecord* next;
  MessageRecord* previous;
  WindowRecord* sender;
  WindowRecord* target;
  uint32_t code;
  int32_t x, y;            // in the target window's coordinates
  uint32_t flags;
  uint8_t payload[16];
};

// Input message codes.
constexpr uint32_t MESSAGE_INPUT = 1;        // a key or mouse button
constexpr uint32_t MESSAGE_POINTER = 2;      // pointer motion or crossing
constexpr uint32_t MESSAGE_RESIZED = 16;     // payload: the window's Rect before the change
constexpr uint32_t MESSAGE_FOCUS = 32;       // flags exactly MESSAGE_RELEASE: the focus was lost
constexpr uint32_t MESSAGE_CLOSE = 1024;

// Input message flags: modifiers, buttons, tablet, and what kind of input it was.
constexpr uint32_t MESSAGE_SHIFT = 0x1;
constexpr uint32_t MESSAGE_LOCK = 0x2;
constexpr uint32_t MESSAGE_CONTROL = 0x4;
constexpr uint32_t MESSAGE_MOD1 = 0x8;        // Alt or Option
constexpr uint32_t MESSAGE_MOD4 = 0x10;       // Command or Super
constexpr uint32_t MESSAGE_MOD2 = 0x20;       // Num Lock
constexpr uint32_t MESSAGE_LOCK_TOGGLE = 0x40;  // flipped by the Insert key (code 106)
constexpr uint32_t MESSAGE_LEFT_BUTTON = 0x100;
constexpr uint32_t MESSAGE_RIGHT_BUTTON = 0x200;
constexpr uint32_t MESSAGE_MIDDLE_BUTTON = 0x400;
constexpr uint32_t MESSAGE_DOUBLE_CLICK = 0x800;  // a press that is the second of a double click
constexpr uint32_t MESSAGE_TABLET_MASK = 0xE000;  // the current tablet number << 13
constexpr uint32_t MESSAGE_RELEASE = 0x10000;     // release, leave, focus lost
constexpr uint32_t MESSAGE_REPEAT = 0x20000;
constexpr uint32_t MESSAGE_WHEEL = 0x80000;       // count holds the signed number of steps
constexpr uint32_t MESSAGE_POSITION = 0x10000000;  // x and y are valid
constexpr uint32_t MESSAGE_INPUT_MARK = 0xE0000000;

// The payload of a key or button message (code 1).
struct KeyPayload {
  uint8_t ascii;        // the character as one byte; for the wheel keys 0 back, 1 on
  uint8_t key_code;     // the engine's key code, 255 none (numbered as foundation/key_map.h)
  uint8_t escape;       // the escape letter of a character typed as an escape
  uint8_t character;    // the printable character, 0 none
  uint32_t code_point;  // the Unicode character of a multi-byte text, 0 none
  uint16_t pressure;    // 0-1000
  int16_t count;        // 1, or the signed number of wheel steps
  uint32_t time;        // the X time / 32
};
static_assert(sizeof(KeyPayload) == 16);

inline KeyPayload* key_payload(MessageRecord* message) {
  return reinterpret_cast<KeyPayload*>(message->payload);
}

// The event translation's part of the engine's input record.
struct InputPlatform {
  uint32_t flags;              // INPUT_*
  XEvent event;                // the event left waiting
  Display* display;            // where events are read; none before the display is in use
  Window output_window;        // the display framebuffer's full-screen window, or none
  Window output_owner;         // the X window of the engine window it plays for
  Display* output_display;     // the display the output window lies on
  uint32_t* press_word;        // the engine's word whose bit INPUT_PRESS_PENDING marks input
  uint32_t press_spare;        // stands in for the engine's word until the engine sets one
};

constexpr uint32_t INPUT_EVENT_WAITING = 0x1;
constexpr uint32_t INPUT_OWN_PRIMARY = 0x8;
constexpr uint32_t INPUT_OWN_CLIPBOARD = 0x10;
constexpr uint32_t INPUT_PRESS_PENDING = 2;  // in *press_word

// The engine's one record of pointer and keyboard state. The engine keeps its input task and its
// tip timer next to it; the event translation reads and sets the fields marked below and keeps
// its own state in the platform part.
struct InputRecord {
  uint32_t state;
  uint32_t flags;              // INPUT_RECORD_* (read by the translation)
  GadgetRecord* hover_gadget;
  GadgetRecord* press_gadget;
  WindowRecord* hover_window;
  WindowRecord* pointer_window;
  WindowRecord* active_window;
  WindowRecord* next_window;
  int32_t x, y;
  uint32_t modifiers;
  uint32_t buttons;
  uint16_t pressure;           // the last pressure (read and set by the translation)
  DateStamp last_tip_time;
  int32_t tip_x, tip_y;
  uint32_t tip_text;
  uint32_t tip_action;
  uint32_t tip_action_more;
  InputPlatform platform;
};

constexpr uint32_t INPUT_RECORD_NO_LEAVE = 0x4;     // pointer-leave events are dropped
constexpr uint32_t INPUT_RECORD_LIVE_MOTION = 0x100;  // motion is delivered at once
constexpr uint32_t INPUT_RECORD_SELECTION = 0x200;  // the program owns the selection text
