// The random shake of a mover's keys or frames.
#include "camera/mover_shake.h"

#include <cmath>
#include <cstring>

#include "camera/mover_records.h"
#include "foundation/byte_order.h"

namespace {
// Draws pseudo-random units, turns them into offsets and adds these to the stored words of a
// mover's keys or frames. The entry point picks path_shake or frames_shake by the mover's form;
// each sets up one Shaker and calls next once per key or frame, in stored order. Position, scale
// and angle draw from separate streams, so the number of draws one takes does not disturb the
// others. Units nominally span 0 to 2^21, with the middle at 2^20.
constexpr double kUnitRange = 2097152.0;  // 2^21
constexpr uint32_t kHalf = 1u << 20;
constexpr double kTwoPi = 6.283185307179586;

double drawn_angle(uint32_t r) { return r * kTwoPi / kUnitRange; }

// The disc has radius 2^20 about the middle of the square; the squares reach 2^40 and need 64
// bits.
bool disc_outside(uint32_t r1, uint32_t r2) {
  int64_t dx = int64_t(r1) - kHalf, dy = int64_t(r2) - kHalf;
  return dx * dx + dy * dy > (int64_t(1) << 40);
}

// An offset of the form U * factor - amplitude * bias / 240.
struct Offset {
  double factor = 0, shift = 0;
  bool on = false;
  // The bias places the range around zero in 240ths of the amplitude. Amplitude 2400 gives about 0
  // to 2400 with bias 0, -1200 to 1200 with bias 120, and -2400 to 0 with bias 240.
  void set(int32_t amplitude, uint8_t bias) {
    on = amplitude != 0;
    factor = amplitude / kUnitRange;
    shift = double(amplitude) * bias / 240;
  }
  double at(double units) const { return units * factor - shift; }
};

// Rounds the offset to the nearest integer, halves upward, and adds in double so that a sum
// outside 32 bits is clamped instead of wrapping.
int32_t word_add(int32_t word, double offset) {
  double v = double(word) + std::floor(offset + 0.5);
  if (v > 2147483647.0) return INT32_MAX;
  if (v < -2147483648.0) return INT32_MIN;
  return int32_t(v);
}

// The generator's three streams and the settings turned into offsets.
struct Shaker {
  ShakeSettings s;
  uint32_t position, scale, angle;  // the streams' current values
  Offset x, y, size, turn;
  double walk_x = 0, walk_y = 0;

  // One unit pair of the position stream.
  void position_units(double* ux, double* uy) {
    uint32_t r1 = shake_next(position), r2 = shake_next(r1);
    switch (s.position_mode) {
      case kShakeDisc:
        // Pairs outside the disc are thrown away and drawn again, so a key may use up more than
        // two values of the stream.
        while (disc_outside(r1, r2)) {
          position = r2;
          r1 = shake_next(position);
          r2 = shake_next(r1);
        }
        *ux = r1;
        *uy = r2;
        break;
      case kShakePolar: {
        // The radius is drawn evenly from 0 to 2^20, which makes points denser towards the centre
        // than in disc mode.
        double phi = drawn_angle(r1), rho = r2 >> 1;
        *ux = kHalf + rho * std::sin(phi);
        *uy = kHalf + rho * std::cos(phi);
        break;
      }
      case kShakeWalk: {
        double phi = drawn_angle(r1);
        walk_x += r2 * std::sin(phi);
        walk_y += r2 * std::cos(phi);
        *ux = walk_x;
        *uy = walk_y;
        break;
      }
      default:
        *ux = r1;
        *uy = r2;
        break;
    }
    position = r2;
  }

  // The centre-weighted mode takes two draws and projects a random radius onto one axis; the other
  // mode takes one draw and spreads evenly.
  static double stream_units(uint32_t* stream, uint8_t mode) {
    uint32_t r = shake_next(*stream);
    if (mode != kShakeCentreWeighted) {
      *stream = r;
      return r;
    }
    uint32_t r2 = shake_next(r);
    *stream = r2;
    return kHalf + std::sin(drawn_angle(r)) * (r2 >> 1);
  }

  // The walk run once over `keys` steps: its range sets the position factors, and the sums
  // start so that the walk fills 0 to the amplitude.
  void walk_prepare(uint32_t keys) {
    // The trial run advances the stream, which is put back afterwards so that the real run repeats
    // the same steps. The count must therefore equal the later calls of next.
    uint32_t start = position;
    double low_x = 0, high_x = 0, low_y = 0, high_y = 0;
    for (uint32_t k = 0; k < keys; ++k) {
      double ux, uy;
      position_units(&ux, &uy);
      low_x = std::fmin(low_x, ux);
      high_x = std::fmax(high_x, ux);
      low_y = std::fmin(low_y, uy);
      high_y = std::fmax(high_y, uy);
    }
    position = start;
    if (high_x - low_x > 0) x.factor = s.x_amplitude / (high_x - low_x);
    if (high_y - low_y > 0) y.factor = s.y_amplitude / (high_y - low_y);
    // Starting at -low lifts the lowest point to 0: a walk from -3 to 1 million starts at 3
    // million and spans 0 to 4 million.
    walk_x = -low_x;
    walk_y = -low_y;
  }

