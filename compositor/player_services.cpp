// The scene player's services in the compositor: title, position and counter, the frame cache
// of "Render before play" with its progress, the one-shot sound start and the dropped-cache
// reaction.
#include "compositor/player_services.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "compositor/compositor_flags.h"
#include "display/display_framebuffer.h"
#include "display/top_window.h"
#include "display/view_colour.h"
#include "display/window_record.h"
#include "files/progress_estimate.h"
#include "foundation/charmap.h"
#include "foundation/clock.h"
#include "foundation/handle_memory.h"
#include "foundation/log.h"
#include "foundation/text_format.h"
#include "foundation/text_sets.h"
#include "gui/calendar.h"
#include "gui/gadget.h"
#include "gui/window_list.h"
#include "foundation/text_string.h"
#include "image/run_coded_image.h"
#include "raster/line_drawing.h"
#include "raster/packed_runs.h"
#include "raster/resize.h"
#include "scene/movie_record.h"
#include "scene/scene_record.h"

namespace {

constexpr uint32_t kTitleScene = 12288;
constexpr uint32_t kTitlePlaylist = 12290;
// The number of non-delta records passed over between two interval records, so one in eight is an
// interval record, or one in 128 while they are in the device's form.
constexpr int32_t kIntervalRuns = 7;
constexpr int32_t kIntervalDeviceForm = 127;
// A pass that ran short of memory is tried once more; after a second such pass the player
// plays without the cache instead of asking for a new rendering for ever.
constexpr int32_t kMemoryRetries = 1;
// Context flag 8 while "Render before play" stores frames: the view shows the progress bar.
constexpr uint32_t kContextProgressBar = 0x8;

void notify(GadgetRecord* gadget) {
  if (gadget) notify_value(gadget);
}

const char* name_or_mark(const char* name) { return name && *name ? name : "?"; }

PlayerRecord* player_of(CompositorContext* context) {
  return static_cast<PlayerRecord*>(context->callback_data);
}

// Allocates a cache record for n data words, its head cleared (null when memory is short).
PrerenderedFrame* record_new(PlayerRecord* player, uint64_t n, MemHandle* handle) {
  const uint64_t bytes = sizeof(PrerenderedFrame) + 4 * n;
  auto* record = static_cast<PrerenderedFrame*>(mem4_alloc(bytes, handle));
  if (!record) return nullptr;
  *record = PrerenderedFrame{};
  player->stored_bytes += bytes;
  return record;
}

// Ends the pass after a failure: the chain is handed to the context's drop callback for a
// moment, then freed with the reference picture; the frame being stored becomes the end frame.
void cache_fail(PlayerRecord* player) {
  CompositorContext& c = player->context;
  // Counted before the callback runs, because player_cache_dropped decides by this count whether
  // to ask for a new pass.
  ++player->memory_failures;
  c.frame_cache = player->cache_head;
  if (c.cache_drop_callback) c.cache_drop_callback(&c);
  // The context's hold on the chain is cleared before player_cache_free gives the blocks back, so
  // it keeps no handle to freed memory.
  c.frame_cache = 0;
  c.frame_cache_node = nullptr;
  c.frame_cache_size = 0;
  player_cache_free(player);
  player->stored_frame = player->end_frame;
}

// Links the record as the tail and keeps the interval records in step.
void record_link(PlayerRecord* player, MemHandle handle, bool delta, bool device_form) {
  if (player->cache_tail)
    prerendered_frame(player->cache_tail)->next = handle;
  else
    player->cache_head = handle;
  player->cache_tail = handle;
  // Deltas take no part in the interval chain: their link holds the key's handle, while an
  // interval record's link holds the next interval record.
  if (delta) return;
  if (player->interval_countdown == 0) {
    if (player->interval_record) prerendered_frame(player->interval_record)->link = handle;
    player->interval_record = handle;
    player->interval_countdown = device_form ? kIntervalDeviceForm : kIntervalRuns;
  } else {
    --player->interval_countdown;
  }
}

// The progress text under the bar: written in the 8 x 8 font, white on black, into a line of q
// pixels at the output's frame aspect, and scaled to the view's width below two black rows
// after the bar. Left out when the view has no room for it or the frame aspect is unusable.
void progress_text_line(PlayerRecord* player, uint32_t* picture, int32_t vw, int32_t vh,
                        int32_t top, int32_t bar_height) {
  const int64_t aspect = player->context.frame_aspect;
  if (aspect <= 0 || aspect >= 65536) return;
  // The line belongs to a small picture of q x u pixels in the output's shape, of which just 8
  // rows are drawn. In a view of 640 x 480 at aspect 37449, q is 512, u is 384 and the text
  // becomes 8 * 480 / 384 = 10 rows high.
  int64_t q = std::clamp<int64_t>(vw & ~7, 256, 512);
  int64_t u = q * (65536 - aspect) / aspect;
  if (u < 32) {
    u = 32;
    q = 32 * aspect / (65536 - aspect);
  }
  const int64_t y = 8 * int64_t(vh) / u;
  const int64_t below = vh - top - bar_height;
  if (below <= y + 2 || y < 1 || q <= 64 || 8 * q >= int64_t(vw) * (top + bar_height + 2)) return;
  char text[sizeof player->progress_text];
  if (text_to_ascii(player->progress_text, text, sizeof text) != STATUS_OK) return;
  // Room is kept for two margins of 12 pixels and a thirty-second of the width: q = 512 leaves
  // (512 - 24 - 16) / 8 = 59 characters, and longer text is cut.
  const size_t characters = size_t(std::max<int64_t>(0, (q - 24 - q / 32) / 8));
  if (std::strlen(text) > characters) text[characters] = 0;
  const int32_t width = int32_t(q), margin = 12;
  auto* line = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * size_t(width) * 8));
  auto* scaled = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * size_t(vw) * size_t(y)));
  if (line && scaled) {
    const int32_t right = width - margin - 8 * int32_t(std::strlen(text));
    runs_draw_text8(line, text, width, 0xFFFFFFFF, 0xFF000000, margin, right);
    resize_runs(line, scaled, width, 8, vw, int32_t(y));
    // Expanded to plain pixels, because progress_bar_draw compresses the whole picture afterwards.
    // If either buffer is missing, the bar is shown without text.
    expand_runs(scaled, vw, int32_t(y));
    std::memcpy(picture + int64_t(top + bar_height + 2) * vw, scaled,
                sizeof(uint32_t) * size_t(vw) * size_t(y));
  }
  std::free(line);
  std::free(scaled);
}

