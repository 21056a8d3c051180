// The WAV and TKD soundtrack exporters: the compositor stepped in sound-only mode, its mixed
// chunks converted to PCM bytes (WAVT) or stored as blocks of a new sound item (TKDT).
#include "formats/soundtrack_export.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "compositor/compositor_flags.h"
#include "compositor/compositor_sound.h"
#include "files/stepped_transfer.h"
#include "formats/scbm_module.h"
#include "formats/sound_cells.h"
#include "foundation/byte_order.h"
#include "foundation/fd_io.h"
#include "foundation/log.h"
#include "renderer/compositor_step.h"
#include "scene/attribute_chain.h"
#include "sound/sample_codes.h"
#include "sound/sample_converters.h"
#include "sound/sound_item.h"
#include "sound/sound_markers.h"

namespace {

// Mixes the sound of a timeline range into a WAV file or a sound item over repeated run calls.
// Creation settles the format and filters and hooks one of two fill callbacks into the
// compositor's sound source. The first run prepares the compositor, computes the total length and
// makes the header; later runs each request one chunk, which reaches the callback during the
// compositor step. Run functions and callbacks share SoundtrackState, where a callback leaves its
// error for the run to answer. WAV bytes go straight to the file, while the sound item is saved
// after the last chunk.
constexpr uint32_t kRates[4] = {11025, 22050, 44100, 48000};
constexpr uint32_t kFileFlagsWriter = 0x8000040;
constexpr size_t kZeroPiece = 8192;

// A fill callback receives just the source, so the state is reached through its owner, the
// context, whose user_data create_common sets.
SoundtrackState* state_of(SoundSource* source) {
  auto* context = static_cast<CompositorContext*>(source->owner);
  return static_cast<SoundtrackState*>(context->user_data);
}

// Fill callbacks return nothing, so the error is kept in failure, and the first one stays because
// the callbacks do nothing once it is set.
void context_stop(SoundtrackState* s, Status status) {
  s->failure = status;
  s->context.state = kStateInvalid;
}

// The slot is looked up in the WAVT option table for TKDT exports too, so slot numbers mean the
// same in both.
bool option_on(const FileTransfer* t, uint32_t fallback, int32_t slot) {
  return handler_option_bit(t->flags & fallback, t->option_word, scbm_options(make_tag("WAVT")),
                            slot) != 0;
}

Status create_common(FileTransfer* t, bool tkd) {
  // Cleared first, so that a refused transfer leaves destroy nothing to free.
  t->state = nullptr;
  if (!(t->flags & kFileWrites)) return STATUS_DENIED;
  SoundtrackState* s;
  if (Status status = timeline_state_new(t, &s); status != STATUS_OK) return status;
  s->fd = t->file;
  s->tkd = tkd;
  // This flag fixes 22050 Hz and 8 bits and bypasses both the quality level and the 8-bit option.
  if (t->flags & 0x40000000) {
    s->sample_rate = 22050;
    s->bits = 8;
  } else {
    const int32_t level = handler_option_level(t->quality_word & 0xFF, 4, t->option_word,
                                               scbm_options(make_tag("WAVT")));
    // The clamp keeps the index inside the table: level 2 gives 44100 Hz, and a level above 3
    // gives 48000 Hz.
    s->sample_rate = kRates[std::clamp(level, 0, 3)];
    s->bits = option_on(t, 0x800, 6) ? 8 : 16;
  }
  if (s->bits == 16) s->flags |= kTrack16Bits;
  CompositorContext* c = &s->context;
  compositor_init(c, s->source.list, 32, 20);
  // Stereo needs the option to be off and the sound check to succeed; otherwise the output is
  // mono. Byte counts and converters all follow this one flag.
  if (!option_on(t, 0x1000, 7) && entry_list_sound_check(s->source.list) == STATUS_OK) {
    s->flags |= kTrackStereo;
  }
  s->first_frame = uint32_t(t->first_frame);
  s->frame_count = timeline_frame_count(s->first_frame, uint32_t(t->last_frame), c->first_frame,
                                        c->frame_count);
  // The settled range goes back into the context, so the mixer and the header's length work from
  // the same frames.
  c->first_frame = s->first_frame;
  c->frame_count = s->frame_count;
  if (!tkd) {
    if (option_on(t, 0x4000, 5)) s->export_flags |= kTrackLeadClapper;
    if (t->flags & 0x20000000) s->export_flags |= kTrackLeadSecond;
  }
  // The filter bits go to the mixer and also stay in the state for carry_run, so a sound class
  // left out of the mix loses its markers as well.
  if (option_on(t, 0x2000000, 0)) s->class_filters |= 0x4;
  if (option_on(t, 0x4000000, 1)) s->class_filters |= 0x8;
  if (option_on(t, 0x80000000, 2)) s->class_filters |= 0x10;
  c->sound.sound_mode |= s->class_filters;
  c->user_data = s;
  c->render_callback = soundtrack_frame_none;
  c->sound.sound_source.fill = tkd ? tkd_export_samples : wav_export_samples;
  c->mix_view.sample_rate = s->sample_rate;
  c->flags |= kFileFlagsWriter;
  c->display_type = uint32_t(t->gamma_mode);
  s->frame_rate = timeline_frame_rate(c, s->source.list);
  t->state = s;
  return STATUS_OK;
}

// The preparing step; the sound position then stands at the first frame.
Status prepare(SoundtrackState* s) {
  CompositorContext* c = &s->context;
  c->state = kStateSetUpOnly;
  const Status status = compositor_step(c);
  // STATUS_CONTINUE is the success answer of this step; with any other status the run ends before
  // a header is made.
  if (status != STATUS_CONTINUE) return status;
  c->flags &= ~kContextClapFrame;
  // The compositor's rate replaces the one from creation before any length is computed. Zero is
  // refused because the chunk size and the marker positions are derived from this rate.
  if (c->sound.frame_rate) s->frame_rate = c->sound.frame_rate;
  if (!s->frame_rate) return STATUS_DENIED;
  return STATUS_CONTINUE;
}

// One compositor step of at most a second of sound. 102 while sound is left, 0 at the end.
Status sound_step(FileTransfer* t, SoundtrackState* s) {
  CompositorContext* c = &s->context;
  CompositorSound* sound = &c->sound;
  // WAV also stops when the byte count in its header is used up. TKDT does not count owed down, so
  // there the end of the range decides.
  if (sound->sound_frame >= sound->end_frame || (s->owed == 0 && !s->tkd)) return STATUS_OK;
  // Positions run in 1/256 frames and frame_rate is frames per second times 256, so it is also one
  // second in position units. At 25 frames per second that is 6400; with 10 frames left, left is
  // 2560 and the last request shrinks to it.
  const uint64_t left = uint64_t(sound->end_frame - sound->sound_frame) * 256 - sound->sound_fraction;
  c->sound_request = uint32_t(std::min<uint64_t>(s->frame_rate, left));
  const Status status = compositor_step(c);
  // A callback's error takes precedence over whatever status the step itself returned.
  if (s->failure != STATUS_OK) {
    t->progress = 255;
    return s->failure;
  }
  t->progress = timeline_progress(sound->sound_frame - s->first_frame, s->frame_count);
  if (status == STATUS_CONTINUE) return STATUS_CONTINUE;
  if (status != STATUS_OK) t->progress = 255;
  return status;
}

// Storing byte by byte, lowest first, gives the file's order on every machine.
void le16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void le32(uint8_t* p, uint32_t v) {
  le16(p, v);
  le16(p + 2, v >> 16);
}

// Goes out before any sample is mixed, so its sizes are a promise that wav_export_samples must not
// exceed and zero_fill completes. For 16-bit stereo at 44100 Hz, align is 4 and the byte rate
// 176400.
Status wav_head_write(SoundtrackState* s) {
  const uint32_t channels = s->flags & kTrackStereo ? 2 : 1;
  const uint32_t align = channels * s->bits / 8;
  uint8_t head[kWavHeadSize];
  std::memcpy(head, "RIFF", 4);
  // The RIFF size covers what follows its first 8 bytes: 36 header bytes, the data and the pad
  // byte. The data size at offset 40 leaves the pad out.
  le32(head + 4, uint32_t(36 + s->owed + s->pad));
  std::memcpy(head + 8, "WAVEfmt ", 8);
  le32(head + 16, 16);
  le16(head + 20, 1);
  le16(head + 22, channels);
  le32(head + 24, s->sample_rate);
  le32(head + 28, s->sample_rate * align);
  le16(head + 32, align);
  le16(head + 34, s->bits);
  std::memcpy(head + 36, "data", 4);
  le32(head + 40, uint32_t(s->owed));
  return fd_write_all(s->fd, head, sizeof head) == STATUS_OK ? STATUS_OK : STATUS_IO;
}

Status zero_fill(SoundtrackState* s) {
  static const uint8_t kZeros[kZeroPiece] = {};
  // Makes up the bytes the mixer did not deliver, plus the pad. Both counters are zeroed
  // afterwards, so a repeated call writes nothing.
  uint64_t left = s->owed + s->pad;
  while (left) {
    const size_t n = size_t(std::min<uint64_t>(left, kZeroPiece));
    if (fd_write_all(s->fd, kZeros, n) != STATUS_OK) return STATUS_IO;
    left -= n;
  }
  s->owed = s->pad = 0;
  return STATUS_OK;
}

bool buffer_reserve(SoundtrackState* s, size_t bytes) {
  if (bytes <= s->capacity) return true;
  // The result is held apart until checked, because a failed realloc leaves the old buffer valid
  // and the state must still free it.
  auto* grown = static_cast<uint8_t*>(std::realloc(s->buffer, bytes));
  if (!grown) return false;
  s->buffer = grown;
  s->capacity = bytes;
  return true;
}

// The TKD item's chain link after its last record.
MemHandle* chain_end(AttributeRecord* item) {
  // Yields the address of the empty link rather than the last record, so attribute_add can hang a
  // record there; with the head alone, that is the head's own next.
  MemHandle* link = &item->next;
  while (AttributeRecord* record = attribute_record(*link)) link = &record->next;
  return link;
}

AttributeRecord* item_of(SoundtrackState* s) { return attribute_record(s->item_handle); }

// Carries the markers and start sections of one sound run over onto the output block.
struct CarryBlock {
  SoundtrackState* state;
  uint64_t from, to;  // the block's stretch of the timeline, 1/256 frames
  uint32_t count;     // output samples of the block
};

void carry_run(const SoundCellRun& run, void* data) {
  auto* block = static_cast<CarryBlock*>(data);
  SoundtrackState* s = block->state;
  if (sound_class_filtered(run.item, s->class_filters)) return;
  const SoundHeader header = sound_header_read(run.item->next);
  const uint64_t offset = sound_cell_offset(run.item, run.code, s->frame_rate);
  // Source sample at output position p: offset + (p - run_start) x rate / frame rate.
  auto source_at = [&](uint64_t p) {
    // Position units divided by frame_rate are seconds. At 25 frames per second, 3200 units into
    // the run is half a second, which at a source rate of 44100 is 22050 samples past offset.
    return offset + (p - run.run_start) * header.rate / s->frame_rate;
  };
  const uint64_t src_from = source_at(run.from), src_to = source_at(run.to);
  auto output_at = [&](uint64_t sample) {
    const double p = double(run.run_start) +
                     double(sample - offset) * s->frame_rate / double(header.rate ? header.rate : 1);
    // Scales the timeline position to the block's sample count. With a block from 0 to 6400
    // holding 22050 samples, position 3200 lands on 11025, and delivered is added to make it
    // absolute in the item. The clamp absorbs rounding at the edges.
    const double within = (p - double(block->from)) * block->count / double(block->to - block->from);
    return uint32_t(s->delivered + uint64_t(std::llround(std::clamp(within, 0.0, double(block->count)))));
  };
  AttributeRecord* item = item_of(s);
  AttributeRecord* hint = nullptr;
  for (MemHandle h = run.item->next; AttributeRecord* record = attribute_record(h); h = record->next) {
    if (record->size < 4) continue;
    const uint32_t position = be32_read(attribute_data(record));
    // The window is half open, so a marker exactly at src_to is left to the stretch that starts
    // there and is not carried twice.
    if (position < src_from || position >= src_to) continue;
    if (record->tag == kSoundSectionTag && s->next_section < 255) {
      const char* name = record->size > 8 ? reinterpret_cast<const char*>(attribute_data(record) + 8) : "";
      // A name without a terminator inside its record would be read past the end, so it is
      // replaced by an empty one.
      if (record->size > 8 && !std::memchr(name, 0, record->size - 8)) name = "";
      // Section numbers run from 1 to 254, and one is used up only when the section was really
      // set.
      if (sound_section_set(item, output_at(position), name, uint8_t(s->next_section)) == STATUS_OK) {
        s->next_section += 1;
      }
    } else if (record->tag == kSoundMarkerTag) {
      const char* text = sound_marker_text_of(record);
      AttributeRecord* set = sound_marker_set(item, hint, nullptr, output_at(position), text,
                                              record->subtag);
      if (set && set != item) hint = set;
    }
  }
}

}  // namespace

