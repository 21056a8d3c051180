// The station's user number for a run: the lowest number from 1 to 255 whose per-user lock file
// no running program holds. Claiming it takes that lock before the modules start, so two
// programs starting together on the shared data tree never get the same number; their scene
// numbers, temporary files and lock registry entries stay apart. Without a lock folder (first
// run) the station has no number.
#pragma once

// Answers the descriptor that holds the claimed lock, or -1 (no number: user number 0).
int station_user_claim();
// Gives the number back at the end of a run; a run that did not start (its modules failed)
// also takes away the lock file when the claim made it.
void station_user_release(int descriptor, bool started);
