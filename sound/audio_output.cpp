// Opening, feeding and closing the audio output over the chosen backend.
#include "sound/audio_output.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/display_options.h"
#include "foundation/log.h"
#include "sound/sound_player.h"

namespace {

// Plays the player's mix through a double buffer: opening picks a backend, negotiates a format and
// sizes the buffer, audio_out_write_half fills the halves in turn, and audio_render_callback reads
// them on the backend's thread. The two sides share the atomics halves and position; halves at 0
// makes the callback begin again at frame 0. The device starts with the first half written after
// opening or stopping, so a stopped output needs audio_out_resume and then a write to sound again.
// Start, stop, queued and close go to g_active.
AudioBackend* g_chosen = nullptr;  // null: automatic
AudioBackend* g_fallback = nullptr;
AudioBackend* g_active = nullptr;  // the backend whose device is open

// The float buffer stays between openings and is reused when large enough.
float* g_buffer = nullptr;
uint64_t g_capacity = 0;
int g_buffer_users = 0;

uint32_t audio_options() { return g_display_options.audio_flags; }

// Tries the formats from the asked one down: 96000 -> 48000 -> 44100 -> 22050 stereo -> 22050
// mono; the first the device takes is kept.
Status negotiate(AudioBackend* b, uint32_t rate, uint32_t channels, AudioFormat* got) {
  while (b->open(b, rate, channels, got) != STATUS_OK) {
    if (rate == 22050) {
      if (channels == 2) {
        channels = 1;
        continue;
      }
      return -1;
    }
    // Each refusal lowers the rate until it is exactly 22050, which ends the loop: 192000 goes to
    // 48000, while 44100 goes straight to 22050.
    rate = rate > 50000 ? 48000 : rate == 48000 ? 44100 : 22050;
  }
  return STATUS_OK;
}

Status load_on(AudioBackend* b, AudioOutput* output) {
  uint32_t device_rate = 0;
  Status status = b->default_device(b, &device_rate);
  if (status == STATUS_FAILED) return STATUS_FAILED;
  if (status != STATUS_OK) return -1;
  if (b->set_render(b, audio_render_callback, output) != STATUS_OK) {
    b->close(b);
    return -1;
  }
  const uint32_t options = audio_options();
  // A device that tells 32000 is asked for 44100, and one that tells nothing for 48000; without
  // the hifi option both are asked for 22050.
  uint32_t rate = device_rate ? std::max<uint32_t>(device_rate, 44100) : 48000;
  if (!(options & kAudioOptionHifi)) rate = 22050;
  AudioFormat got = {};
  if (negotiate(b, rate, (options & kAudioOptionMono) ? 1 : 2, &got) != STATUS_OK) {
    b->close(b);
    return -1;
  }
  // Taken from the format the device granted, since negotiation may have ended in mono although
  // stereo was asked for.
  if (got.channels == 1) output->flags.fetch_or(kOutputMono);
  output->slice_frames = got.slice_frames ? got.slice_frames : kOutputDefaultSlice;
  output->device_rate = got.rate;
  g_active = b;
  return STATUS_OK;
}

void buffer_release() {
  if (--g_buffer_users <= 0) {
    std::free(g_buffer);
    g_buffer = nullptr;
    g_capacity = 0;
    g_buffer_users = 0;
  }
}

// Copies n floats from a ring of 2H floats starting at offset.
void ring_copy(float* out, const float* ring, uint32_t ring_size, uint32_t offset, uint32_t n) {
  uint32_t done = 0;
  while (done < n) {
    // Stops at the ring's end and goes on from its start: with a ring of 24000, offset 23500 and n
    // 1024, it copies 500 floats, then 524.
    const uint32_t chunk = std::min(n - done, ring_size - offset);
    std::memcpy(out + done, ring + offset, chunk * sizeof(float));
    done += chunk;
    offset = 0;
  }
}

}  // namespace

void audio_backend_choose(AudioBackend* backend, AudioBackend* fallback) {
  g_chosen = backend;
  g_fallback = fallback;
}

Status audio_framework_load(AudioOutput* output) {
  return load_on(g_chosen ? g_chosen : audio_backend_alsa("default"), output);
}

