// The Paint variant's command hook: the side panel's events go to their handlers (palette, tool
// page, store, colour editor, slot and gadget events), the top bar's codes to the dispatcher
// (top_bar_commands.cpp), which composes the canvas when it asks; the idle poll, the view keys and
// the scroll bars go to the canvas.
#pragma once
#include <cstdint>

#include "foundation/status.h"
#include "windows/picture/side_panel.h"

struct ColumnEntry;
struct LevelWindow;
struct MessageRecord;
struct PictureWindow;
struct GadgetRecord;


// Paint: the side panel's own gadgets reach the panel, the rest goes as in Record.
int picture_panel_event(MessageRecord* message);
// The rule of a name field that follows the exposure-sheet cursor on a level: "////", the
// level's display name (at most kFollowNameBytes - 1 bytes, "/" written as "?") and "/0",
// within the field's 500 bytes. False when the display name is not unique.
constexpr uint32_t kFollowNameBytes = 494;
bool reference_follow_rule(ColumnEntry* level, char* name);
// The top bar's codes 100-126, in both variants: 41487 when the canvas is to be composed again.
Status top_bar_command(LevelWindow* level, uint32_t code, MessageRecord* message);
// The key actions both variants share with the top bar (the exposure-sheet mode, the reference
// switches, "Align pixels", the picture and item-list steps): -1 when the action is none of
// them, else the dispatcher's answer. The key is used up, except that an item-list step becomes
// the item strip's own step message, which the level window then carries out.
int32_t top_bar_key_action(LevelWindow* level, MessageRecord* message, uint32_t action);
