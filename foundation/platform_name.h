// Platform names from internal texts: a name or path the user typed, or one built from a scene,
// item or level name, holds backslash escapes ("\:a" for an a with diaeresis); the system and
// every other program know the name only as plain UTF-8. The conversion is made once, where an
// internal text becomes a path handed to the system. A name read from the system is plain UTF-8
// too; where it becomes an internal text its backslashes are written as escapes of their own, so
// that the way back to the system gives the same name.
#pragma once
#include <cstdint>

#include "foundation/status.h"

// Writes text in platform form: two-byte escapes become their character, accent escapes their
// UTF-8 letter (an accent escape the UTF-8 charmap does not know stays as it is), everything
// else is copied. Never cuts a character; 41487 when the result did not fit (the destination
// still holds a terminated text). Source and destination may be the same buffer.
Status text_platform_name(const char* text, char* destination, uint32_t capacity);

// Writes a name read from the system as an internal text: each backslash becomes the escape of a
// backslash, everything else is copied. 41487 and an empty destination when the result does not
// fit.
Status text_from_platform_name(const char* name, char* destination, uint32_t capacity);
