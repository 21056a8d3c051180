// The Paint variant's edit keys and notices: undo, clear and invert of the selection, the pivot
// keys, the colour pick keys, the "Undo" and "Shadow mask" gadgets, the level window's notices
// (the strip's item changed, the palettes changed, the name field entered or confirmed, the
// checkerboard), the selection outline timer and the idle pass that carries out the work the
// painting input, the operations and the notices left in the state flags.
#pragma once
#include <cstdint>

struct MessageRecord;
struct PictureWindow;

// "Coupling" goes off (its check box cleared and redrawn) when it was on.
void panel_coupling_off(PictureWindow* window);
// A picture flipped to from the strip stops standing in for the edited one.
void picture_flip_end(PictureWindow* window);
// The edit actions of a key: undo, clear, invert, the pivot keys and the colour picks. True
// when the action was one of them (the key is then used up).
bool panel_edit_action(PictureWindow* window, MessageRecord* message, uint32_t action);
// The level window's notices and the gadgets handled here; false for other codes.
bool panel_notice(PictureWindow* window, MessageRecord* message, uint32_t code);
// The idle poll: the next picture of a batch, the selection outline timer, the stroke waiting
// to be shown, and the canvas loaded again (once after a change of item) or only redrawn.
void panel_idle_pass(PictureWindow* window);
// A tick of the outline timer (last: its final tick).
void panel_timer_tick(PictureWindow* window, bool last);
// Starts the outline timer (period 256) and marks it running.
void outline_timer_start(PictureWindow* window);
// The Morph button's disabled-choice mask for the present item and selection.
void morph_button_look_set(PictureWindow* window);
// The shadow mask's new value reaches the canvas's colour view, the strip's thumbnails and the
// level window's colour record (sync: the flags of level_window_colour_sync).
void shadow_mode_apply(PictureWindow* window, uint32_t sync);
// Gives the selection its outline timer and the item switch the level window's items.
void panel_events_install();