// The progress bar in the player's view while frames are stored: a white bar of the progress
// on a black row a quarter of the view high, with the end mark at the right.
void progress_bar_draw(PlayerRecord* player, uint32_t p) {
  FramebufferDevice* view = player->view;
  CompositorContext& c = player->context;
  if (!view || !(c.flags & kContextProgressBar)) return;
  const int32_t vw = view->head.width, vh = view->head.height;
  const int32_t end = vw - vw / 32;
  // p counts in 256ths: 128 in a view 640 wide gives 128 * 620 / 256 = 310. An unchanged length
  // ends the call, so the text under the bar is redrawn only together with a changed bar.
  const int32_t b = int32_t(int64_t(p) * end / 256);
  if (b == player->bar_drawn) return;
  player->bar_drawn = b;
  if (vw < 32 || vh < 2) return;
  player->bar_picture.requested = int64_t(vw) * vh;
  uint32_t* picture = pixmap_reserve(&player->bar_picture);
  if (!picture) {
    c.flags |= kContextOutOfMemory;
    return;
  }
  const int32_t bar_height = vh / 4 < 1 ? 1 : vh / 4;
  const int32_t top = (vh - bar_height) / 2;
  fill_words(picture, 0xFF000000, uint64_t(vw) * uint64_t(vh));
  for (int32_t y = top; y < top + bar_height; ++y) {
    uint32_t* row = picture + int64_t(y) * vw;
    const int32_t lit = b >= end ? vw : std::max(b, 2);
    for (int32_t x = 0; x < vw; ++x) row[x] = x < lit || x >= end ? 0xFFFFFFFF : 0xFF000000;
  }
  progress_text_line(player, picture, vw, vh, top, bar_height);
  // The view is told that the picture is run-coded, so compression must come after the last pixel
  // is drawn and before the render message; the put message then covers the whole view.
  compress_runs(picture, vw, vh);
  view->head.picture.words = picture;
  view->head.picture.form = kPictureRunCoded;
  if (c.display_type < kDisplayTypeNone) view_colour_apply(view, c.movie, int32_t(c.display_type));
  view->head.control(view->head.target, kFbRender, 0);
  view->update_rect = {0, 0, vw, vh};
  view->head.control(view->head.target, kFbPut, 0);
}

