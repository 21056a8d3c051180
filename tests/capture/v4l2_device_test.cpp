// The Video4Linux2 driver of the capture-card layer against a scripted device that stands in
// for the kernel through the driver's table of system calls: the devices listed and their modes
// (the capture card digitizer naming the device as the system does and offering its small
// sizes), frames of each pixel format reaching the layer's callback as U Y0 V Y1 (motion-JPEG
// frames made by libjpeg's cjpeg, with and without their Huffman tables), damaged and short
// frames dropped whole, an unplug while streaming, a busy device, a refused permission told
// once each, and a device plugged in after the first scan.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture/capture_card.h"
#include "capture/card_layer.h"
#include "capture/v4l2_calls.h"
#include "capture/v4l2_device.h"
#include "foundation/class_registry.h"
#include "image/preferred_devices.h"
#include "tests/support/log_capture.h"

namespace {

struct ScriptSize {
  uint32_t width, height;
  std::vector<std::pair<uint32_t, uint32_t>> intervals;  // numerator, denominator
};

struct ScriptFormat {
  uint32_t pixel_format;
  std::vector<ScriptSize> sizes;
};

// One frame the device delivers: its bytes (at most the buffer's length), how many it says it
// used, and its flags.
struct ScriptFrame {
  std::vector<uint8_t> bytes;
  size_t used;
  uint32_t flags;
};

struct ScriptDevice {
  std::string path;
  std::string card;
  uint32_t caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
  int open_error = 0;    // errno of every open
  int format_error = 0;  // errno of VIDIOC_S_FMT
  std::vector<ScriptFormat> formats;
  uint32_t bytes_per_line_pad = 0;
  // Streaming.
  std::deque<ScriptFrame> frames;
  bool unplug_after_frames = false;  // the device goes away once its frames are delivered
  uint32_t width = 0, height = 0, pixel_format = 0;
  size_t buffer_length = 0;
  std::vector<std::vector<uint8_t>> buffers;
  std::deque<uint32_t> queued;
  bool streaming = false;
};

// The scripted system: its devices by path, the open descriptors, and a lock the driver
// thread and the test share.
struct Script {
  std::vector<ScriptDevice> devices;
  std::map<int, ScriptDevice*> open;
  int next_fd = 100;
  std::mutex mutex;
  std::condition_variable changed;
  int opens = 0;
};

Script* g_script = nullptr;

ScriptDevice* device_of(int fd) {
  auto it = g_script->open.find(fd);
  return it == g_script->open.end() ? nullptr : it->second;
}

int fail(int error) {
  errno = error;
  return -1;
}

int script_paths(char (*paths)[kV4l2PathSize], int max) {
  std::lock_guard<std::mutex> lock(g_script->mutex);
  int n = 0;
  for (const ScriptDevice& d : g_script->devices)
    if (n < max) std::snprintf(paths[n++], kV4l2PathSize, "%s", d.path.c_str());
  return n;
}

int script_open(const char* path, int) {
  std::lock_guard<std::mutex> lock(g_script->mutex);
  ++g_script->opens;
  for (ScriptDevice& d : g_script->devices)
    if (d.path == path) {
      if (d.open_error) return fail(d.open_error);
      const int fd = g_script->next_fd++;
      g_script->open[fd] = &d;
      return fd;
    }
  return fail(ENOENT);
}

int script_close(int fd) {
  std::lock_guard<std::mutex> lock(g_script->mutex);
  return g_script->open.erase(fd) ? 0 : fail(EBADF);
}

const ScriptSize* size_of(const ScriptDevice& d, uint32_t format, uint32_t w, uint32_t h) {
  for (const ScriptFormat& f : d.formats)
    if (f.pixel_format == format)
      for (const ScriptSize& s : f.sizes)
        if (s.width == w && s.height == h) return &s;
  return nullptr;
}

int device_ioctl(ScriptDevice& d, unsigned long request, void* argument) {
  switch (request) {
    case VIDIOC_QUERYCAP: {
      auto* caps = static_cast<v4l2_capability*>(argument);
      std::snprintf(reinterpret_cast<char*>(caps->card), sizeof caps->card, "%s", d.card.c_str());
      caps->capabilities = d.caps | V4L2_CAP_DEVICE_CAPS;
      caps->device_caps = d.caps;
      return 0;
    }
    case VIDIOC_ENUM_FMT: {
      auto* f = static_cast<v4l2_fmtdesc*>(argument);
      if (f->index >= d.formats.size()) return fail(EINVAL);
      f->pixelformat = d.formats[f->index].pixel_format;
      return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
      auto* s = static_cast<v4l2_frmsizeenum*>(argument);
      for (const ScriptFormat& f : d.formats)
        if (f.pixel_format == s->pixel_format && s->index < f.sizes.size()) {
          s->type = V4L2_FRMSIZE_TYPE_DISCRETE;
          s->discrete.width = f.sizes[s->index].width;
          s->discrete.height = f.sizes[s->index].height;
          return 0;
        }
      return fail(EINVAL);
    }
    case VIDIOC_ENUM_FRAMEINTERVALS: {
      auto* i = static_cast<v4l2_frmivalenum*>(argument);
      const ScriptSize* s = size_of(d, i->pixel_format, i->width, i->height);
      if (!s || i->index >= s->intervals.size()) return fail(EINVAL);
      i->type = V4L2_FRMIVAL_TYPE_DISCRETE;
      i->discrete.numerator = s->intervals[i->index].first;
      i->discrete.denominator = s->intervals[i->index].second;
      return 0;
    }
    case VIDIOC_S_FMT: {
      if (d.format_error) return fail(d.format_error);
      auto* f = static_cast<v4l2_format*>(argument);
      if (!size_of(d, f->fmt.pix.pixelformat, f->fmt.pix.width, f->fmt.pix.height)) return fail(EINVAL);
      d.width = f->fmt.pix.width;
      d.height = f->fmt.pix.height;
      d.pixel_format = f->fmt.pix.pixelformat;
      f->fmt.pix.bytesperline = d.pixel_format == V4L2_PIX_FMT_MJPEG ? 0 : d.width * 2 + d.bytes_per_line_pad;
      return 0;
    }
    case VIDIOC_S_PARM: return 0;
    case VIDIOC_REQBUFS: {
      auto* r = static_cast<v4l2_requestbuffers*>(argument);
      d.buffers.assign(r->count, {});
      d.buffer_length = size_t(d.width * 2 + d.bytes_per_line_pad) * d.height;
      for (auto& b : d.buffers) b.assign(d.buffer_length, 0);
      d.queued.clear();
      return 0;
    }
    case VIDIOC_QUERYBUF: {
      auto* b = static_cast<v4l2_buffer*>(argument);
      if (b->index >= d.buffers.size()) return fail(EINVAL);
      b->length = uint32_t(d.buffer_length);
      b->m.offset = b->index * 4096;
      return 0;
    }
    case VIDIOC_QBUF: {
      auto* b = static_cast<v4l2_buffer*>(argument);
      if (b->index >= d.buffers.size()) return fail(EINVAL);
      d.queued.push_back(b->index);
      return 0;
    }
    case VIDIOC_DQBUF: {
      auto* b = static_cast<v4l2_buffer*>(argument);
      if (d.frames.empty() || d.queued.empty()) return fail(d.unplug_after_frames ? ENODEV : EAGAIN);
      ScriptFrame frame = std::move(d.frames.front());
      d.frames.pop_front();
      b->index = d.queued.front();
      d.queued.pop_front();
      std::vector<uint8_t>& memory = d.buffers[b->index];
      std::memcpy(memory.data(), frame.bytes.data(), std::min(frame.bytes.size(), memory.size()));
      b->bytesused = uint32_t(frame.used);
      b->flags = frame.flags;
      g_script->changed.notify_all();
      return 0;
    }
    case VIDIOC_STREAMON: d.streaming = true; return 0;
    case VIDIOC_STREAMOFF: d.streaming = false; return 0;
    default: return fail(ENOTTY);
  }
}

int script_ioctl(int fd, unsigned long request, void* argument) {
  std::lock_guard<std::mutex> lock(g_script->mutex);
  ScriptDevice* d = device_of(fd);
  return d ? device_ioctl(*d, request, argument) : fail(EBADF);
}

void* script_mmap(size_t length, int fd, off_t offset) {
  std::lock_guard<std::mutex> lock(g_script->mutex);
  ScriptDevice* d = device_of(fd);
  const size_t index = size_t(offset / 4096);
  if (!d || index >= d->buffers.size() || length > d->buffers[index].size()) return MAP_FAILED;
  return d->buffers[index].data();
}

int script_munmap(void*, size_t) { return 0; }

int script_wait(int fd, int timeout_ms) {
  std::unique_lock<std::mutex> lock(g_script->mutex);
  ScriptDevice* d = device_of(fd);
  if (!d) return -1;
  auto ready = [d] { return (!d->frames.empty() && !d->queued.empty()) || d->frames.empty(); };
  g_script->changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready);
  if (!d->frames.empty() && !d->queued.empty()) return 1;
  if (d->frames.empty() && d->unplug_after_frames) return -1;
  lock.unlock();
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return 0;
}

