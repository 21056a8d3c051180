// The Paint variant's keys for the selection page's combine modes, its region fill and erase and
// its floating selection, the fill page's leak closure option and the new-picture dialog: each acts
// as its panel gadget does.
#pragma once
#include <cstdint>

struct PictureWindow;

// Carries out one of these actions with the key's modifier flags; false for other actions.
bool panel_option_key(PictureWindow* window, uint32_t action, uint32_t flags);
