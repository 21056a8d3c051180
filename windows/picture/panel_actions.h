// The Paint variant's actions that choose a tool page, a drawing-state slot, a pen slot or a
// drawing sublayer; the keys shared with the top bar go to its key actions first.
#pragma once
#include <cstdint>

struct MessageRecord;
struct PictureWindow;

// Drops the fill and repeat rectangles and shows the tool's page: what a tool's key and its tab do.
void tool_choose(PictureWindow* w, int32_t tool);

// Carries out a named action of the paint context; false when it is none of these.
bool panel_action_run(PictureWindow* window, uint32_t action);
// The same with the modifier flags of the key that asked for it.
bool panel_action_apply(PictureWindow* window, uint32_t action, uint32_t flags);
// Help and Close act on the release of their key: the press is used up and arms the key, the
// release becomes the level window's "Help" or "Close" message. True when the message was one
// of these, or the release of an armed key.
bool panel_help_key(PictureWindow* window, MessageRecord* message);
// The tablet in use (0 none, 1 to 7) became device: its drawing-state slot becomes current.
void tablet_device_follow(PictureWindow* window, int32_t device);
// A key bound to one of the actions: carried out and used up. A pen press first follows the
// tablet in use.
bool panel_action_key(PictureWindow* window, MessageRecord* message);
// The preset buttons, the pen slot buttons and the palette page's entry buttons and menus;
// false for other codes.
bool panel_slot_event(PictureWindow* window, const MessageRecord* message, uint32_t code);
