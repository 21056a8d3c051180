// Mixing the sound of a context's entries chunk by chunk, the check whether a list holds sound
// (and needs two channels), and the player's sound fill that keeps sound in step with pictures.
#include "compositor/compositor_sound.h"

#include <algorithm>

#include "compositor/compositor_flags.h"
#include "compositor/volume_envelope.h"
#include "sound/sound_item.h"

namespace {

// Mixes one chunk of sound for a list of entries and chooses chunk lengths that keep step with the
// pictures. player_sound_fill stores position, fraction and length in CompositorSound and calls
// entry_sound_mix. From there entry_mix turns output frames into x-sheet frames, layer_mix walks a
// column's exposure runs, and span_mix cuts them at envelope segments and turns them into sample
// ranges. Chunk lengths and fractions count 1/256 frame. The entries' end fields must be computed
// beforehand, since entry_mix clips against them.
constexpr uint32_t kKindLeft = 0x49, kKindRight = 0x4A;

// The mask keeps the index inside the table. Modes 2 to 4 mix to mono; 5 to 7 add no flags, like
// 0.
uint32_t channel_flags(uint32_t mode) {
  static constexpr uint32_t kFlags[8] = {0, kMixSecondChannel, kMixMono,
                                         kMixMono | kMixOneChannel,
                                         kMixMono | kMixOneChannel | kMixSecondChannel, 0, 0, 0};
  return kFlags[mode & 7];
}


// The gain on a segment's line at (frame, fraction).
uint32_t gain_at(const EnvelopeSegment* s, uint16_t from, uint16_t to, uint32_t frame,
                 uint32_t fraction) {
  if (from == to) return from;
  const uint64_t length = uint64_t(s->end - s->start) * 256;
  // The frame must not lie before the segment's start, or the unsigned difference wraps. For gains
  // 0 to 256 over frames 10 to 20, frame 15 is 1280 of 2560 and gives 128.
  const uint64_t at = uint64_t(frame - s->start) * 256 + fraction;
  if (s->end - s->start <= 255) return uint32_t(int64_t(from) + (int64_t(to) - from) * int64_t(at) / int64_t(length));
  return uint32_t(from + (double(to) - from) * double(at) / double(length));
}

// One layer's walk over the chunk.
struct LayerMix {
  CompositorSound* sound;
  MixView* view;
  CompositorEntry* entry;
  ColumnLayer* layer;
  uint32_t flags;
  uint32_t r;          // x256 still to place
  int64_t next_first;  // first sample of the next span when the last one was mixed; else -1
};

// Mixes the item over [frame + f / 256, + length / 256) of the x-sheet: the gains follow the
// x-sheet's frames, the sound is taken from its run's start, as the x-sheet draws it, so a run
// that begins at run_start is heard from the sound's start (or its cell's start frame) there.
void span_mix(LayerMix* m, AttributeRecord* item, uint32_t code, uint32_t run_start, uint32_t frame,
              uint32_t f, uint32_t length) {
  ColumnLayer* layer = m->layer;
  if (!(layer->layer_flags & kLayerEnvelopeBuilt)) sound_volume_envelope_build(layer, m->entry->layers);
  const uint32_t chunk = m->sound->sound_chunk;
  const uint64_t n = uint32_t(m->view->sample_count);
  // A local copy, because layer_mix takes the whole length off m->r itself after the call.
  uint32_t r = m->r;
  while (length) {
    uint32_t l = length;
    uint32_t gains[4] = {kEnvelopeUnity, kEnvelopeUnity, kEnvelopeUnity, kEnvelopeUnity};
    const EnvelopeSegment* s = layer->volume_envelope;
    while (s && s->end <= frame) s = s->next;
    if (s && s->start <= frame) {
      // Cuts the piece at the segment's end so that both its gains lie on one line: end 12, frame
      // 10 and f 64 leave 448. An end of 0xFFFFFFFF is open and cuts nothing.
      if (s->end != 0xFFFFFFFFu && uint64_t(s->end - frame) * 256 - f < l) {
        l = uint32_t(uint64_t(s->end - frame) * 256 - f);
      }
      const uint32_t end_frame = frame + (f + l) / 256, end_fraction = (f + l) % 256;
      gains[0] = gain_at(s, s->left_start, s->left_end, frame, f);
      gains[1] = gain_at(s, s->left_start, s->left_end, end_frame, end_fraction);
      gains[2] = gain_at(s, s->right_start, s->right_end, frame, f);
      gains[3] = gain_at(s, s->right_start, s->right_end, end_frame, end_fraction);
    }
    gains[0] = gains[0] * layer->left_volume >> 8;
    gains[1] = gains[1] * layer->left_volume >> 8;
    gains[2] = gains[2] * layer->right_volume >> 8;
    gains[3] = gains[3] * layer->right_volume >> 8;
    // Sample bounds come from the position in the whole chunk, so rounding does not pile up. For
    // 1000 samples and a chunk of 768, pieces of 256 meet at 333 and 666.
    const uint64_t p = chunk - r;
    const uint64_t first = m->next_first >= 0 ? uint64_t(m->next_first) : n * p / chunk;
    const uint64_t end = n * (p + l) / chunk;
    // A piece too short to reach the next sample mixes nothing, yet time still advances below.
    if (end > first) {
      sound_mix_span(m->view->left_samples + first, m->view->right_samples + first, item, code,
                     m->sound->frame_rate, uint32_t(end - first), frame - run_start, f, l, m->flags,
                     &layer->sound_cursor, gains[0], gains[1], gains[2], gains[3]);
    }
    m->next_first = int64_t(std::max(end, first));
    r -= l;
    length -= l;
    frame += (f + l) / 256;
    f = (f + l) % 256;
  }
}

// start_frame, x_end (exclusive) and restart are x-sheet frames, while start_fraction and length
// count 1/256 frame. tail is the number of silent output frames between x_end and the jump to
// restart.
struct EntrySpan {
  uint32_t start_frame, start_fraction, length;
  uint32_t x_end, tail, restart;
};

// Each round mixes a run, passes over silence or jumps to restart, until r is used up. The entry's
// x-sheet and scene must exist; entry_sound_mix checks both.
void layer_mix(LayerMix* m, const EntrySpan& span) {
  ColumnEntry* level = m->layer->level;
  if (!level || !level->column) return;
  ExposureColumn* column = level->column;
  SceneRecord* scene = m->entry->xsheet->scene;
  const uint32_t mode = m->sound->sound_mode;
  const bool stop_at_end = mode & (kSoundStopAtEnd | kSoundOneChunk);
  // The loop point must lie in the exposure and before the entry's end, else only silence
  // follows the end.
  const bool can_wrap = span.restart < column->total_length && span.restart < span.x_end;
  // The frame the walk stands at: a cursor sought beyond the exposure stops at its end.
  uint32_t frame = span.start_frame;
  ColumnCursor cursor;
  Status at = column_cursor_init(&cursor, column, frame);
  uint32_t f = span.start_fraction;
  m->r = span.length;
  m->next_first = -1;
  // A jump lands on a whole frame, so the fraction is cleared. A failed seek stays in at, and the
  // next round treats it as having no run.
  auto go_to = [&](uint32_t target) {
    frame = target;
    at = column_cursor_seek(&cursor, target);
    f = 0;
  };
  while (m->r) {
    const ExposureRun* run = at == STATUS_OK ? column_cursor_run(&cursor) : nullptr;
    if (!run) {
      if (stop_at_end) return;
      // Frames of silence left before the loop jump: x_end 100, tail 4 and frame 98 give 6.
      const uint64_t g = uint64_t(span.x_end) + span.tail - frame;
      if (frame > uint64_t(span.x_end) + span.tail || (uint64_t(m->r) + f + 255) / 256 <= g) return;
      if (!can_wrap) return;
      // f is added back because that part of the current frame has already passed. With r 2560, f
      // 0 and g 6, 1024 remain to be placed from restart.
      m->r = uint32_t(m->r + f - g * 256);
      go_to(span.restart);
      m->next_first = -1;
      continue;
    }
    if (frame < span.x_end) {
      // Whole frames up to the nearer of the run's end and the entry's end. A run of 5 at offset 2
      // gives 3, and with f 64 at most 704 units.
      const uint32_t k = std::min(run->length - cursor.offset, span.x_end - frame);
      const uint32_t l = std::min(k * 256 - f, m->r);
      const uint32_t code = column_resolve_code(column, run->code);
      if (AttributeRecord* item = sound_item_of(scene, code)) {
        span_mix(m, item, code, frame - cursor.offset, frame, f, l);
      } else {
        // Silence breaks the chain of samples, so the next span computes its first sample from its
        // place in the chunk.
        m->next_first = -1;
      }
      m->r -= l;
      if (!m->r) return;
      if (frame + k != span.x_end) {
        go_to(frame + k);
        continue;
      }
    }
    // The entry's end is reached: nothing more sounds if the chunk runs out within the tail or the
    // walk may not loop.
    if (m->r < uint64_t(span.tail) * 256 || stop_at_end || !can_wrap) return;
    m->r -= span.tail * 256;
    go_to(span.restart);
    m->next_first = -1;
  }
}

void entry_mix(CompositorSound* sound, MixView* view, CompositorEntry* entry, uint32_t base) {
  const uint32_t end = sound->end_frame;
  const uint32_t e = std::min(entry->end, end);
  uint32_t tail = entry->end < end ? end - entry->end : 0;
  const uint32_t s = entry->start + sound->sound_lead_in;
  const uint32_t last = sound->sound_frame + (sound->sound_fraction + sound->sound_chunk + 255) / 256;
  if (e < sound->sound_frame || e <= s || s > last) return;
  EntrySpan span{};
  span.x_end = entry->in_point + e - s;
  if (sound->sound_frame >= s) {
    span.start_frame = entry->in_point + sound->sound_frame - s;
    span.start_fraction = sound->sound_fraction;
    span.length = sound->sound_chunk;
    // Puts the end one frame after the start, so layer_mix stops after the current frame.
    if (sound->sound_mode & kSoundOneChunk) span.x_end = span.start_frame + 1;
  } else {
    if (sound->sound_mode & kSoundOneChunk) return;
    // The entry begins inside the chunk. From frame 10, fraction 128 to s 12 there are 384 units,
    // so a chunk of 512 leaves a length of 128.
    const uint64_t o = uint64_t(s - sound->sound_frame) * 256 - sound->sound_fraction;
    if (o >= sound->sound_chunk) return;
    span.start_frame = entry->in_point;
    span.length = sound->sound_chunk - uint32_t(o);
  }
  // An entry already running at the loop point is re-entered midway. A later one starts at its in
  // point after a wait: s 20 and restart 12 add 8 frames to the tail.
  if (s < sound->sound_restart) {
    span.restart = entry->in_point + sound->sound_restart - s;
  } else {
    span.restart = entry->in_point;
    tail += s - sound->sound_restart;
  }
  span.tail = tail;
  for (ColumnLayer* layer = entry->layers; layer; layer = layer->next) {
    if ((layer->layer_flags & kLayerSwitchedOff) || !layer->level) continue;
    const uint32_t flags = base | channel_flags(level_channel_mode(layer->level));
    LayerMix m{sound, view, entry, layer, flags, 0, -1};
    layer_mix(&m, span);
  }
}

bool sets_meet(const uint32_t* a, const uint32_t* b) {
  return (a[0] & b[0]) | (a[1] & b[1]) | (a[2] & b[2]) | (a[3] & b[3]);
}

// Calls visit(resolved code) for every run of the level's exposure.
template <class Visit>
void runs_walk(ColumnEntry* level, Visit visit) {
  if (!level->column) return;
  ColumnCursor cursor;
  if (column_cursor_init(&cursor, level->column, 0) != STATUS_OK) return;
  while (const ExposureRun* run = column_cursor_run(&cursor)) {
    if (!visit(column_resolve_code(level->column, run->code))) return;
    // Moves to the first frame of the next run; a failed seek ends the walk.
    if (column_cursor_seek(&cursor, cursor.frame + run->length - cursor.offset) != STATUS_OK) return;
  }
}

}  // namespace

