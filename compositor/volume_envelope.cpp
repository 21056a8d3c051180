// Building a sound layer's gain track from volume cells. While building, 0xFFFF marks a side no
// command covers and sums stop at 0xFFFE; the finished track holds gains in 1/1024 scaled by
// 1029/1024, so that unity in a cell equals the unity the compositor uses without a track.
#include "compositor/volume_envelope.h"

#include <algorithm>
#include <cstdlib>

#include "scene/exposure_column.h"
#include "scene/scene_record.h"

namespace {

constexpr uint16_t kNoCommand = 0xFFFF;
constexpr uint32_t kTrackEnd = 0xFFFFFFFF;
constexpr uint32_t kLeft = 1, kRight = 2;

struct SegmentBlock {
  SegmentBlock* link;
  EnvelopeSegment slots[kEnvelopeSegmentsPerBlock];
};

struct Command {
  uint32_t start, stop;  // frames p and p + n
  uint32_t sides;
  uint32_t gain_start, gain_end;
};

// Gains of both sides at one point.
struct GainPair {
  uint16_t left, right;
};

class TrackBuilder {
 public:
  explicit TrackBuilder(ColumnLayer* layer) : layer_(layer) {}

  Status add(const Command& c);
  // Makes the empty track one segment over all frames that no command covers.
  Status begin_track();

 private:
  EnvelopeSegment* take();
  EnvelopeSegment* split(EnvelopeSegment* segment, uint32_t at, GainPair value);
  ColumnLayer* layer_;
  SegmentBlock* block_ = nullptr;
  int next_slot_ = -1;
  EnvelopeSegment* last_used_ = nullptr;
};

// The value at x on the line from gain a at frame s to gain b at frame e, in integers.
uint32_t line_value(uint32_t a, uint32_t b, uint64_t s, uint64_t e, uint64_t x) {
  const uint64_t l = e - s, k = x - s;
  if (l == 0) return a;
  if (a < b) return uint32_t(a + ((b - a) / l) * k + ((b - a) % l) * k / l);
  return uint32_t(a - ((a - b) / l) * k - ((a - b) % l) * k / l);
}

void gain_add(uint16_t* gain, uint32_t value) {
  *gain = *gain == kNoCommand ? uint16_t(value) : uint16_t(std::min<uint32_t>(*gain + value, 0xFFFE));
}

void gains_add(uint16_t* left, uint16_t* right, uint32_t sides, uint32_t value) {
  if (sides & kLeft) gain_add(left, value);
  if (sides & kRight) gain_add(right, value);
}

GainPair line_at(const EnvelopeSegment* s, GainPair from, uint32_t x) {
  return {uint16_t(line_value(from.left, s->left_end, s->start, s->end, x)),
          uint16_t(line_value(from.right, s->right_end, s->start, s->end, x))};
}

EnvelopeSegment* TrackBuilder::take() {
  if (next_slot_ < 0) {
    SegmentBlock* next = block_ ? block_->link : static_cast<SegmentBlock*>(layer_->envelope_blocks);
    if (!next) {
      next = static_cast<SegmentBlock*>(std::malloc(sizeof(SegmentBlock)));
      if (!next) return nullptr;
      next->link = nullptr;
      if (block_) block_->link = next;
      else layer_->envelope_blocks = next;
    }
    block_ = next;
    next_slot_ = kEnvelopeSegmentsPerBlock - 1;
  }
  return &block_->slots[next_slot_--];
}

// Cuts the segment at a frame inside it; the piece behind takes the old end gains and both
// meet at the given value. Answers the piece behind.
EnvelopeSegment* TrackBuilder::split(EnvelopeSegment* segment, uint32_t at, GainPair value) {
  EnvelopeSegment* behind = take();
  if (!behind) return nullptr;
  *behind = {segment->next, &segment->next, at, segment->end,
             value.left, value.right, segment->left_end, segment->right_end};
  if (segment->next) segment->next->link = &behind->next;
  segment->next = behind;
  segment->end = at;
  segment->left_end = value.left;
  segment->right_end = value.right;
  return behind;
}

Status TrackBuilder::begin_track() {
  if (layer_->volume_envelope) return STATUS_OK;
  EnvelopeSegment* whole = take();
  if (!whole) return STATUS_NO_MEMORY;
  *whole = {nullptr, &layer_->volume_envelope, 0, kTrackEnd,
            kNoCommand, kNoCommand, kNoCommand, kNoCommand};
  layer_->volume_envelope = whole;
  return STATUS_OK;
}

Status TrackBuilder::add(const Command& c) {
  if (begin_track() != STATUS_OK) return STATUS_NO_MEMORY;
  EnvelopeSegment* s = last_used_ && last_used_->start <= c.start ? last_used_ : layer_->volume_envelope;
  while (s->end <= c.start) s = s->next;
  if (s->start < c.start) {
    s = split(s, c.start, line_at(s, {s->left_start, s->right_start}, c.start));
    if (!s) return STATUS_NO_MEMORY;
  }
  // The start gains of the segment the run reaches last, as they were before this command.
  GainPair before = {s->left_start, s->right_start};
  gains_add(&s->left_start, &s->right_start, c.sides, c.gain_start);
  for (;;) {
    if (s->end < c.stop) {
      const uint32_t v = line_value(c.gain_start, c.gain_end, c.start, c.stop, s->end);
      gains_add(&s->left_end, &s->right_end, c.sides, v);
      s = s->next;
      before = {s->left_start, s->right_start};
      gains_add(&s->left_start, &s->right_start, c.sides, v);
      continue;
    }
    if (s->end > c.stop) {
      GainPair at = line_at(s, before, c.stop);
      GainPair now = line_at(s, {s->left_start, s->right_start}, c.stop);
      // Sides of the command take the value on the old line; an uncovered end stays uncovered
      // behind the cut and the command's own end gain is all the piece before it gets.
      if (c.sides & kLeft) now.left = s->left_end == kNoCommand ? kNoCommand : at.left;
      if (c.sides & kRight) now.right = s->right_end == kNoCommand ? kNoCommand : at.right;
      if (!split(s, c.stop, now)) return STATUS_NO_MEMORY;
      if ((c.sides & kLeft) && now.left == kNoCommand) s->left_end = 0;
      if ((c.sides & kRight) && now.right == kNoCommand) s->right_end = 0;
    }
    gains_add(&s->left_end, &s->right_end, c.sides, c.gain_end);
    last_used_ = s;
    return STATUS_OK;
  }
}

uint16_t finished(uint32_t gain) { return uint16_t(std::min<uint32_t>((gain * 1029) >> 10, 0xFFFF)); }

void finish(EnvelopeSegment* s) {
  for (; s; s = s->next) {
    if (s->left_start == kNoCommand) s->left_start = s->left_end = kEnvelopeUnity;
    else s->left_start = finished(s->left_start), s->left_end = finished(s->left_end);
    if (s->right_start == kNoCommand) s->right_start = s->right_end = kEnvelopeUnity;
    else s->right_start = finished(s->right_start), s->right_end = finished(s->right_end);
  }
}

uint32_t level_gain(uint32_t level, bool wide_scale) {
  return wide_scale ? level * 8 : (level + (level >> 7)) * 4;
}

// The command a cell code holds for the sound layer, or false when it holds none that applies.
bool volume_command(uint32_t code, const ColumnEntry* level, const ColumnLayer* sound_layer,
                    Command* c) {
  if ((code >> 30) != 1) return false;
  const uint32_t letter = (code >> 24) & 0x7F;
  const uint32_t sides = letter == 'I' ? kLeft : letter == 'J' ? kRight : letter == 'H' ? kLeft | kRight : 0;
  if (!sides) return false;
  uint32_t group = (code >> 16) & 0x7F;
  if (group == 0) group = level->settings[kLevelOwnGroupByte];
  if (!group_set_has(sound_layer->groups, group)) return false;
  const bool wide = (code & 0x800000) != 0;
  c->sides = sides;
  c->gain_start = level_gain(code & 0xFF, wide);
  c->gain_end = level_gain((code >> 8) & 0xFF, wide);
  return true;
}

}  // namespace

