// The tests' stand-in digitizer: frames read from a folder of PNG files frame0.png, frame1.png
// ..., answering "no new frame" (102) for four grabs before each frame; and the writer of such a
// folder through the program's own PNG glue.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "display/png_glue.h"
#include "foundation/status.h"
#include "image/handler_image.h"
#include "image/image_descriptor.h"

namespace {

struct PngDigitizer {
  VdigiClient client{};
  std::string folder;
  int32_t frames = 0, next = 0, waits = 0;
  std::vector<uint32_t> pixels;
  uint32_t answer_after_last = 102;
};

Status png_digitizer_message(VdigiClient* client, int32_t message) {
  auto* d = static_cast<PngDigitizer*>(client->owner);
  if (message != kVdigiGrab) return STATUS_OK;
  if (d->next >= d->frames) return d->answer_after_last;
  if (d->waits++ < 4) return 102;
  d->waits = 0;
  const std::string path = d->folder + "/frame" + std::to_string(d->next++) + ".png";
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return 1004;
  uint8_t head[12] = {};
  if (read(fd, head, 12) != 12) {
    close(fd);
    return 1004;
  }
  PngState state{};
  HandlerImage image{};
  Status status = png_read_file(&state, &image, head, fd, 0);
  if (status == STATUS_CONTINUE) {
    d->pixels.assign(size_t(image.pixel_count), 0);
    image.destination = d->pixels.data();
    status = png_read_file(&state, &image, head, fd, 1);
  }
  png_read_file(&state, &image, head, fd, 2);
  close(fd);
  if (status != STATUS_OK) return status;
  client->head.pixels = d->pixels.data();
  client->head.width = image.width;
  client->head.height = image.height;
  return STATUS_OK;
}

// Writes one frame of w x h words as <folder>/frame<k>.png; false when it cannot.
bool png_frame_write(const std::string& folder, int32_t k, std::vector<uint32_t> pixels, int32_t w, int32_t h) {
  HandlerImage image{};
  image.width = w;
  image.height = h;
  image.pixel_count = int64_t(w) * h;
  image.source = pixels.data();
  PngState state{};
  bool ok = png_write_file(&state, &image, 0, 255, 0) == STATUS_CONTINUE &&
            png_write_file(&state, &image, 0, 0, 1) == STATUS_OK;
  if (ok) {
    std::ofstream file(folder + "/frame" + std::to_string(k) + ".png", std::ios::binary);
    uint64_t left = state.position;
    for (PngBlock* b = state.head; b && left; b = b->next) {
      const size_t n = left < kPngBlockBytes ? size_t(left) : kPngBlockBytes;
      file.write(reinterpret_cast<const char*>(b->data), std::streamsize(n));
      left -= n;
    }
    ok = bool(file);
  }
  png_write_file(&state, &image, 0, 0, 2);
  return ok;
}

}  // namespace