// Gives null for a code without the top bit, for a missing slot and for an object whose head has
// another tag.
AttributeRecord* sound_item_of(SceneRecord* scene, uint32_t resolved) {
  if (!(resolved & 0x80000000u)) return nullptr;
  ObjectSlot* slot = object_slot_find(scene, resolved);
  AttributeRecord* head = slot ? object_head(slot) : nullptr;
  return head && head->tag == kSoundKind ? head : nullptr;
}

void entry_sound_mix(CompositorSound* sound) {
  auto* view = reinterpret_cast<MixView*>(sound->sound_source.words[0]);
  // The test for an empty chunk also protects span_mix, which divides by the chunk.
  if (!view || view->sample_count <= 0 || sound->sound_chunk == 0) return;
  const uint32_t base = (sound->sound_mode & kSoundMuteClasses) * 16;
  for (CompositorEntry* entry = sound->sound_entries; entry; entry = entry->next) {
    if (entry->xsheet && entry->xsheet->scene) entry_mix(sound, view, entry, base);
  }
}

// STATUS_CONTINUE means no sound was found, STATUS_NONE sound that needs one channel, STATUS_OK
// sound that needs two. Per entry, a first pass gathers the groups with left or right codes and a
// second weighs the levels against them.
Status entry_list_sound_check(CompositorEntry* entry_list) {
  Status answer = STATUS_CONTINUE;
  for (CompositorEntry* entry = entry_list; entry; entry = entry->next) {
    if (!entry->xsheet || !entry->xsheet->scene) continue;
    SceneRecord* scene = entry->xsheet->scene;
    GroupSet sided{};
    for (ColumnEntry* level = entry->xsheet->levels; level; level = level->next) {
      if (!(level->groups[0] & 1)) continue;
      runs_walk(level, [&](uint32_t code) {
        const uint32_t kind = (code >> 24) & 0x7F;
        if (code >= 256 && !(code & 0x80000000u) && (kind == kKindLeft || kind == kKindRight)) {
          // Bits 16 to 22 name the group, with 0 for the level's own: 0x49030000 sets bit 3 of the
          // first word.
          const uint32_t g = ((code >> 16) & 0x7F) ? (code >> 16) & 0x7F : level_own_group(level);
          sided[g / 32] |= 1u << (g % 32);
        }
        return true;
      });
    }
    for (ColumnEntry* level = entry->xsheet->levels; level; level = level->next) {
      if (!(level->groups[0] & 1)) continue;
      const bool two = level->settings[8] != level->settings[9] || sets_meet(level->groups, sided);
      // These modes mix to mono, so stereo items do not matter and finding one sound is enough.
      if (!two && level_channel_mode(level) >= 2) {
        if (answer == STATUS_CONTINUE) {
          runs_walk(level, [&](uint32_t code) {
            if (sound_item_of(scene, code)) answer = STATUS_NONE;
            return answer == STATUS_CONTINUE;
          });
        }
        continue;
      }
      bool stereo = false;
      runs_walk(level, [&](uint32_t code) {
        AttributeRecord* item = sound_item_of(scene, code);
        if (!item) return true;
        const SoundHeader header = sound_header_read(item->next);
        if (two || (header.full && header.stereo == 1)) stereo = true;
        else answer = STATUS_NONE;
        return !stereo;
      });
      if (stereo) return STATUS_OK;
    }
  }
  return answer;
}

