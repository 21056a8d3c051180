// The system calls of the Video4Linux2 capture driver, in one table so that a scripted device
// can stand in for the kernel's in tests. The program installs the system's own calls at its
// start; with none installed the driver finds no device. Errors are told through errno, as
// the system calls tell them.
#pragma once
#include <sys/types.h>

#include <cstddef>

constexpr int kV4l2PathSize = 64;
constexpr int kV4l2DeviceMax = 8;

struct V4l2Calls {
  // The capture device nodes in their number order (/dev/video0, /dev/video1, ...), at most max
  // of them: answers how many it wrote.
  int (*device_paths)(char (*paths)[kV4l2PathSize], int max);
  int (*open)(const char* path, int flags);
  int (*close)(int fd);
  int (*ioctl)(int fd, unsigned long request, void* argument);
  void* (*mmap)(size_t length, int fd, off_t offset);  // MAP_FAILED on failure
  int (*munmap)(void* address, size_t length);
  // Waits up to timeout_ms for a frame: 1 when one is ready, 0 when none came, -1 when the
  // device failed or went away.
  int (*wait)(int fd, int timeout_ms);
};

// The system's own calls.
const V4l2Calls* v4l2_system_calls();
// Puts the calls in place (null: no device is found).
void v4l2_calls_install(const V4l2Calls* calls);
const V4l2Calls* v4l2_calls();
