// Sounds of the earlier scene files: the numbered MSND sounds and the SAUD base sound read into
// sound objects of signed 8-bit samples, and the sound level built at the end of the load, on
// which the base sound, or else every MSND sound at its "#V" cue pictures, is placed.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "formats/scbm_reader.h"
#include "foundation/byte_order.h"
#include "scene/attribute_chain.h"
#include "scene/column_edits.h"
#include "scene/exposure_column.h"
#include "scene/object_paths.h"
#include "scene/run_blocks.h"
#include "scene/scene_notify.h"
#include "scene/scene_record.h"
#include "scene/undo_journal.h"
#include "sound/sample_codes.h"
#include "sound/sound_item.h"

namespace {

constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ._*+?!";
constexpr uint32_t kBlockLimit = 4096;
constexpr uint32_t kSampleBits = 8;

// Adds the header, the loop section (loop 0: none) and the sample blocks of n samples read from
// the chunk. Answers 0, 1000, 1004 or 1008.
Status sound_fill(ScbmReadState* s, AttributeRecord* item, uint32_t rate_code, uint32_t n,
                  uint32_t loop, uint32_t loop_end) {
  const uint32_t q = scbm_quarter_rate(rate_code);
  if (q == 0) return STATUS_DAMAGED;
  AttributeRecord* cursor = attribute_add(&item->next, kSoundHeaderSize);
  if (!cursor) return STATUS_NO_MEMORY;
  cursor->tag = kSoundHeaderTag;
  uint8_t* h = attribute_data(cursor);
  be32_write(h, 4 * q);
  be32_write(h + 4, 4 * q);
  be32_write(h + 8, n);
  h[12] = kSampleBits;
  h[13] = uint8_t(kCodingXorDelta);
  h[14] = h[15] = 0;
  if (loop) {
    AttributeRecord* section = attribute_add(&cursor->next, 10);
    if (!section) return STATUS_NO_MEMORY;
    section->tag = kSoundSectionTag;
    section->subtag = 1;
    uint8_t* d = attribute_data(section);
    be32_write(d, loop);
    be32_write(d + 4, loop_end);
    d[8] = '1';
    d[9] = 0;
    cursor = section;
  }
  const uint32_t block = std::min(q, kBlockLimit);
  uint8_t bytes[kBlockLimit];
  int64_t values[kBlockLimit];
  for (uint32_t done = 0; done < n;) {
    const uint32_t e = std::min(block, n - done);
    if (Status status = scbm_chunk_read(s, bytes, e)) return status;
    for (uint32_t i = 0; i < e; ++i) values[i] = int64_t(int8_t(bytes[i])) * 256;
    const uint64_t encoded = sound_encoded_size(e, kSampleBits, kCodingXorDelta);
    AttributeRecord* data = attribute_add(&cursor->next, uint32_t(4 + ((encoded + 3) & ~uint64_t(3))));
    if (!data) return STATUS_NO_MEMORY;
    data->tag = kSoundXorBlockTag;
    uint8_t* d = attribute_data(data);
    std::memset(d, 0, data->size);
    be32_write(d, e);
    sound_samples_encode(values, d + 4, e, kSampleBits, kCodingXorDelta);
    cursor = data;
    done += e;
  }
  return STATUS_OK;
}

// A sound run placed on the sound level: the runs held in memory until the level is made.
struct SoundRuns {
  std::vector<ExposureRun> runs;
  uint64_t total = 0;
};

// Places length frames of code at frame, over whatever the runs held there: cut at the end of
// the run under the frame and the empty runs after it (unless they reach the end), and at the
// scene's end.
void sound_place(SoundRuns* level, uint64_t frame, uint64_t length, uint32_t code,
                 uint64_t scene_length) {
  if (frame < level->total) {
    uint64_t start = 0;
    size_t i = 0;
    while (start + level->runs[i].length <= frame) start += level->runs[i++].length;
    uint64_t stretch = start + level->runs[i].length - frame;
    size_t j = i + 1;
    while (j < level->runs.size() && level->runs[j].code == 0) stretch += level->runs[j++].length;
    if (j < level->runs.size()) length = std::min(length, stretch);
  }
  length = frame < scene_length ? std::min(length, scene_length - frame) : 0;
  if (length == 0) return;
  if (frame > level->total) {
    level->runs.push_back({uint32_t(frame - level->total), 0});
    level->total = frame;
  }
  std::vector<ExposureRun> out;
  uint64_t at = 0;
  bool placed = false;
  const uint64_t end = frame + length;
  for (const ExposureRun& r : level->runs) {
    const uint64_t r_end = at + r.length;
    if (at < frame) out.push_back({uint32_t(std::min(r_end, frame) - at), r.code});
    if (!placed && r_end > frame) {
      out.push_back({uint32_t(length), code});
      placed = true;
    }
    if (r_end > end) out.push_back({uint32_t(r_end - std::max(at, end)), r.code});
    at = r_end;
  }
  if (!placed) out.push_back({uint32_t(length), code});
  level->runs = std::move(out);
  level->total = std::max(level->total, end);
}

// The value of a cue digit (case ignored), or -1.
int32_t cue_digit(char c) {
  const char upper = char(c & ~0x20);
  for (int32_t i = 0; i < 32; ++i) {
    if (kDigits[i] == upper) return i;
  }
  return -1;
}

bool decimal(char c) { return c >= '0' && c <= '9'; }

// The sound a cue picture's name places and for how long; false when it places none.
bool cue_parse(const ScbmReadState* s, const char* name, int32_t* sound, uint32_t* frames) {
  if (name[0] != '#' || name[1] != 'V' || !name[2] || !name[3]) return false;
  const int32_t high = cue_digit(name[2]), low = cue_digit(name[3]);
  if (high < 0 || low < 0 || high * 32 + low >= s->sound_count) return false;
  *sound = high * 32 + low;
  const char c5 = name[4], c6 = c5 ? name[5] : 0;
  if (c5 >= '1' && c5 <= '9') {
    *frames = decimal(c6) ? uint32_t((c5 - '0') * 10 + (c6 - '0')) : uint32_t(c5 - '0');
  } else if (c5 == '0' && c6 >= '1' && c6 <= '9') {
    *frames = uint32_t(c6 - '0');
  } else {
    *frames = s->sound_frames[*sound];
  }
  return true;
}

// Places the sounds cued by the pictures of one level.
void cues_place(const ScbmReadState* s, const ExposureColumn* column, SoundRuns* level) {
  uint64_t frame = 0;
  for (const ExposureBlock* b = column->first_block; b; b = b->next) {
    for (uint32_t i = 0; i < b->count; ++i) {
      const ExposureRun& r = b->runs[i];
      const uint32_t code = column_resolve_code(column, r.code);
      ObjectSlot* slot = cell_is_id(code) ? object_slot_find(s->scene, code & ~0xFFFu) : nullptr;
      int32_t sound;
      uint32_t frames;
      if (slot && cue_parse(s, reinterpret_cast<const char*>(attribute_data(object_head(slot))),
                            &sound, &frames)) {
        sound_place(level, frame, frames, s->sound_codes[sound], s->scene_length);
      }
      frame += r.length;
    }
  }
}

}  // namespace