const FileHandler kWavtHandler = {wavt_create, wavt_destroy, wavt_probe, wav_export_run,
                                  nullptr, make_tag("WAVT"), kWavtCapabilities, "wav", nullptr,
                                  &wavt_options};
const FileHandler kTkdtHandler = {tkdt_create, tkdt_destroy, tkdt_probe, tkd_export_run,
                                  nullptr, make_tag("TKDT"), kTkdtCapabilities, "tkd", nullptr,
                                  &tkdt_options};

uint64_t soundtrack_samples(uint64_t frames, uint32_t sample_rate, uint32_t frame_rate) {
  // Multiplying before dividing keeps the fraction: 100 frames at 25 frames per second (6400) and
  // 44100 Hz give 176400 samples. A 32-bit frame count at the rates used here cannot overflow 64
  // bits.
  return frame_rate ? frames * sample_rate * 256 / frame_rate : 0;
}

// Both probes score 0 for a real transfer, so neither handler recognises a file by its content;
// the fixed scores answer a null transfer.
int32_t wavt_probe(FileTransfer* transfer) { return transfer ? 0 : 980; }
int32_t tkdt_probe(FileTransfer* transfer) { return transfer ? 0 : 982; }
Status wavt_create(FileTransfer* transfer) { return create_common(transfer, false); }
Status tkdt_create(FileTransfer* transfer) { return create_common(transfer, true); }

