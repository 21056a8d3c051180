// Windows: initialising, listing (list 1 normal windows, list 2 polled windows), opening,
// closing and removing them, bringing an open one to the front, and the default window handler
// and owner. A dialog that closes while it is the active window hands the activation back to
// the window it was opened over.
#pragma once
#include <cstdint>

#include "display/window_record.h"
#include "foundation/status.h"

void window_init(WindowRecord* window);
void window_add(WindowRecord* window);
void window_add_polled(WindowRecord* window);
Status window_open(WindowRecord* window);
void window_close(WindowRecord* window);
void window_close_if_open(WindowRecord* window);
// Brings an open window in front of the others and makes it the active one; it takes the X
// focus when the active window holds it (keys that follow the pointer keep doing so).
void window_to_front(WindowRecord* window);
void window_remove(WindowRecord* window);
void window_unlink(WindowRecord* window);
int window_default_handler(MessageRecord* message);
WindowRecord* window_list_head(uint32_t kind);
void window_default_owner_set(WindowRecord* window);
WindowRecord* window_default_owner_get();