const V4l2Calls kScriptCalls{script_paths, script_open, script_close, script_ioctl,
                             script_mmap, script_munmap, script_wait};

// The layer's callback as the capture card installs it: records each frame it is handed.
struct Recorder {
  CardInputCallback callback{};
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<std::vector<uint8_t>> frames;  // tightly packed U Y0 V Y1 rows
  int32_t width = 0, height = 0;

  static uint32_t add_ref(CardInputCallback*) { return 1; }
  static uint32_t release(CardInputCallback*) { return 0; }
  static Status changed(CardInputCallback*) { return STATUS_OK; }
  static Status frame(CardInputCallback* c, const CardFrame* video, const void*) {
    auto* r = reinterpret_cast<Recorder*>(c);
    std::vector<uint8_t> packed;
    for (int32_t y = 0; y < video->height; ++y) {
      const uint8_t* row = video->bytes + y * video->row_bytes;
      packed.insert(packed.end(), row, row + int64_t(video->width) * 2);
    }
    std::lock_guard<std::mutex> lock(r->mutex);
    r->width = video->width;
    r->height = video->height;
    r->frames.push_back(std::move(packed));
    r->arrived.notify_all();
    return STATUS_OK;
  }
  Recorder() { callback = CardInputCallback{add_ref, release, changed, frame}; }

