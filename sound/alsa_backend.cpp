// The ALSA backend: libasound is opened at run time by its soname, the PCM device is configured
// for 32-bit float samples at the asked rate and channel count, and the render thread writes
// each rendered slice interleaved to it and asks how much the device still holds.
#include <alsa/asoundlib.h>
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

#include "foundation/log.h"
#include "sound/audio_backend.h"
#include "sound/render_thread.h"

namespace {

// Plays rendered sound on an ALSA PCM device behind the AudioBackend function table. The calls
// build on each other: alsa_default_device loads the library and opens the device, alsa_open fixes
// the format, alsa_set_render stores the callback, and alsa_start refuses to run until all of that
// is done. The render thread then passes slices to alsa_deliver, which interleaves and writes
// them. Everything shares one static AlsaState, and alsa_close takes it down in reverse, the
// library last because the function pointers lead into it.
struct AlsaLibrary {
  decltype(&::snd_pcm_open) pcm_open;
  decltype(&::snd_pcm_close) pcm_close;
  decltype(&::snd_pcm_hw_params_malloc) hw_params_malloc;
  decltype(&::snd_pcm_hw_params_free) hw_params_free;
  decltype(&::snd_pcm_hw_params_any) hw_params_any;
  decltype(&::snd_pcm_hw_params_set_access) hw_params_set_access;
  decltype(&::snd_pcm_hw_params_set_format) hw_params_set_format;
  decltype(&::snd_pcm_hw_params_set_channels) hw_params_set_channels;
  decltype(&::snd_pcm_hw_params_set_rate) hw_params_set_rate;
  decltype(&::snd_pcm_hw_params_set_rate_resample) hw_params_set_rate_resample;
  decltype(&::snd_pcm_hw_params_set_buffer_time_near) hw_params_set_buffer_time_near;
  decltype(&::snd_pcm_hw_params_set_period_time_near) hw_params_set_period_time_near;
  decltype(&::snd_pcm_hw_params_get_period_size) hw_params_get_period_size;
  decltype(&::snd_pcm_hw_params_get_buffer_size) hw_params_get_buffer_size;
  decltype(&::snd_pcm_hw_params) hw_params;
  decltype(&::snd_pcm_prepare) pcm_prepare;
  decltype(&::snd_pcm_drop) pcm_drop;
  decltype(&::snd_pcm_writei) pcm_writei;
  decltype(&::snd_pcm_delay) pcm_delay;
  decltype(&::snd_pcm_recover) pcm_recover;
  decltype(&::snd_lib_error_set_handler) error_set_handler;
  decltype(&::snd_config_update_free_global) config_free_global;
};

// Pairs a library symbol with the place of its pointer in AlsaLibrary, so one loop can fill fields
// of different function types.
struct Symbol {
  const char* name;
  size_t offset;
};

#define ALSA_SYMBOL(field, name) {name, offsetof(AlsaLibrary, field)}
// A field added to AlsaLibrary needs an entry here too, or its pointer is never looked up.
const Symbol kSymbols[] = {
    ALSA_SYMBOL(pcm_open, "snd_pcm_open"),
    ALSA_SYMBOL(pcm_close, "snd_pcm_close"),
    ALSA_SYMBOL(hw_params_malloc, "snd_pcm_hw_params_malloc"),
    ALSA_SYMBOL(hw_params_free, "snd_pcm_hw_params_free"),
    ALSA_SYMBOL(hw_params_any, "snd_pcm_hw_params_any"),
    ALSA_SYMBOL(hw_params_set_access, "snd_pcm_hw_params_set_access"),
    ALSA_SYMBOL(hw_params_set_format, "snd_pcm_hw_params_set_format"),
    ALSA_SYMBOL(hw_params_set_channels, "snd_pcm_hw_params_set_channels"),
    ALSA_SYMBOL(hw_params_set_rate, "snd_pcm_hw_params_set_rate"),
    ALSA_SYMBOL(hw_params_set_rate_resample, "snd_pcm_hw_params_set_rate_resample"),
    ALSA_SYMBOL(hw_params_set_buffer_time_near, "snd_pcm_hw_params_set_buffer_time_near"),
    ALSA_SYMBOL(hw_params_set_period_time_near, "snd_pcm_hw_params_set_period_time_near"),
    ALSA_SYMBOL(hw_params_get_period_size, "snd_pcm_hw_params_get_period_size"),
    ALSA_SYMBOL(hw_params_get_buffer_size, "snd_pcm_hw_params_get_buffer_size"),
    ALSA_SYMBOL(hw_params, "snd_pcm_hw_params"),
    ALSA_SYMBOL(pcm_prepare, "snd_pcm_prepare"),
    ALSA_SYMBOL(pcm_drop, "snd_pcm_drop"),
    ALSA_SYMBOL(pcm_writei, "snd_pcm_writei"),
    ALSA_SYMBOL(pcm_delay, "snd_pcm_delay"),
    ALSA_SYMBOL(pcm_recover, "snd_pcm_recover"),
    ALSA_SYMBOL(error_set_handler, "snd_lib_error_set_handler"),
    ALSA_SYMBOL(config_free_global, "snd_config_update_free_global"),
};
#undef ALSA_SYMBOL

// These are wishes that the device may round. At 48000 Hz they come to 9600 frames of buffer and
// 1920 frames per period, five periods in all.
constexpr uint32_t kBufferMicroseconds = 200000;
constexpr uint32_t kPeriodMicroseconds = 40000;
constexpr size_t kDeviceNameSize = 64;

// A set pcm implies a loaded library, and the interleaved buffer exists only from a successful
// start until the stop.
struct AlsaState {
  char device[kDeviceNameSize];
  void* library;
  AlsaLibrary alsa;
  snd_pcm_t* pcm;
  AudioFormat format;
  uint32_t buffer_frames;
  // Room for exactly one slice: slice_frames times channels samples.
  float* interleaved;
  RenderThread thread;
};

// libasound reports every failure on standard error too; the log gets our own remark instead.
void quiet_errors(const char*, int, const char*, int, const char*, ...) {}

AlsaState* state_of(AudioBackend* backend) { return static_cast<AlsaState*>(backend->state); }

void unload(AlsaState* s) {
  if (!s->library) return;
  // The global configuration has to be freed while the library's code is still mapped.
  if (s->alsa.config_free_global) s->alsa.config_free_global();
  dlclose(s->library);
  s->library = nullptr;
}

// Can be called again: a loaded library and an open device are kept. The rate is reported as 0. A
// library that cannot be used gives -1, a device that does not open gives STATUS_FAILED.
Status alsa_default_device(AudioBackend* backend, uint32_t* device_rate) {
  AlsaState* s = state_of(backend);
  *device_rate = 0;
  if (!s->library) {
    // RTLD_NOW makes unresolved symbols fail here instead of during playback.
    s->library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!s->library) {
      log_remark("audio: ALSA library not available");
      return -1;
    }
    for (const Symbol& symbol : kSymbols) {
      void* address = dlsym(s->library, symbol.name);
      if (!address) {
        log_remark("audio: ALSA library: missing functions");
        unload(s);
        return -1;
      }
      // The address is copied bytewise because dlsym returns a void pointer while each field has
      // its own function pointer type.
      std::memcpy(reinterpret_cast<char*>(&s->alsa) + symbol.offset, &address, sizeof address);
    }
    s->alsa.error_set_handler(quiet_errors);
  }
  // Mode 0 opens the device blocking, so writes in alsa_deliver wait for room and thereby pace the
  // render thread.
  if (!s->pcm && s->alsa.pcm_open(&s->pcm, s->device, SND_PCM_STREAM_PLAYBACK, 0) < 0) {
    s->pcm = nullptr;
    unload(s);
    return STATUS_FAILED;
  }
  return STATUS_OK;
}

