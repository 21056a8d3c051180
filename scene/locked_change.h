// Changes of the movie database started by the user. A change that meets the database lock held
// by another station does not wait in place, which would keep every window's input waiting: it
// backs out as from any lock it cannot take, having changed nothing, and is run again from its
// start once the lock is free, the lock then taken for it. Meanwhile a progress window shows how
// much of the wait has gone, input to the other windows is held, and its Cancel ends the wait
// with nothing changed; when the lock stays taken for about ten seconds the user is told that
// the database is busy, as a change that waited in place was told.
#pragma once
#include <cstdint>

struct WindowRecord;

struct LockedChange {
  // The change from its start; it takes the database lock as it always does.
  void (*run)(LockedChange* change);
  // Called once when the change is over: run through, cancelled, or given up.
  void (*end)(LockedChange* change);
  void* data;
  WindowRecord* parent;  // the window the progress window opens over, or none
};

// Runs the change at once; when it met the lock held by another station, waits for the lock in
// steps of at most a tenth of a second from the main loop and runs it again. The record stays
// the caller's until its end is called. While one change waits, another that meets the lock is
// told the database is busy at once. Answers whether the change waits (its end comes later).
bool locked_change_start(LockedChange* change);
// Whether a change is running: the database lock is then tried once, without waiting, and a
// lock held by another station is noted with locked_change_busy.
bool locked_change_running();
void locked_change_busy();
// Whether the running change has met the lock held by another station: it takes no lock after
// that, so that nothing of it is done before it runs again.
bool locked_change_met_busy();
// Whether a change waits for the lock (its progress window open).
bool locked_change_waiting();
// While the program's windows close at its end, a change waits for the lock in place as a plain
// call does, since steps from the main loop would end with the program before it is made.
void locked_change_wait_in_place(bool in_place);
