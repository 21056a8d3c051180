// The Video4Linux2 capture devices of the system as cards of the capture-card layer. A scan
// lists the device nodes that answer VIDIOC_QUERYCAP with video capture and streaming, each
// with its card name, and offers one mode for each frame size the device gives in YUYV, UYVY or
// motion-JPEG (the faster format at that size, the raw one when both are as fast), at the
// size's fastest frame interval. Streaming uses memory-mapped buffers read on a thread of the
// driver; frames reach the layer's callback as U Y0 V Y1, motion-JPEG frames decoded by the
// program's own decoder. A device that cannot be opened for want of permission, one busy in
// another program and one unplugged while streaming are told to the user, once each time, in a
// message; a frame the device marks as damaged or delivers short is dropped whole.
#pragma once
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "capture/card_layer.h"
#include "capture/v4l2_calls.h"

struct JpegState;

constexpr int kV4l2ModeMax = 24;
constexpr int kV4l2BufferCount = 4;

// What went wrong with a device, told once each time it happens.
constexpr uint32_t kV4l2Denied = 1;  // no permission to open the node
constexpr uint32_t kV4l2Busy = 2;    // another program streams from it
constexpr uint32_t kV4l2Lost = 3;    // unplugged or failed while streaming

struct V4l2Buffer {
  void* start;
  size_t length;
};

struct V4l2Device {
  CardSource source;
  char path[kV4l2PathSize];
  char card[32];
  char display_name[112];
  CardMode modes[kV4l2ModeMax];
  uint32_t formats[kV4l2ModeMax];  // the pixel format of each mode
  int32_t mode_count;

  // Streaming: the main thread sets it up and takes it down; the driver thread reads frames.
  int fd;
  V4l2Buffer buffers[kV4l2BufferCount];
  int32_t buffer_count;
  uint32_t format;
  int32_t width, height;
  int64_t bytes_per_line;
  CardInputCallback* callback;
  std::vector<uint8_t> frame;  // a converted frame
  JpegState* jpeg;
  pthread_t thread;
  bool started;
  std::atomic<bool> stopping;
  std::atomic<uint32_t> failure;  // set by the driver thread when the device goes away
};

// Lists the system's devices again through the installed calls; a device whose node cannot be
// opened for want of permission is told and left out. Answers the number listed.
int32_t v4l2_devices_scan();
int32_t v4l2_device_count();
CardSource* v4l2_device_source(int32_t index);

// Streaming, the card operations of a device.
void v4l2_stream_start(CardSource* source, const CardMode* mode, CardInputCallback* callback);
void v4l2_stream_stop(CardSource* source);
void v4l2_stream_check(CardSource* source);
// The bytes of a row of a converted frame: whole pairs of pixels.
int64_t v4l2_packed_row_bytes(int32_t width);
// One frame of used bytes from the device's buffer in the layer's form (the device's format,
// size and row length as its streaming set them; converted frames go into device->frame, the
// decoder's state is device->jpeg), with its row length; null when the frame is not whole.
const uint8_t* v4l2_frame_convert(V4l2Device* device, const uint8_t* data, size_t used,
                                  int64_t* row_bytes);
// Tells the user what went wrong with the device (on the main thread).
void v4l2_device_tell(const V4l2Device* device, uint32_t failure);