Status soundtrack_frame_none(CompositorContext*) { return STATUS_OK; }

Status wav_export_run(FileTransfer* t) {
  auto* s = static_cast<SoundtrackState*>(t->state);
  if (!s) return STATUS_FAILED;
  if (!(s->flags & kTrackHeadWritten)) {
    if (Status status = prepare(s); status != STATUS_CONTINUE) return status;
    uint32_t lead = 0;
    // Rounds a second to whole frames: 29.97 frames per second is stored as 7672, which gives 30.
    // The clapper frame comes on top, so both leads together make 31.
    if (s->export_flags & kTrackLeadSecond) lead += (s->frame_rate + 128) / 256;
    if (s->export_flags & kTrackLeadClapper) lead += 1;
    const uint32_t channels = s->flags & kTrackStereo ? 2 : 1;
    const uint64_t samples = soundtrack_samples(uint64_t(s->frame_count) + lead, s->sample_rate,
                                                s->frame_rate);
    s->owed = samples * channels * (s->bits / 8);
    // Only 8-bit data can have an odd length; 16-bit samples are always even.
    s->pad = s->bits == 8 && (s->owed & 1) ? 1 : 0;
    // The RIFF size field has 32 bits, so a longer export is refused before anything is written.
    if (s->owed + s->pad + 36 > UINT32_MAX) return STATUS_DENIED;
    if (Status status = wav_head_write(s); status != STATUS_OK) return status;
    s->flags |= kTrackHeadWritten;
    t->progress = 0;
    if (lead && compositor_sound_advance(&s->context, lead) != STATUS_OK) return STATUS_NO_MEMORY;
    if (s->failure != STATUS_OK) return s->failure;
    return STATUS_CONTINUE;
  }
  const Status status = sound_step(t, s);
  if (status != STATUS_OK) return status;
  if (zero_fill(s) != STATUS_OK) return STATUS_IO;
  t->progress = 255;
  return STATUS_OK;
}

