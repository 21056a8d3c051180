// The mover property setters and getters, the key list and the pan-and-scan range.
#include "camera/mover_edit.h"

#include <cmath>
#include <cstring>

#include "camera/cam_module.h"
#include "camera/mover_records.h"
#include "camera/path_cache.h"
#include "foundation/byte_order.h"
#include "scene/fixed17.h"

namespace {
// Indexed by property - 4, so the order must follow properties 4, 5 and 6.
constexpr uint8_t kHeadFlagBits[3] = {kPathRelativeRotation, kPathProportionalSpeed,
                                      kPathProportionalSize};

int32_t word_at(const uint8_t* p) { return int32_t(be32_read(p)); }
void word_put(uint8_t* p, int32_t v) { be32_write(p, uint32_t(v)); }
// Takes a value already in stored units; the division cancels the scaling in fixed17_from_double.
int32_t round_half_up(double v) { return fixed17_from_double(v / kFixed17One); }

void flag_put(uint8_t* byte, uint8_t bit, int32_t value) {
  *byte = value ? uint8_t(*byte | bit) : uint8_t(*byte & ~bit);
}

// The offset of record `index` of a checked path (the last beyond its end), and optionally the
// index of its block in the path cache.
uint32_t record_offset(const PathView& path, uint32_t index, uint32_t* cache_index = nullptr) {
  // Records differ in size by their flags, so the offset is found by walking from record 1, which
  // follows the head. The cache index advances in step with it. An index past the end stops on the
  // last record, and a path without segments gives the head, offset 0.
  uint32_t offset = 0, cache = 0;
  if (index > 0 && path.segments > 0) {
    offset = kKeySize;
    cache = kPathCacheHead;
    for (uint32_t n = 1; n < index; ++n) {
      uint8_t flags = path.data[offset + kKeyFlags];
      if (flags & kPathLast) break;
      offset += segment_record_size(flags);
      cache += segment_cache_size(flags);
    }
  }
  if (cache_index) *cache_index = cache;
  return offset;
}

// Replaces a key's angle and scale by those of the pair (b, a) after one of them changed.
void pair_to_key(uint8_t* key, double b, double a) {
  double w = std::sqrt(b * b + a * a);
  // A pair of length zero has no direction, so its angle is stored as 0. For (3, 4) the scale
  // becomes 5 and the angle atan2(3, 4).
  double angle = w > 1e-7 ? std::atan2(b, a) : 0;
  word_put(key + kKeyAngle, round_half_up(angle * kFixed17One));
  word_put(key + kKeyScale, round_half_up(w));
}

// Applies a property to a copy of one path record; false when it does not apply.
bool path_record_edit(uint8_t* head, uint8_t* key, bool is_head, int32_t value, uint32_t property) {
  // Head and key point to the same bytes when the head itself is edited. Properties 4 to 6 go to
  // the head whichever record was named; the others go to the key.
  uint8_t kind = key[kKeyFlags] & kSegmentKindMask;
  switch (property) {
    case 4: case 5: case 6: flag_put(&head[kKeyFlags], kHeadFlagBits[property - 4], value); return true;
    case 7: case 8: case 9: key[kKeySpeed + (property - 7)] = uint8_t(value); return true;
    case 10:
      key[kKeySpeed] = key[kKeyAngleRate] = key[kKeyScaleRate] = uint8_t(value);
      return true;
    case 11: case 12: case 13: case 14: word_put(key + 4 * (property - 11), value); return true;
    case 15: case 16: {
      // The record holds angle and scale, so the pair is worked out, one half replaced and the
      // result converted back. With angle 0 and scale 131072, setting property 15 to 131072 gives
      // 45 degrees and scale 185364.
      double theta = fixed17_to_double(word_at(key + kKeyAngle));
      double s = word_at(key + kKeyScale);
      double b = s * std::sin(theta), a = s * std::cos(theta);
      (property == 15 ? b : a) = value;
      pair_to_key(key, b, a);
      return true;
    }
    case 25:
      word_put(key + kKeyX, 0);
      word_put(key + kKeyY, 0);
      word_put(key + kKeyAngle, 0);
      word_put(key + kKeyScale, 0x20000);
      return true;
    default: break;
  }
  // What follows is segment data, which the head record does not have.
  if (is_head) return false;
  switch (property) {
    case 17: if (kind != kSegmentArc) return false; word_put(key + kArcRadius, value); return true;
    case 18: if (kind != kSegmentArc) return false; flag_put(&key[kKeyFlags], kArcLongWay, value); return true;
    case 19: flag_put(&key[kKeyFlags], kKeyMark, value); return true;
    case 20: flag_put(&key[kKeyFlags], kKeyAnchor, value); return true;
    default: break;
  }
  if (property < 21 || kind != kSegmentSpline) return false;
  // Properties 21 to 24 map to slots 0 to 3, and larger numbers share slot 3; 25 has already
  // returned above.
  uint32_t slot = property > 24 ? 3 : property - 21;
  word_put(key + kSplineC1 + 4 * slot, value);
  return true;
}

// Edits copies first and replaces the attribute only when bytes differ, so an unchanged value
// costs no new record. Only the head and the edited record are written back; the rest of the path
// has to be carried over by attribute_replace.
Status path_property_set(MoverState* state, AttributeRecord* head, int32_t value, uint32_t index,
                         uint32_t property) {
  PathView path;
  MemHandle* link = nullptr;
  if (!mover_attribute(head, kMoverPath, nullptr, &link) || !mover_path_view(head, &path)) {
    return STATUS_DENIED;
  }
  uint32_t offset = record_offset(path, index);
  uint8_t copy_head[kKeySize];
  // Must hold the largest size segment_record_size can return; a longer record kind needs a larger
  // buffer here.
  uint8_t copy[36];
  std::memcpy(copy_head, path.data, kKeySize);
  uint32_t length = offset == 0 ? kKeySize : segment_record_size(path.data[offset + kKeyFlags]);
  std::memcpy(copy, path.data + offset, length);
  // When the head is the edited record, its flag changes must land in the same copy as its key
  // changes, because that copy alone is written back.
  uint8_t* head_copy = offset == 0 ? copy : copy_head;
  if (!path_record_edit(head_copy, copy, offset == 0, value, property)) return STATUS_NONE;
  if (std::memcmp(copy, path.data + offset, length) == 0 &&
      std::memcmp(copy_head, path.data, kKeySize) == 0) {
    return STATUS_NONE;
  }
  uint8_t* fresh = attribute_replace(link, true, 'M', kMoverPath, path.size);
  if (!fresh) return STATUS_NO_MEMORY;
  if (offset != 0) std::memcpy(fresh, copy_head, kKeySize);
  std::memcpy(fresh + offset, copy, length);
  // Makes the next camera_frame_state see a different run end and rebuild the path cache, which
  // still describes the old path.
  state->cached_run_end = 0xFFFFFFFFu;
  state->layer_flags |= kLayerChanged;
  return STATUS_OK;
}

// Inserts or removes a direct mover's key mark at a frame.
Status key_mark_set(AttributeRecord* head, uint32_t frame, int32_t value) {
  // The list stays in ascending order with kNoKey filling the tail. Adding 15 to 10, 20, 30 gives
  // 10, 15, 20, 30. Frame 0 is refused because it counts as key 0 without being listed.
  uint32_t keys[kMaxKeys];
  mover_keys_read(head, keys);
  int l = 0;
  while (l < kMaxKeys && keys[l] < frame) ++l;
  if (l < kMaxKeys && keys[l] == frame) {
    if (value) return STATUS_NONE;
    for (int i = l; i + 1 < kMaxKeys; ++i) keys[i] = keys[i + 1];
    keys[kMaxKeys - 1] = kNoKey;
  } else {
    if (!value || frame == 0) return STATUS_NONE;
    // In a full list the new mark costs the last one: a frame beyond it takes its place, and an
    // earlier frame pushes it out in the shift below.
    if (l >= kMaxKeys - 1) {
      keys[kMaxKeys - 1] = frame;
    } else {
      for (int i = kMaxKeys - 1; i > l; --i) keys[i] = keys[i - 1];
      keys[l] = frame;
    }
  }
  int32_t list[kMaxKeys];
  for (int i = 0; i < kMaxKeys; ++i) list[i] = int32_t(keys[i]);
  mover_key_list_set(head, list);
  return STATUS_OK;
}

// A direct mover stores x, y and the pair (scale times sine, scale times cosine), the reverse of a
// path record. So 15 and 16 are plain writes here, while 13 and 14 need converting. Property 19
// edits the key list instead.
Status frame_property_set(AttributeRecord* head, int32_t value, uint32_t frame, uint32_t property) {
  if (property == 19) return key_mark_set(head, frame, value);
  MemHandle* link = nullptr;
  uint32_t offset = 0;
  uint8_t* data = mover_key_value_locate(head, frame, &link, &offset);
  if (!data) return STATUS_NONE;
  int32_t words[4];
  for (int i = 0; i < 4; ++i) words[i] = word_at(data + 4 * i);
  int32_t edited[4];
  std::memcpy(edited, words, sizeof words);
  double b = words[2], a = words[3];
  double u = std::sqrt(a * a + b * b);
  switch (property) {
    case 11: edited[0] = value; break;
    case 12: edited[1] = value; break;
    case 13:
      // A zero pair has no direction to turn and no length to stretch, so angle and scale edits
      // leave it alone.
      if (u == 0) return STATUS_NONE;
      edited[2] = round_half_up(u * std::sin(fixed17_to_double(value)));
      edited[3] = round_half_up(u * std::cos(fixed17_to_double(value)));
      break;
    case 14:
      if (u == 0) return STATUS_NONE;
      // Stretches both halves by value / u to keep the angle: (3, 4) with a new scale of 10
      // becomes (6, 8).
      edited[2] = round_half_up(b * value / u);
      edited[3] = round_half_up(a * value / u);
      break;
    case 15: edited[2] = value; break;
    case 16: edited[3] = value; break;
    case 25: edited[0] = edited[1] = edited[2] = 0; edited[3] = 0x20000; break;
    default: return STATUS_NONE;
  }
  if (std::memcmp(edited, words, sizeof words) == 0) return STATUS_NONE;
  uint8_t* fresh = attribute_replace(link, true, 'M', kMoverKeyValues, attribute_record(*link)->size);
  if (!fresh) return STATUS_NO_MEMORY;
  for (int i = 0; i < 4; ++i) word_put(fresh + offset + 4 * i, edited[i]);
  return STATUS_OK;
}

// The record index of key n of a path: the end of the n-th marked segment, the last when fewer.
uint32_t path_key_record(const PathView& path, uint32_t key) {
  // With marks on segments 2 and 5, key 2 gives 5 and key 3 the last segment. The loop ends only
  // at a mark match or the last flag, so the path must have passed mover_path_view.
  if (key == 0 || path.segments == 0) return 0;
  uint32_t offset = kKeySize, marks = 0;
  for (uint32_t n = 1;; ++n) {
    uint8_t flags = path.data[offset + kKeyFlags];
    if ((flags & kKeyMark) && ++marks == key) return n;
    if (flags & kPathLast) return n;
    offset += segment_record_size(flags);
  }
}

Status path_property_get(const MoverState* state, AttributeRecord* head, int32_t* out,
                         uint32_t index, uint32_t property) {
  PathView path;
  if (!mover_path_view(head, &path)) return STATUS_DENIED;
  uint32_t p = property & 0xFF;
  // The index counts marked keys here and has to become a record index before record_offset can
  // use it.
  if (property & kPropertyByKey) index = path_key_record(path, index);
  uint32_t cache_index = 0;
  uint32_t offset = record_offset(path, index, &cache_index);
  const uint8_t* key = path.data + offset;
  if ((property & kPropertyBetween) && (p == 13 || p == 14)) {
    // A missing or too small cache is passed as null, which makes mover_key_value_between answer
    // with the key's stored word.
    bool fits = state->path_cache && state->path_cache_capacity >= path.cache_doubles;
    const uint8_t* word = mover_key_value_between(key, fits ? state->path_cache : nullptr,
                                                  cache_index, path.data[kKeyFlags], int(p));
    *out = word_at(word);
    return STATUS_OK;
  }
  *out = word_at(key + 4 * (p - 11));
  return STATUS_OK;
}
}  // namespace

