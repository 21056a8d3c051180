// Curve tables, the display's and movies' correction records, and the correction pass over a
// device's picture.
#include "display/view_colour.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "display/engine_hooks.h"
#include "display/framebuffer_state.h"
#include "image/image_descriptor.h"
#include "image/pixel_word.h"
#include "image/run_rows.h"
#include "raster/square_table.h"

namespace {

// Head of the intrusive list; a listener's storage must stay valid until it is unlinked.
ColourListener* g_listeners = nullptr;
uint32_t g_round = 0;

constexpr uint32_t kSetBits[4] = {kGammaSet1, kGammaSet2, kGammaSet3, kGammaSet4};
constexpr int32_t kSetTableBytes = 768;

// The quadratic through three control values by forward differences.
void quad_table(uint8_t* out, int32_t s, int32_t d1, int32_t d2) {
  // Works in 1/256 units. At entry i, v is 256 * s + i * d1 and a is d2 * i * (i + 1) / 2, so the
  // curve needs additions only.
  int32_t v = 256 * s, a = 0, step = 0;
  for (int i = 0; i < 256; ++i) {
    // The curve can overshoot its control values: 0, 255, 255 peaks near 287 at three quarters of
    // the range. Without the clamp the byte would wrap to a dark value.
    out[i] = uint8_t(std::clamp((v - (a >> 6)) >> 8, 0, 255));
    step += d2;
    v += d1;
    a += step;
  }
}

void listeners_tell(uint32_t changes, MovieRecord* movie) {
  const uint32_t round = ++g_round;
  // A listener may unlink itself or others while it is told: start again from the head after
  // every call, and call each one once.
  for (ColourListener* l = g_listeners; l;) {
    if (l->round != round && (l->mask & changes)) {
      // Stamped before the call, so the restart from the head passes over this listener. After the
      // call l may be gone, which is why its next link is not read.
      l->round = round;
      if (l->callback) l->callback(l, movie);
      l = g_listeners;
      continue;
    }
    l = l->next;
  }
}

bool block_ensure(GammaRecord* target) {
  // The block is allocated once, zeroed, and then kept for later builds until a reset frees it.
  if (!target->block) target->block = static_cast<uint8_t*>(std::calloc(1, kGammaBlockSize));
  return target->block != nullptr;
}

Status tables_build(GammaRecord* target, uint32_t changes) {
  if (!block_ensure(target)) return STATUS_NO_MEMORY;
  target->flags |= kGammaBuilt;
  // Only sets that are both changed and switched on are built; set k lies at 768 * k, so the third
  // starts at 1536. A set that was switched off keeps its old tables.
  for (int k = 0; k < 4; ++k)
    if (changes & target->flags & kSetBits[k])
      curve_tables_build(target->block + kSetTableBytes * k, target->curves[k]);
  return STATUS_OK;
}

// The tables and transients of one correction pass.
struct Correction {
  const uint8_t* outer[3];
  const uint8_t* inner[3];  // null without inner tables
  int32_t transient;        // T, 0 for none
  const uint8_t* q;         // the square table
};

// The movie's inner table comes first and its result indexes the display's outer table. The top
// byte passes through unchanged.
uint32_t tables_apply(const Correction& c, uint32_t w) {
  uint32_t out = w & 0xFF000000;
  for (int ch = 0; ch < 3; ++ch) {
    const int shift = 16 - 8 * ch;
    uint32_t v = w >> shift & 0xFF;
    if (c.inner[ch]) v = c.inner[ch][v];
    out |= uint32_t(c.outer[ch][v]) << shift;
  }
  return out;
}

// The edge emphasis of one channel: flat areas keep (254 - T) / 255 of the value, a rise from
// the left neighbour gets the rest back in proportion to the rise.
struct Edge {
  int32_t flat, out;
};

Edge edge_channel(const Correction& c, int32_t v, int32_t previous) {
  if (v == 0) return {0, 0};
  const uint8_t* q = c.q;
  // Products come from differences of two squares, q[a + b] - q[a - b]. The lower index can go
  // below zero (T = 100, v = 255 gives 154 - 255 = -101), so q must point inside its table, not at
  // its start.
  const int32_t keep = 254 - c.transient;
  const int32_t f = q[keep + v] - q[keep - v];
  const int32_t d = v - f;
  // With T = 54 and v = 100, f is about 78 and d about 22. After a neighbour of 100 the result
  // stays 78, after 0 it rises to about 87, and after 200 it falls to about 69.
  const int32_t out = f + q[(v - previous) + d] - q[(v - previous) - d];
  return {f, std::clamp(out, 0, 255)};
}

// Corrects one visible word with the edge term against the previous corrected word of the row;
// answers the edge result and sets flat to the flat result.
uint32_t edge_word(const Correction& c, uint32_t corrected, uint32_t* previous, uint32_t* flat) {
  uint32_t out = corrected & 0xFF000000, flat_word = out;
  for (int ch = 0; ch < 3; ++ch) {
    const int shift = 16 - 8 * ch;
    const Edge e = edge_channel(c, int32_t(corrected >> shift & 0xFF),
                                int32_t(*previous >> shift & 0xFF));
    out |= uint32_t(e.out) << shift;
    flat_word |= uint32_t(e.flat) << shift;
  }
  *previous = corrected;
  if (flat) *flat = flat_word;
  return out;
}

void raw_correct(const Correction& c, uint32_t* words, int32_t width, int32_t height) {
  if (!c.transient) {
    uint32_t last_in = 0, last_out = 0;
    // Without a transient the pixels are independent and rows do not matter; the product is taken
    // in 64 bits so that it cannot overflow.
    const int64_t n = int64_t(width) * height;
    for (int64_t i = 0; i < n; ++i) {
      const uint32_t w = words[i];
      if (!pixel_is_visible(w)) continue;
      // Neighbouring pixels often repeat, so the last visible word and its result are kept to save
      // lookups.
      if (w != last_in) {
        last_in = w;
        last_out = tables_apply(c, w);
      }
      words[i] = last_out;
    }
    return;
  }
  for (int32_t y = 0; y < height; ++y) {
    uint32_t* row = words + int64_t(y) * width;
    // Each row starts against black, so its first visible pixel counts as a rise. Invisible pixels
    // leave previous alone: the pixel after a gap is compared with the last visible one before it.
    uint32_t previous = 0;
    for (int32_t x = 0; x < width; ++x)
      if (pixel_is_visible(row[x])) row[x] = edge_word(c, tables_apply(c, row[x]), &previous, nullptr);
  }
}

void runs_correct(const Correction& c, uint32_t* words, int32_t width, int32_t height) {
  if (!c.transient) {
    // The tables map equal pixels to equal pixels, so the runs can keep their shape here; the edge
    // term below has to split them.
    run_pixels_rewrite(words, width, height,
                       [&](uint32_t w) { return pixel_is_visible(w) ? tables_apply(c, w) : w; });
    return;
  }
  run_rows_walk(
      words, width, height,
      [&](uint32_t* row) {
        uint32_t previous = 0;
        int32_t x = 0;
        while (x < width) {
          const uint32_t w = row[x];
          if (!word_is_count(w)) {
            if (pixel_is_visible(w)) row[x] = edge_word(c, tables_apply(c, w), &previous, nullptr);
            ++x;
            continue;
          }
          // A count n followed by a pixel covers n + 1 columns. Inside the run the rise is zero,
          // so only its first pixel differs from the flat value.
          const uint32_t n = w;
          const uint32_t pixel = row[x + 1];
          if (n >= 1 && pixel_is_visible(pixel)) {
            // The run's first pixel takes the edge term, the rest the flat value.
            uint32_t flat = 0;
            const uint32_t edge = edge_word(c, tables_apply(c, pixel), &previous, &flat);
            row[x] = edge;
            if (n == 1) {
              row[x + 1] = flat;
            } else {
              // The split fits in the run's own columns: n = 4 at x = 10 becomes the edge pixel at
              // 10, count 3 at 11 and the flat pixel at 12, still ending at column 14.
              row[x + 1] = n - 1;
              row[x + 2] = flat;
            }
          }
          x += int32_t(n) + 1;
        }
        return true;
      },
      [](uint32_t*, int32_t) {});
}

}  // namespace