uint32_t scbm_quarter_rate(uint32_t code) {
  if (code == 0) code = 1;
  if (code > kScbmRateLimit) return 0;
  return 894886 / (kScbmRateLimit / code);
}

Status scbm_sound_chunk(ScbmReadState* s, bool base) {
  if (!(s->flags & kScbmHeadSeen) || s->chunk_left < (base ? 12 : 20)) return STATUS_DAMAGED;
  if (base ? s->base_sound : s->sound_count >= kScbmSoundLimit) return STATUS_OK;
  uint8_t head[20];
  if (Status status = scbm_chunk_read(s, head, base ? 12 : 20)) return status;
  const uint32_t rate_code = be16_read(head + (base ? 10 : 8));
  const uint32_t first = be16_read(head), last = be16_read(head + 2);
  uint32_t n = 0, duration = 0;
  char name[kPathTextSize];
  if (base) {
    if (first >= last) return STATUS_OK;
    n = be32_read(head + 4);
    if (n > s->chunk_left) return STATUS_DAMAGED;
    std::strcpy(name, "BaseSound");
  } else {
    n = uint32_t(s->chunk_left);
    const uint64_t per = s->frame_rate / (rate_code ? 4 * rate_code : 4);
    duration = uint32_t(std::min<uint64_t>(uint64_t(be32_read(head + 16)) * per / 64000, UINT32_MAX));
    std::snprintf(name, sizeof name, "MSound_%c%c", kDigits[s->sound_count / 32],
                  kDigits[s->sound_count % 32]);
  }
  // Rate codes above 3579 name no sample rate.
  if (scbm_quarter_rate(rate_code) == 0) return STATUS_DAMAGED;
  if (s->checking) {
    if (base) s->base_sound = true;
    if (!base) s->sound_count += 1;
    return STATUS_OK;
  }
  const uint32_t found = path_context_lookup(&s->context, name, sizeof name, 'S');
  if (found == 0) return STATUS_OK;
  AttributeRecord* item = nullptr;
  const uint32_t made = path_context_object(&s->context, found, name, &item, 'S');
  if (!item) return STATUS_NO_MEMORY;
  if (made == 1) s->flags |= kScbmObjectsNew;
  const ObjectId id = item->size & ~0xFFFu;
  uint32_t loop = 0, loop_end = 0;
  if (base) {
    s->base_sound = true;
    s->base_code = id;
    s->base_start = first;
    s->base_length = last - first + 1;
  } else {
    s->sound_frames[s->sound_count] = duration;
    // Without sample bytes there is nothing to loop over.
    loop = n ? be32_read(head + 12) : 0;
    if (n && n < loop) loop %= n;
    loop_end = uint32_t(std::min<uint64_t>(uint64_t(duration) + loop, n));
    s->sound_codes[s->sound_count++] = loop ? id | 1 : id;
  }
  const Status status = sound_fill(s, item, rate_code, n, loop, loop_end);
  undo_select_key(s->scene, id);
  scene_notify_object(s->scene, id);
  return status;
}