  // Waits until n frames arrived (the driver's thread delivers them).
  bool wait_for(size_t n) {
    std::unique_lock<std::mutex> lock(mutex);
    return arrived.wait_for(lock, std::chrono::seconds(10), [&] { return frames.size() >= n; });
  }
};

std::vector<uint8_t> packed_frame(uint32_t width, uint32_t height, uint32_t pad, uint8_t seed) {
  std::vector<uint8_t> bytes(size_t(width * 2 + pad) * height);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + seed);
  return bytes;
}

// A picture of four flat colour blocks (aligned to the JPEG's blocks) as a PPM, and its YCbCr.
struct Block {
  uint8_t r, g, b;
};
constexpr Block kBlocks[4] = {{200, 40, 40}, {40, 180, 60}, {30, 60, 210}, {230, 230, 230}};

std::string flat_ppm(int32_t width, int32_t height) {
  std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const Block& c = kBlocks[(y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1)];
      ppm += char(c.r);
      ppm += char(c.g);
      ppm += char(c.b);
    }
  return ppm;
}

void ycc_of(const Block& c, int* y, int* u, int* v) {
  *y = int(0.299 * c.r + 0.587 * c.g + 0.114 * c.b + 0.5);
  *u = int(128 - 0.168736 * c.r - 0.331264 * c.g + 0.5 * c.b + 0.5);
  *v = int(128 + 0.5 * c.r - 0.418688 * c.g - 0.081312 * c.b + 0.5);
}