void player_sound_fill(SoundSource* source, int64_t halves) {
  auto* player = static_cast<PlayerSoundState*>(source->owner);
  CompositorContext* context = player->context;
  CompositorSound* sound = &context->sound;
  const int64_t c = player->last_chunk;
  // The time the pictures took plus the remainder carried over from the last fill, in 1/256 frame.
  const int64_t d = int64_t(player->frames_shown) * 256 + player->drift;
  int64_t e;
  if (player->flags & kPlayerFirstFill) {
    // The time that half_frames samples last, plus 1: 4410 samples at rate 44100 with frame_rate
    // 6400 give 641. A zero rate gives 0 instead of a division by zero.
    e = sound->frame_rate && player->output_rate
            ? int64_t(player->half_frames) * sound->frame_rate / player->output_rate + 1
            : 0;
    player->drift = 0;
    player->flags &= ~kPlayerFirstFill;
  } else {
    if ((player->flags & kPlayerSync) && player->picture_frame != sound->sound_frame) return;
    // More than one half at once mixes nothing and leaves the position alone; only the resync flag
    // is set.
    if (halves > 1) {
      player->flags |= kPlayerResync;
      return;
    }
    const bool smooth = player->flags & kPlayerSmooth;
    const int64_t second = int64_t(player->second_count) * 256;
    if (c < d) {
      e = c;
      // A smaller lag keeps the chunk length and goes into drift. With c 1000, d 9000 and second
      // 6144, f is 5928: the smooth way gives 3048, the other 5928.
      if (c + second + 128 < d) {
        const int64_t f = d - second / 2;
        if (smooth && f - c >= 0 && f - c < 2 * f && f - c <= 0x1FFFF) {
          e = c + ((f - c) / 2) * ((f - c) / 2) / f * 2;
        } else {
          e = f;
        }
      }
    } else if (d < 1) {
      // Shortens the chunk by an eighth of the lead but keeps at least one frame: for d -800, c
      // 1000 becomes 900 and c 300 becomes 256.
      e = c < (-d) / 8 + 256 ? 256 : c - (-d) / 8;
    } else {
      e = d;
      // Eases towards the shorter length: c 1000 and d 600 give 920 instead of 600.
      if (smooth && c - d <= 0x1FFFF && c > 0) e = c - ((c - d) / 2) * ((c - d) / 2) / c * 2;
    }
    // What this chunk does not make up is carried into the next fill.
    player->drift = int32_t(d - e);
  }
  player->frames_shown = 0;
  uint32_t start = halves ? sound->sound_frame : player->start_frame;
  const uint32_t fraction = halves ? sound->sound_fraction : 0;
  if (!halves) player->frames_shown = uint32_t((e + 128) / 256);
  const uint32_t end = sound->end_frame;
  if ((player->flags & kPlayerLoop) && start >= end) {
    const uint32_t restart = sound->sound_restart;
    // With end 100 and restart 20, start 105 becomes 25. Start 190 would still be past the end at
    // 110, so the remainder gives 20 + 90 % 80 = 30.
    if (start + restart - end < end) start = start + restart - end;
    else if (end > restart) start = restart + (start - end) % (end - restart);
  }
  if (e < 0) e = 0;
  player->last_chunk = uint32_t(e);
  sound->sound_frame = start;
  sound->sound_chunk = uint32_t(e);
  sound->sound_fraction = fraction;
  // The chunk goes straight into the player's accumulators.
  if (SoundPlayer* out = source->player; out && out->left) {
    MixView half{out->rate, int32_t(out->frames), out->left, out->right};
    // The view lives on this stack frame, so words[0] gets its former value back once the mixing
    // is done.
    const uintptr_t own = source->words[0];
    source->words[0] = reinterpret_cast<uintptr_t>(&half);
    entry_sound_mix(sound);
    source->words[0] = own;
  }
  // The position advances even when there was no output to mix into: 641 from fraction 0 moves on
  // 2 frames and leaves 129.
  sound->sound_fraction = uint32_t((e + fraction) % 256);
  sound->sound_frame += uint32_t((e + fraction) / 256);
}
