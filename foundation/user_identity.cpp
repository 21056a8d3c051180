// The user's name and the per-user and per-host variants of configuration files.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/data_tree.h"
#include "foundation/service_hooks.h"

namespace {
// Holds the last negative mode given to config_variant_suffix with a null path, while
// g_master_mode takes zero and positive ones. Both stay in force for later calls until
// config_variant_reset.
int32_t g_variant_mode = 0;
int32_t g_master_mode = 0;

// The limit counts characters without the terminator, so the buffer needs limit + 1 bytes. A
// buffer already at the limit stays as it is.
void append_cut(char* buffer, const char* text, size_t limit) {
  size_t length = std::strlen(buffer);
  size_t add = std::strlen(text);
  if (length + add > limit) add = length < limit ? limit - length : 0;
  std::memcpy(buffer + length, text, add);
  buffer[length + add] = 0;
}
}  // namespace

Status user_name(char* buffer, int with_host) {
  buffer[0] = 0;
  const char* name = nullptr;
  struct passwd entry;
  struct passwd* found = nullptr;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf answers -1 when the system states no maximum, hence the fixed size.
  std::vector<char> pw_buffer(size > 0 ? size_t(size) : 16384);
  if (getpwuid_r(getuid(), &entry, pw_buffer.data(), pw_buffer.size(), &found) == 0 && found &&
      found->pw_name && found->pw_name[0]) {
    name = found->pw_name;
  }
  for (const char* variable : {"USER", "LOGNAME", "USERNAME"}) {
    if (name) break;
    name = std::getenv(variable);
  }
  if (!name) return STATUS_FAILED;
  append_cut(buffer, name, 31);
  const char* host = std::getenv("HOSTNAME");
  // From 30 characters on, "@" and one host character no longer fit into 31. The caller's buffer
  // must hold 32 bytes.
  if (with_host && host && std::strlen(buffer) < 30) {
    append_cut(buffer, "@", 31);
    append_cut(buffer, host, 31);
  }
  return STATUS_OK;
}

void config_variant_reset() {
  g_variant_mode = 0;
  g_master_mode = 0;
}

// A null path makes this a setter, answering STATUS_NONE. With a path, the suffix is appended in
// place, so path must have kPathSize bytes; STATUS_FAILED leaves it unchanged.
Status config_variant_suffix(char* path, int32_t mode) {
  if (!path) {
    if (mode < 0) {
      g_variant_mode = mode;
    } else {
      g_master_mode = mode;
    }
    return STATUS_NONE;
  }
  char suffix[80] = "";
  bool user_or_host = false;
  auto user_part = [&] {
    const char* login = hook_login_name();
    if (!login[0]) return;
    append_cut(suffix, ".", 32);
    append_cut(suffix, login, 32);
    user_or_host = true;
  };
  auto host_part = [&] {
    const char* host = std::getenv("HOSTNAME");
    if (!host) return;
    // The host gets its own 32 characters after the user part, dot included, so both together with
    // ".m" need at most 66 of the 80 bytes.
    size_t start = std::strlen(suffix);
    append_cut(suffix, ".", start + 1);
    append_cut(suffix, host, start + 32);
    user_or_host = true;
  };
  // In mode 0 a master mode of 1 fills in ".m", which makes the user and host branch below skip
  // itself; 2 goes on to that branch with an empty suffix.
  if (mode == 0) {
    if (g_master_mode == 1) {
      std::strcpy(suffix, ".m");
    } else if (g_master_mode != 2) {
      return STATUS_NONE;
    }
  }
  if (mode == 2) {
    if (g_variant_mode == -6) user_part();
  } else if (!suffix[0]) {
    if (g_variant_mode == -2 || g_variant_mode == -6) user_part();
    if (g_variant_mode < -3) host_part();
  }
  if (user_or_host && g_master_mode != 0) append_cut(suffix, ".m", sizeof suffix - 1);
  if (!suffix[0]) return STATUS_NONE;
  if (std::strlen(path) + std::strlen(suffix) + 1 > kPathSize) return STATUS_FAILED;
  std::strcat(path, suffix);
  return STATUS_OK;
}