// The picture compressed by libjpeg's cjpeg with the sampling given ("2x1", "2x2").
std::vector<uint8_t> cjpeg(const std::string& ppm, const char* sampling) {
  char in[] = "/tmp/v4l2_frame_XXXXXX";
  const int fd = mkstemp(in);
  if (fd < 0) return {};
  const bool written = write(fd, ppm.data(), ppm.size()) == ssize_t(ppm.size());
  close(fd);
  const std::string out = std::string(in) + ".jpg";
  const std::string command = std::string("cjpeg -quality 95 -sample ") + sampling + " -outfile " + out + " " + in;
  std::vector<uint8_t> bytes;
  if (written && std::system(command.c_str()) == 0) {
    std::ifstream file(out, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(file), {});
  }
  unlink(in);
  unlink(out.c_str());
  return bytes;
}

// The JPEG without its Huffman table segments, as motion-JPEG devices send their frames.
std::vector<uint8_t> without_tables(const std::vector<uint8_t>& jpeg) {
  std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
  size_t i = 2;
  while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF) {
    const uint8_t marker = jpeg[i + 1];
    const size_t length = size_t(jpeg[i + 2]) << 8 | jpeg[i + 3];
    if (marker == 0xDA) break;
    if (marker != 0xC4) out.insert(out.end(), jpeg.begin() + long(i), jpeg.begin() + long(i + 2 + length));
    i += 2 + length;
  }
  out.insert(out.end(), jpeg.begin() + long(i), jpeg.end());
  return out;
}

ScriptDevice webcam(const char* path, const char* card) {
  ScriptDevice d;
  d.path = path;
  d.card = card;
  d.formats = {{V4L2_PIX_FMT_YUYV, {{640, 480, {{1, 30}, {1, 15}}}, {1280, 720, {{1, 10}}}}},
               {V4L2_PIX_FMT_MJPEG, {{1280, 720, {{1, 30}}}, {1920, 1080, {{1, 30}}}}}};
  return d;
}

class V4l2DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_script = &script_;
    v4l2_calls_install(&kScriptCalls);
  }
  void TearDown() override {
    if (card_) {
      card_input_stop(card_);
      card_input_set_callback(card_, nullptr);
    }
    v4l2_devices_scan();
    v4l2_calls_install(nullptr);
    v4l2_devices_scan();
    g_script = nullptr;
  }
  // The first card of the layer after a fresh walk.
  CardSource* first_card() {
    int32_t position = 0;
    return card_next(&position);
  }
  // Streams the mode of the given size from the first card into the recorder.
  void stream(int32_t width, int32_t height) {
    card_ = first_card();
    ASSERT_NE(card_, nullptr);
    const CardMode* mode = nullptr;
    for (int32_t i = 0; i < card_->mode_count; ++i)
      if (card_->modes[i].width == width && card_->modes[i].height == height) mode = &card_->modes[i];
    ASSERT_NE(mode, nullptr);
    card_input_set_callback(card_, &recorder_.callback);
    card_input_enable(card_, mode->id);
    card_input_start(card_);
  }
  ScriptDevice& device(size_t i) { return script_.devices[i]; }
  void frames_add(ScriptDevice& d, std::vector<ScriptFrame> frames) {
    std::lock_guard<std::mutex> lock(script_.mutex);
    for (ScriptFrame& f : frames) d.frames.push_back(std::move(f));
    script_.changed.notify_all();
  }

  Script script_;
  Recorder recorder_;
  CardSource* card_ = nullptr;
};