void progress_update(PlayerRecord* player) {
  const uint32_t first = player->first_frame, end = player->end_frame;
  const uint32_t done = player->stored_frame - first;
  uint32_t p = 0;
  // 30 of 120 frames give 64. The value stops at 255 because progress is kept in a byte, and an
  // empty range stays at 0.
  if (end != first) {
    const uint32_t span = end - first;
    uint64_t q = span < 0x800000 ? uint64_t(done) * 256 / span : done / (span >> 8);
    p = q > 255 ? 255 : uint32_t(q);
  }
  if (player->progress_gauge && p != player->progress) {
    // Stored before the text is built, since render_progress_text reads it; the label is notified
    // only when that call answers that the text changed.
    player->progress = uint8_t(p);
    notify(player->progress_gauge);
    if (render_progress_text(player) == STATUS_NONE) notify(player->progress_label);
  } else {
    player->progress = uint8_t(p);
  }
  progress_bar_draw(player, p);
}

// Stores the frame in the sink's picture slot as one record of the chain; false when memory is
// short or the view refused.
bool frame_store(PlayerRecord* player) {
  FramebufferDevice& d = player->sink;
  CompositorContext& c = player->context;
  const int32_t w = d.head.width, h = d.head.height;
  uint32_t* picture = d.head.picture.words;
  // Without a picture the frame counts as handled, and the pass goes on with no record for it.
  if (!picture || w < 1 || h < 1) return true;
  expand_runs(picture, w, h);
  compress_runs(picture, w, h);
  const uint32_t size_word = uint32_t(w) << 16 | uint32_t(h);
  MemHandle handle = 0;
  PrerenderedFrame* record = nullptr;
  bool delta = false, device_form = false;
  // The view is asked first for a form of its own. Answer 10 is taken to mean that the picture now
  // holds n encoded words; short memory fails the pass, and other answers fall through to the
  // forms below.
  if (FramebufferDevice* view = player->view) {
    view->head.picture.words = picture;
    view->head.picture.form = kPictureRunCoded;
    fb_exchange(view) = int32_t(size_word);
    const Status answer = view->head.control(view->head.target, kFbCacheEncode, 0);
    if (answer == STATUS_NO_MEMORY) return false;
    if (answer == 10) {
      const uint32_t n = uint32_t(fb_exchange(view));
      if (!(record = record_new(player, n, &handle))) return false;
      // The handle must be in the picture before the words are copied, so that the stored record
      // carries its own handle.
      picture[1] = handle;
      fb_exchange(view) = int32_t(handle);
      view->head.control(view->head.target, kFbCacheLink, 0);
      std::memcpy(prerendered_data(record), picture, 4 * uint64_t(n));
      record->words = n | kCacheDeviceForm;
      device_form = true;
    }
  }
  // A delta is marked against the reference, which is the last key and not the last frame, so it
  // depends on that key alone. A change of size or a used-up count forces a new key.
  if (!record && w == player->key_width && h == player->key_height && player->delta_countdown > 0) {
    --player->delta_countdown;
    runs_diff_mark(picture, player->reference.buffer, w, h);
    const uint64_t n = uint64_t(runs_pack(picture, w, h));
    if (!(record = record_new(player, n, &handle))) return false;
    std::memcpy(prerendered_data(record), picture, 4 * n);
    record->link = c.frame_cache_unpacked;
    if (auto* key = static_cast<PrerenderedFrame*>(c.frame_cache_key)) key->words |= kCacheKeyUnpacked;
    record->words = uint32_t(n) | kCacheDelta;
    delta = true;
  } else if (!record) {
    player->reference.requested = int64_t(w) * h;
    if (!pixmap_reserve(&player->reference)) return false;
    // The reference is copied before runs_pack, which packs the picture in place.
    runs_copy(picture, player->reference.buffer, w, h);
    const uint64_t n = uint64_t(runs_pack(picture, w, h));
    const uint64_t raw = uint64_t(w) * uint64_t(h);
    // Plain pixels are kept when they take less than three quarters of the packed words: 640 x 480
    // is 307200, so 420000 packed words (315000) lead to raw storage and 400000 (300000) do not.
    if (raw < n - n / 4) {
      if (!(record = record_new(player, raw, &handle))) return false;
      runs_unpack(picture, nullptr, prerendered_data(record), w, h);
      expand_runs(prerendered_data(record), w, h);
      record->words = uint32_t(raw) | kCacheRaw;
    } else {
      if (!(record = record_new(player, n, &handle))) return false;
      std::memcpy(prerendered_data(record), picture, 4 * n);
      record->words = uint32_t(n);
    }
    player->key_width = w;
    player->key_height = h;
    c.frame_cache_key = record;
    c.frame_cache_unpacked = handle;
    player->delta_countdown = kDeltasPerKey;
  }
  // Each failure above returns before a record exists, so what is linked here is complete and no
  // block is lost.
  record->hold_end = c.frame + c.hold;
  record->size = size_word;
  record_link(player, handle, delta, device_form);
  return true;
}

}  // namespace

