// The station's user number, display name, per-user lock and scene number counter.
#include "scene/station.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "foundation/data_tree.h"

namespace {
constexpr uint32_t kDisplayNameSize = 64;
uint32_t g_user = 0;
char g_display[kDisplayNameSize] = "";
uint32_t g_scene_counter = 0;
int g_lock = -1;           // the descriptor holding the per-user lock
uint32_t g_lock_user = 0;  // the number it locks

constexpr uint32_t kUsers = 255;

// The lock file this station's claim made itself ("" when it was there before), which a start
// that fails takes away again.
char g_lock_made[kPathSize] = "";

// The lock of a number: the descriptor, -1 when another program holds it, -2 when the lock
// file cannot be opened at all. `made` gets the file's path when this call made it, else "".
int lock_try(uint32_t user, char* made) {
  char path[kPathSize];
  made[0] = 0;
  if (tagged_file_path(path, make_tag("LOCK"), user_lock_code(user)) != STATUS_OK) return -2;
  bool created = true;
  int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0664);
  if (fd < 0 && errno == EEXIST) {
    created = false;
    fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0664);
  }
  if (fd < 0) return -2;
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(fd, F_SETLK, &lock) == 0) {
    if (created) std::snprintf(made, kPathSize, "%s", path);
    return fd;
  }
  const int error = errno;
  if (created) unlink(path);
  close(fd);
  return error == EACCES || error == EAGAIN ? -1 : -2;
}
}  // namespace

uint32_t station_user_number() { return g_user; }

const char* station_display_name() { return g_display; }

void station_user_set(uint32_t number, const char* display_name) {
  g_user = number & 0xFF;
  g_display[0] = 0;
  if (display_name) {
    std::strncpy(g_display, display_name, kDisplayNameSize - 1);
    g_display[kDisplayNameSize - 1] = 0;
  }
}

uint32_t user_lock_code(uint32_t user) {
  uint32_t n = user - 1;
  return (uint32_t('U') << 24) | (uint32_t('L') << 16) | ((uint32_t('A') + ((n >> 4) & 15)) << 8) |
         (uint32_t('A') + (n & 15));
}

uint32_t scene_number_counter() { return g_scene_counter; }

void scene_number_counter_raise(uint32_t scene_id) {
  if (scene_id > g_scene_counter) g_scene_counter = scene_id;
}

int station_user_lock_claim(uint32_t first) {
  if (first == 0 || first > kUsers) first = 1;
  char display[kDisplayNameSize];
  std::memcpy(display, g_display, sizeof display);
  for (uint32_t n = 0; n < kUsers; ++n) {
    const uint32_t user = (first - 1 + n) % kUsers + 1;
    int fd = g_lock;
    if (user != g_lock_user || g_lock < 0) {
      char made[kPathSize];
      fd = lock_try(user, made);
      if (fd == -2) return -2;
      if (fd < 0) continue;
      station_user_lock_release();
      g_lock = fd;
      g_lock_user = user;
      std::memcpy(g_lock_made, made, sizeof g_lock_made);
    }
    station_user_set(user, display[0] ? display : nullptr);
    return fd;
  }
  return -1;
}

bool station_user_lock_held() { return g_lock >= 0 && g_lock_user == g_user && g_user != 0; }

void station_user_lock_release() {
  if (g_lock >= 0) close(g_lock);
  g_lock = -1;
  g_lock_user = 0;
  g_lock_made[0] = 0;
}

void station_user_lock_withdraw() {
  // The file goes while this process still holds its lock, so no other start is using it.
  if (g_lock >= 0 && g_lock_made[0]) unlink(g_lock_made);
  station_user_lock_release();
}