void curve_tables_build(uint8_t* destination, const uint8_t* set) {
  if (!set) return;
  for (int ch = 0; ch < 3; ++ch) {
    const int32_t s = set[3 * ch], m = set[3 * ch + 1], e = set[3 * ch + 2];
    // The extra -1 places the top value plus one at input 256, which makes the neutral set exact:
    // 0, 128, 255 gives d1 = 256 and d2 = 0, so entry i is i.
    quad_table(destination + 256 * ch, s, 4 * m - 3 * s - e - 1, 2 * m - s - e - 1);
  }
}

void quad_curve_table(uint8_t* destination, int32_t minimum, int32_t middle, int32_t maximum) {
  // No -1 here: the maximum belongs to input 256, one past the last entry, so 0, 128, 256 gives
  // the identity table.
  quad_table(destination, minimum, 4 * middle - 3 * minimum - maximum,
             2 * middle - minimum - maximum);
}

void gamma_record_copy(const GammaRecord* source, GammaRecord* destination) {
  GammaRecord defaults;
  if (!source) {
    gamma_record_init(&defaults);
    source = &defaults;
  }
  destination->flags = source->flags;
  std::memcpy(destination->curves, source->curves, sizeof destination->curves);
}

GammaRecord* display_gamma() {
  FbState* state = fb_state();
  return state ? &state->display_gamma : nullptr;
}