void player_title_build(PlayerRecord* player) {
  player->title[0] = 0;
  // The first node with an x-sheet gives the names; without one the window's title is cleared. A
  // list of one node shows scene and x-sheet, a longer one the movie.
  const PlayerNode* node = player->list;
  while (node && !node->xsheet) node = node->next;
  if (!node) {
    if (player->window) {
      player->window->title = nullptr;
      x11_window_title_set(player->window);
    }
    return;
  }
  const XsheetRecord* xsheet = node->xsheet;
  const SceneRecord* scene = xsheet->scene;
  char* scratch = static_cast<char*>(scratch_buffer());
  if (player->list->next) {
    const MovieRecord* movie = scene ? scene->movie : nullptr;
    const FormatItem items[] = {format_text(name_or_mark(movie ? movie->name : nullptr), true)};
    text_format(text_by_id(nullptr, kTitlePlaylist, nullptr), items, scratch, 1024, 0);
  } else {
    const FormatItem items[] = {format_text(name_or_mark(scene ? scene->name : nullptr)),
                                format_text(name_or_mark(xsheet->name), true)};
    text_format(text_by_id(nullptr, kTitleScene, nullptr), items, scratch, 1024, 0);
  }
  uint32_t written = 0;
  text_encode_into(scratch, player->title, sizeof player->title, &written);
  if (player->window) {
    player->window->title = player->title;
    x11_window_title_set(player->window);
  }
}

void player_position_update(PlayerRecord* player) {
  // Slider positions count from 0 and the counter from 1: frames 10 to 50 at frame 14 give 4 of 40
  // on the slider and 15 of 50 on the counter. A frame before the first gives 0 instead of
  // wrapping round.
  const uint32_t position = player->frame > player->first_frame ? player->frame - player->first_frame : 0;
  const uint32_t range = player->end_frame - player->first_frame;
  if (position != player->slider.value || range != player->slider.range) {
    player->slider.value = position;
    player->slider.range = range;
    notify(player->slider.gadget);
  }
  const uint32_t shown = player->frame + 1;
  if (shown != player->counter.value || player->end_frame != player->counter.range) {
    if (!(player->counter.flags & 4)) player->counter.value = shown;
    player->counter.range = player->end_frame;
    notify(player->counter.gadget);
  }
  const bool quick = player->frame_rate > 2560 || player->speed_percent > 94;
  if ((player->flags & kPlayerNoStartCallback) && quick) return;
  if (player->context.start_callback) player->context.start_callback(&player->context);
}

Status render_progress_text(PlayerRecord* player) {
  DateStamp now{};
  date_now(&now);
  const int64_t elapsed = date_diff_seconds(&player->render_start, &now);
  const uint32_t p = player->progress;
  // After 20 seconds at progress 51 the whole is put at 20 * 255 / 51 = 100, so 82 remain with the
  // 2 added. Before any progress, 300 stands in.
  int64_t estimate = elapsed <= 0 || p == 0 ? 300 : elapsed * 255 / p - elapsed + 2;
  const int64_t shown = player->estimate_shown;
  // A small rise is hidden so that the time does not waver: with 80 shown, values up to 92 stay at
  // 80, while a fall is taken over at once.
  if (estimate > shown && estimate <= shown + shown / 8 + 2) estimate = shown;
  const uint64_t stored = player->stored_bytes;
  uint64_t total = 0;
  // This is stored * 255 / p, split to keep the products small: 1000 bytes at 51 give 19 * 255 +
  // 31 * 255 / 51 = 5000.
  if (stored && p) total = (stored / p) * 255 + (stored % p) * 255 / p;
  if (estimate == shown && uint32_t(total) == player->total_shown) return STATUS_OK;
  player->estimate_shown = estimate;
  player->total_shown = uint32_t(total);
  progress_time_text(uint32_t(estimate < 0 ? 0 : estimate), uint32_t(stored), uint32_t(total),
                     player->progress_text, sizeof player->progress_text, 0);
  return STATUS_NONE;
}

