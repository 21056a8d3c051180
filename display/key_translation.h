// Key translation: turns one X key event into the key fields of an engine input message (ASCII
// byte, key code, escape letter, character byte, code point), through the input method's text,
// the key table of special keys and the text the key types.
#pragma once
#include <cstdint>

#include "display/window_record.h"

void key_translate(MessageRecord* message, WindowRecord* window, XKeyEvent* key);
// The lock toggle flipped by key code 106 (MESSAGE_LOCK_TOGGLE or 0).
uint32_t key_lock_toggle();
// Empties the ring of texts typed with the last keys.
void key_ring_forget();
// The whole text (internal form) the last translated key press typed, also when the input
// method committed more than one character with it; empty when it typed none.
const char* key_input_text();
