// The GUI configuration 'GCNF' and theme files: one reader applies the kinds of lines a mode word
// allows (theme lines, fonts, language, devices and paths, reminder, pegbar and x-sheet order
// values in effect), and the theme fallback completes every theme property no line set.
#pragma once
#include <cstdint>

#include "foundation/status.h"

// Mode bits of read_gui_config.
constexpr uint32_t kGuiModeTheme = 0x1;
constexpr uint32_t kGuiModeFonts = 0x2;
constexpr uint32_t kGuiModeLanguage = 0x4;
constexpr uint32_t kGuiModeDevices = 0x8;
constexpr uint32_t kGuiModeReminder = 0x10;
constexpr uint32_t kGuiModePegbar = 0x40;
constexpr uint32_t kGuiModeXsheetOrder = 0x80;

// Set flags of a theme code, one per property.
constexpr uint8_t kThemeSetColour = 0x1;
constexpr uint8_t kThemeSetFrame = 0x2;
constexpr uint8_t kThemeSetStyle = 0x4;
constexpr uint8_t kThemeSetFont = 0x8;
constexpr uint8_t kThemeSetComplexity = 0x10;

// 0 at the end of the file, 1008 on a read error. work holds at least 2,049 bytes; reload is
// handed on to cache_settings.
Status read_gui_config(int file, uint32_t mode, char* work, int reload);

// The code a missing property (one set-flag bit) is taken from; marks frame, style and
// complexity resolved on code. Codes are to be resolved in ascending order.
uint32_t theme_fallback(uint32_t code, uint8_t property);

uint8_t theme_set_flags(uint32_t code);
void theme_set_flags_or(uint32_t code, uint8_t flags);
void theme_set_flags_clear();