Status alsa_open(AudioBackend* backend, uint32_t rate, uint32_t channels, AudioFormat* got) {
  AlsaState* s = state_of(backend);
  const AlsaLibrary& a = s->alsa;
  if (!s->pcm || channels == 0 || channels > kRenderMaxChannels) return STATUS_REFUSED;
  snd_pcm_hw_params_t* hw = nullptr;
  if (a.hw_params_malloc(&hw) < 0) return -1;
  unsigned buffer_time = kBufferMicroseconds, period_time = kPeriodMicroseconds;
  int dir = 0;
  // The parameters start as everything the device can do, each call narrows them, and the last one
  // installs the result. The chain stops at the first refusal. The rate must match exactly, while
  // the two times may settle on near values.
  bool ok = a.hw_params_any(s->pcm, hw) >= 0 &&
            a.hw_params_set_access(s->pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) >= 0 &&
            a.hw_params_set_format(s->pcm, hw, SND_PCM_FORMAT_FLOAT) >= 0 &&
            a.hw_params_set_channels(s->pcm, hw, channels) >= 0 &&
            a.hw_params_set_rate(s->pcm, hw, rate, 0) >= 0 &&
            a.hw_params_set_buffer_time_near(s->pcm, hw, &buffer_time, &dir) >= 0 &&
            a.hw_params_set_period_time_near(s->pcm, hw, &period_time, &dir) >= 0 &&
            a.hw_params(s->pcm, hw) >= 0;
  snd_pcm_uframes_t period = 0, buffer = 0;
  // The sizes are read back after installing, since the device may have chosen others than those
  // asked for.
  if (ok) ok = a.hw_params_get_period_size(hw, &period, &dir) >= 0 && a.hw_params_get_buffer_size(hw, &buffer) >= 0;
  a.hw_params_free(hw);
  // A zero period is refused because alsa_start takes zero slice_frames to mean that no format is
  // set.
  if (!ok || period == 0) return STATUS_REFUSED;
  // One slice is one device period, so the period granted decides how much is rendered at a time.
  s->format = {rate, channels, uint32_t(period)};
  s->buffer_frames = uint32_t(buffer);
  *got = s->format;
  return STATUS_OK;
}