// Treats the stretch from key to the second key after it as one move and ignores what the middle
// key stores. It finds the time t1 at which the middle key is reached, turns it into a course u
// from 0 to 1, and reads scale and angle off that course.
const uint8_t* mover_key_value_between(const uint8_t* key, const double* cache,
                                       uint32_t cache_index, uint8_t head_flags, int property) {
  int word = property == 13 ? kKeyAngle : kKeyScale;
  // Segment blocks start at kPathCacheHead, so index 0 can only be the head, whose record and
  // block sizes differ from a segment's.
  bool is_head = cache_index == 0;
  if (!cache || (key[kKeyFlags] & kPathLast)) return key + word;
  const uint8_t* k1 = key + (is_head ? kKeySize : segment_record_size(key[kKeyFlags]));
  if (k1[kKeyFlags] & kPathLast) return k1 + word;
  const uint8_t* k2 = k1 + segment_record_size(k1[kKeyFlags]);
  const double* block0 = cache + cache_index;
  const double* block1 = block0 + (is_head ? kPathCacheHead : segment_cache_size(key[kKeyFlags]));
  const double* block2 = block1 + segment_cache_size(k1[kKeyFlags]);
  double theta0 = block0[kSegAngle], z0 = block0[kSegScale];
  double theta2 = block2[kSegAngle], z2 = block2[kSegScale];
  double L1 = block1[kSegLength], L2 = block2[kSegLength];
  int s0 = key[kKeySpeed], a0 = key[kKeyAngleRate], e0 = key[kKeyScaleRate];
  int s2 = k2[kKeySpeed], a2 = k2[kKeyAngleRate], e2 = k2[kKeyScaleRate];
  double S0 = s0 + 1, D = S0, q = 0;
  if (s2 != s0) {
    q = (s2 + 1) / S0;
    // Reduces to S0 * (q - 1) / ln(q), the logarithmic mean of both speeds: speed bytes 0 and 1
    // give q = 2 and D of about 1.443. Equal speeds would divide by zero and keep D = S0.
    D = (1 / std::log(q) - 1 / (q - 1)) * (s2 - s0) + S0;
  }
  double T = (L1 + L2) / D;
  double t1 = 0;
  if (L1 != 0) {
    double r = L1 / (L1 + L2);
    // Inverts the distance covered while speed changes by the factor q over T. With q = 2 and the
    // middle key halfway along, t1 is about 0.585 T.
    t1 = s2 == s0 ? r * T : T * std::log(1 + r * (q - 1)) / std::log(q);
  }
  double B = double(e2 + 1) / (e0 + 1);
  // Bends the course by the ratio of the rate bytes while keeping its ends at 0 and 1: B = 4 and u
  // = 0.5 give 1/3. Equal rates make B 1, hence the separate case.
  auto scale_course = [&](double u) { return e2 == e0 ? u : (std::pow(B, u) - 1) / (B - 1); };
  double u, z;
  uint8_t speed_bits = head_flags & (kPathProportionalSpeed | kPathProportionalSize);
  // Equal scales must be taken out first, since k and lambda below would be zero and are divided
  // by.
  if (z0 == z2) {
    z = z0;
    u = t1 / T;
  } else if (speed_bits == 0) {
    u = t1 / T;
    z = z0 + scale_course(u) * (z2 - z0);
  } else if (speed_bits == kPathProportionalSize) {
    u = t1 / T;
    // Interpolates by ratio: from 1 to 4 at half course the scale is 2, not 2.5.
    z = z0 * std::pow(z2 / z0, scale_course(u));
  } else if (speed_bits == kPathProportionalSpeed) {
    double Tp = T / (z0 + z2);
    double k = (z2 - z0) / Tp;
    // The root runs from z0 squared to z2 squared over T. For scales 1 and 3 at half time it is 5,
    // which gives u of about 0.618.
    double root = z0 * z0 + t1 * k;
    u = ((std::sqrt(root > 0 ? root : 0) - z0) / k) / Tp;
    z = z0 + scale_course(u) * (z2 - z0);
  } else {
    double lambda = std::log(z2 / z0) / 2;
    double Tp = T * lambda / ((z2 / z0 - 1) * z0);
    u = std::log(t1 * lambda / (Tp * z0) + 1) / (2 * lambda);
    if (e2 == e0) {
      z = z0 * std::pow(z2 / z0, u);
    } else {
      // The exponent reduces to t1 / T, so scale follows time bent by B, while u keeps its
      // logarithmic course for the angle below.
      double P = std::pow(B, (std::pow(z2 / z0, u) - 1) * Tp * z0 / (lambda * T));
      z = z0 * (1 + (P - 1) / (B - 1) * (z2 - z0) / z0);
    }
  }
  double theta = theta0;
  if (theta2 != theta0) {
    double A = double(a2 + 1) / (a0 + 1);
    double course = a2 == a0 ? u : (std::pow(A, u) - 1) / (A - 1);
    theta = theta0 + course * (theta2 - theta0);
  }
  uint8_t* slot = cam_result_slot();
  be32_write(slot, uint32_t(fixed17_from_double(property == 13 ? theta : z)));
  return slot;
}