TEST_F(V4l2DeviceTest, ListsCaptureDevicesWithTheirCardNamesAndOneModeASize) {
  script_.devices.push_back(webcam("/dev/video0", "HD Webcam"));
  ScriptDevice metadata = webcam("/dev/video1", "HD Webcam");
  metadata.caps = V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING;  // the webcam's second node
  script_.devices.push_back(metadata);
  ScriptDevice other = webcam("/dev/video2", "Capture\\Stick");
  other.formats = {{V4L2_PIX_FMT_UYVY, {{1920, 1080, {{1001, 30000}}}}}};
  script_.devices.push_back(other);
  ScriptDevice unread = webcam("/dev/video3", "Raw only");
  unread.formats = {{V4L2_PIX_FMT_SGRBG8, {{640, 480, {{1, 30}}}}}};
  script_.devices.push_back(unread);

  int32_t position = 0;
  CardSource* first = card_next(&position);
  CardSource* second = card_next(&position);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(card_next(&position), nullptr) << "the metadata node and the raw-only device are no cards";
  EXPECT_EQ(script_.opens, 4) << "the scan opens each node once";
  EXPECT_STREQ(first->model_name, "HD Webcam");
  EXPECT_STREQ(first->display_name, "HD Webcam (/dev/video0)");
  EXPECT_STREQ(second->display_name, "Capture Stick (/dev/video2)") << "no escape in the name";
  EXPECT_TRUE(first->all_sizes);

  struct Expected {
    int32_t width, height;
    int64_t duration, scale;
  };
  // 1280x720 comes at 30 frames a second as motion-JPEG, faster than its YUYV.
  const Expected expected[] = {{640, 480, 1, 30}, {1280, 720, 1, 30}, {1920, 1080, 1, 30}};
  ASSERT_EQ(first->mode_count, 3);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(first->modes[i].width, expected[i].width);
    EXPECT_EQ(first->modes[i].height, expected[i].height);
    EXPECT_TRUE(first->modes[i].rate_known);
    EXPECT_EQ(first->modes[i].frame_duration, expected[i].duration);
    EXPECT_EQ(first->modes[i].time_scale, expected[i].scale);
    EXPECT_EQ(first->modes[i].field_dominance, kCardProgressive);
  }
  EXPECT_EQ(second->modes[0].frame_duration, 1001);
  EXPECT_EQ(second->modes[0].time_scale, 30000);
}

TEST_F(V4l2DeviceTest, TheCaptureCardNamesTheDeviceAsTheSystemDoesAndOffersItsSmallSizes) {
  script_.devices.push_back(webcam("/dev/video0", "HD Webcam"));
  ASSERT_EQ(registry_init(), STATUS_OK);
  preferred_capture_device(nullptr, 1);
  vdigi_default_clear();
  probe_decklink();
  const CaptureCard* card = capture_card();
  EXPECT_TRUE(card->device.flags & kCardRegistered);
  EXPECT_STREQ(card->display_name, "HD Webcam (/dev/video0)");
  ASSERT_EQ(card->mode_count, 3);
  EXPECT_STREQ(card->names[0], "480p30");
  EXPECT_STREQ(card->names[1], "720p30");
  EXPECT_STREQ(card->names[2], "1080p30");
  capture_card_remove();
  decklink_close();
  vdigi_default_clear();
  registry_exit();
}

// Frames of each raw format reach the callback as U Y0 V Y1, row padding left out.
TEST_F(V4l2DeviceTest, RawFramesOfEachFormatArriveAsUyvy) {
  struct Case {
    uint32_t format;
    bool swapped;  // YUYV: Y0 U Y1 V
  };
  for (const Case& c : {Case{V4L2_PIX_FMT_YUYV, true}, Case{V4L2_PIX_FMT_UYVY, false}}) {
    SCOPED_TRACE(c.format == V4L2_PIX_FMT_YUYV ? "YUYV" : "UYVY");
    script_.devices.clear();
    ScriptDevice d = webcam("/dev/video0", "Cam");
    d.formats = {{c.format, {{64, 8, {{1, 30}}}}}};
    d.bytes_per_line_pad = 16;
    script_.devices.push_back(d);
    recorder_.frames.clear();
    stream(64, 8);
    const std::vector<uint8_t> sent = packed_frame(64, 8, 16, 3);
    frames_add(device(0), {{sent, sent.size(), 0}});
    ASSERT_TRUE(recorder_.wait_for(1));
    card_input_stop(card_);
    const std::vector<uint8_t>& got = recorder_.frames[0];
    ASSERT_EQ(got.size(), size_t(64 * 2 * 8));
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = 0; x < 64 * 2; x += 4) {
        const uint8_t* s = &sent[size_t(y * (64 * 2 + 16) + x)];
        const uint8_t* o = &got[size_t(y * 64 * 2 + x)];
        const uint8_t want[4] = {c.swapped ? s[1] : s[0], c.swapped ? s[0] : s[1],
                                 c.swapped ? s[3] : s[2], c.swapped ? s[2] : s[3]};
        ASSERT_EQ(std::memcmp(o, want, 4), 0) << "row " << y << " byte " << x;
      }
    card_input_set_callback(card_, nullptr);
    card_ = nullptr;
  }
}