Status alsa_set_render(AudioBackend* backend, AudioRenderFn render, void* context) {
  AlsaState* s = state_of(backend);
  s->thread.render = render;
  s->thread.context = context;
  return STATUS_OK;
}

// Writes one rendered slice; an underrun or suspend is recovered, anything else ends playing.
int alsa_deliver(void* owner, float* const* buffers, uint32_t channels, uint32_t frames) {
  auto* s = static_cast<AlsaState*>(owner);
  // With two channels, frame 3 of channel 1 lands at index 7. The frames must not exceed
  // slice_frames, for which the buffer was sized.
  for (uint32_t i = 0; i < frames; ++i) {
    for (uint32_t c = 0; c < channels; ++c) s->interleaved[i * channels + c] = buffers[c][i];
  }
  const float* p = s->interleaved;
  snd_pcm_uframes_t left = frames;
  while (left > 0) {
    snd_pcm_sframes_t written = s->alsa.pcm_writei(s->pcm, p, left);
    if (written < 0) {
      // After a successful recovery the same remaining part is written again.
      if (s->alsa.pcm_recover(s->pcm, int(written), 1) < 0) return 1;
      continue;
    }
    // A write may take only part of the slice. If 1000 of 1920 stereo frames go out, p moves on by
    // 2000 samples and 920 frames are left.
    p += size_t(written) * channels;
    left -= snd_pcm_uframes_t(written);
  }
  return 0;
}

// What the device still holds of what was written, asked on the render thread that writes.
bool alsa_device_queued(void* owner, uint64_t* frames) {
  auto* s = static_cast<AlsaState*>(owner);
  // The delay can be negative after an underrun, which is reported as nothing queued.
  snd_pcm_sframes_t delay = 0;
  if (s->alsa.pcm_delay(s->pcm, &delay) < 0) return false;
  *frames = delay > 0 ? uint64_t(delay) : 0;
  return true;
}

Status alsa_start(AudioBackend* backend) {
  AlsaState* s = state_of(backend);
  if (!s->pcm || !s->format.slice_frames || !s->thread.render) return STATUS_FAILED;
  if (s->thread.started) return STATUS_OK;
  // Needed before every start, because the drop in alsa_stop leaves the device unprepared.
  if (s->alsa.pcm_prepare(s->pcm) < 0) return STATUS_FAILED;
  s->interleaved = static_cast<float*>(std::calloc(size_t(s->format.slice_frames) * s->format.channels, sizeof(float)));
  if (!s->interleaved) return STATUS_NO_MEMORY;
  RenderThread& t = s->thread;
  // The thread's fields must be complete before render_thread_start, as the new thread works from
  // them.
  t.deliver = alsa_deliver;
  t.owner = s;
  t.device_queued = alsa_device_queued;
  t.rate = s->format.rate;
  t.channels = s->format.channels;
  t.slice_frames = s->format.slice_frames;
  // The lead is the whole device buffer, not just one slice.
  t.lead_frames = s->buffer_frames;
  Status status = render_thread_start(&t);
  if (status != STATUS_OK) {
    std::free(s->interleaved);
    s->interleaved = nullptr;
  }
  return status;
}

uint64_t alsa_queued(AudioBackend* backend) {
  return render_thread_queued(&state_of(backend)->thread);
}

Status alsa_stop(AudioBackend* backend) {
  AlsaState* s = state_of(backend);
  if (!s->thread.started) return STATUS_OK;
  // The thread has to end first, because alsa_deliver uses both the interleaved buffer and the
  // device.
  render_thread_stop(&s->thread);
  std::free(s->interleaved);
  s->interleaved = nullptr;
  // Drops what is still queued instead of playing it out, so sound ends at once.
  if (s->pcm) s->alsa.pcm_drop(s->pcm);
  return STATUS_OK;
}

// Also works on a backend that was only partly opened, since each step checks for its own
// resource.
void alsa_close(AudioBackend* backend) {
  AlsaState* s = state_of(backend);
  alsa_stop(backend);
  if (s->pcm) s->alsa.pcm_close(s->pcm);
  s->pcm = nullptr;
  // The cleared format makes alsa_start refuse until alsa_open has run again.
  s->format = {};
  unload(s);
}

}  // namespace

// Each call returns the same backend, so there is one ALSA device at a time. Another device name
// takes effect only while no device is open, and is cut to 63 characters.
AudioBackend* audio_backend_alsa(const char* device) {
  static AlsaState state;
  static AudioBackend backend = {"alsa", alsa_default_device, alsa_open, alsa_set_render,
                                 alsa_start, alsa_stop, alsa_queued, alsa_close, &state};
  if (!state.pcm) {
    std::strncpy(state.device, device, kDeviceNameSize - 1);
    state.device[kDeviceNameSize - 1] = 0;
  }
  return &backend;
}
