// The system's calls of the Video4Linux2 driver: the device nodes listed from /dev, the file,
// ioctl and mapping calls retried when a signal interrupts them, the wait on poll.
#include "capture/v4l2_calls.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Provides the capture driver's table of system calls and keeps a pointer to whichever table is
// installed. The table is not copied, so it has to outlive its use; until v4l2_calls_install runs,
// v4l2_calls answers null. The system's table lists the device nodes by number and repeats ioctl
// and poll while a signal interrupts them.
const V4l2Calls* g_calls = nullptr;

// The number of a "video<N>" node, or -1 for another name.
long node_number(const char* name) {
  // A bare "video" has to be turned away here: strtol would read nothing, leave end at the
  // terminator and give 0, as for "video0".
  if (std::strncmp(name, "video", 5) != 0 || !name[5]) return -1;
  char* end = nullptr;
  long n = std::strtol(name + 5, &end, 10);
  return *end == 0 && n >= 0 ? n : -1;
}

int system_device_paths(char (*paths)[kV4l2PathSize], int max) {
  DIR* folder = opendir("/dev");
  if (!folder) return 0;
  long numbers[64];
  int count = 0;
  while (dirent* entry = readdir(folder)) {
    long n = node_number(entry->d_name);
    if (n >= 0 && count < 64) numbers[count++] = n;
  }
  closedir(folder);
  // Sorts before the cut to max, since readdir promises no order; by number, video10 comes after
  // video2.
  std::sort(numbers, numbers + count);
  count = std::min(count, max);
  for (int i = 0; i < count; ++i) std::snprintf(paths[i], kV4l2PathSize, "/dev/video%ld", numbers[i]);
  return count;
}

// O_CLOEXEC keeps the descriptor from passing to programs the process executes.
int system_open(const char* path, int flags) { return ::open(path, flags | O_CLOEXEC); }
int system_close(int fd) { return ::close(fd); }

int system_ioctl(int fd, unsigned long request, void* argument) {
  int result;
  do result = ::ioctl(fd, request, argument);
  while (result < 0 && errno == EINTR);
  return result;
}

void* system_mmap(size_t length, int fd, off_t offset) {
  return ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
}

int system_munmap(void* address, size_t length) { return ::munmap(address, length); }

int system_wait(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  int result;
  do result = ::poll(&p, 1, timeout_ms);
  while (result < 0 && errno == EINTR);
  // poll reports these events unasked; tested first, they make a failed device answer -1 even with
  // a frame ready.
  if (result < 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return -1;
  return result > 0 ? 1 : 0;
}

const V4l2Calls kSystemCalls{system_device_paths, system_open, system_close, system_ioctl,
                             system_mmap, system_munmap, system_wait};

}  // namespace

const V4l2Calls* v4l2_system_calls() { return &kSystemCalls; }
void v4l2_calls_install(const V4l2Calls* calls) { g_calls = calls; }
const V4l2Calls* v4l2_calls() { return g_calls; }