void wav_export_samples(SoundSource* source, int64_t count) {
  SoundtrackState* s = state_of(source);
  if (count <= 0 || s->failure != STATUS_OK) return;
  const bool stereo = s->flags & kTrackStereo;
  uint64_t bytes = uint64_t(count) * (stereo ? 2 : 1) * (s->bits / 8);
  // Trimming to owed keeps rounding in the chunk lengths from pushing the data past the size in
  // the header.
  bytes = std::min(bytes, s->owed);
  if (bytes == 0) return;
  // Four bytes per sample is the largest case, 16-bit stereo. The converters fill the whole count
  // even when fewer bytes are then written.
  if (!buffer_reserve(s, size_t(uint64_t(count) * 4))) {
    context_stop(s, STATUS_NO_MEMORY);
    return;
  }
  const MixView* view = &s->context.mix_view;
  const auto n = uint32_t(count);
  if (s->bits == 8) {
    (stereo ? sound_to_u8_stereo : sound_to_u8_mono)(view->left_samples, view->right_samples, s->buffer, n);
  } else {
    (stereo ? sound_to_s16le_stereo : sound_to_s16le_mono)(view->left_samples, view->right_samples, s->buffer, n);
  }
  if (fd_write_all(s->fd, s->buffer, size_t(bytes)) != STATUS_OK) {
    context_stop(s, STATUS_IO);
    return;
  }
  s->owed -= bytes;
}