Status scbm_sound_level_build(ScbmReadState* s) {
  if (!s->base_sound && s->sound_count == 0) return STATUS_OK;
  SoundRuns placed;
  if (s->base_sound) {
    sound_place(&placed, s->base_start, s->base_length, s->base_code, s->scene_length);
  } else if (s->xsheet) {
    for (ColumnEntry* level = s->xsheet->levels; level; level = level->next) {
      if (level->column) cues_place(s, level->column, &placed);
    }
  }
  if (placed.runs.empty() || !s->xsheet) return STATUS_OK;
  ColumnEntry* level = scbm_level_link(s, "S1");
  if (!level) return STATUS_NO_MEMORY;
  ColumnCursor cursor;
  Status status = column_cursor_init(&cursor, level->column, 0);
  if (status == STATUS_OK || status == STATUS_NONE) {
    status = column_insert_runs_raw(&cursor, placed.runs.data(), uint32_t(placed.runs.size()));
  }
  if (status == STATUS_OK && column_cursor_init(&cursor, level->column, 0) == STATUS_OK) {
    column_merge_runs(&cursor);
  }
  column_cache_clear(level->column);
  scene_notify(s->scene, kNotifyLevelImported, level, 0, 0);
  scene_notify(s->scene, kNotifyColumnAdded, level->column, 0, 0);
  return status;
}