Status audio_out_open(SoundPlayer* player) {
  AudioOutput& out = player->output;
  out.buffer = nullptr;
  out.halves.store(0);
  out.flags.store(0);
  if (audio_options() & kAudioOptionOff) {
    log_remark("audio: disabled by user");
    return STATUS_FAILED;
  }
  if (audio_framework_load(&out) != STATUS_OK) {
    log_remark("audio: can't open audio unit");
    AudioBackend* fallback = g_chosen ? g_fallback : audio_backend_null();
    if (!fallback) return STATUS_FAILED;
    // No sound device: play into the null output, so that playback keeps its real-time pace.
    log_remark("audio: no sound device, sound plays into the null output");
    out.flags.store(0);
    if (load_on(fallback, &out) != STATUS_OK) return STATUS_FAILED;
  }
  player->rate = out.device_rate;
  out.frames_ref = &player->frames;
  // A half lasts at least a quarter second, one render slice and 8000 frames: a rate of 48000
  // gives 12000 frames, while 22050 gives 5512, raised to 8000 (with slices no longer than that).
  uint32_t h = std::max(out.slice_frames, out.device_rate / 4);
  h = std::max(h, kOutputMinHalfFrames);
  player->frames = h;
  // Two halves of 4-byte floats take 8 bytes a frame for each channel: 12000 frames in stereo need
  // 192000 bytes.
  const uint64_t size = (out.flags.load() & kOutputMono) ? 8ull * h : 16ull * h;
  if (!g_buffer || g_capacity < size) {
    std::free(g_buffer);
    g_buffer = static_cast<float*>(std::calloc(size, 1));
    g_capacity = g_buffer ? size : 0;
    if (!g_buffer) {
      log_remark("audio: no memory");
      audio_unit_close();
      return STATUS_NO_MEMORY;
    }
  }
  // The bits above the low eight hold a speed in percent. Only the player's rate is scaled, not
  // the device's: 50 turns 48000 into 24000. Values outside 10 to 1000 are ignored.
  const int32_t speed = int32_t(audio_options()) >> 8;
  if (speed >= 10 && speed <= 1000 && speed != 100) {
    player->rate = uint32_t(uint64_t(player->rate) * uint32_t(speed) / 100);
  }
  out.buffer = g_buffer;
  out.size = size;
  char line[128];
  std::snprintf(line, sizeof line, "audio: %d Hz %d samples (%d bytes) %s", int(player->rate),
                int(h), int(size / 2), (out.flags.load() & kOutputMono) ? "mono" : "stereo");
  log_remark(line);
  out.next_half = 0;
  out.flags.fetch_or(kOutputOpen);
  ++g_buffer_users;
  return STATUS_OK;
}

void audio_out_write_half(SoundPlayer* player) {
  AudioOutput& out = player->output;
  if (!out.buffer) return;
  const uint32_t h = player->frames;
  // Both 0 (not started) and 1 select the first half.
  float* half = out.buffer + (out.next_half == 2 ? h : 0);
  if (out.flags.load() & kOutputMono) {
    // Dividing the sum by 65536 averages the two channels: 16384 on both sides gives 0.5, as it
    // does in stereo.
    for (uint32_t i = 0; i < h; ++i) half[i] = float(player->left[i] + player->right[i]) * (1.0f / 65536.0f);
  } else {
    for (uint32_t i = 0; i < h; ++i) {
      half[i] = float(player->left[i]) * (1.0f / 32768.0f);
      half[2 * h + i] = float(player->right[i]) * (1.0f / 32768.0f);
    }
  }
  if (out.next_half != 0) {
    // Turns 1 into 2 and 2 into 1.
    out.next_half = 3 - out.next_half;
    return;
  }
  // The first half is already filled here, so the device has sound to read from its first callback
  // on; the main thread goes on with the second half.
  out.next_half = 2;
  out.halves.store(0);
  if (!(out.flags.load() & kOutputOpen)) {
    log_error("audio: no unit");
    return;
  }
  if (audio_unit_start() != STATUS_OK) log_error("audio: cannot start audio");
}