// Motion-JPEG frames, 4:2:2, 4:2:0 and 4:4:4, with their tables and without (as most webcams send
// them), decode to the picture's own luma and chroma.
TEST_F(V4l2DeviceTest, MotionJpegFramesDecodeToThePicturesYuvWithOrWithoutTheirTables) {
  const int32_t width = 64, height = 32;
  const std::string ppm = flat_ppm(width, height);
  ScriptDevice d = webcam("/dev/video0", "Cam");
  d.formats = {{V4L2_PIX_FMT_MJPEG, {{uint32_t(width), uint32_t(height), {{1, 30}}}}}};
  script_.devices.push_back(d);
  stream(width, height);
  std::vector<std::vector<uint8_t>> sent;
  for (const char* sampling : {"2x1", "2x2", "1x1"}) {
    const std::vector<uint8_t> jpeg = cjpeg(ppm, sampling);
    ASSERT_FALSE(jpeg.empty()) << "cjpeg made no file";
    sent.push_back(jpeg);
    sent.push_back(without_tables(jpeg));
    ASSERT_LT(sent.back().size(), jpeg.size());
  }
  for (const std::vector<uint8_t>& jpeg : sent) frames_add(device(0), {{jpeg, jpeg.size(), 0}});
  ASSERT_TRUE(recorder_.wait_for(sent.size()));
  for (size_t n = 0; n < sent.size(); ++n) {
    SCOPED_TRACE("frame " + std::to_string(n));
    const std::vector<uint8_t>& got = recorder_.frames[n];
    ASSERT_EQ(got.size(), size_t(width * 2 * height));
    if (n % 2) EXPECT_EQ(got, recorder_.frames[n - 1]) << "the standard tables are the file's";
    // The middle of each block, away from its edges.
    for (int block = 0; block < 4; ++block) {
      const int32_t x = (block % 2) * width / 2 + width / 4, y = (block / 2) * height / 2 + height / 4;
      int wy, wu, wv;
      ycc_of(kBlocks[block], &wy, &wu, &wv);
      const uint8_t* p = &got[size_t(y * width * 2 + x * 2)];
      EXPECT_NEAR(p[0], wu, 3);
      EXPECT_NEAR(p[1], wy, 3);
      EXPECT_NEAR(p[2], wv, 3);
      EXPECT_NEAR(p[3], wy, 3);
    }
  }
}

// A frame the device marks as damaged, one that comes short and a motion-JPEG frame cut short
// are dropped whole; the frames after them arrive.
TEST_F(V4l2DeviceTest, DamagedAndShortFramesAreDroppedWhole) {
  ScriptDevice d = webcam("/dev/video0", "Cam");
  d.formats = {{V4L2_PIX_FMT_YUYV, {{64, 8, {{1, 30}}}}}};
  script_.devices.push_back(d);
  stream(64, 8);
  const std::vector<uint8_t> whole = packed_frame(64, 8, 0, 1), next = packed_frame(64, 8, 0, 9);
  frames_add(device(0), {{whole, whole.size(), V4L2_BUF_FLAG_ERROR},
                         {whole, whole.size() - 128, 0},
                         {next, next.size(), 0}});
  ASSERT_TRUE(recorder_.wait_for(1));
  card_input_stop(card_);
  ASSERT_EQ(recorder_.frames.size(), 1u);
  EXPECT_EQ(recorder_.frames[0][1], next[0]) << "the whole frame after the dropped ones";
  card_input_set_callback(card_, nullptr);

  script_.devices.clear();
  ScriptDevice m = webcam("/dev/video0", "Cam");
  m.formats = {{V4L2_PIX_FMT_MJPEG, {{64, 32, {{1, 30}}}}}};
  script_.devices.push_back(m);
  recorder_.frames.clear();
  stream(64, 32);
  const std::vector<uint8_t> jpeg = cjpeg(flat_ppm(64, 32), "2x1");
  ASSERT_FALSE(jpeg.empty());
  const std::vector<uint8_t> cut(jpeg.begin(), jpeg.begin() + long(jpeg.size() / 2));
  const std::vector<uint8_t> other = cjpeg(flat_ppm(32, 32), "2x1");  // another size
  frames_add(device(0), {{cut, cut.size(), 0}, {other, other.size(), 0}, {jpeg, jpeg.size(), 0}});
  ASSERT_TRUE(recorder_.wait_for(1));
  card_input_stop(card_);
  EXPECT_EQ(recorder_.frames.size(), 1u);
}

