// The engine's window and message records. The display backend creates the platform window of
// every WindowRecord and fills the engine input messages, so the records are declared at this
// level; the GUI engine owns their lists and handlers.
#pragma once
#include <cstdint>

#include "display/draw_target.h"
#include "display/rect.h"
#include "display/x11_types.h"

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

// Message flag: the left button is held or pressed.
constexpr uint32_t MESSAGE_LEFT_BUTTON = 0x100;
