// The picture window's messages shown once: a numbered text is not shown again while a message
// with the same text is still open in the window's message list. Also the capture layer's hooks
// that show such messages, replay vector steps and move the window's scene watcher to the head
// of its scene's list.
#pragma once
#include <cstdint>

struct PictureWindowState;

// With a name, the name is the text's one argument.
void picture_message_once(PictureWindowState* state, uint32_t text_id, const char* name);
// The warning for a drawing sublayer that keeps 16-bit data: editing it drops the extra bits.
void picture_high_depth_warning(PictureWindowState* state);
// Connects the item switch's and the sublayer commit's hooks that have an operation behind them.
void picture_message_hooks_install();