// An unplug while streaming ends the driver's thread and is told once, at the next grab.
TEST_F(V4l2DeviceTest, AnUnplugWhileStreamingIsToldOnceAndNothingHangs) {
  ScriptDevice d = webcam("/dev/video0", "Cam");
  d.formats = {{V4L2_PIX_FMT_YUYV, {{64, 8, {{1, 30}}}}}};
  d.unplug_after_frames = true;
  script_.devices.push_back(d);
  LogCapture log;
  stream(64, 8);
  const std::vector<uint8_t> frame = packed_frame(64, 8, 0, 5);
  frames_add(device(0), {{frame, frame.size(), 0}, {frame, frame.size(), 0}});
  ASSERT_TRUE(recorder_.wait_for(2));
  const std::string told = "went away while capturing";
  // The thread sees the device gone; the main thread's check tells it.
  for (int i = 0; i < 1000 && log.text().find(told) == std::string::npos; ++i) {
    card_input_check(card_);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  card_input_check(card_);
  card_input_check(card_);
  const std::string text = log.text();
  const size_t first = text.find(told);
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_EQ(text.find(told, first + 1), std::string::npos) << "told once";
  EXPECT_NE(text.find("Cam (/dev/video0)"), std::string::npos);
  card_input_stop(card_);  // returns: the thread has ended
  EXPECT_EQ(recorder_.frames.size(), 2u);
}

// A device another program streams from is told when the capture starts, and no thread runs;
// a node the user may not open is told once, left out, and the other devices are listed.
TEST_F(V4l2DeviceTest, ABusyDeviceAndARefusedPermissionAreToldOnce) {
  ScriptDevice busy = webcam("/dev/video0", "Busy cam");
  busy.format_error = EBUSY;
  script_.devices.push_back(busy);
  {
    LogCapture log;
    stream(640, 480);
    card_input_check(card_);
    const std::string text = log.text();
    const size_t at = text.find("is used by another program");
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.find("is used by another program", at + 1), std::string::npos);
    EXPECT_NE(text.find("Busy cam (/dev/video0)"), std::string::npos);
  }
  EXPECT_TRUE(recorder_.frames.empty());
  card_input_stop(card_);
  card_input_set_callback(card_, nullptr);
  card_ = nullptr;

  script_.devices.clear();
  ScriptDevice locked = webcam("/dev/video0", "Locked cam");
  locked.open_error = EACCES;
  script_.devices.push_back(locked);
  script_.devices.push_back(webcam("/dev/video2", "Free cam"));
  LogCapture log;
  CardSource* card = first_card();
  ASSERT_NE(card, nullptr);
  EXPECT_STREQ(card->model_name, "Free cam");
  first_card();  // a second scan, as a re-probe makes
  const std::string text = log.text();
  const size_t at = text.find("no permission to use the capture device /dev/video0");
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_EQ(text.find("no permission", at + 1), std::string::npos) << "told once";
}

// A walk of the layer from its start finds a device plugged in after the first walk.
TEST_F(V4l2DeviceTest, AWalkFromTheStartFindsADevicePluggedInSince) {
  EXPECT_EQ(first_card(), nullptr);
  {
    std::lock_guard<std::mutex> lock(script_.mutex);
    script_.devices.push_back(webcam("/dev/video4", "Late cam"));
  }
  CardSource* card = first_card();
  ASSERT_NE(card, nullptr);
  EXPECT_STREQ(card->model_name, "Late cam");
}

}  // namespace
