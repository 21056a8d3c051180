// Plain layers decoded and laid onto the frame band by band in one pass, with the decode
// points of the last pictures kept by the calling thread.
#include "compositor/layer_bands.h"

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
#include "image/stored_row.h"
#include "raster/flat_band_launch.h"
#include "scene/attribute_chain.h"
#include "scene/picture_swap.h"

namespace {

constexpr int32_t kPointStep = 8;  // rows between decode points
// Pictures whose points are kept: more than a batch holds, so that the pictures seen first in a
// batch never take the places of the others of the same batch.
constexpr int32_t kKeptPictures = 2 * kPlainLayersMost;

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

// The kept points, the side rows of the bands (one row each) and the rows a band may begin
// at, kept from pass to pass.
struct PointsCache {
  KeptPoints pictures[kKeptPictures];
  uint64_t clock = 0;
  uint32_t* sides = nullptr;
  int64_t side_words = 0;
  int64_t* work = nullptr;   // of each step-th row: the decode work above it
  uint8_t* stored = nullptr; // of each step-th row: 1 when the finished frame stores it
  int32_t steps = 0;
  ~PointsCache() {
    for (KeptPoints& k : pictures) {
      std::free(k.data);
      std::free(k.points);
    }
    std::free(sides);
    std::free(work);
    std::free(stored);
  }
};

PointsCache& points_cache() {
  thread_local PointsCache cache;
  return cache;
}

// Side rows for bands bands of width words, or null without memory.
uint32_t* sides_get(PointsCache& cache, int32_t bands, int32_t width) {
  const int64_t words = int64_t(bands) * width;
  if (words > cache.side_words) {
    std::free(cache.sides);
    cache.sides = static_cast<uint32_t*>(std::malloc(size_t(words) * 4));
    cache.side_words = cache.sides ? words : 0;
  }
  return cache.sides;
}

// Room for the rows of steps steps; false without memory.
bool steps_get(PointsCache& cache, int32_t steps) {
  if (steps <= cache.steps) return true;
  std::free(cache.work);
  std::free(cache.stored);
  cache.work = static_cast<int64_t*>(std::malloc(size_t(steps) * sizeof(int64_t)));
  cache.stored = static_cast<uint8_t*>(std::malloc(size_t(steps)));
  cache.steps = cache.work && cache.stored ? steps : 0;
  return cache.steps > 0;
}

const uint32_t* record_words(const AttributeRecord* record) {
  return reinterpret_cast<const uint32_t*>(attribute_data(const_cast<AttributeRecord*>(record)));
}

KeptPoints* points_find(PointsCache& cache, const AttributeRecord* record, int32_t width, int32_t height) {
  const uint32_t* data = record_words(record);
  const int64_t words = record->size / 4;
  for (KeptPoints& k : cache.pictures) {
    if (k.record == record && k.words == words && k.width == width && k.height == height &&
        std::memcmp(k.data, data, size_t(words) * 4) == 0)
      return &k;
  }
  return nullptr;
}

// The least recently used place made ready for the points of record's data (width x height),
// with a copy of the data; null when memory for them cannot be had. Its points are recorded
// afterwards.
KeptPoints* points_place(PointsCache& cache, const AttributeRecord* record, int32_t width, int32_t height) {
  KeptPoints* k = &cache.pictures[0];
  for (KeptPoints& other : cache.pictures)
    if (other.used < k->used) k = &other;
  const int64_t words = record->size / 4;
  const int32_t capacity = height / kPointStep + 2;
  auto* copy = static_cast<uint32_t*>(std::realloc(k->data, size_t(words > 0 ? words : 1) * 4));
  if (copy) k->data = copy;
  auto* points = static_cast<DecodePoint*>(std::realloc(k->points, size_t(capacity) * sizeof(DecodePoint)));
  if (points) k->points = points;
  k->record = nullptr;
  if (!copy || !points) return nullptr;
  std::memcpy(k->data, record_words(record), size_t(words) * 4);
  k->words = words;
  k->width = width;
  k->height = height;
  k->count = 0;
  k->used = ++cache.clock;
  return k;
}

// Where a point lies in the data, in words, as a measure of the decode work before it.
int64_t point_position(const DecodePoint& p, const uint32_t* data) {
  const bool coded = be32_read(reinterpret_cast<const uint8_t*>(data + p.block)) == kStoredBlockMark;
  return p.block + (coded ? p.taken / 32 : p.taken);
}

// The last stored point at or above row (point 0 is row 0, always stored).
const DecodePoint* point_from(const KeptPoints* k, int32_t row) {
  const DecodePoint* from = &k->points[0];
  int32_t lo = 0, hi = k->count;  // the points with row <= row are [0, lo)
  while (lo < hi) {
    const int32_t mid = (lo + hi) / 2;
    if (k->points[mid].row <= row) lo = mid + 1;
    else hi = mid;
  }
  for (int32_t i = lo - 1; i >= 0; --i) {
    if (k->points[i].stored) {
      from = &k->points[i];
      break;
    }
  }
  return from;
}

// The pace: how many threads a pass takes, chosen by the time passes took. A machine whose
// cores are taken by other work holds a band's thread back for a whole time slice, and more
// threads then make a pass slower rather than faster; on an idle machine the gain of each
// added thread falls off once memory is the limit. The pace keeps, for each thread cap of a
// ladder (1, 2, 4, ... up to every thread the pass may take), the time a pass took per word of
// picture data on it, smoothed over the passes; each pass takes the cap that was fastest, and
// now and then a neighbouring cap is tried, so that the figures follow a change in the
// machine's load. A try is a few pairs of passes on the neighbour each followed by a pair on
// the cap in use, so that both figures come from the same moments of a machine whose load comes
// and goes. A pass on more threads than the pass before is not timed (nor is the first of a
// pair): it pays for waking the threads the other cap left asleep, which steady passes on its
// cap do not. The neighbour is taken only for a clear gain, and a try whose neighbour is
// plainly slower at its first timed pass ends there. Tries go down and up the ladder on waits
// of their own: a try that loses makes the next one in its direction wait twice as long (up to
// a limit), one that wins starts the waits afresh and tries the next step its way at once.
// Threads newly given to the passes are taken at once, and the tries down the ladder tell
// whether they pay. Any thread count gives the same frame.
constexpr int32_t kPaceCaps = 8;         // caps of the ladder at most: 1, 2, 4, ... 128
constexpr int32_t kTryFirst = 8;         // passes between tries, at first
constexpr int32_t kTryMost = 256;
constexpr int32_t kTryPairs = 3;         // timed passes on the neighbour in one try, as many on the cap in use
constexpr double kPaceWeight = 0.25;     // weight of a new pass in its cap's smoothed time
constexpr double kPaceGain = 0.9;        // another cap is taken at this share of the time or less
constexpr double kPaceLoss = 1.5;        // a neighbour this much slower loses its try at once
struct BandPace {
  double cost[kPaceCaps] = {};      // smoothed nanoseconds per data word; 0: not measured
  int32_t best = -1;                // the step passes take; -1 before the first pass
  int32_t top = 0;                  // the step of every thread of the last pass
  int32_t last = 0;                 // the step of the last pass
  int32_t wait[2] = {kTryFirst, kTryFirst};  // passes between tries down [0] and up [1] the ladder
  int32_t left[2] = {kTryFirst, kTryFirst};  // passes until the next try in each direction
  int32_t trying = -1;              // the step being tried, or -1
  int32_t up = 0;                   // 1 when the try goes up the ladder
  int32_t tried = 0;                // passes of the try so far, the neighbour's and the others
  double tried_cost[2] = {};        // their timed times per word, summed: the neighbour's [0], the others [1]
  int32_t timed[2] = {};            // how many of each were timed
};

BandPace& band_pace() {
  thread_local BandPace pace;
  return pace;
}

// The threads of ladder step `step` for a pass of at most `most`: 1, 2, 4, ..., the top step
// taking every one of them.
int32_t pace_cap(int32_t step, int32_t most) { return std::min(1 << step, most); }

// The ladder step a pass of at most `most` threads takes: the fastest, or during a try the
// neighbour and the fastest in turn. The figures hold for any most: a step stands for the same
// threads wherever it lies below the top.
int32_t pace_step(int32_t most) {
  BandPace& pace = band_pace();
  int32_t& top = pace.top;
  const int32_t before = top;
  top = 0;
  while (top + 1 < kPaceCaps && (1 << top) < most) ++top;
  if (pace.best < 0 || pace.best > top) pace.best = top;
  if (pace.trying > top) pace.trying = -1;
  if (top > before && pace.trying < 0) {
    pace.best = top;
    pace.wait[0] = pace.left[0] = kTryFirst;
  }
  if (pace.trying >= 0) return pace.tried % 4 < 2 ? pace.trying : pace.best;
  int32_t up = -1;
  if (pace.best > 0 && --pace.left[0] <= 0) up = 0;
  if (pace.best < top && --pace.left[1] <= 0 && up < 0) up = 1;
  if (up < 0) return pace.best;
  pace.up = up;
  pace.trying = up ? pace.best + 1 : pace.best - 1;
  pace.tried = 0;
  pace.tried_cost[0] = pace.tried_cost[1] = 0;
  pace.timed[0] = pace.timed[1] = 0;
  return pace.trying;
}

// Takes the time of a pass on ladder step `step` over `words` words of data into the figures.
void pace_keep(int32_t step, int64_t nanoseconds, int64_t words) {
  BandPace& pace = band_pace();
  const double cost = double(nanoseconds) / double(std::max<int64_t>(words, 1));
  const bool woke = step > pace.last;
  pace.last = step;
  if (pace.trying < 0) {
    if (woke) return;
    double& kept = pace.cost[step];
    kept = kept == 0 ? cost : kept + kPaceWeight * (cost - kept);
    for (int32_t s = 0; s <= pace.top; ++s)
      if (pace.cost[s] > 0 && pace.cost[s] < kPaceGain * pace.cost[pace.best]) pace.best = s;
    return;
  }
  const int32_t phase = pace.tried++ % 4;  // the neighbour's pair, then the other cap's
  if (phase % 2 == 1 && !woke) {
    pace.tried_cost[phase / 2] += cost;
    ++pace.timed[phase / 2];
  }
  const bool plain_loss = phase == 1 && pace.timed[0] == 1 && pace.cost[pace.best] > 0 &&
                          cost > kPaceLoss * pace.cost[pace.best];
  if (!plain_loss && pace.tried < 4 * kTryPairs) return;
  // A try stands for both caps alone: their earlier figures may be from a machine loaded
  // otherwise.
  const int32_t tried = pace.trying;
  pace.trying = -1;
  if (pace.timed[0] > 0) pace.cost[tried] = pace.tried_cost[0] / pace.timed[0];
  if (pace.timed[1] > 0) pace.cost[pace.best] = pace.tried_cost[1] / pace.timed[1];
  if (!plain_loss && pace.timed[0] > 0 && pace.cost[tried] < kPaceGain * pace.cost[pace.best]) {
    pace.best = tried;
    pace.wait[0] = pace.wait[1] = pace.left[0] = pace.left[1] = kTryFirst;
    pace.left[pace.up] = 1;
  } else {
    pace.wait[pace.up] = std::min(pace.wait[pace.up] * 2, kTryMost);
    pace.left[pace.up] = pace.wait[pace.up];
  }
}

// Decodes a layer's picture whole; with a place for its points that holds none yet, the same
// decode records them.
void layer_decode_whole(const PlainLayer& l, KeptPoints* points, uint32_t* destination, int32_t width,
                        int32_t height) {
  const uint32_t* data = record_words(l.record);
  if (points && points->count == 0) {
    picture_decode_fast_points(data, destination, l.record->size / 4, width, height, kPointStep, points->points,
                               height / kPointStep + 2, &points->count);
  } else {
    picture_decode_fast(data, destination, l.record->size / 4, width, height);
  }
}

// The layers laid on one after another, each decoded whole; points, when given, are the places
// of the layers' points (see layer_decode_whole).
void layers_serial(const PlainLayers* batch, uint32_t* layer, uint32_t* target, int32_t width, int32_t height,
                   uint32_t background, ItemStarts* starts, KeptPoints* const* points = nullptr) {
  for (int32_t i = 0; i < batch->count; ++i) {
    const PlainLayer& l = batch->layers[i];
    KeptPoints* k = points ? points[i] : nullptr;
    if (i == 0 && batch->onto_empty) {
      item_starts_forget(starts);
      layer_decode_whole(l, k, target, width, height);
      blend_mode_colour(target, background, width, height, l.mode);
    } else {
      layer_decode_whole(l, k, layer, width, height);
      l.kept(target, layer, width, height, starts);
    }
  }
  item_starts_raw_rows_compress(starts, target);
}

// Makes row c of the target (a row a repeat word covers) stored, with the items of the row it
// repeats; the repeat is cut there and its rest starts on the row after. The starts know the
// target's repeated rows and keep them.
void target_row_store(uint32_t* target, int32_t width, ItemStarts* starts, int32_t c) {
  int32_t s = c;
  while (starts->repeated[s]) --s;
  int32_t r = s + 1;
  for (;;) {
    const int32_t k = int32_t(target[int64_t(r) * width] - kRepeatWordBase);
    if (r + k > c) {
      if (c > r) target[int64_t(r) * width] = kRepeatWordBase + uint32_t(c - r);
      const int32_t rest = r + k - 1 - c;
      uint32_t* row = target + int64_t(c) * width;
      copy_stored_row(target + int64_t(s) * width, row, width);
      if (rest > 0) row[width] = kRepeatWordBase + uint32_t(rest);
      break;
    }
    r += k;
  }
  starts->repeated[c] = 0;
  starts->known[c] = starts->known[s];
  std::memcpy(item_starts_row(starts, c), item_starts_row(starts, s), size_t(starts->row_words) * sizeof(uint64_t));
}

// Bands small enough that a band's rows of a layer and of the target stay in the processor's
// own cache while every layer is laid on, instead of each layer passing whole through the
// last-level cache: how many of them cover steps step-rows of a picture width words wide.
constexpr int64_t kCachedBandWords = 65536;
int32_t cached_bands(int32_t steps, int32_t width) {
  const int64_t band_steps = std::max<int64_t>(1, kCachedBandWords / (int64_t(width) * kPointStep));
  return int32_t((steps + band_steps - 1) / band_steps);
}

// The bands a pass on `threads` threads is cut into over steps step-rows: enough for the
// threads and small enough for the cache.
int32_t bands_wanted(int32_t threads, int32_t steps, int32_t width) {
  return std::min(std::max(band_count(threads, steps), cached_bands(steps, width)), kBandsPerThread * 64);
}

// A thread's own picture for the layer rows of its bands, kept from pass to pass so that it
// stays in the thread's cache; null when it cannot hold words words, or when they are more than
// a few cached bands hold (a band cut long over rows of little work decodes into the layer
// picture instead, so that no thread keeps a big picture of its own for good).
constexpr int64_t kScratchWordsMost = 8 * kCachedBandWords;
uint32_t* band_scratch(int64_t words) {
  if (words > kScratchWordsMost) return nullptr;
  struct Scratch {
    uint32_t* words = nullptr;
    int64_t capacity = 0;
    ~Scratch() { std::free(words); }
  };
  thread_local Scratch scratch;
  if (words > scratch.capacity) {
    auto* grown = static_cast<uint32_t*>(std::realloc(scratch.words, size_t(words) * sizeof(uint32_t)));
    if (!grown) return nullptr;
    scratch.words = grown;
    scratch.capacity = words;
  }
  return scratch.words;
}

// The layers decoded and laid on band by band on `threads` threads, from their kept points; the
// bands begin at rows the finished frame stores, cut by their shares of the decode work. sides
// holds a side row for each band.
void layers_banded(const PlainLayers* batch, KeptPoints* const* kept, uint32_t* layer, uint32_t* target,
                   int32_t width, int32_t height, uint32_t background, ItemStarts* starts, int32_t threads,
                   uint32_t* sides) {
  if (batch->onto_empty) item_starts_forget(starts);
  if (!item_starts_bind(starts, target, width, height)) {
    layers_serial(batch, layer, target, width, height, background, starts);
    return;
  }
  if (!batch->onto_empty && !starts->rows_known) item_starts_rows_learn(starts);

  PointsCache& cache = points_cache();
  const int32_t n = batch->count;
  // Rows a band may begin at: every step-th row that the finished frame stores (one that the
  // target or some picture stores), with the decode work above it.
  const int32_t steps = (height + kPointStep - 1) / kPointStep;
  int32_t cuts[kBandsPerThread * 64 + 1];  // as many as bands_wanted gives, and the end
  int32_t count = 1;
  cuts[0] = 0;
  if (steps_get(cache, steps)) {
    int64_t total = 0;
    for (int32_t s = 0; s < steps; ++s) {
      cache.work[s] = 0;
      cache.stored[s] = !batch->onto_empty && !starts->repeated[s * kPointStep];
    }
    for (int32_t i = 0; i < n; ++i) {
      const KeptPoints* k = kept[i];
      int64_t at = 0;
      int32_t p = 0;
      for (int32_t s = 0; s < steps; ++s) {
        const int32_t row = s * kPointStep;
        while (p < k->count && k->points[p].row <= row) {
          at = point_position(k->points[p], k->data);
          if (k->points[p].row == row && k->points[p].stored) cache.stored[s] = 1;
          ++p;
        }
        cache.work[s] += at;
      }
      total += k->words;
    }
    const int32_t wanted = bands_wanted(threads, steps, width);
    // With a full set of bands, each thread's range of the pass (see band_pool.h) gets a like
    // share of the work, cut into bands that grow smaller towards the range's end (shares 4, 3,
    // 2, 1 of 10): the bands left at the end of a pass, and those taken by threads through with
    // their own, are short, so that the pass ends soon after its last band is taken.
    const bool ranged = wanted == threads * kBandsPerThread;
    constexpr int64_t kRangeShares = kBandsPerThread * (kBandsPerThread + 1) / 2;
    int32_t s = 1;
    for (int32_t band = 1; band < wanted; ++band) {
      const int64_t j = band % kBandsPerThread;
      const int64_t within = j * kBandsPerThread - j * (j - 1) / 2;
      const int64_t share = ranged ? total * ((band / kBandsPerThread) * kRangeShares + within) /
                                         (int64_t(threads) * kRangeShares)
                                   : total * band / wanted;
      while (s < steps && (cache.work[s] < share || !cache.stored[s])) ++s;
      if (s >= steps) break;
      cuts[count++] = s * kPointStep;
      ++s;
    }
  }
  if (!batch->onto_empty)
    for (int32_t b = 1; b < count; ++b)
      if (starts->repeated[cuts[b]]) target_row_store(target, width, starts, cuts[b]);
  cuts[count] = height;

  band_pool_run(threads, count, [&](int32_t band) {
    const int32_t first = cuts[band], end = cuts[band + 1], rows = end - first;
    const int64_t offset = int64_t(first) * width;
    uint32_t* side = sides + int64_t(band) * width;
    ItemStarts view = item_starts_band(starts, first, rows);
    uint32_t* band_layer = band_scratch(int64_t(rows) * width);
    if (!band_layer) band_layer = layer + offset;
    for (int32_t i = 0; i < n; ++i) {
      const PlainLayer& l = batch->layers[i];
      const KeptPoints* k = kept[i];
      const DecodePoint* from = point_from(k, first);
      if (i == 0 && batch->onto_empty) {
        picture_decode_fast_band(k->data, target + offset, k->words, width, height, from, first, end, side);
        blend_mode_colour(target + offset, background, width, rows, l.mode);
        item_starts_rows_learn(&view);
      } else {
        picture_decode_fast_band(k->data, band_layer, k->words, width, height, from, first, end, side);
        l.kept(target + offset, band_layer, width, rows, &view);
      }
    }
    item_starts_raw_rows_compress(&view, target + offset);
  });
  starts->rows_known = true;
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


void layer_bands_compose(const PlainLayers* batch, uint32_t* layer, uint32_t* target, int32_t width,
                         int32_t height, uint32_t background, ItemStarts* starts) {
  const int32_t n = batch->count;
  if (n <= 0) return;
  const int32_t most = pixel_words_threads(int64_t(width) * height);
  PointsCache& cache = points_cache();
  KeptPoints* kept[kPlainLayersMost];
  KeptPoints* fresh[kPlainLayersMost];
  int32_t fresh_count = 0;
  bool ready = width > 0 && height > 0;
  for (int32_t i = 0; ready && i < n; ++i) {
    kept[i] = points_find(cache, batch->layers[i].record, width, height);
    if (kept[i]) kept[i]->used = ++cache.clock;
  }
  for (int32_t i = 0; ready && i < n; ++i) {
    if (kept[i]) continue;
    // The same picture twice in the batch is recorded once.
    for (int32_t j = 0; j < i && !kept[i]; ++j)
      if (batch->layers[j].record == batch->layers[i].record) kept[i] = kept[j];
    if (kept[i]) continue;
    kept[i] = points_place(cache, batch->layers[i].record, width, height);
    if (!kept[i]) ready = false;
    else fresh[fresh_count++] = kept[i];
  }
  const int32_t step = ready ? pace_step(most) : 0;
  const int32_t threads = ready ? pace_cap(step, most) : 1;
  const int32_t bands = bands_wanted(threads, (height + kPointStep - 1) / kPointStep, width);
  uint32_t* sides = ready ? sides_get(cache, std::max(bands, fresh_count), width) : nullptr;
  if (!sides) {
    for (int32_t i = 0; i < fresh_count; ++i) fresh[i]->record = nullptr;
    layers_serial(batch, layer, target, width, height, background, starts);
    return;
  }
  // On one thread, a batch with pictures seen first is laid on as whole pictures, the decodes of
  // those pictures recording their points: recording them apart would decode each twice.
  if (threads < 2 && fresh_count > 0) {
    layers_serial(batch, layer, target, width, height, background, starts, kept);
    for (int32_t i = 0; i < n; ++i) kept[i]->record = batch->layers[i].record;
    return;
  }
  // Pictures seen first: their points recorded, each by a walk of its own.
  const int32_t capacity = height / kPointStep + 2;
  band_pool_run(threads, fresh_count, [&](int32_t i) {
    KeptPoints* k = fresh[i];
    picture_points_record(k->data, k->words, width, height, kPointStep, k->points, capacity, &k->count,
                          sides + int64_t(i) * width);
  });
  bool pointed = true;
  for (int32_t i = 0; i < n; ++i) {
    kept[i]->record = batch->layers[i].record;
    pointed = pointed && kept[i]->count > 0;
  }
  // Data without a single row start (empty data) leaves its picture unwritten, as the whole
  // decode does.
  if (!pointed) {
    layers_serial(batch, layer, target, width, height, background, starts);
    return;
  }

  int64_t words = 0;
  for (int32_t i = 0; i < n; ++i) words += kept[i]->words;
  const auto start = std::chrono::steady_clock::now();
  layers_banded(batch, kept, layer, target, width, height, background, starts, threads, sides);
  const auto took = std::chrono::steady_clock::now() - start;
  pace_keep(step, std::chrono::duration_cast<std::chrono::nanoseconds>(took).count(), words);
}
