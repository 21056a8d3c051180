// An audio backend for tests: it accepts a given list of formats, records every format asked
// for and every call, and plays nothing; the test drives the render callback itself. Its start
// may render a first call at once, as a device's thread can before the start returns.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "display/display_options.h"
#include "sound/audio_output.h"
#include "sound/sound_player.h"

using Format = std::pair<uint32_t, uint32_t>;  // rate, channels

struct TestBackend {
  std::vector<Format> accepted;
  uint32_t device_rate = 0;
  uint32_t slice = 512;
  Status default_answer = STATUS_OK;
  uint32_t render_on_start = 0;     // frames the start renders at once (0: none)
  std::vector<float> started_with;  // channel 0 of that render
  std::vector<Format> asked;
  AudioRenderFn render = nullptr;
  void* context = nullptr;
  int defaults = 0, starts = 0, stops = 0, closes = 0;
  AudioBackend backend;

  TestBackend() {
    backend = {"test",
               [](AudioBackend* b, uint32_t* rate) {
                 TestBackend* t = self(b);
                 ++t->defaults;
                 *rate = t->device_rate;
                 return t->default_answer;
               },
               [](AudioBackend* b, uint32_t rate, uint32_t channels, AudioFormat* got) {
                 TestBackend* t = self(b);
                 t->asked.emplace_back(rate, channels);
                 for (const Format& f : t->accepted) {
                   if (f == Format{rate, channels}) {
                     *got = {rate, channels, t->slice};
                     return STATUS_OK;
                   }
                 }
                 return STATUS_REFUSED;
               },
               [](AudioBackend* b, AudioRenderFn render, void* context) {
                 self(b)->render = render;
                 self(b)->context = context;
                 return STATUS_OK;
               },
               [](AudioBackend* b) {
                 TestBackend* t = self(b);
                 ++t->starts;
                 if (t->render_on_start) t->started_with = t->play(t->render_on_start).first;
                 return STATUS_OK;
               },
               [](AudioBackend* b) {
                 ++self(b)->stops;
                 return STATUS_OK;
               },
               [](AudioBackend*) { return uint64_t(0); },  // holds nothing back
               [](AudioBackend* b) { ++self(b)->closes; },
               this};
  }
  TestBackend(const TestBackend&) = delete;
  static TestBackend* self(AudioBackend* b) { return static_cast<TestBackend*>(b->state); }

  // One render call of n frames into two channel buffers.
  std::pair<std::vector<float>, std::vector<float>> play(uint32_t n, uint32_t buffers = 2) {
    std::vector<float> a(n, -9), b(n, -9);
    float* list[2] = {a.data(), b.data()};
    render(context, n, list, buffers);
    return {a, b};
  }
};

// Chooses a backend for the test's life, with the given audio options.
class BackendScope {
 public:
  BackendScope(AudioBackend* backend, uint32_t options, AudioBackend* fallback = nullptr) {
    audio_backend_choose(backend, fallback);
    g_display_options.audio_flags = options;
  }
  BackendScope(TestBackend* backend, uint32_t options, AudioBackend* fallback = nullptr)
      : BackendScope(&backend->backend, options, fallback) {}
  ~BackendScope() {
    audio_backend_choose(nullptr, nullptr);
    g_display_options.audio_flags = 0;
  }
};
