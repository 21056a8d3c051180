// The scan of the system's Video4Linux2 capture devices: the nodes that answer as capture
// devices with streaming, their card names and their modes, and the messages that tell the user
// what went wrong with a device.
#include "capture/v4l2_device.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/videodev2.h>

#include <cstdio>
#include <cstring>

#include "files/message_request.h"
#include "foundation/log.h"
#include "foundation/text_string.h"

namespace {

// The messages of a device: its name is the argument.
constexpr uint32_t kDeniedText = 0x1001C0;
constexpr uint32_t kBusyText = 0x1001C2;
constexpr uint32_t kLostText = 0x1001C4;

V4l2Device g_devices[kV4l2DeviceMax];
int32_t g_count = 0;

// The nodes whose refused permission was told, so that a re-scan does not tell it again.
char g_denied[kV4l2DeviceMax][kV4l2PathSize];
int32_t g_denied_count = 0;

bool denied_told(const char* path) {
  for (int32_t i = 0; i < g_denied_count; ++i)
    if (std::strcmp(g_denied[i], path) == 0) return true;
  return false;
}

void denied_forget(const char* path) {
  for (int32_t i = 0; i < g_denied_count; ++i)
    if (std::strcmp(g_denied[i], path) == 0) {
      std::memcpy(g_denied[i], g_denied[--g_denied_count], kV4l2PathSize);
      return;
    }
}

bool format_taken(uint32_t format) {
  return format == V4L2_PIX_FMT_YUYV || format == V4L2_PIX_FMT_UYVY || format == V4L2_PIX_FMT_MJPEG;
}

// The fastest frame interval of a size, as seconds numerator / denominator; false when the
// device gives none.
bool fastest_interval(int fd, const V4l2Calls* calls, uint32_t format, uint32_t width,
                      uint32_t height, uint32_t* numerator, uint32_t* denominator) {
  bool found = false;
  for (uint32_t index = 0; index < 64; ++index) {
    v4l2_frmivalenum interval{};
    interval.index = index;
    interval.pixel_format = format;
    interval.width = width;
    interval.height = height;
    if (calls->ioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &interval) < 0) break;
    const v4l2_fract f = interval.type == V4L2_FRMIVAL_TYPE_DISCRETE ? interval.discrete
                                                                      : interval.stepwise.min;
    if (f.numerator == 0 || f.denominator == 0) continue;
    // Shorter when n / d < best_n / best_d.
    if (!found || uint64_t(f.numerator) * *denominator < uint64_t(*numerator) * f.denominator) {
      *numerator = f.numerator;
      *denominator = f.denominator;
      found = true;
    }
    if (interval.type != V4L2_FRMIVAL_TYPE_DISCRETE) break;
  }
  return found;
}

// Whether the mode m is faster than the interval n / d, or as fast with a raw format where m
// is motion-JPEG.
bool better(const CardMode& m, uint32_t m_format, bool known, uint32_t n, uint32_t d,
            uint32_t format) {
  if (!known) return false;
  if (!m.rate_known) return true;
  const uint64_t old_rate = uint64_t(m.time_scale) * n, new_rate = uint64_t(d) * uint64_t(m.frame_duration);
  if (new_rate != old_rate) return new_rate > old_rate;
  return m_format == V4L2_PIX_FMT_MJPEG && format != V4L2_PIX_FMT_MJPEG;
}

void mode_offer(V4l2Device* device, int fd, const V4l2Calls* calls, uint32_t format,
                uint32_t width, uint32_t height) {
  if (width == 0 || height == 0 || width > 8192 || height > 8192) return;
  uint32_t n = 0, d = 0;
  const bool known = fastest_interval(fd, calls, format, width, height, &n, &d);
  for (int32_t i = 0; i < device->mode_count; ++i) {
    CardMode& m = device->modes[i];
    if (m.width != int32_t(width) || m.height != int32_t(height)) continue;
    if (better(m, device->formats[i], known, n, d, format)) {
      m.rate_known = true;
      m.frame_duration = n;
      m.time_scale = d;
      device->formats[i] = format;
    }
    return;
  }
  if (device->mode_count >= kV4l2ModeMax) return;
  const int32_t i = device->mode_count++;
  device->modes[i] = CardMode{uint32_t(i + 1), int32_t(width), int32_t(height), known, n, d,
                              kCardProgressive};
  device->formats[i] = format;
}