  // The offsets of the next key or frame, in 1/131072 units.
  void next(double* dx, double* dy, double* dscale, double* dangle) {
    *dx = *dy = *dscale = *dangle = 0;
    // x and y share one pair of draws, so one being off does not change the other; its zero
    // amplitude yields offset 0.
    if (x.on || y.on) {
      double ux, uy;
      position_units(&ux, &uy);
      *dx = x.at(ux);
      *dy = y.at(uy);
    }
    if (size.on) *dscale = size.at(stream_units(&scale, s.scale_mode));
    if (turn.on) *dangle = turn.at(stream_units(&angle, s.angle_mode));
  }
};

Shaker shaker_for(const ShakeSettings& s, uint32_t keys) {
  Shaker k;
  k.s = s;
  k.position = shake_next(s.seed & 0x1FFFFF);
  k.scale = k.position ^ 2;
  k.angle = k.position ^ 1;
  k.x.set(s.x_amplitude, s.x_bias);
  k.y.set(s.y_amplitude, s.y_bias);
  k.size.set(s.scale_amplitude, s.scale_bias);
  k.turn.set(s.angle_amplitude, s.angle_bias);
  // Needs the position stream seeded and the amplitudes set, since it replaces the factors
  // computed by set.
  if (s.position_mode == kShakeWalk && (k.x.on || k.y.on)) k.walk_prepare(keys);
  return k;
}

void word_shift(uint8_t* p, double offset) { be32_write(p, uint32_t(word_add(int32_t(be32_read(p)), offset))); }

Status path_shake(AttributeRecord* item, const ShakeSettings& s) {
  PathView path;
  MemHandle* link = nullptr;
  if (!mover_attribute(item, kMoverPath, nullptr, &link) || !mover_path_view(item, &path)) {
    return STATUS_DENIED;
  }
  // The view points into the old record, which the replacement frees; only its size and segment
  // count are used from here on.
  uint32_t size = path.size;
  uint8_t* fresh = attribute_replace(link, true, 'M', kMoverPath, size);
  if (!fresh) return STATUS_NO_MEMORY;
  Shaker shaker = shaker_for(s, path.segments + 1);
  for (uint32_t offset = 0, k = 0; k <= path.segments; ++k) {
    uint8_t* key = fresh + offset;
    double dx, dy, dscale, dangle;
    shaker.next(&dx, &dy, &dscale, &dangle);
    word_shift(key + kKeyX, dx);
    word_shift(key + kKeyY, dy);
    word_shift(key + kKeyScale, dscale);
    word_shift(key + kKeyAngle, dangle);
    // The head has a fixed length because its kind bits do not describe a segment.
    offset += k == 0 ? kKeySize : segment_record_size(key[kKeyFlags]);
  }
  return STATUS_OK;
}

Status frames_shake(AttributeRecord* item, const ShakeSettings& s) {
  uint32_t frames = mover_key_value_count(item);
  if (frames == 0) return STATUS_NONE;
  // One Shaker serves all records, so the sequence runs on across record borders.
  Shaker shaker = shaker_for(s, frames);
  MemHandle* link = &item->next;
  for (AttributeRecord* record = attribute_record(*link); record;
       link = &record->next, record = attribute_record(*link)) {
    if (record->tag != 'M' || record->subtag != kMoverKeyValues || record->size < 16) continue;
    uint8_t* data = attribute_replace(link, true, 'M', kMoverKeyValues, record->size);
    if (!data) return STATUS_NO_MEMORY;
    // The old record is gone after the replacement; the loop must go on from the new one.
    record = attribute_record(*link);
    for (uint32_t n = 0; n < record->size / 16; ++n) {
      uint8_t* entry = data + 16 * n;
      double dx, dy, dscale, dangle;
      shaker.next(&dx, &dy, &dscale, &dangle);
      word_shift(entry, dx);
      word_shift(entry + 4, dy);
      // Without scale or angle offsets the last two words stay bit for bit as they were, with no
      // rounding through polar form.
      if (!shaker.size.on && !shaker.turn.on) continue;
      // The words hold length times sine and length times cosine. For 0 and 131072 the length is 1
      // and the angle 0; a scale offset of 13107 alone makes the second word 144179.
      double b = int32_t(be32_read(entry + 8)) / 131072.0, a = int32_t(be32_read(entry + 12)) / 131072.0;
      double length = std::sqrt(b * b + a * a);
      double theta = length < 1e-7 ? 0 : std::atan2(b, a);
      theta += dangle / 131072.0;
      length += dscale / 131072.0;
      be32_write(entry + 8, uint32_t(word_add(0, length * std::sin(theta) * 131072.0)));
      be32_write(entry + 12, uint32_t(word_add(0, length * std::cos(theta) * 131072.0)));
    }
  }
  return STATUS_OK;
}
}  // namespace

Status mover_random_shake(AttributeRecord* item, const ShakeSettings& s) {
  uint8_t form = mover_form(item);
  if (form == 1 || form == 3) return STATUS_NONE;
  if (form == kMoverKindDirect) return frames_shake(item, s);
  return path_shake(item, s);
}
