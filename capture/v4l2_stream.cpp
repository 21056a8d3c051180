// Streaming from a Video4Linux2 device: memory-mapped buffers set up and taken down on the main
// thread, frames read on the driver's thread, checked whole, brought into U Y0 V Y1 and handed
// to the layer's callback; the device's failures told on the main thread at the next grab.
#include <errno.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/mman.h>


#include "capture/v4l2_device.h"
#include "foundation/log.h"

namespace {

// Also bounds how long v4l2_stream_stop can sit in its join when no frame comes, since the stop
// flag is read only between waits.
constexpr int kWaitMs = 100;  // how long the thread waits for a frame before it looks at stop

V4l2Device* device_of(CardSource* source) { return static_cast<V4l2Device*>(source->data); }

bool lost_error(int error) { return error == ENODEV || error == EIO || error == ENXIO; }

// Matches by id, so the caller's mode need not point into the device's own list; the index serves
// both modes and formats.
int32_t mode_index(const V4l2Device* d, const CardMode* mode) {
  for (int32_t i = 0; i < d->mode_count; ++i)
    if (d->modes[i].id == mode->id) return i;
  return -1;
}

// The driver thread never closes the device or tells the user: on a failure it leaves a code for
// v4l2_stream_check and ends, and started stays true so that v4l2_stream_stop still joins it.
void* stream_run(void* argument) {
  auto* d = static_cast<V4l2Device*>(argument);
  const V4l2Calls* calls = v4l2_calls();
  while (!d->stopping.load(std::memory_order_acquire)) {
    const int ready = calls->wait(d->fd, kWaitMs);
    if (ready < 0) {
      d->failure.store(kV4l2Lost, std::memory_order_release);
      break;
    }
    if (ready == 0) continue;
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    if (calls->ioctl(d->fd, VIDIOC_DQBUF, &buffer) < 0) {
      // The node is open non-blocking, so a wake-up without a finished buffer ends here; nothing
      // was dequeued and nothing has to be queued again.
      if (errno == EAGAIN || errno == EINTR) continue;
      d->failure.store(kV4l2Lost, std::memory_order_release);
      break;
    }
    // A frame that fails this test skips only the conversion. Its buffer is still queued again
    // below, or the device would soon have none left to fill.
    if (buffer.index < uint32_t(d->buffer_count) && !(buffer.flags & V4L2_BUF_FLAG_ERROR)) {
      const V4l2Buffer& b = d->buffers[buffer.index];
      const size_t used = buffer.bytesused <= b.length ? buffer.bytesused : b.length;
      int64_t row_bytes = 0;
      if (const uint8_t* bytes = v4l2_frame_convert(d, static_cast<const uint8_t*>(b.start), used, &row_bytes)) {
        // The bytes lie in the mapped buffer (UYVY) or in d->frame, and both are reused once the
        // callback returns, so the callback has to finish with them or copy them.
        const CardFrame frame{0, d->width, d->height, bytes, row_bytes};
        d->callback->frame_arrived(d->callback, &frame, nullptr);
      }
    }
    if (calls->ioctl(d->fd, VIDIOC_QBUF, &buffer) < 0 && lost_error(errno)) {
      d->failure.store(kV4l2Lost, std::memory_order_release);
      break;
    }
  }
  return nullptr;
}

// Takes down what a start set up; the thread has ended.
void buffers_release(V4l2Device* d, const V4l2Calls* calls) {
  // buffer_count covers just the buffers mapped so far, so a start that failed halfway is undone
  // correctly. The mappings go before VIDIOC_REQBUFS with count 0 because a driver may refuse to
  // free buffers still mapped.
  for (int32_t i = 0; i < d->buffer_count; ++i) calls->munmap(d->buffers[i].start, d->buffers[i].length);
  d->buffer_count = 0;
  if (d->fd >= 0) {
    v4l2_requestbuffers none{};
    none.count = 0;
    none.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    none.memory = V4L2_MEMORY_MMAP;
    calls->ioctl(d->fd, VIDIOC_REQBUFS, &none);
    calls->close(d->fd);
  }
  // -1 marks the device as closed; v4l2_stream_stop tests it.
  d->fd = -1;
}

// A start that fails: the failure told by its kind, what was set up taken down.
void start_failed(V4l2Device* d, const V4l2Calls* calls, int error) {
  // The error arrives by value, so the calls made during the release cannot overwrite it before it
  // is told.
  buffers_release(d, calls);
  if (error == EBUSY) return v4l2_device_tell(d, kV4l2Busy);
  if (error == EACCES || error == EPERM) return v4l2_device_tell(d, kV4l2Denied);
  if (lost_error(error) || error == ENOENT) return v4l2_device_tell(d, kV4l2Lost);
  log_remark("capture device did not start streaming:");
  log_remark(d->display_name);
}

bool format_set(V4l2Device* d, const V4l2Calls* calls, int32_t index) {
  v4l2_format format{};
  format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  format.fmt.pix.width = uint32_t(d->modes[index].width);
  format.fmt.pix.height = uint32_t(d->modes[index].height);
  format.fmt.pix.pixelformat = d->formats[index];
  format.fmt.pix.field = V4L2_FIELD_NONE;
  if (calls->ioctl(d->fd, VIDIOC_S_FMT, &format) < 0) return false;
  // A device that gives another size or format than the mode asks for is not streamed from: its
  // frames would be taken for the mode's.
  if (format.fmt.pix.width != uint32_t(d->modes[index].width) ||
      format.fmt.pix.height != uint32_t(d->modes[index].height) ||
      format.fmt.pix.pixelformat != d->formats[index]) {
    // The ioctl succeeded and left no error, yet v4l2_stream_start hands errno to start_failed;
    // EINVAL leads to the log remark there.
    errno = EINVAL;
    return false;
  }
  d->format = format.fmt.pix.pixelformat;
  d->width = int32_t(format.fmt.pix.width);
  d->height = int32_t(format.fmt.pix.height);
  const int64_t least = v4l2_packed_row_bytes(d->width);
  // Drivers may report 0 for compressed formats. At width 640 the least is 1280: a reported 0
  // becomes 1280, a padded 1344 is kept.
  d->bytes_per_line = format.fmt.pix.bytesperline >= least ? format.fmt.pix.bytesperline : least;
  if (d->modes[index].rate_known) {
    v4l2_streamparm parameters{};
    parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // The interval in seconds is duration over time scale: 1001 over 30000 asks for about 29.97
    // frames a second.
    parameters.parm.capture.timeperframe.numerator = uint32_t(d->modes[index].frame_duration);
    parameters.parm.capture.timeperframe.denominator = uint32_t(d->modes[index].time_scale);
    calls->ioctl(d->fd, VIDIOC_S_PARM, &parameters);  // a device without rate control streams at its own
  }
  return true;
}

bool buffers_map(V4l2Device* d, const V4l2Calls* calls) {
  v4l2_requestbuffers request{};
  request.count = kV4l2BufferCount;
  request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  request.memory = V4L2_MEMORY_MMAP;
  if (calls->ioctl(d->fd, VIDIOC_REQBUFS, &request) < 0) return false;
  // The driver writes back the count it granted. With a single buffer it would have nothing to
  // fill while stream_run converts a frame.
  if (request.count < 2) {
    errno = ENOMEM;
    return false;
  }
  const uint32_t count = request.count < kV4l2BufferCount ? request.count : kV4l2BufferCount;
  for (uint32_t i = 0; i < count; ++i) {
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    buffer.index = i;
    if (calls->ioctl(d->fd, VIDIOC_QUERYBUF, &buffer) < 0) return false;
    void* start = calls->mmap(buffer.length, d->fd, off_t(buffer.m.offset));
    if (start == MAP_FAILED) return false;
    // Counted before it is queued, so that buffers_release unmaps it even when the queueing fails.
    d->buffers[d->buffer_count++] = V4l2Buffer{start, buffer.length};
    if (calls->ioctl(d->fd, VIDIOC_QBUF, &buffer) < 0) return false;
  }
  return true;
}

}  // namespace

