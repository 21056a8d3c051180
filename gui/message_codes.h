// Message codes and flags the engine sends and routes (the display's input codes are in
// display/window_record.h).
#pragma once
#include <cstdint>

// Each message code is a single bit of its own. The values overlap with the MF_ flags
// (MSG_ACTIVATE and MF_OFF are both 0x10000), so codes belong in a message's code field and MF_
// values in its flags, never mixed.
constexpr uint32_t MSG_KEY = 1;
constexpr uint32_t MSG_MOTION = 2;
constexpr uint32_t MSG_DRAW = 4;
constexpr uint32_t MSG_ACTIVATION = 32;
constexpr uint32_t MSG_RELEASE_KEPT = 64;
constexpr uint32_t MSG_IDLE = 128;
constexpr uint32_t MSG_REPLY = 256;
constexpr uint32_t MSG_CLOSE_REQUEST = 512;
constexpr uint32_t MSG_CLOSE = 1024;
constexpr uint32_t MSG_VALUE = 0x1000;
constexpr uint32_t MSG_CURSOR = 0x2000;
constexpr uint32_t MSG_HOVER = 0x4000;
constexpr uint32_t MSG_GRAB = 0x8000;
constexpr uint32_t MSG_ACTIVATE = 0x10000;
constexpr uint32_t MSG_TIMER_STEP = 0x20000;
constexpr uint32_t MSG_TIMER_END = 0x40000;
constexpr uint32_t MSG_TIP_REQUEST = 0x200000;
constexpr uint32_t MSG_REBUILD = 0x400000;
constexpr uint32_t MSG_SELECTION_LOST = 0x800000;

constexpr uint32_t MF_OFF = 0x10000;
constexpr uint32_t MF_HELD = 0x20000;
constexpr uint32_t MF_WHEEL = 0x80000;
constexpr uint32_t MF_BROADCAST = 0x100000;
constexpr uint32_t MF_REPLY_WANTED = 0x400000;
// If several chain flags are set, deliver_message takes MF_GADGET_LIST first, then this one, then
// MF_PAYLOAD_CHAIN.
constexpr uint32_t MF_FOCUS_CHAIN = 0x800000;
constexpr uint32_t MF_PAYLOAD_CHAIN = 0x1000000;
constexpr uint32_t MF_GADGET_LIST = 0x2000000;
constexpr uint32_t MF_ENGINE_NOTICE = 0x4000000;
constexpr uint32_t MF_NO_WINDOW = 0x8000000;
// x and y are relative to the target window, so message_retarget must shift them.
constexpr uint32_t MF_POSITION = 0x10000000;
// Both bits, 0xC000000: setting it also keeps the message from the window's handler, while an &
// test matches either bit alone.
constexpr uint32_t MF_NOTICE = MF_ENGINE_NOTICE | MF_NO_WINDOW;

// Window flags the engine adds to those the display reads.
constexpr uint32_t WINDOW_OVERLAY = 0x4;
constexpr uint32_t WINDOW_OVERLAY_RECT = 0x20;
constexpr uint32_t WINDOW_OVERLAY_SELF = 0x40;
constexpr uint32_t WINDOW_REBUILD = 0x80;
constexpr uint32_t WINDOW_KEY_MARK = 0x2000;
constexpr uint32_t WINDOW_POPUP = 0x4000;
constexpr uint32_t WINDOW_NO_TIPS = 0x10000;
constexpr uint32_t WINDOW_TIP_ERROR = 0x20000;
