// Plain layers decoded and laid onto the frame band by band, with the decode points of the last
// pictures kept per thread.
#include "compositor/layer_bands.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "compositor/blend_modes.h"
#include "compositor/layer_decode.h"
#include "foundation/band_pool.h"
#include "foundation/byte_order.h"
#include "image/picture_data.h"
#include "image/pixel_word.h"
#include "image/run_coded_image.h"
#include "raster/flat_band_launch.h"
#include "scene/attribute_chain.h"
#include "scene/picture_swap.h"

namespace {

constexpr int32_t kPointStep = 8;     // rows between decode points
constexpr int32_t kKeptPictures = 64; // pictures whose points are kept

// The points of one picture's data, with a copy of the data they hold for.
struct KeptPoints {
  const AttributeRecord* record = nullptr;
  uint32_t* data = nullptr;
  int64_t words = 0;
  int32_t width = 0, height = 0;
  DecodePoint* points = nullptr;
  int32_t count = 0;
  uint64_t used = 0;
};

struct PointsCache {
  KeptPoints pictures[kKeptPictures];
  uint64_t clock = 0;
  ~PointsCache() {
    for (KeptPoints& k : pictures) {
      std::free(k.data);
      std::free(k.points);
    }
  }
};

PointsCache& points_cache() {
  thread_local PointsCache cache;
  return cache;
}

KeptPoints* points_find(PointsCache& cache, const AttributeRecord* record, const uint32_t* data, int64_t words,
                        int32_t width, int32_t height) {
  for (KeptPoints& k : cache.pictures) {
    if (k.record == record && k.words == words && k.width == width && k.height == height &&
        std::memcmp(k.data, data, size_t(words) * 4) == 0)
      return &k;
  }
  return nullptr;
}

// Decodes the picture whole, recording its points into the least recently used place; null
// (nothing decoded) when memory for them cannot be had.
KeptPoints* points_record(PointsCache& cache, const AttributeRecord* record, const uint32_t* data,
                          int64_t words, uint32_t* layer, int32_t width, int32_t height) {
  KeptPoints* k = &cache.pictures[0];
  for (KeptPoints& other : cache.pictures)
    if (other.used < k->used) k = &other;
  const int32_t capacity = height / kPointStep + 2;
  auto* copy = static_cast<uint32_t*>(std::realloc(k->data, size_t(words > 0 ? words : 1) * 4));
  if (copy) k->data = copy;
  auto* points = static_cast<DecodePoint*>(std::realloc(k->points, size_t(capacity) * sizeof(DecodePoint)));
  if (points) k->points = points;
  if (!copy || !points) {
    k->record = nullptr;
    return nullptr;
  }
  std::memcpy(k->data, data, size_t(words) * 4);
  picture_decode_fast_points(data, layer, words, width, height, kPointStep, k->points, capacity, &k->count);
  k->record = record;
  k->words = words;
  k->width = width;
  k->height = height;
  return k;
}

// Where a point lies in the data, in words, as a measure of the decode work before it.
int64_t point_position(const DecodePoint& p, const uint32_t* data) {
  const bool coded = be32_read(reinterpret_cast<const uint8_t*>(data + p.block)) == kStoredBlockMark;
  return p.block + (coded ? p.taken / 32 : p.taken);
}

struct BandCut {
  const DecodePoint* point;
  int32_t row;
};

// A machine whose cores are taken by other work holds a band's thread back for a whole time
// slice, and every band pass then waits for it. When the calling thread waited for the bands of
// others much longer than its own bands took, the next layers are laid on by one walk on the calling thread, for twice as
// many layers after each such pass in a row; a pass without that wait starts over. Either way
// gives the same frame.
constexpr auto kHeldBack = std::chrono::microseconds(250);
constexpr int32_t kSerialLayersMost = 4096;
struct BandPace {
  int32_t serial_left = 0;  // layers still to be laid on by one walk
  int32_t serial_next = 8;  // layers the next wait sends to one walk
};

BandPace& band_pace() {
  thread_local BandPace pace;
  return pace;
}

}  // namespace

AttributeRecord* layer_plain_record(const ColumnLayer* layer, const AttributeRecord* item, MemHandle chain,
                                    uint32_t decode_flags) {
  if (item->tag == 'X') return nullptr;
  AttributeRecord* found = nullptr;
  for (MemHandle handle = chain; handle;) {
    AttributeRecord* record = attribute_record(handle);
    if (!record) break;
    handle = record->next;
    if (record->tag != 'F') continue;
    if (found) return nullptr;
    found = record;
  }
  if (!found) return nullptr;
  const int number = (found->subtag >> 3) & 7;
  const uint8_t mode = layer->self_mask & 0x88;
  const bool wants_mask = mode == 0x08 || mode == 0x80 || (mode == 0 && (decode_flags & kDecodeChannelAlpha));
  if (wants_mask && number == (layer->self_mask & 7)) return nullptr;
  if (!(layer->sublayer_mask & (1u << number)) || (found->subtag & 0x40)) return nullptr;
  if ((found->flags & (kPictureChecked | kPictureDamaged)) != kPictureChecked) return nullptr;
  return found;
}