void v4l2_stream_start(CardSource* source, const CardMode* mode, CardInputCallback* callback) {
  V4l2Device* d = device_of(source);
  // An earlier stream has to end before fd, buffers and frame are set anew, because its thread
  // still uses them.
  v4l2_stream_stop(source);
  const V4l2Calls* calls = v4l2_calls();
  const int32_t index = mode_index(d, mode);
  if (!calls || index < 0) return;
  d->failure = 0;
  d->fd = calls->open(d->path, O_RDWR | O_NONBLOCK);
  if (d->fd < 0) return start_failed(d, calls, errno);
  if (!format_set(d, calls, index) || !buffers_map(d, calls)) return start_failed(d, calls, errno);
  // Sized before the thread exists, as the conversion writes through data() and never grows it:
  // 640 x 480 takes 1280 * 480 = 614400 bytes.
  d->frame.resize(size_t(v4l2_packed_row_bytes(d->width) * d->height));
  v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (calls->ioctl(d->fd, VIDIOC_STREAMON, &type) < 0) return start_failed(d, calls, errno);
  d->callback = callback;
  d->stopping = false;
  d->started = pthread_create(&d->thread, nullptr, stream_run, d) == 0;
  if (!d->started) {
    calls->ioctl(d->fd, VIDIOC_STREAMOFF, &type);
    start_failed(d, calls, ENOMEM);
  }
}

void v4l2_stream_stop(CardSource* source) {
  V4l2Device* d = device_of(source);
  const V4l2Calls* calls = v4l2_calls();
  if (d->started) {
    d->stopping.store(true, std::memory_order_release);
    // The join comes before the buffers are unmapped, since the thread may still be reading one of
    // them.
    pthread_join(d->thread, nullptr);
    d->started = false;
  }
  if (d->fd < 0 || !calls) return;
  v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  calls->ioctl(d->fd, VIDIOC_STREAMOFF, &type);
  buffers_release(d, calls);
}

void v4l2_stream_check(CardSource* source) {
  V4l2Device* d = device_of(source);
  // The exchange takes the code and clears it in one step, so each failure is told once; the
  // device stays open until v4l2_stream_stop.
  const uint32_t failure = d->failure.exchange(0, std::memory_order_acq_rel);
  if (failure) v4l2_device_tell(d, failure);
}
