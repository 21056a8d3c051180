// The start-up configuration load: opens the display, reads the user configuration, then the GUI
// configuration (or the user's theme file), completes the theme tables, loads the charmaps and
// the texts, converts frame sizes to pixels and starts the display. Also the picture cache line
// of the GUI configuration.
#pragma once
#include <cstdint>

#include "foundation/status.h"

// reload 0 at start-up, non-zero for a GUI or language update. 0, 1000, or the error of the
// display or of reading the GUI configuration.
Status load_configuration(int reload);

// With a text: parses a GUI configuration cache line ("size size folder"). Answers the cache
// flags; sizes_out (two words) receives the sizes in effect when in_effect is set, else the GUI
// configuration's.
uint8_t cache_settings(const char* text, uint32_t* sizes_out, int in_effect, int reload);

// A cache size of the user configuration (number with unit bits) in bytes, at least 1,000.
uint32_t cache_size_bytes(uint32_t size);

// Installs the load as the graphics module's configuration service (the file module's start),
// and withdraws it (its end).
void config_load_install();
void config_load_withdraw();
// The program's text reload of every module after a language change (null: only the toolkit's
// and the engine's own texts are forgotten).
void config_texts_reload_set(void (*reload)());