// Properties up to 3 change bits of the kind byte, with 0 and 3 both reaching kMoverApply3d. For
// the others, index is a record number on a path mover and a frame on a direct mover.
Status mover_set_property(MoverState* state, int32_t value, uint32_t index, uint32_t property) {
  AttributeRecord* head = mover_state_head(state);
  if (!head) return STATUS_NONE;
  if (property <= 3) {
    uint8_t bit = property == 1 ? kMoverFieldMotion : property == 2 ? kMoverInterlaced : kMoverApply3d;
    uint8_t before = head->subtag;
    flag_put(&head->subtag, bit, value);
    return head->subtag == before ? STATUS_NONE : STATUS_OK;
  }
  switch (mover_form(head)) {
    case kMoverPath: return path_property_set(state, head, value, index, property);
    case kMoverKindDirect: {
      Status status = frame_property_set(head, value, index, property);
      if (status == STATUS_OK) state->layer_flags |= kLayerChanged;
      return status;
    }
    default: return STATUS_NONE;
  }
}

// The low byte selects the value and the higher bits how index is read. Key 0 is frame 0 and key n
// is entry n - 1 of the key list. The pair stored by a direct mover is converted to angle and
// scale, so both forms answer in the same terms.
Status mover_get_property(MoverState* state, int32_t* out, uint32_t index, uint32_t property) {
  AttributeRecord* head = mover_state_head(state);
  uint32_t p = property & 0xFF;
  if (!head || p < 11 || p > 14) return STATUS_DENIED;
  if (mover_form(head) == kMoverPath) return path_property_get(state, head, out, index, property);
  if (mover_form(head) != kMoverKindDirect || (property & kPropertyBetween)) return STATUS_DENIED;
  uint32_t frame = index;
  if (property & kPropertyByKey) {
    if (index > uint32_t(kMaxKeys)) return STATUS_REFUSED;
    uint32_t keys[kMaxKeys];
    mover_keys_read(head, keys);
    frame = index == 0 ? 0 : keys[index - 1];
    if (frame == kNoKey) return STATUS_REFUSED;
  }
  const uint8_t* data = mover_key_value_data(head, frame);
  if (!data) return STATUS_REFUSED;
  double b = word_at(data + 8), a = word_at(data + 12);
  double length = std::sqrt(a * a + b * b);
  switch (p) {
    case 11: *out = word_at(data); break;
    case 12: *out = word_at(data + 4); break;
    case 13:
      *out = round_half_up(length / kFixed17One < 1e-7 ? 0 : std::atan2(b, a) * kFixed17One);
      break;
    default: *out = round_half_up(length); break;
  }
  return STATUS_OK;
}
