// The fx module: the frame compositor's module. Its start makes the module's state record and
// the picture-display settings, registers the class 'FBFX' on 'BASE' with its settings chunk, and
// prepares the three shared picture display views; its last exit tears them down. The accessors
// give the picture, capture and player windows their part of the settings.
#pragma once
#include <cstdint>

#include "compositor/display_settings.h"
#include "compositor/fx_state.h"
#include "foundation/handle_memory.h"
#include "foundation/status.h"

struct WindowRecord;

Status init_fx();
void exit_fx();

// The program's settings (defaults until the settings file was read).
FxSettings* fx_settings();
// The scene player's playback-busy counter (0 after the start).
int32_t* fx_playback_busy();

// The class handler: with no chunk builds the chunk in the scratch buffer and answers it; with a
// chunk (tag, length byte L, L + 1 bytes) reads what lies within its length and answers it.
// Ratios are the present screen size over the saved one, in eighths.
uint8_t* fx_settings_chunk(uint8_t* chunk, int32_t horizontal, int32_t vertical);

// Gets or sets one of the sub-window settings by selector (0-35); "set" selectors answer 0.
uint32_t fx_setting_access(uint32_t value, int32_t selector);

// Direction non-zero copies the stored trigger host and port out (at most 50 bytes each,
// terminator included); zero stores them. Never cuts a character. Answers the status of the
// second copy (41487 when it was cut). The texts are only data: they name where the trigger
// connects, nothing runs them.
Status timelapse_trigger_address(char* host, char* port, int32_t direction);

// The crop panel of the picture window as the settings see it: its window, its position on the
// screen, its options (the `display_options` bits it shows) and its crop rectangle.
struct CropPanel {
  WindowRecord* window;
  int32_t x, y;
  uint32_t options;
  int32_t crop_left, crop_top, crop_right, crop_bottom;
};
// Direction 0 stores the panel's settings; 1 loads all of them into the panel; any other value
// loads the short form (position, border width and the two short-form options).
void crop_settings_exchange(CropPanel* panel, int32_t direction);

// A negative value reads the display flag of the selector (0-4), any other value writes it.
int32_t display_flag_access(int32_t selector, int32_t value);