Status sound_volume_envelope_build(ColumnLayer* sound_layer, ColumnLayer* first) {
  sound_layer->volume_envelope = nullptr;
  sound_layer->layer_flags |= kLayerEnvelopeBuilt;
  TrackBuilder builder(sound_layer);
  for (ColumnLayer* layer = first; layer; layer = layer->next) {
    if (layer->layer_flags & kLayerSkipVolume) continue;
    ColumnEntry* level = layer->level;
    if (!level || !level->column) continue;
    ColumnCursor cursor;
    if (column_cursor_init(&cursor, level->column, 0) != STATUS_OK) continue;
    uint64_t p = 0;
    while (ExposureRun* run = column_cursor_run(&cursor)) {
      const uint32_t n = run->length;
      Command c;
      if (p < kTrackEnd && volume_command(run->code, level, sound_layer, &c)) {
        c.start = uint32_t(p);
        c.stop = uint32_t(std::min<uint64_t>(p + n, kTrackEnd));
        if (builder.add(c) != STATUS_OK) return STATUS_NO_MEMORY;
      }
      p += n;
      if (column_cursor_seek_forward(&cursor, n) != STATUS_OK) break;
    }
  }
  if (builder.begin_track() != STATUS_OK) return STATUS_NO_MEMORY;
  finish(sound_layer->volume_envelope);
  return STATUS_OK;
}
