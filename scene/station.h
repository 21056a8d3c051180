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

// Takes the per-user lock of the first number from `first` on (going round through 255 to 1)
// that no other program holds, and makes it the station's number (the display name stays).
// Answers the descriptor, -1 when every number is held, or -2 when the lock folder cannot be
// used (the number is then left as it was). The lock is the process's: record locks belong to
// a process, so the station keeps one descriptor and never opens the file a second time.
int station_user_lock_claim(uint32_t first);
// Whether the station holds the per-user lock of its present number.
bool station_user_lock_held();
void station_user_lock_release();
// The same for a start that failed: the lock file goes too when this station's claim made it.
void station_user_lock_withdraw();

uint32_t scene_number_counter();
void scene_number_counter_raise(uint32_t scene_id);