Status tkd_export_run(FileTransfer* t) {
  auto* s = static_cast<SoundtrackState*>(t->state);
  if (!s) return STATUS_FAILED;
  if (!(s->flags & kTrackHeadWritten)) {
    if (Status status = prepare(s); status != STATUS_CONTINUE) return status;
    s->owed = soundtrack_samples(s->frame_count, s->sample_rate, s->frame_rate);
    if (s->owed > UINT32_MAX) return STATUS_DENIED;
    // The handle is kept in the state at once, so destroy frees the item even if adding its header
    // fails.
    auto* head = static_cast<AttributeRecord*>(mem4_alloc(kAttributeHeaderSize, &s->item_handle));
    if (!head) return STATUS_NO_MEMORY;
    *head = {0, 0, kSoundKind, 0, 0, 0};
    AttributeRecord* header = attribute_add(&head->next, kSoundHeaderSize);
    if (!header) return STATUS_NO_MEMORY;
    header->tag = kSoundHeaderTag;
    uint8_t* d = attribute_data(header);
    be32_write(d, s->sample_rate);
    be32_write(d + 4, s->sample_rate);
    be32_write(d + 8, uint32_t(s->owed));
    d[12] = uint8_t(s->bits);
    d[13] = kCodingXorDelta;
    d[14] = s->flags & kTrackStereo ? 1 : 0;
    d[15] = 0;
    s->next_section = 1;
    s->flags |= kTrackHeadWritten;
    t->progress = 0;
    return STATUS_CONTINUE;
  }
  const Status status = sound_step(t, s);
  if (status != STATUS_OK) return status;
  // Saving waits until all blocks and markers are in the chain. The item still belongs to the
  // state afterwards, and destroy frees it.
  const Status saved = save_file_fd(s->fd, kFileNative | kFileSound, 0, item_of(s), nullptr, 255,
                                    0, nullptr, nullptr, nullptr);
  if (saved != STATUS_OK) return saved;
  t->progress = 255;
  return STATUS_OK;
}

