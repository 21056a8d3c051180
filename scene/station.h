// The station's identity in the shared movie database: its user number (1-255, 0 for none),
// which names its per-user lock file, its temporary files and its entries in the lock registry,
// and the display name other stations show for it. Also the station's scene number counter,
// raised to the highest scene id of its own that a movie's contents cache lists.
#pragma once
#include <cstdint>

uint32_t station_user_number();
// The display name set for the station's user ("" when none: the registry then shows the login
// name).
const char* station_display_name();
// Sets the user number (its low byte) and display name (null: the login name). Takes effect for
// the per-user lock file at the next start of the sheet module.
void station_user_set(uint32_t number, const char* display_name);

// The per-user lock file code: "UL" and two letters for the high and low four bits of
// (user number - 1).
uint32_t user_lock_code(uint32_t user);

uint32_t scene_number_counter();
void scene_number_counter_raise(uint32_t scene_id);
