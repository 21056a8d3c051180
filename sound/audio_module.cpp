// Start and end of the audio module, its settings chunk and the sound snap choice.
#include "sound/audio_module.h"

#include <cstring>

#include "foundation/class_registry.h"
#include "foundation/handle_memory.h"
#include "foundation/log.h"
#include "foundation/tag.h"
#include "foundation/text_sets.h"
#include "scene/save_module.h"
#include "sound/sample_arrays.h"
#include "sound/sound_player.h"
#include "sound/srt_handler.h"
#include "sound/wav_handler.h"

namespace {
// Counts starts of the audio module, so that nested init_audio calls do the work once and the last
// matching exit_audio undoes it. A start brings up the save module, then the sound player, then
// the registrations; the count becomes 1 only at the end, so a failed start can be tried again.
// The registered chunk function and the snap setting share g_settings.
int g_starts = 0;
ClassRecord g_class;
ClassRecord g_wav_class;
ClassRecord g_srt_class;
const uint32_t kDescriptor = 0;
// Options 0x04 puts 1 in bits 2 and 3, so the snap choice starts as 1 + 1 = 2.
AudioSettings g_settings = {0x04, {}};

const char* text_of(uint32_t id) {
  const char* text = text_by_id(nullptr, id, nullptr);
  return text ? text : "";
}

void srt_options_setup() {
  HandlerOptions* options = srt_options();
  handler_options_init(options);
  options->text_ids[0] = kTextSrtFrameNumbers;
  options->first_labels[0] = text_of(kTextSrtFrameNumbers);
}

}  // namespace

Status init_audio() {
  if (g_starts > 0) {
    ++g_starts;
    return STATUS_OK;
  }
  log_remark("init_audio");
  Status status = init_save();
  if (status != STATUS_OK) return status;
  status = audio_player_acquire();
  if (status != STATUS_OK) {
    // Each failure path releases what was already acquired, newest first, because the count is
    // still 0 and exit_audio would do nothing.
    exit_save();
    return status;
  }
  samples_work_buffer_free();
  g_class = ClassRecord{};
  g_class.tag = make_tag("AUBF");
  g_class.base = make_tag("BASE");
  g_class.handler = reinterpret_cast<ClassHandler>(audio_settings_chunk);
  g_class.descriptor = &kDescriptor;
  status = class_register(nullptr, &g_class);
  if (status != STATUS_OK) {
    audio_player_release();
    exit_save();
    return status;
  }
  g_wav_class = ClassRecord{};
  file_handler_register(&g_wav_class, wav_handler(), text_of(kTextWavName));
  srt_options_setup();
  g_srt_class = ClassRecord{};
  file_handler_register(&g_srt_class, srt_handler(), text_of(kTextSrtName));
  log_remark("init_audio ended.");
  g_starts = 1;
  return STATUS_OK;
}

void exit_audio() {
  if (g_starts == 0 || --g_starts > 0) return;
  audio_player_shutdown();
  samples_work_buffer_free();
  class_unregister(&g_srt_class);
  class_unregister(&g_wav_class);
  class_unregister(&g_class);
  exit_save();
}

uint8_t* audio_settings_chunk(uint8_t* chunk, int32_t, int32_t) {
  if (!chunk) {
    auto* out = static_cast<uint8_t*>(scratch_buffer());
    std::memset(out, 0, 4);
    // 161 - 6 = 155: the options byte and the 154 block bytes that follow the six header bytes.
    out[4] = kAudioChunkSize - 6;
    out[5] = 0;
    out[6] = g_settings.options;
    std::memcpy(out + 7, g_settings.block, kAudioBlockSize);
    return out;
  }
  g_settings.options = chunk[6];
  std::memcpy(g_settings.block, chunk + 7, kAudioBlockSize);
  return chunk;
}

void audio_texts_reload() {
  if (g_starts == 0) return;
  // In these two records the handler field holds the address of the display text, not a function.
  g_wav_class.handler = reinterpret_cast<ClassHandler>(reinterpret_cast<uintptr_t>(text_of(kTextWavName)));
  g_srt_class.handler = reinterpret_cast<ClassHandler>(reinterpret_cast<uintptr_t>(text_of(kTextSrtName)));
  srt_options()->first_labels[0] = text_of(kTextSrtFrameNumbers);
}

uint32_t sound_snap_setting(uint32_t choice) {
  if (choice == 0) return ((g_settings.options >> 2) & 3) + 1;
  // Only bits 2 and 3 change: choice 3 stores 2 << 2 = 8, which reads back as 2 + 1 = 3.
  if (choice <= 4) g_settings.options = uint8_t((g_settings.options & ~0x0C) | ((choice - 1) << 2));
  return 0;
}
