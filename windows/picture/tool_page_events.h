// The Paint variant's tool option gadgets: the option pop-ups of the pen's pressure, opacity and
// thickness curves, the angle constraint and the shadow mask; the pen type, the outline shape,
// the selection's combine mode and buttons, unfocus, gradient and backlight; the fill page's
// patching, underflow and tolerance with the fill pattern, its Move and Morph, the healer,
// "Whole" and "Repeat"; and the keys that step the pattern's Move and Morph and repeat a fill.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct MessageRecord;
struct PictureWindow;
struct SceneRecord;

// A tool option gadget's message (code: its value code, or the entry a choice button chose);
// false when the message is none of them.
bool tool_page_event(PictureWindow* window, MessageRecord* message, uint32_t code);
// The tool page keys paint_step_move_morph and paint_repeat; false for other actions.
bool tool_page_action(PictureWindow* window, uint32_t action, uint32_t flags);
// The stroke takes the pressure, opacity and thickness curves the check boxes show.
void pen_curves_from_panel(PictureWindow* window);
// The option check boxes open their pop-up on a context click; the gradient menu follows its
// check box.
void tool_option_popups_enable(PictureWindow* window);
// 1004 when an item of the pending list (negative ids, ended by a non-negative word) has no
// picture header or another size than width x height; 0 when all match or there is no list.
Status batch_sizes_match(SceneRecord* scene, const uint32_t* pending, int32_t width, int32_t height);
