// Saving the preferences window's choices into the user configuration, and applying its
// picture cache folder. The preferences window keeps its choices in a PreferencesChoices record;
// these functions read and update that record only.
#pragma once
#include <cstdint>

#include "files/message_request.h"
#include "files/user_config.h"
#include "foundation/status.h"
#include "foundation/tag.h"

struct PreferencesChoices {
  uint32_t cores;            // 0-3 (3 default); with cores_on_off only 0 off, non-zero on
  bool cores_on_off;         // the window offers only an on/off choice of cores
  bool fonts_off;            // the user configuration read had NO_FONTS (kept as it was)
  uint32_t cache_mode;       // 0-2
  uint32_t pegbar;           // 0 default, else the value + 1
  uint32_t xsheet_order;     // 0 default, 1 order 0, 2 order 1
  const char* theme;         // the chosen theme entry's name, none: the default theme
  Tag language;              // the chosen language, 0 or -1: the default
  int32_t reminder;          // minutes, negative: the default
  uint32_t cache_sizes[2];   // number with unit bits (kCacheSizeKilo, kCacheSizeMega)
  char cache_folder[kCacheFolderSize];           // as the user edited it
  char cache_folder_accepted[kCacheFolderSize];  // the folder accepted last
  bool gui_changed;          // GUI settings changed: a restart question follows a save
  MessageCallback restart_handling;  // the window's answer to the restart question
};

// The user configuration written from the choices: the variant 2 file when one applies (and the
// variant 1 file too), else the plain file. With flag 0 and GUI settings changed the restart
// question opens. Failures are told in message windows.
void preferences_save_user_config(PreferencesChoices* choices, int flag);
// Checks the cache folder (once more after expanding a leading "~" when it does not open);
// a folder that opens is accepted, saved with flag 1 and the GUI rebuilt with a configuration
// reload. Otherwise the folder accepted before is put back and the directory status answered.
Status preferences_apply_config(PreferencesChoices* choices);

// The flag word of the choices (the bits the user configuration's writer takes).
uint32_t preferences_config_flags(const PreferencesChoices* choices);