namespace {

// The kept points of record's data (width x height), found, or recorded by a whole decode into
// layer (then *decoded is set); null when there is no memory for them.
KeptPoints* points_for(const AttributeRecord* record, uint32_t* layer, int32_t width, int32_t height,
                       bool* decoded) {
  const auto* data = reinterpret_cast<const uint32_t*>(attribute_data(const_cast<AttributeRecord*>(record)));
  const int64_t words = record->size / 4;
  PointsCache& cache = points_cache();
  KeptPoints* k = points_find(cache, record, data, words, width, height);
  *decoded = !k;
  if (!k) k = points_record(cache, record, data, words, layer, width, height);
  if (k) k->used = ++cache.clock;
  return k;
}

// True when the pace sends this layer to one walk.
bool pace_serial() {
  BandPace& pace = band_pace();
  if (pace.serial_left > 0) --pace.serial_left;
  return pace.serial_left > 0;
}

// Cuts at points of rows stored in the picture and not repeated in the target (when its rows are
// given), near equal shares of the data; answers their count.
int32_t cuts_choose(const KeptPoints* k, const uint32_t* data, int32_t threads, const uint8_t* target_repeated,
                    BandCut* cuts, int32_t most) {
  const int32_t wanted = band_count(threads, k->count);
  int32_t count = 0;
  cuts[count++] = {&k->points[0], 0};
  int32_t next = 1;
  for (int32_t band = 1; band < wanted && count < most; ++band) {
    const int64_t share = k->words * band / wanted;
    while (next < k->count && point_position(k->points[next], data) < share) ++next;
    while (next < k->count &&
           !(k->points[next].stored && !(target_repeated && target_repeated[k->points[next].row])))
      ++next;
    if (next >= k->count) break;
    cuts[count++] = {&k->points[next], k->points[next].row};
    ++next;
  }
  return count;
}

// Runs body(first row, end row, point) over the cuts' bands on the band pool and keeps the pace.
template <class Body>
void cuts_run(int32_t threads, const BandCut* cuts, int32_t count, int32_t height, Body&& body) {
  const pthread_t caller = pthread_self();
  std::chrono::steady_clock::duration own{};
  const auto start = std::chrono::steady_clock::now();
  band_pool_run(threads, count, [&](int32_t band) {
    const bool mine = pthread_equal(pthread_self(), caller);
    const auto band_start = mine ? std::chrono::steady_clock::now() : start;
    body(cuts[band].row, band + 1 < count ? cuts[band + 1].row : height, cuts[band].point);
    if (mine) own += std::chrono::steady_clock::now() - band_start;
  });
  BandPace& pace = band_pace();
  if (std::chrono::steady_clock::now() - start - own > kHeldBack + 2 * own) {
    pace.serial_left = pace.serial_next;
    pace.serial_next = std::min(pace.serial_next * 2, kSerialLayersMost);
  } else {
    pace.serial_next = 8;
  }
}

constexpr int32_t kCutsMost = kBandsPerThread * 64;

}  // namespace

bool layer_bands_compose(const AttributeRecord* record, uint32_t* layer, uint32_t* target, int32_t width,
                         int32_t height, RunsKeptOperation kept, ItemStarts* starts) {
  const int32_t threads = pixel_words_threads(int64_t(width) * height);
  if (threads < 2 || width <= 0 || height <= 0) return false;
  bool decoded = false;
  const KeptPoints* k = points_for(record, layer, width, height, &decoded);
  if (!k) return false;
  if (decoded || k->count == 0 || pace_serial() || !item_starts_bind(starts, target, width, height)) {
    if (!decoded) picture_decode_fast(k->data, layer, k->words, width, height);
    kept(target, layer, width, height, starts);
    return true;
  }
  if (!starts->rows_known) item_starts_rows_learn(starts);
  BandCut cuts[kCutsMost];
  const int32_t count = cuts_choose(k, k->data, threads, starts->repeated, cuts, kCutsMost);
  cuts_run(threads, cuts, count, height, [&](int32_t first, int32_t end, const DecodePoint* point) {
    picture_decode_fast_rows(k->data, layer, k->words, width, height, point, end);
    const int64_t offset = int64_t(first) * width;
    ItemStarts view = item_starts_band(starts, first, end - first);
    kept(target + offset, layer + offset, width, end - first, &view);
  });
  return true;
}

bool layer_bands_first(const AttributeRecord* record, uint32_t* layer, uint32_t* target, int32_t width,
                       int32_t height, uint32_t background, uint32_t mode, ItemStarts* starts) {
  const int32_t threads = pixel_words_threads(int64_t(width) * height);
  if (threads < 2 || width <= 0 || height <= 0) return false;
  bool decoded = false;
  const KeptPoints* k = points_for(record, layer, width, height, &decoded);
  if (!k) return false;
  item_starts_forget(starts);
  if (decoded || k->count == 0 || pace_serial() || !item_starts_bind(starts, target, width, height)) {
    if (decoded) {
      runs_copy(layer, target, width, height);
    } else {
      picture_decode_fast(k->data, target, k->words, width, height);
    }
    blend_mode_colour(target, background, width, height, mode);
    item_starts_forget(starts);
    return true;
  }
  BandCut cuts[kCutsMost];
  const int32_t count = cuts_choose(k, k->data, threads, nullptr, cuts, kCutsMost);
  cuts_run(threads, cuts, count, height, [&](int32_t first, int32_t end, const DecodePoint* point) {
    picture_decode_fast_rows(k->data, target, k->words, width, height, point, end);
    const int64_t offset = int64_t(first) * width;
    blend_mode_colour(target + offset, background, width, end - first, mode);
    ItemStarts view = item_starts_band(starts, first, end - first);
    item_starts_rows_learn(&view);
  });
  starts->rows_known = true;
  return true;
}
