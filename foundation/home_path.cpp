// Expansion of a leading '~' in a path.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/data_tree.h"

namespace {
// Replaces a leading "~" or "~user" inside the caller's buffer, using HOME for the plain form and
// the password database for a named user. An unknown user falls back to HOME, and a missing HOME
// to ".". A result that does not fit leaves the path unchanged and returns 0.
const char* home_or_dot() {
  const char* home = std::getenv("HOME");
  return home ? home : ".";
}
}  // namespace

Status expand_home_in(char* path, uint32_t capacity) {
  if (path[0] != '~') return STATUS_NONE;
  const char* rest = std::strchr(path, '/');
  if (!rest) rest = path + std::strlen(path);
  size_t user_length = size_t(rest - path - 1);

  const char* replacement = nullptr;
  // Declared at this level because replacement may point into it until the final copy.
  std::vector<char> pw_buffer;
  struct passwd entry;
  if (user_length == 0) {
    replacement = home_or_dot();
  } else {
    char user[256];
    if (user_length >= sizeof user) return 0;
    std::memcpy(user, path + 1, user_length);
    user[user_length] = 0;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    pw_buffer.resize(size > 0 ? size_t(size) : 16384);
    struct passwd* found = nullptr;
    if (getpwnam_r(user, &entry, pw_buffer.data(), pw_buffer.size(), &found) == 0 && found &&
        found->pw_dir) {
      replacement = found->pw_dir;
    } else {
      replacement = home_or_dot();
    }
  }
  size_t replacement_length = std::strlen(replacement);
  // With HOME as "/" and the path "~/x", skipping one slash gives "/x" rather than "//x".
  if (replacement_length > 0 && replacement[replacement_length - 1] == '/' && rest[0] == '/') {
    rest += 1;
  }
  size_t rest_length = std::strlen(rest);
  // The extra 1 is the terminator.
  if (replacement_length + rest_length + 1 > capacity) return 0;
  // The rest lies inside path: move it into place first, then put the replacement before it.
  std::memmove(path + replacement_length, rest, rest_length + 1);
  std::memcpy(path, replacement, replacement_length);
  return STATUS_NONE;
}

Status expand_home(char* path) { return expand_home_in(path, kPathSize); }
