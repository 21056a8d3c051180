// Pointer input: the engine's input task turns display input into at most one message a run —
// window activation and deactivation, pointer grabs by gadgets (a press captures the pointer
// until release), hover notices and cursor shapes, keyboard and wheel routing to the focus chain
// or the hovered gadget, and tip timing. Tips are drawn as window overlays. The same record
// keeps the owner of the selection text.
#pragma once
#include <cstdint>

#include "display/window_record.h"
#include "foundation/status.h"
#include "gui/task.h"
#include "gui/timer.h"

struct GadgetRecord;

// Flags of the input record.
constexpr uint32_t IR_RETEST = 0x1;          // re-test the pointer after the activation
constexpr uint32_t IR_HOVER_TRACKING = 0x2;
constexpr uint32_t IR_BUTTON_DOWN = 0x4;
constexpr uint32_t IR_BUTTONS_CHANGED = 0x8;
constexpr uint32_t IR_FOCUS_KEPT = 0x10;     // the next pointer test sends message 64
constexpr uint32_t IR_PRESS_WAITS = 0x20;    // a press waits for its window's activation
constexpr uint32_t IR_NO_GADGET = 0x40;      // the pointer left the window
constexpr uint32_t IR_REFRESH = 0x80;        // cursor and hover need refreshing
constexpr uint32_t IR_LIVE_MOTION = 0x100;
constexpr uint32_t IR_SELECTION = 0x200;
constexpr uint32_t IR_TIP_SHOWN = 0x400;

// The input task, the record and the tip delay timer.
struct InputTask {
  TaskRecord task;
  InputRecord record;
  TimerRecord tip_timer;
};

extern InputTask g_input;

Status input_task_start();
void input_task_stop();
int input_task_run(MessageRecord* message, TaskRecord* task, uint32_t code);
InputRecord* drag_record();
Status drag_start(GadgetRecord* gadget);
// Gives the keys of the gadget's window to the gadget as a click into it gives them: the gadget
// that held them is told that its grab ended, then the gadget gets a grab without a press.
Status focus_take(GadgetRecord* gadget);
void grab_end_request();
// Holds the program's input while a stepped job runs that nothing may change meanwhile (a scene
// being written): pointer and key input meant for any window but the given one (the job's
// progress window, or none) is dropped; a press rings the bell and its release is dropped with
// it, while the release of a press made before the hold passes.
void input_hold(const WindowRecord* open_to);
void input_hold_end();
// Whether input is held (an observer waits for a save's steps to end before it clicks on).
bool input_held();
// The window becomes the active one, as a click on it makes it, once the input task is idle next
// (a window closed before then is left out).
void window_activate_soon(WindowRecord* window);
// Re-tests the pointer after a long operation; answers the other window that holds the pointer
// when that one is not the given window (then nothing is done), else none.
WindowRecord* pointer_recheck(WindowRecord* window);
void motion_live_set();
void tip_shown_set(int shown);
void tip_timer_start(InputRecord* record, GadgetRecord* gadget, int32_t x, int32_t y,
                     int32_t delay);
void show_tip(WindowRecord* window, const char* text, const char* raw_text,
              const char* second_line, uint32_t action, int32_t x, int32_t y);
void show_tip_by_id(WindowRecord* window, uint32_t id, uint32_t action, int32_t x, int32_t y);
Status window_tips_allowed(WindowRecord* window);
void selection_set(GadgetRecord* gadget, const char* text, int32_t length, int32_t clipboard);

// The tip painters.
int tip_paint_text(WindowRecord* window);
int tip_paint_formatted(WindowRecord* window);

// Engine internals: the tip timer fired (the timer task has unlinked it); the tip timer stops;
// a shown tip was taken away; whether a tip is shown; a gadget goes; another program took the
// selection.
void tip_timer_fired(TimerRecord* timer);
void input_tip_timer_stop();
void input_tip_taken_away();
int tip_shown();
void input_gadget_forget(GadgetRecord* gadget);
void selection_lost_by_program();

// The tips switch of the GUI options (on until the settings set it).
void gui_tips_option_set(int on);
int gui_tips_option();
