// The Paint variant's actions that choose a tool page, a drawing-state slot, a pen slot or a
// drawing sublayer; the keys shared with the top bar go to its key actions first.
#pragma once
#include <cstdint>

struct MessageRecord;
struct PictureWindow;

// Carries out a named action of the paint context; false when it is none of these.
bool panel_action_run(PictureWindow* window, uint32_t action);
// The tablet in use (0 none, 1 to 7) became device: its drawing-state slot becomes current.
void tablet_device_follow(PictureWindow* window, int32_t device);
// A key bound to one of the actions: carried out and used up. A pen press first follows the
// tablet in use.
bool panel_action_key(PictureWindow* window, MessageRecord* message);
// The preset buttons, the pen slot buttons and the palette page's entry buttons and menus;
// false for other codes.
bool panel_slot_event(PictureWindow* window, uint32_t code);