// Points the context's output at the sink, so that rendered frames reach render_cache_sink. A key
// size of 0 makes the first run-coded frame a key, and an interval count of 0 makes the first
// non-delta record an interval record. memory_failures is left standing, so that it counts across
// repeated passes.
void render_cache_begin(PlayerRecord* player) {
  player_cache_free(player);
  FramebufferDevice& d = player->sink;
  fb_device_init(&d);
  d.head.target = player;
  d.head.control = render_cache_sink;
  player->context.output = &d;
  player->stored_frame = player->first_frame;
  player->stored_bytes = 0;
  player->estimate_shown = 0;
  player->total_shown = 0;
  player->key_width = player->key_height = 0;
  player->delta_countdown = 0;
  player->interval_countdown = 0;
  date_now(&player->render_start);
}

Status render_cache_sink(void* target, int32_t message, int64_t) {
  auto* player = static_cast<PlayerRecord*>(target);
  if (message == kFbCacheLargest) {
    FramebufferDevice* view = player->view;
    if (!view) return STATUS_OK;
    fb_exchange(view) = fb_exchange(&player->sink);
    const Status answer = view->head.control(view->head.target, kFbCacheLargest, 0);
    fb_exchange(&player->sink) = fb_exchange(view);
    return answer;
  }
  if (message != kFbRender || player->stored_frame >= player->end_frame) return STATUS_OK;
  if (!frame_store(player)) {
    // The failure is dealt with here, so the caller gets STATUS_OK; since cache_fail moves
    // stored_frame to the end, later renders of the pass are ignored.
    cache_fail(player);
    return STATUS_OK;
  }
  // A hold of 0 still advances by one frame: frame 10 with hold 3 leads to 13, with hold 0 to 11.
  player->stored_frame = player->context.frame + (player->context.hold ? player->context.hold : 1);
  progress_update(player);
  if (player->stored_frame >= player->end_frame) player->memory_failures = 0;
  return STATUS_OK;
}

void player_cache_free(PlayerRecord* player) {
  mem4_chain_free(&player->cache_head);
  // The tail, the interval record and the key refer to blocks of the freed chain, so record_link
  // and frame_store must not find them again.
  player->cache_tail = 0;
  player->interval_record = 0;
  pixmap_release(&player->reference);
  pixmap_release(&player->bar_picture);
  player->bar_drawn = 0;
  player->context.frame_cache_key = nullptr;
  player->context.frame_cache_unpacked = 0;
}

void player_sound_start(CompositorContext* context) {
  PlayerRecord* player = player_of(context);
  if ((player->flags & kPlayerSound) && !(player->flags & kPlayerSoundStarted)) {
    player->flags |= kPlayerSoundRunning;
    player->sound.words[0] = player->first_frame;
    sound_source_start(&player->sound);
    context->poll_callback = player_sound_refill;
  }
  // Cleared whether or not sound was started, so the callback runs once.
  context->sound_item_callback = nullptr;
}

void player_sound_refill(CompositorContext*) { sound_mix_fill(nullptr, 0); }

void player_cache_dropped(CompositorContext* context) {
  PlayerRecord* player = player_of(context);
  if (player->render_state & 1) {
    player->render_state &= ~1u;
    notify(player->render_state_gadget);
  }
  context->flags |= kContextViewReset | kContextAbort;
  if (context->current_entry) {
    context->current_entry->flags &= ~kEntryCurrent;
    context->current_entry = nullptr;
  }
  context->start_entry = nullptr;
  // One failed pass is repeated; the second ends here, with the view reset already asked for but
  // no new rendering.
  if (player->memory_failures > kMemoryRetries) {
    log_remark("Render before play: memory stays short, playing without the cache");
    return;
  }
  player->flags |= kPlayerRenderAgain;
  if (player->window) window_add_polled(player->window);
}

// Rows count from 1: an entry that covers the frame takes a row for itself and one for each level
// with bit 0 of its first group word set. The second such level of the second entry, after an
// entry with three, is on row 1 + 3 + 1 + 2 = 7. An answer of 0 means that the level has no row.
uint32_t player_layer_row(CompositorEntry* entries, uint32_t frame, const ColumnEntry* level) {
  if (!level || !level->xsheet || !(level->groups[0] & 1)) return 0;
  uint32_t row = 0;
  for (CompositorEntry* entry = entries; entry; entry = entry->next) {
    if (frame < entry->start || frame >= entry->end) continue;
    ++row;
    const bool own = entry->xsheet == level->xsheet;
    for (const ColumnEntry* l = entry->xsheet ? entry->xsheet->levels : nullptr; l; l = l->next) {
      if (!(l->groups[0] & 1)) continue;
      ++row;
      if (own && l == level) return row;
    }
  }
  return 0;
}
