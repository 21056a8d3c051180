// Gathering, sharing and defining the sound spans of an SWF export, the SWF ADPCM coder and the
// StartSound search of every ShowFrame.
#include "formats/swf_sound.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "compositor/compositor_flags.h"
#include "compositor/compositor_sound.h"
#include "foundation/byte_order.h"
#include "scene/exposure_column.h"

namespace {

constexpr int16_t kSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr int8_t kIndexMoves2[2] = {-1, 2};
constexpr int8_t kIndexMoves4[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

constexpr uint32_t kRate11k = 11025;
constexpr uint32_t kScratchBytes = 8192;
constexpr uint64_t kFlushAboveBits = 65503;

// Every span record handed out, newest first.
template <class Visit>
SwfSoundSpan* spans_find(SwfExport* s, Visit visit) {
  for (SwfSpanBlock* b = s->span_blocks; b; b = b->next) {
    const int32_t from = b == s->span_blocks ? s->span_free : 0;
    for (int32_t i = from; i < kSwfSpansPerBlock; ++i) {
      if (visit(&b->records[i])) return &b->records[i];
    }
  }
  return nullptr;
}

SwfSoundSpan* span_take(SwfExport* s) {
  if (!s->span_blocks || s->span_free == 0) {
    auto* block = static_cast<SwfSpanBlock*>(std::calloc(1, sizeof(SwfSpanBlock)));
    if (!block) return nullptr;
    block->next = s->span_blocks;
    s->span_blocks = block;
    s->span_free = kSwfSpansPerBlock;
  }
  SwfSoundSpan* span = &s->span_blocks->records[--s->span_free];
  *span = SwfSoundSpan{};
  return span;
}

bool touches(const SwfSoundSpan* span, uint32_t start, uint32_t end) {
  return !span->absorbed && span->start <= end && start <= span->end;
}

bool same_movie(const SceneRecord* a, const SceneRecord* b) {
  return a == b || (a && b && a->movie && a->movie == b->movie);
}

// Widens `into` over [start, end) as a span of the mix; spans whose definition it was become
// spans of their own, and spans it now touches are absorbed in turn, so no two spans overlap
// (overlapping spans would play their common stretch twice).
void span_widen(SwfExport* s, SwfSoundSpan* into, uint32_t start, uint32_t end) {
  into->duplicate = nullptr;
  into->object = into->part = 0;
  into->start = std::min(into->start, start);
  into->end = std::max(into->end, end);
  for (bool changed = true; changed;) {
    changed = false;
    spans_find(s, [&](SwfSoundSpan* other) {
      if (other == into || other->absorbed) return false;
      if (other->duplicate == into) other->duplicate = nullptr;
      if (!touches(other, into->start, into->end)) return false;
      other->absorbed = true;
      into->start = std::min(into->start, other->start);
      into->end = std::max(into->end, other->end);
      changed = true;
      return false;
    });
  }
}

struct LevelWalk {
  SwfExport* s;
  CompositorEntry* entry;
  ColumnLayer* layer;
};

// One exposure run's stretch [f, stop) of column frames, the cursor at f.
Status run_add(const LevelWalk& w, const ColumnCursor& cursor, uint32_t raw, uint32_t f,
               uint32_t stop) {
  SwfExport* s = w.s;
  ExposureColumn* column = w.layer->level->column;
  const uint32_t code = column_resolve_code(column, raw);
  SceneRecord* scene = w.entry->xsheet->scene;
  if (!cell_is_id(code) || !sound_item_of(scene, code)) return STATUS_OK;
  uint32_t part;
  if (cell_is_id(raw)) {
    part = raw & 0xFFF;
    if (part > 255) part = (part - 255) * 256;
  } else {
    part = raw & 0xFFFFFF;
  }
  const uint32_t start = f + w.entry->start - w.entry->in_point;
  const uint32_t end = start + (stop - f);
  if (SwfSoundSpan* span = spans_find(s, [&](SwfSoundSpan* x) { return touches(x, start, end); })) {
    span_widen(s, span, start, end);
    return STATUS_OK;
  }
  const ColumnEntry* level = w.layer->level;
  SwfSoundSpan key{};
  key.object = code & ~0xFFFu;
  key.part = part;
  key.scene = scene;
  key.start = start;
  key.end = end;
  key.offset = cursor.offset;
  key.level_bytes[0] = level->settings[kLevelOwnGroupByte + 1];
  key.level_bytes[1] = level->settings[kLevelOwnGroupByte + 2];
  key.sound_class = uint8_t((level->flags >> 8) & 7);
  SwfSoundSpan* shared = spans_find(s, [&](SwfSoundSpan* x) {
    return !x->absorbed && x->object && x->object == key.object && x->part == key.part &&
           x->offset == key.offset && x->level_bytes[0] == key.level_bytes[0] &&
           x->level_bytes[1] == key.level_bytes[1] && x->sound_class == key.sound_class &&
           x->end - x->start == end - start && same_movie(x->scene, scene);
  });
  SwfSoundSpan* span = span_take(s);
  if (!span) return STATUS_NO_MEMORY;
  *span = key;
  span->duplicate = shared ? (shared->duplicate ? shared->duplicate : shared) : nullptr;
  span->next = s->span_chain;
  s->span_chain = span;
  return STATUS_OK;
}

Status level_walk(const LevelWalk& w, uint32_t from, uint32_t to) {
  ExposureColumn* column = w.layer->level ? w.layer->level->column : nullptr;
  if (!column || from >= to) return STATUS_OK;
  ColumnCursor cursor;
  if (column_cursor_init(&cursor, column, from) != STATUS_OK) return STATUS_OK;
  uint32_t f = from;
  while (f < to) {
    const ExposureRun* run = column_cursor_run(&cursor);
    if (!run || run->length == 0) break;
    const uint64_t run_end = uint64_t(cursor.frame - cursor.offset) + run->length;
    const uint32_t stop = uint32_t(std::min<uint64_t>(run_end, to));
    if (Status status = run_add(w, cursor, run->code, f, stop)) return status;
    if (stop >= to || column_cursor_seek(&cursor, stop) != STATUS_OK) break;
    f = stop;
  }
  return STATUS_OK;
}

// Makes the context's accumulators hold `samples` values each, as the compositor lays them
// out (one block, the right channel after the left).
bool accumulators_reserve(CompositorContext* c, int32_t samples) {
  MixView* view = &c->mix_view;
  if (view->left_samples && c->sample_capacity >= samples) return true;
  std::free(view->left_samples);
  view->left_samples = view->right_samples = nullptr;
  c->sample_capacity = 0;
  const int32_t capacity = samples + 2;
  auto* block = static_cast<int64_t*>(std::malloc(size_t(capacity) * 2 * sizeof(int64_t)));
  if (!block) return false;
  view->left_samples = block;
  view->right_samples = block + capacity;
  c->sample_capacity = capacity;
  return true;
}

// Mixes `mixed` samples over `stretch` 1/256 frames from the output position `at` (1/256
// frames) into the accumulators from sample `into` on, leaving the context's sound position as
// it was.
void stretch_mix(CompositorContext* c, uint64_t at, uint32_t stretch, int32_t into, int32_t mixed) {
  CompositorSound* sound = &c->sound;
  const CompositorSound saved = *sound;
  MixView* view = &c->mix_view;
  const MixView saved_view = *view;
  view->left_samples += into;
  view->right_samples += into;
  std::fill(view->left_samples, view->left_samples + mixed, 0);
  std::fill(view->right_samples, view->right_samples + mixed, 0);
  sound->sound_frame = uint32_t(at / 256);
  sound->sound_fraction = uint32_t(at % 256);
  sound->sound_chunk = stretch;
  view->sample_count = mixed;
  view->sample_rate = kRate11k;
  entry_sound_mix(sound);
  *sound = saved;
  *view = saved_view;
}

// The mixed samples at 11,025 Hz that lie before `at` 1/256 frames into a span.
uint64_t mixed_before(uint64_t at, uint32_t frame_rate) { return at * kRate11k / frame_rate; }

int16_t clamp16(int64_t v) { return int16_t(std::clamp<int64_t>(v, -32768, 32767)); }

// The bit writer of a long tag: whole bytes go to the queue once the position passes the
// threshold after a packet, so the buffer keeps room for one more packet beyond it.
struct BitSink {
  SwfExport* s;
  uint8_t buffer[2 * kScratchBytes];
  uint64_t position;  // bits
  Status drain(bool all) {
    const uint64_t bytes = all ? (position + 7) / 8 : position / 8;
    if (bytes == 0) return STATUS_OK;
    if (Status status = swf_bytes_queue(s, buffer, bytes * 8)) return status;
    const uint8_t partial = all ? 0 : buffer[bytes];
    std::memset(buffer, 0, sizeof buffer);
    buffer[0] = partial;
    position = all ? 0 : position % 8;
    return STATUS_OK;
  }
};

}  // namespace

uint64_t swf_sound_sample_count(uint64_t frames, uint32_t frame_rate, bool half_rate) {
  if (frame_rate == 0) return 0;
  const uint64_t r = half_rate ? kRate11k * 128ull : kRate11k * 256ull;
  return frames * r / frame_rate;
}

uint64_t swf_adpcm_packet_code(const int16_t* samples, int32_t bits, uint8_t* buffer,
                               uint64_t position) {
  const int32_t first_difference = std::abs(int32_t(samples[1]) - samples[0]);
  int32_t index = 0;
  while (index < 63 && kSteps[index] < first_difference) ++index;
  position = swf_bits_put(buffer, position, uint16_t(samples[0]), 16);
  position = swf_bits_put(buffer, position, uint32_t(index), 6);
  int32_t predictor = samples[0];
  const int32_t top = 1 << (bits - 2);
  const int8_t* moves = bits == 4 ? kIndexMoves4 : kIndexMoves2;
  for (int32_t i = 1; i < kSwfPacketSamples; ++i) {
    int32_t difference = samples[i] - predictor;
    const bool negative = difference < 0;
    if (negative) difference = -difference;
    int32_t step = kSteps[index > 88 ? 88 : index];
    int32_t magnitude = 0, change = 0;
    for (int32_t k = top; k; k >>= 1) {
      if (difference >= step) {
        magnitude |= k;
        difference -= step;
        change += step;
      }
      step >>= 1;
    }
    change += step;
    predictor = std::clamp(negative ? predictor - change : predictor + change, -32768, 32767);
    index = std::clamp(index + moves[magnitude], 0, 88);
    const uint32_t code = uint32_t(magnitude) | (negative ? uint32_t(1) << (bits - 1) : 0);
    position = swf_bits_put(buffer, position, code, bits);
  }
  return position;
}

Status swf_sound_spans_gather(SwfExport* s, CompositorContext* c, uint32_t first,
                              uint32_t count) {
  const uint32_t range_end = first + count;
  s->range_end = range_end;
  for (CompositorEntry* entry = c->entry_list; entry; entry = entry->next) {
    if (!entry->xsheet || !entry->xsheet->scene) continue;
    const uint32_t lo = std::max(entry->start, first), hi = std::min(range_end, entry->end);
    if (lo >= hi) continue;
    for (ColumnLayer* layer = entry->layers; layer; layer = layer->next) {
      if ((layer->layer_flags & kLayerSwitchedOff) || !layer->level) continue;
      const LevelWalk walk{s, entry, layer};
      const uint32_t shift = entry->in_point;
      if (Status status = level_walk(walk, lo - entry->start + shift, hi - entry->start + shift))
        return status;
    }
  }
  if (s->span_chain) s->flags |= kSwfHasSound;
  return STATUS_OK;
}

Status swf_sound_define(SwfExport* s, CompositorContext* c) {
  SwfSoundSpan* span = s->span_chain;
  while (span && (span->duplicate || span->absorbed)) span = span->next;
  if (!span) {
    s->span_chain = nullptr;
    s->flags |= kSwfSoundsDefined;
    return STATUS_OK;
  }
  s->span_chain = span->next;
  const bool half = s->flags & kSwfLowQuality;
  const int32_t bits = (s->flags & kSwfReducedQuality) ? 2 : 4;
  const int32_t mixed_per_packet = half ? 2 * kSwfPacketSamples : kSwfPacketSamples;
  // A piece of whole 1/256 frames ends a little past the packet's last sample; what it mixed
  // beyond begins the next packet.
  const int32_t overshoot = s->frame_rate ? int32_t(kRate11k / s->frame_rate) + 2 : 0;
  if (!accumulators_reserve(c, mixed_per_packet + overshoot)) return STATUS_NO_MEMORY;
  const uint64_t frames = span->end - span->start;
  const uint64_t n = swf_sound_sample_count(frames, s->frame_rate, half);
  const uint64_t packets = (n + kSwfPacketSamples - 1) / kSwfPacketSamples;
  const uint64_t body = (2 + packets * (22 + 4095ull * uint64_t(bits)) + 7) / 8 + 7;

  auto* sink = static_cast<BitSink*>(std::calloc(1, sizeof(BitSink)));
  if (!sink) return STATUS_NO_MEMORY;
  sink->s = s;
  uint8_t* b = sink->buffer;
  le16_write(b, kSwfDefineSound * 64 + 63);
  le32_write(b + 2, uint32_t(body));
  le16_write(b + 6, uint16_t(s->next_id));
  b[8] = half ? 0x12 : 0x16;
  le32_write(b + 9, uint32_t(n));
  sink->position = swf_bits_put(b, 13 * 8, bits == 4 ? 2 : 0, 2);

  // The span is mixed as one stream of pieces: each piece runs from where the last one ended to
  // the first 1/256 frame at or past the packet's end, and holds exactly the mixed samples that
  // fall in it, so a sound at the mixing rate is taken sample for sample and no piece is
  // stretched or squeezed to fill a packet.
  const uint64_t total = frames * 256;
  uint64_t used = 0;
  int32_t pending = 0;  // mixed samples waiting in the accumulators
  int16_t samples[kSwfPacketSamples];
  Status status = STATUS_OK;
  for (uint64_t p = 0; p < packets && status == STATUS_OK; ++p) {
    const uint64_t target = (p + 1) * uint64_t(mixed_per_packet);
    if (pending < mixed_per_packet && used < total) {
      const uint64_t to = std::min(total, (target * s->frame_rate + kRate11k - 1) / kRate11k);
      const int32_t mixed = int32_t(mixed_before(to, s->frame_rate) - mixed_before(used, s->frame_rate));
      stretch_mix(c, uint64_t(span->start) * 256 + used, uint32_t(to - used), pending, mixed);
      pending += mixed;
      used = to;
    }
    const int32_t real = p + 1 == packets ? int32_t(n - p * kSwfPacketSamples) : kSwfPacketSamples;
    const int64_t* l = c->mix_view.left_samples;
    const int64_t* r = c->mix_view.right_samples;
    for (int32_t i = 0; i < real; ++i) {
      samples[i] = half ? clamp16((l[2 * i] + l[2 * i + 1] + r[2 * i] + r[2 * i + 1]) / 4)
                        : clamp16((l[i] + r[i]) / 2);
    }
    // Past the last real sample the packet repeats it; players stop at the sample count.
    for (int32_t i = real; i < kSwfPacketSamples; ++i) samples[i] = real ? samples[real - 1] : 0;
    const int32_t consumed = std::min(pending, half ? 2 * real : real);
    std::copy(l + consumed, l + pending, c->mix_view.left_samples);
    std::copy(r + consumed, r + pending, c->mix_view.right_samples);
    pending -= consumed;
    sink->position = swf_adpcm_packet_code(samples, bits, b, sink->position);
    if (sink->position > kFlushAboveBits) status = sink->drain(false);
  }
  if (status == STATUS_OK) status = sink->drain(true);
  std::free(sink);
  if (status != STATUS_OK) return status;
  span->offset = s->next_id;
  s->next_id += 1;
  span->defined = true;
  return STATUS_OK;
}

Status swf_sound_start_step(SwfExport* s) {
  if (s->sound_countdown > 0) {
    s->sound_countdown -= 1;
    return STATUS_OK;
  }
  const uint32_t at = s->sound_frame;
  uint32_t next = s->range_end;
  SwfSoundSpan* found = spans_find(s, [&](SwfSoundSpan* x) {
    return !x->absorbed && x->start == at && x->start < s->range_end;
  });
  if (found) {
    const SwfSoundSpan* defined = found->duplicate ? found->duplicate : found;
    uint8_t body[3] = {};
    le16_write(body, uint16_t(defined->offset));
    if (Status status = swf_tag_queue(s, kSwfStartSound, body, 24)) return status;
    next = found->end + 1;
    found->start = s->range_end;
  } else {
    spans_find(s, [&](SwfSoundSpan* x) {
      if (!x->absorbed && x->start > at && x->start < next) next = x->start;
      return false;
    });
  }
  s->sound_frame = next;
  s->sound_countdown = next > at ? next - at - 1 : 0;
  return STATUS_OK;
}

void swf_sound_spans_release(SwfExport* s) {
  for (SwfSpanBlock* b = s->span_blocks; b;) {
    SwfSpanBlock* next = b->next;
    std::free(b);
    b = next;
  }
  s->span_blocks = nullptr;
  s->span_free = 0;
  s->span_chain = nullptr;
}
