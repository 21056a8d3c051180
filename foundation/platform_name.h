// Platform names from internal texts: a name or path the user typed, or one built from a scene,
// item or level name, holds backslash escapes ("\:a" for an a with diaeresis); the system and
// every other program know the name only as plain UTF-8. The conversion is made once, where an
// internal text becomes a path handed to the system. Names read from the system are already
// plain and are never passed through it.
#pragma once
#include <cstdint>

#include "foundation/status.h"

// Writes text in platform form: two-byte escapes become their character, accent escapes their
// UTF-8 letter (an accent escape the UTF-8 charmap does not know stays as it is), everything
// else is copied. Never cuts a character; 41487 when the result did not fit (the destination
// still holds a terminated text). Source and destination may be the same buffer.
Status text_platform_name(const char* text, char* destination, uint32_t capacity);