Status view_colour_tables(GammaRecord* record, int32_t code, MovieRecord* movie) {
  GammaRecord* target = movie ? g_display_hooks.movie_gamma(movie) : display_gamma();
  if (!target) return STATUS_DENIED;
  uint32_t changes = 0;
  switch (code) {
    case kColourTablesRead:
      // The copy includes the block pointer, but the block still belongs to the target; the caller
      // must not free it.
      if (record) *record = *target;
      return STATUS_OK;
    case kColourTablesReset: {
      GammaRecord* r = record ? record : target;
      // Only the target's own block is freed, as a caller's record may hold a pointer borrowed
      // through a read.
      if (r == target) std::free(target->block);
      gamma_record_init(r);
      return STATUS_OK;
    }
    case kColourTablesSet:
      if (record) {
        changes = (record->flags ^ target->flags) & kGammaMovieOwn;
        for (int k = 0; k < 4; ++k) {
          const bool enable_differs = (record->flags ^ target->flags) & kSetBits[k];
          // Ten bytes make a set: nine curve values and the transient strength. A flipped enable
          // bit alone also marks the set for building.
          if (enable_differs || std::memcmp(record->curves[k], target->curves[k], 10) != 0) {
            std::memcpy(target->curves[k], record->curves[k], 10);
            changes |= kSetBits[k];
          }
        }
        changes |= (record->flags ^ target->flags) & kGammaNoExternal;
        if (!changes) return STATUS_NONE;
        // The target's built bit survives, whatever the record's flags say.
        target->flags = record->flags | (target->flags & kGammaBuilt);
        break;
      }
      // Without a record this only makes sure that tables exist; once a block is there and a set
      // is on, nothing is rebuilt.
      if ((target->flags & kGammaSetBits & ~kGammaNoExternal) && target->block) return STATUS_NONE;
      changes = target->flags & kGammaSetBits;
      break;
    case kColourTablesRebuild:
      changes = target->flags & kGammaSetBits;
      break;
    default:
      return STATUS_DENIED;
  }
  if (Status status = tables_build(target, changes)) return status;
  // Listeners hear nothing after a failed build, nor of the record-less call for a movie, which
  // view_colour_apply makes in the middle of a correction.
  if (!(code == kColourTablesSet && !record && movie)) listeners_tell(changes, movie);
  return STATUS_OK;
}

