// Movie passwords: the movie list keeps a salted, slow one-way digest (yescrypt from libcrypt)
// in a text of at most 40 bytes, never the password itself. A stored text not in digest form
// was written by an earlier version and is compared as it stands until it is replaced.
#pragma once
#include <cstdint>

#include "foundation/status.h"

constexpr uint32_t kPasswordDigestBytes = 40;

// Writes the digest of a clear password with a new random salt into out (41 bytes).
// 0, or 8 when the digest cannot be made.
Status password_digest(const char* clear, char* out);
// True when the stored text is in digest form.
bool password_is_digest(const char* stored);
// True when the clear password matches the stored text (a digest, or a legacy clear text).
bool password_matches(const char* stored, const char* clear);
