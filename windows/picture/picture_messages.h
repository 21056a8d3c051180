// The picture window's messages shown once: a message named by its key is not shown again while
// one with the same key is still open in the window's message list. A key the language's key
// table knows shows its numbered text; otherwise the text given is shown. Also the capture
// layer's hooks that show such messages, replay vector steps and move the window's scene watcher
// to the head of its scene's list.
#pragma once

struct PictureWindowState;

void picture_message_once(PictureWindowState* state, const char* key, const char* text);
// The warning for a drawing sublayer that keeps 16-bit data: editing it drops the extra bits.
void picture_high_depth_warning(PictureWindowState* state);
// Connects the item switch's and the sublayer commit's hooks that have an operation behind them.
void picture_message_hooks_install();