void view_colour_apply(FramebufferDevice* device, MovieRecord* movie, int32_t type) {
  GammaRecord* display = display_gamma();
  if (!display || !device->head.picture.words) return;
  int k;
  // Auto picks the first set for a windowed device or when kGammaNoExternal is set, else the
  // second. Types 1 to 4 name a set directly; other values, kDisplayTypeNone among them, leave the
  // picture as it is.
  if (type == kDisplayTypeAuto)
    k = (device->flags & kFbWindowed) || (display->flags & kGammaNoExternal) ? 0 : 1;
  else if (type >= 1 && type <= 4)
    k = type - 1;
  else
    return;
  const uint32_t bit = kSetBits[k];
  GammaRecord* movie_gamma = movie ? g_display_hooks.movie_gamma(movie) : nullptr;
  const uint8_t* own = nullptr;  // the movie's block when its own correction is on
  if (movie_gamma && (movie_gamma->flags & kGammaMovieOwn)) {
    if (g_display_hooks.movie_gamma_changed_take(movie)) {
      view_colour_tables(nullptr, kColourTablesSet, movie);
    }
    // Read after the call above, which may have just allocated the block.
    own = movie_gamma->block;
  }
  const uint8_t* outer = nullptr;
  const uint8_t* inner = nullptr;
  int32_t o = 0, a = 0;
  // With both sets on, the movie's tables are inner and the display's outer; with one on, its
  // tables are the outer ones and there is no inner step.
  if (movie_gamma && (movie_gamma->flags & bit)) {
    o = movie_gamma->curves[k][9];
    if (display->flags & bit) {
      a = display->curves[k][9];
      outer = display->block ? display->block + kSetTableBytes * k : nullptr;
      inner = own ? own + kSetTableBytes * k : nullptr;
    } else {
      outer = own ? own + kSetTableBytes * k : nullptr;
    }
  } else if (display->flags & bit) {
    a = display->curves[k][9];
    outer = display->block ? display->block + kSetTableBytes * k : nullptr;
  }
  if (!outer) return;
  Correction c;
  for (int ch = 0; ch < 3; ++ch) {
    c.outer[ch] = outer + 256 * ch;
    c.inner[ch] = inner ? inner + 256 * ch : nullptr;
  }
  // Joins both strengths without passing 255, then halves: o = 100 and a = 55 give 78 + 55 = 133,
  // so T = 66. T is at most 127, which keeps 254 - T positive.
  c.transient = (o || a) ? (((255 - a) * o) / 255 + a) >> 1 : 0;
  c.q = square_table();
  const int32_t width = device->head.width, height = device->head.height;
  if (width <= 0 || height <= 0) return;
  if (device->head.picture.form & kPictureRunCoded)
    runs_correct(c, device->head.picture.words, width, height);
  else
    raw_correct(c, device->head.picture.words, width, height);
}

void colour_listener_init(ColourListener* listener) {
  listener->callback = nullptr;
  listener->user_data = nullptr;
  listener->mask = 0;
  listener->round = 0;
  listener->previous = nullptr;
  // Pointing back at the head variable lets unlinking treat the first record like the others. The
  // record must not be linked already, since its old links are overwritten here.
  listener->back_link = &g_listeners;
  listener->next = g_listeners;
  if (g_listeners) {
    g_listeners->previous = listener;
    g_listeners->back_link = &listener->next;
  }
  g_listeners = listener;
}

void colour_listener_unlink(ColourListener* listener) {
  if (!listener->back_link) return;
  *listener->back_link = listener->next;
  if (listener->next) {
    listener->next->previous = listener->previous;
    listener->next->back_link = listener->back_link;
  }
  listener->next = listener->previous = nullptr;
  // A null back link marks the record as unlinked, so a second call returns at once.
  listener->back_link = nullptr;
}
