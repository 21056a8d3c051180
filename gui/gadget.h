// Gadgets: the parts of a window that answer the pointer, draw themselves and handle messages.
// Every gadget kind embeds a GadgetRecord at the head of its own record.
#pragma once
#include <cstdint>

#include "display/polygon.h"
#include "display/window_record.h"
#include "foundation/status.h"
#include "gui/layout_box.h"

struct GadgetRecord {
  GadgetRecord* next;
  GadgetRecord* focus_next;   // next gadget of the focus chain
  void* value;                // the value record; its first 32-bit word is the value
  WindowRecord* window;
  uint32_t word;
  uint32_t tip_text;          // text id of the tip, 0 none
  uint32_t action;            // action whose key shortcut the tip shows
  uint32_t action_more;       // a second action whose keys follow the first's in the tip, 0 none
  int32_t hit_x0, hit_y0, hit_x1, hit_y1;  // relative to the rect's top-left, x1 y1 exclusive
  const PolygonPoint* hit_polygon;
  uint32_t hit_polygon_count;
  LayoutBox box;
  uint64_t flags;             // GADGET_*
  uint32_t cursor;
  int (*handler)(MessageRecord* message, GadgetRecord* gadget);
  void* owner;
};

constexpr uint64_t GADGET_ACTIVE = 0x1;
constexpr uint64_t GADGET_TAKES_MESSAGES = 0x2;
constexpr uint64_t GADGET_HIT_POLYGON = 0x8;
constexpr uint64_t GADGET_GRAB = 0x10;
constexpr uint64_t GADGET_HOVER = 0x20;
constexpr uint64_t GADGET_ASKS_CURSOR = 0x40;
constexpr uint64_t GADGET_RELEASE_ENDS_GRAB = 0x80;
constexpr uint64_t GADGET_VISIBLE = 0x100;
constexpr uint64_t GADGET_PRESS_GRAB = 0x200;
constexpr uint64_t GADGET_TOO_SMALL = 0x400;
constexpr uint64_t GADGET_KEYS_UNDER_POINTER = 0x1000;
constexpr uint64_t GADGET_OWNS_SELECTION = 0x20000;
constexpr uint64_t GADGET_INACTIVE_LOOK = 0x40000;
constexpr uint64_t GADGET_KEYS_TO_WINDOW = 0x80000;

void gadget_init(GadgetRecord* gadget);
int gadget_default_handler(MessageRecord* message, GadgetRecord* gadget);
void gadgets_attach(GadgetRecord* first, WindowRecord* window);
void gadget_forget(GadgetRecord* gadget);
int notify_value(GadgetRecord* gadget);
int notify_activate(GadgetRecord* gadget);
int gadget_draw(GadgetRecord* gadget);
GadgetRecord* window_gadget_at(WindowRecord* window, int32_t x, int32_t y);
Status gadget_hit_test(GadgetRecord* gadget, int32_t x, int32_t y);
