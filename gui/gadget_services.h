// Services the gadget kinds share: the change notice, the restart of a gadget's repeat timer,
// the window that carries clipboard traffic, forwarding of messages to a window's popup menu,
// and the settings chunk of the gadget module.
#pragma once
#include <cstdint>

#include "display/clipboard.h"
#include "gui/gadget.h"
#include "gui/timer.h"

// Turns the message into the change notice of the gadget's value: code 0x100000, payload the
// value word and the value record, routing on to the window handler.
constexpr uint32_t MSG_CHANGED = 0x100000;
void change_notice(MessageRecord* message, GadgetRecord* gadget);

// Re-initialises a timer (keeping its window) for auto-repeat: gadget chain data, rate 2048,
// countdown 5, offset 1, and starts it.
void gadget_timer_restart(TimerRecord* timer, GadgetRecord* data);

// The clipboard window: set through the display's clipboard_window_set (display/clipboard.h),
// which this wraps so that the toolkit can answer which window it is.
void clipboard_window_use(WindowRecord* window);
WindowRecord* clipboard_window_get();

// Hands a message of a gadget that a window's popup menu serves (origin) or of the popup's own
// window (origin none) to the popup menu gadget's handler.
int popup_forward(GadgetRecord* popup, MessageRecord* message, GadgetRecord* origin);
// Whether a served gadget passes a message of this code to the open popup menu: keys, moves,
// releases and grabs. Other messages stay the gadget's and leave the menu open.
bool popup_serves(uint32_t code);

// The settings callback of class 'BUTT': saves length 7 and eight 0xFF bytes; takes nothing on
// load.
uint8_t* gadget_settings_chunk(uint8_t* chunk, int32_t sx, int32_t sy);
