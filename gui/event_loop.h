// The one main loop of the program: while any window exists, each pass handles a caught fault,
// else the oldest posted message, else the urgent tasks, else the idle tasks, else an idle poll
// of a polled window, and only with nothing pending waits for display input. Every pass
// delivers at most one message; replies go back to their senders.
#pragma once
#include "display/window_record.h"

// Returns 0 when no window is left.
int event_loop();
// The same loop, asked before each pass whether to stop: answers 1 when `done` ended it, 0 when
// no window is left. (For the program's own tests, which drive the loop between their steps.)
int event_loop_until(bool (*done)(void* data), void* data);

// The application's answer to a caught fault: told the signal's name (none when unknown). Until
// the application shell sets one, the engine logs that it has none and rings the bell.
using ExceptionHook = void (*)(const char* signal_name);
void engine_exception_hook_set(ExceptionHook hook);