// The device's own name, without the backslash that the program's texts read as an escape, and
// the name the panel shows: the card and its node.
void names_make(V4l2Device* device, const v4l2_capability& caps) {
  char card[sizeof caps.card + 1] = {};
  std::memcpy(card, caps.card, sizeof caps.card);
  for (char* c = card; *c; ++c)
    if (*c == '\\' || uint8_t(*c) < 0x20) *c = ' ';
  text_copy_chars(card[0] ? card : "Video device", device->card, sizeof device->card);
  char shown[sizeof device->display_name];
  std::snprintf(shown, sizeof shown, "%.31s (%.63s)", device->card, device->path);
  std::memcpy(device->display_name, shown, sizeof shown);
}

// The modes of the open device: one for each frame size it gives in a format the program reads.
void modes_list(V4l2Device* device, int fd, const V4l2Calls* calls) {
  device->mode_count = 0;
  for (uint32_t index = 0; index < 64; ++index) {
    v4l2_fmtdesc format{};
    format.index = index;
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (calls->ioctl(fd, VIDIOC_ENUM_FMT, &format) < 0) break;
    if (!format_taken(format.pixelformat)) continue;
    for (uint32_t s = 0; s < 64; ++s) {
      v4l2_frmsizeenum size{};
      size.index = s;
      size.pixel_format = format.pixelformat;
      if (calls->ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) < 0) break;
      if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
        mode_offer(device, fd, calls, format.pixelformat, size.discrete.width, size.discrete.height);
      } else {
        mode_offer(device, fd, calls, format.pixelformat, size.stepwise.max_width,
                   size.stepwise.max_height);
        break;
      }
    }
  }
}

// Looks at one node: answers true when it is a capture device with modes, written to *device.
bool device_probe(V4l2Device* device, const char* path, const V4l2Calls* calls) {
  text_copy_chars(path, device->path, sizeof device->path);
  const int fd = calls->open(path, O_RDWR | O_NONBLOCK);
  if (fd < 0) {
    if ((errno == EACCES || errno == EPERM) && !denied_told(path)) {
      if (g_denied_count < kV4l2DeviceMax) text_copy_chars(path, g_denied[g_denied_count++], kV4l2PathSize);
      text_copy_chars(path, device->display_name, sizeof device->display_name);
      v4l2_device_tell(device, kV4l2Denied);
    }
    return false;
  }
  denied_forget(path);
  v4l2_capability caps{};
  bool taken = false;
  if (calls->ioctl(fd, VIDIOC_QUERYCAP, &caps) == 0) {
    const uint32_t c = (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
    if ((c & V4L2_CAP_VIDEO_CAPTURE) && (c & V4L2_CAP_STREAMING)) {
      names_make(device, caps);
      modes_list(device, fd, calls);
      taken = device->mode_count > 0;
      if (!taken) log_remark("capture device without a mode the program reads:");
      if (!taken) log_remark(path);
    }
  }
  calls->close(fd);
  return taken;
}

}  // namespace

int32_t v4l2_devices_scan() {
  g_count = 0;
  const V4l2Calls* calls = v4l2_calls();
  if (!calls) return 0;
  char paths[kV4l2DeviceMax][kV4l2PathSize];
  const int found = calls->device_paths(paths, kV4l2DeviceMax);
  for (int i = 0; i < found; ++i) {
    V4l2Device* device = &g_devices[g_count];
    device->mode_count = 0;
    if (!device_probe(device, paths[i], calls)) continue;
    device->source = CardSource{device->card, device->modes, device->mode_count,
                                v4l2_stream_start, v4l2_stream_stop, device,
                                device->display_name, true, v4l2_stream_check};
    device->fd = -1;
    device->failure = 0;
    ++g_count;
  }
  return g_count;
}

int32_t v4l2_device_count() { return g_count; }

CardSource* v4l2_device_source(int32_t index) {
  return index >= 0 && index < g_count ? &g_devices[index].source : nullptr;
}

void v4l2_device_tell(const V4l2Device* device, uint32_t failure) {
  const uint32_t text = failure == kV4l2Denied ? kDeniedText : failure == kV4l2Busy ? kBusyText : kLostText;
  log_remark(device->display_name);
  message_show_name(text, device->display_name);
}