uint32_t audio_out_stop(SoundPlayer* player) {
  AudioOutput& out = player->output;
  if (out.flags.load() & kOutputStopped) return out.flags.load();
  if (out.flags.load() & kOutputOpen) audio_unit_stop();
  out.flags.fetch_or(kOutputStopped);
  // Makes the next audio_out_write_half fill the first half and start the device again.
  out.next_half = 0;
  out.halves.store(0);
  return out.flags.load();
}

void audio_out_resume(SoundPlayer* player) {
  AudioOutput& out = player->output;
  if (!(out.flags.load() & kOutputOpen)) return;
  // Only the counter and the stopped flag change here; the device itself is started by the next
  // first half.
  out.halves.store(0);
  out.flags.fetch_and(~kOutputStopped);
}

void audio_out_close(SoundPlayer* player) {
  AudioOutput& out = player->output;
  if (out.flags.load() & kOutputOpen) audio_unit_close();
  out.flags.fetch_and(~(kOutputOpen | kOutputStopped));
  out.buffer = nullptr;
  buffer_release();
}

uint64_t audio_out_halves(SoundPlayer* player) { return player->output.halves.load(); }

uint64_t audio_out_queued(SoundPlayer* player) {
  if (!(player->output.flags.load() & kOutputOpen) || !g_active) return 0;
  return g_active->queued(g_active);
}

uint64_t audio_out_heard(SoundPlayer* player) {
  // Read before what the device holds: a slice rendered in between then counts as not heard
  // rather than as heard ahead of time.
  const uint64_t h = player->output.halves.load();
  // The current half is counted in halves but only partly read: 3 halves begun, position 500 and
  // 12000 frames a half make 2 * 12000 + 500 = 24500.
  const uint64_t read = h ? (h - 1) * player->frames + player->output.position.load() : 0;
  const uint64_t queued = audio_out_queued(player);
  // Capped so that the unsigned difference cannot wrap when the device reports more than was read.
  return read - std::min(queued, read);
}

int audio_render_callback(void* context, uint32_t n, float* const* buffers, uint32_t buffer_count) {
  auto* out = static_cast<AudioOutput*>(context);
  const uint32_t flags = out->flags.load();
  uint32_t filled = 0;
  if (!(flags & kOutputStopped) && out->buffer && buffer_count > 0) {
    const uint32_t h = *out->frames_ref;
    uint64_t halves = out->halves.load();
    uint32_t position;
    if (halves == 0) {
      position = 0;
      out->halves.store(1);
      halves = 1;
    } else {
      position = out->position.load();
      // A slice may run past the end of a half; the next call counts the new half and carries the
      // excess over. With 12000 frames a half and slices of 1024, position reaches 12288 after
      // twelve calls, so the thirteenth begins half 2 at position 288.
      if (position >= h) {
        out->halves.store(++halves);
        position -= h;
      }
    }
    out->position.store(position + n);
    // Odd counts play the first half and even ones the second: half 2 at position 288 reads from
    // 12000 + 288 = 12288.
    const uint32_t offset = ((halves & 1) ? position : h + position) % (2 * h);
    ring_copy(buffers[0], out->buffer, 2 * h, offset, n);
    filled = 1;
    if (!(flags & kOutputMono) && buffer_count >= 2) {
      ring_copy(buffers[1], out->buffer + 2 * h, 2 * h, offset, n);
      filled = 2;
    }
  }
  // Channels not filled above get silence, which is every channel while the output is stopped or
  // has no buffer.
  for (uint32_t b = filled; b < buffer_count; ++b) std::memset(buffers[b], 0, n * sizeof(float));
  return 0;
}

Status audio_unit_start() { return g_active ? g_active->start(g_active) : STATUS_FAILED; }

Status audio_unit_stop() { return g_active ? g_active->stop(g_active) : STATUS_FAILED; }

void audio_unit_close() {
  if (!g_active) return;
  g_active->close(g_active);
  // From here on start and stop answer STATUS_FAILED and audio_out_queued answers 0, until another
  // device is opened.
  g_active = nullptr;
}