void tkd_export_samples(SoundSource* source, int64_t count) {
  SoundtrackState* s = state_of(source);
  if (count <= 0 || s->failure != STATUS_OK) return;
  const auto n = uint32_t(count);
  const MixView* view = &s->context.mix_view;
  const bool stereo = s->flags & kTrackStereo;
  const uint64_t channel = sound_encoded_size(n, s->bits, kCodingXorDelta);
  const uint64_t size = 4 + channel * (stereo ? 2 : 1);
  if (size > UINT32_MAX) {
    context_stop(s, STATUS_NO_MEMORY);
    return;
  }
  const int64_t* mono = view->left_samples;
  if (!stereo) {
    if (!buffer_reserve(s, size_t(n) * sizeof(int64_t))) {
      context_stop(s, STATUS_NO_MEMORY);
      return;
    }
    auto* mixed = reinterpret_cast<int64_t*>(s->buffer);
    for (uint32_t i = 0; i < n; ++i) {
      const int64_t sum = view->left_samples[i] + view->right_samples[i];
      // Averages the channels and limits the result to 16 bits: a sum of 65535 halves to 32767,
      // while 65536 would give 32768 and is held at 32767.
      mixed[i] = sum > 0xFFFF ? 0x7FFF : sum < -0x10000 ? -0x8000 : sum / 2;
    }
    mono = mixed;
  }
  // The end is looked up anew for each block, because carry_run puts sections and markers into the
  // same item between blocks.
  AttributeRecord* block = attribute_add(chain_end(item_of(s)), uint32_t(size));
  if (!block) {
    context_stop(s, STATUS_NO_MEMORY);
    return;
  }
  block->tag = kSoundXorBlockTag;
  uint8_t* d = attribute_data(block);
  be32_write(d, n);
  uint8_t* p = d + 4;
  // A block holds its sample count, then the whole left or mixed channel, then the whole right
  // one; the channels are not interleaved.
  p += sound_samples_encode(mono, p, n, s->bits, kCodingXorDelta);
  if (stereo) sound_samples_encode(view->right_samples, p, n, s->bits, kCodingXorDelta);
  const CompositorSound* sound = &s->context.sound;
  // The sound position is taken as the chunk's end, so its start lies sound_chunk units back:
  // frame 50 with a chunk of 6400 covers 6400 to 12800.
  const uint64_t to = uint64_t(sound->sound_frame) * 256 + sound->sound_fraction;
  CarryBlock carry{s, to - sound->sound_chunk, to, n};
  // An empty stretch is skipped, as output_at divides by its length.
  if (carry.to > carry.from) sound_cells_walk(s->source.list, carry.from, carry.to, carry_run, &carry);
  // Must follow the walk, which uses delivered as the first output sample of this block.
  s->delivered += n;
}

namespace {

Status destroy_common(FileTransfer* t) {
  auto* s = static_cast<SoundtrackState*>(t->state);
  if (!s) return STATUS_OK;
  // The context was set up on the source's entry list, so it is freed before the source, and the
  // state that holds both goes last.
  compositor_free(&s->context);
  timeline_source_release(&s->source);
  std::free(s->buffer);
  if (s->item_handle) chain_free_at(s->item_handle);
  std::free(s);
  t->state = nullptr;
  return STATUS_OK;
}

}  // namespace

Status wavt_destroy(FileTransfer* transfer) { return destroy_common(transfer); }
Status tkdt_destroy(FileTransfer* transfer) { return destroy_common(transfer); }
