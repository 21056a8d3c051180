// Loading the current item into the canvas and handing its visible part to the view; while a
// stroke runs, only the rows it changed are composed again, from sublayers kept decoded.
#include "capture/canvas_load.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "capture/canvas_buffers.h"
#include "capture/picture_undo.h"
#include "capture/sublayers.h"
#include "compositor/layer_decode.h"
#include "compositor/palette_tables.h"
#include "compositor/row_bands.h"
#include "foundation/byte_order.h"
#include "foundation/handle_memory.h"
#include "image/check_recolour.h"
#include "image/picture_data.h"
#include "image/run_coded_image.h"
#include "paint/pen_modes.h"
#include "player/picture_io.h"
#include "raster/level_colour.h"
#include "raster/rect_copy_bands.h"
#include "raster/runs_compositing.h"
#include "raster/runs_light_blends.h"
#include "scene/attribute_chain.h"
#include "scene/movie_record.h"
#include "scene/picture_swap.h"
#include "scene/scene_record.h"

namespace {

constexpr uint32_t kTransparent = 0x0000FFFF;
constexpr uint32_t kFillSizeDisabled = 0x40000;
constexpr int32_t kDefaultWidth = 320, kDefaultHeight = 240, kDefaultAspect = 37449;

struct CanvasSize {
  int32_t width, height, aspect;
};

using WindowHook = void (*)(PictureWindowState*);
void hook(PictureWindowState* s, WindowHook PictureWindowHooks::*member) {
  if (s->hooks && s->hooks->*member) (s->hooks->*member)(s);
}

const ColourPageTable* tables_of(const PictureWindowState* s) {
  return static_cast<const ColourPageTable*>(s->palette_tables);
}

}  // namespace

void palette_tables_ensure(PictureWindowState* s) {
  if (s->palette_tables_built) return;
  s->palette_tables_built = 1;
  auto* table = static_cast<ColourPageTable*>(std::calloc(1, sizeof(ColourPageTable)));
  if (table && palette_tables_build(static_cast<ColumnEntry*>(s->level), static_cast<XsheetRecord*>(s->xsheet),
                                    static_cast<SceneRecord*>(s->scene), &s->palette_holder, table) == STATUS_OK) {
    s->palette_tables = table;
    return;
  }
  std::free(table);
  if (s->palette_holder) mem4_chain_free(&s->palette_holder);
}

namespace {

void view_apply(PictureWindowState* s, uint32_t* picture, int32_t w, int32_t h) {
  const int32_t v = s->layer_view_mode;
  if (v == 2) {
    if (tables_of(s)) runcoded_tagged_parallel(picture, tables_of(s), s->tint_colour & 0xFF, w, h, 0);
    return;
  }
  if (v != 1 && v != 3) return;
  const CanvasTints t = canvas_tints(s);
  const uint32_t pen = s->colour_slots[s->colour_slot_index & 3];
  runcoded_colour_parallel(picture, t.other_page, t.direct, pen, t.pen_colour, s->colour_slots[4], t.second_colour,
                           s->palette_page, t.current_page, w, h, 0);
}

void palettes_resolve(PictureWindowState* s, AttributeRecord* f, uint32_t* picture, int32_t w, int32_t h) {
  if (tables_of(s)) picture_palette_apply(f, tables_of(s), picture, w, h, 0);
}

// The last steps of the selected entry after its pending edit (in buffer, raw or run-coded):
// the palettes or the view's colours, and the opacity. blank: the entry has no shown data.
void selected_finish(PictureWindowState* s, const SublayerEntry* e, AttributeRecord* f, bool blank, bool drew,
                     uint32_t* buffer, int32_t w, int32_t h) {
  const int32_t v = s->layer_view_mode;
  const uint32_t opacity = row_opacity(e);
  if (blank) {
    if (v == 0) palettes_resolve(s, nullptr, buffer, w, h);
    else view_apply(s, buffer, w, h);
    if (opacity != 255) runs_opacity(buffer, 0, opacity, w, h);
    return;
  }
  uint32_t o = 255;
  if (v == 0) {
    if ((f->subtag & kChunkPaletteRefs) || drew) palettes_resolve(s, f, buffer, w, h);
    o = opacity;
  } else {
    view_apply(s, buffer, w, h);
    if (e->kind & kSublayerOn) o = opacity;
    else if (e->kind & kSublayerInactive) o = e->kind >> 9 & 0x7F;
  }
  if (o != 255) runs_opacity(buffer, 0, o, w, h);
}

AttributeRecord* entry_chunk(const SublayerEntry* e) {
  return row_is_sublayer(e) ? static_cast<AttributeRecord*>(const_cast<void*>(e->stored_data)) : nullptr;
}

// Whether the selected entry draws as an empty sublayer under its pending edit.
bool selected_blank(const SublayerEntry* e) {
  return !entry_chunk(e) || !(e->kind & (kSublayerOn | kSublayerInactive));
}

// Draws one entry of the walk into buffer (run-coded): n > 0 before the selected entry, 0 at
// it, n < 0 after it.
void entry_draw(PictureWindowState* s, const SublayerEntry* e, int32_t n, bool pending, const char* name,
                uint32_t* buffer, int32_t w, int32_t h) {
  const int64_t words = int64_t(w) * h;
  AttributeRecord* f = entry_chunk(e);
  const int32_t v = s->layer_view_mode;
  if (n == 0 && pending) {
    const bool blank = selected_blank(e);
    bool drew = false;
    if (blank) {
      fill_words(buffer, kTransparent, words);
      pen_mode_apply_rect(s, buffer, &s->pending_rect);
      compress_runs(buffer, w, h);
    } else {
      canvas_chunk_decode(s, f, name, buffer, w, h);
      expand_runs(buffer, w, h);
      drew = pen_mode_apply_rect(s, buffer, &s->pending_rect) == STATUS_NONE;
      if (v != 0 || (f->subtag & kChunkPaletteRefs) || drew) compress_runs(buffer, w, h);
    }
    selected_finish(s, e, f, blank, drew, buffer, w, h);
    return;
  }
  // Every other entry of the walk has picture data.
  canvas_chunk_decode(s, f, name, buffer, w, h);
  if (v == 0) {
    if (f->subtag & kChunkPaletteRefs) palettes_resolve(s, f, buffer, w, h);
  } else if (n == 0) {
    view_apply(s, buffer, w, h);
  } else {
    if (f->subtag & kChunkPaletteRefs) palettes_resolve(s, f, buffer, w, h);
    const CanvasTints t = canvas_tints(s);
    if (n < 0 && s->tool_page == 2) {
      runcoded_coverage_parallel(buffer, t.two_tone_low, t.two_tone_high, s->fill_tolerance, w, h, 0);
    } else {
      runcoded_colour_parallel(buffer, 0, t.single, 0, 0, kTransparent, 0, 0, 0, w, h, 0);
    }
  }
  uint32_t o = 255;
  if (e->kind & kSublayerOn) o = row_opacity(e);
  else if (e->kind & kSublayerInactive) o = e->kind >> 9 & 0x7F;
  if (o != 255) runs_opacity(buffer, 0, o, w, h);
}

// Puts an entry's picture (over) onto the entries before it (under), in the entry's blend.
void entry_merge(const SublayerEntry* e, uint32_t* under, const uint32_t* over, int32_t w, int32_t h) {
  if (row_is_sublayer(e) && e->stored_data) {
    runcoded_merge(under, over, w, h, static_cast<const AttributeRecord*>(e->stored_data)->subtag & kChunkModeBits);
  } else if ((e->kind >> kSublayerModeShift & 3) == 1) {
    runs_over_gamma(under, over, w, h);
  } else {
    runs_over(under, over, w, h);
  }
}

// Whether the entry takes part in the walk.
bool entry_takes(const SublayerEntry* e, int32_t n, bool pending) {
  return (row_is_sublayer(e) && e->stored_data && (e->kind & (kSublayerOn | kSublayerInactive))) || (n == 0 && pending);
}

// One pass of the walk into half (w x h words); false when the second map cannot be had.
bool compose_pass(PictureWindowState* s, int32_t pass, uint32_t* half, int32_t w, int32_t h, const char* name) {
  const int32_t selected = s->sublayer_index;
  const bool pending = s->flags & kPictureFlagPendingEdit;
  bool drawn = false;
  int32_t position = 0;
  for (const SublayerEntry* e = s->sublayers; e; e = e->next, ++position) {
    const int32_t n = selected - position;
    if (!entry_takes(e, n, pending)) continue;
    if (s->stereo_mode == 3 && (e->kind & 1) != uint32_t(pass == 0)) continue;
    if (!drawn) {
      entry_draw(s, e, n, pending, name, half, w, h);
      drawn = true;
      continue;
    }
    uint32_t* second = pixel_map_hold(&s->compose_map, int64_t(w) * h);
    if (!second) return false;
    entry_draw(s, e, n, pending, name, second, w, h);
    entry_merge(e, half, second, w, h);
  }
  if (!drawn) fill_words(half, kTransparent, int64_t(w) * h);
  else expand_runs(half, w, h);
  return true;
}

// The sublayers of the walk kept decoded while a stroke runs: the entries before the selected
// one merged, the selected one without its pending edit, and each entry after it on its own.
struct CanvasStrokeLayers {
  uint32_t id;  // a number of its own among every set built
  const SublayerEntry* list;
  int32_t selected, w, h, view_mode, tool;
  const SublayerEntry* entry;  // the selected entry
  bool blank;                  // it draws as an empty sublayer
  bool drew;                   // the pending edit has written palette references
  uint32_t* below;             // null when the selected entry is the first drawn
  uint32_t* clean;             // null when blank
  uint32_t* edit;              // the selected entry's rows with the pending edit
  int32_t above_count;
  uint32_t** above;
  const SublayerEntry** above_entries;
};

void stroke_layers_free(CanvasStrokeLayers* k) {
  if (!k) return;
  std::free(k->below);
  std::free(k->clean);
  std::free(k->edit);
  for (int32_t i = 0; i < k->above_count; ++i) std::free(k->above[i]);
  std::free(k->above);
  std::free(k->above_entries);
  std::free(k);
}

uint32_t* words_alloc(int64_t n) { return static_cast<uint32_t*>(std::malloc(size_t(n) * 4)); }

// The pen modes whose result at a pixel depends only on that pixel, its mask byte and its place.
bool pen_mode_pixelwise(const PictureWindowState* s) {
  switch (s->pen_mode) {
    case kPenSharpness:
    case kPenThickness:
    case kPenSmudge:
    case kPenFloatingPiece:
    case kPenDeform:
    case kPenFill:
    case kPenRecolourFill:
      return false;
    case kPenClone:
      return s->pattern_on != 0;
    default:
      return true;
  }
}

CanvasStrokeLayers* stroke_layers_build(PictureWindowState* s) {
  AttributeRecord* head = sublayer_item_head(s);
  if (!head || !attribute_find_simple(head->next, 'H', 0, nullptr)) return nullptr;
  const char* name = reinterpret_cast<const char*>(attribute_data(head));
  const int32_t w = s->canvas_width, h = s->canvas_height;
  const int64_t n = int64_t(w) * h;
  auto* k = static_cast<CanvasStrokeLayers*>(std::calloc(1, sizeof(CanvasStrokeLayers)));
  if (!k) return nullptr;
  static uint32_t built = 0;
  k->id = ++built ? built : ++built;
  k->list = s->sublayers;
  k->selected = s->sublayer_index;
  k->w = w;
  k->h = h;
  k->view_mode = s->layer_view_mode;
  k->tool = s->tool_page;
  int32_t count = 0;
  for (const SublayerEntry* e = s->sublayers; e; e = e->next) ++count;
  k->above = static_cast<uint32_t**>(std::calloc(size_t(count) + 1, sizeof(uint32_t*)));
  k->above_entries = static_cast<const SublayerEntry**>(std::calloc(size_t(count) + 1, sizeof(SublayerEntry*)));
  k->edit = words_alloc(n);
  bool ok = k->above && k->above_entries && k->edit;
  int32_t position = 0;
  for (const SublayerEntry* e = s->sublayers; ok && e; e = e->next, ++position) {
    const int32_t m = s->sublayer_index - position;
    if (!entry_takes(e, m, true)) continue;
    if (m == 0) {
      k->entry = e;
      k->blank = selected_blank(e);
      if (!k->blank) {
        ok = (k->clean = words_alloc(n)) != nullptr;
        if (ok) {
          canvas_chunk_decode(s, entry_chunk(e), name, k->clean, w, h);
          expand_runs(k->clean, w, h);
        }
      }
    } else if (m > 0 && k->below) {
      uint32_t* second = pixel_map_hold(&s->compose_map, n);
      ok = second != nullptr;
      if (ok) {
        entry_draw(s, e, m, true, name, second, w, h);
        entry_merge(e, k->below, second, w, h);
      }
    } else {
      uint32_t* out = words_alloc(n);
      ok = out != nullptr;
      if (!ok) break;
      entry_draw(s, e, m, true, name, out, w, h);
      if (m > 0) {
        k->below = out;
      } else {
        expand_runs(out, w, h);
        k->above_entries[k->above_count] = e;
        k->above[k->above_count++] = out;
      }
    }
  }
  if (ok && k->below) expand_runs(k->below, w, h);
  // The rows of the edit are written as the stroke reaches them; filled now, their memory is
  // at hand before the first move.
  if (ok && k->clean) std::memcpy(k->edit, k->clean, size_t(n) * 4);
  else if (ok) fill_words(k->edit, kTransparent, n);
  if (!ok || !k->entry) {
    stroke_layers_free(k);
    return nullptr;
  }
  return k;
}

// The kept layers, built when there are none or they belong to another walk.
CanvasStrokeLayers* stroke_layers_of(PictureWindowState* s) {
  auto* k = static_cast<CanvasStrokeLayers*>(s->stroke_layers);
  if (k && (k->list != s->sublayers || k->selected != s->sublayer_index || k->w != s->canvas_width ||
            k->h != s->canvas_height || k->view_mode != s->layer_view_mode || k->tool != s->tool_page)) {
    canvas_stroke_layers_drop(s);
    k = nullptr;
  }
  if (!k) s->stroke_layers = k = stroke_layers_build(s);
  return k;
}

// The item without a header: transparent, with a pending edit drawn into it.
void blank_compose(PictureWindowState* s, uint32_t* canvas, int32_t w, int32_t h, int64_t length) {
  fill_words(canvas, kTransparent, length);
  if (s->flags & kPictureFlagPendingEdit) {
    uint32_t* half = canvas;
    if (s->stereo_mode == 3 && !(s->change_to_value & 1)) half += int64_t(w) * h;
    const bool drew = pen_mode_apply_rect(s, half, &s->pending_rect) == STATUS_NONE;
    bool compressed = false;
    if (drew) {
      compress_runs(half, w, h);
      compressed = true;
      palettes_resolve(s, nullptr, half, w, h);
    }
    if (s->layer_view_mode != 0) {
      if (!compressed) compress_runs(half, w, h);
      compressed = true;
      view_apply(s, half, w, h);
    }
    if (compressed) expand_runs(half, w, h);
  }
  hook(s, &PictureWindowHooks::view_refit);
}

bool header_read(PictureWindowState* s, AttributeRecord* head, CanvasSize* size) {
  if (!head) return false;
  auto* data = static_cast<uint8_t*>(attribute_find_simple(head->next, 'H', 0, nullptr));
  if (!data) return false;
  const uint32_t length = attribute_header(data)->size;
  if (length < 6) return false;
  size->width = be16_read(data);
  size->height = be16_read(data + 2);
  size->aspect = be16_read(data + 4);
  if (size->width == 0 || size->height == 0) return false;
  if (length >= 24 && (data[6] & 0x80)) {
    Pegbar& p = s->canvas_pegbar;
    p.x0 = int32_t(be32_read(data + 8)) / 131072.0;
    p.y0 = int32_t(be32_read(data + 12)) / 131072.0;
    p.x1 = int32_t(be32_read(data + 16)) / 131072.0;
    p.y1 = int32_t(be32_read(data + 20)) / 131072.0;
    p.placement = kSimilarityIdentity;
    s->canvas_pegbar_valid = 1;
  }
  return true;
}

void size_change(PictureWindowState* s, const CanvasSize& size) {
  // The selection byte masks are malloc'd by the selection tools.
  std::free(s->selection_mask);
  std::free(s->piece_mask);
  std::free(s->piece_mask2);
  s->selection_mask = s->piece_mask = s->piece_mask2 = nullptr;
  s->flags &= ~(kPictureFlagSelectionActive | kPictureFlagProvisionalEdit);
  // Selection steps hold masks of the old size; the colour-ramp steps do not depend on it.
  undo_drop_selection_steps(s, 2);
  s->picture_aspect = size.aspect;
  s->canvas_width = size.width;
  s->canvas_height = size.height;
  s->aspect_anchor_x = -1;
  hook(s, &PictureWindowHooks::canvas_size_changed);
  hook(s, &PictureWindowHooks::view_refit);
}

}  // namespace

// Decodes a chunk (run-coded), or takes its decode made ahead; damaged data shows its readable
// part over opaque red, and is reported under the item's name only the first time.
void canvas_chunk_decode(PictureWindowState* s, AttributeRecord* f, const char* name, uint32_t* out, int32_t w, int32_t h) {
  if (s->hooks && s->hooks->chunk_supply && s->hooks->chunk_supply(s, f, out, w, h)) return;
  const auto* stored = reinterpret_cast<const uint32_t*>(attribute_data(f));
  const int64_t n = f->size / 4;
  if (f->flags & kPictureChecked) {
    picture_decode_fast(stored, out, n, w, h);
    return;
  }
  if (picture_decode(stored, out, n, w, h, (f->flags & kPictureDamaged) ? nullptr : name) >= 0) {
    f->flags |= kPictureChecked;
    return;
  }
  f->flags = uint8_t((f->flags | kPictureDamaged) & ~kPictureChecked);
  runs_put_uniform(out, kDamageRed, w, h);
  // The readable part is decoded beside out: into the work map, or a buffer of its own when out
  // is the work map.
  const bool own = out == s->work_map.buffer;
  uint32_t* words = nullptr;
  if (own) {
    words = static_cast<uint32_t*>(std::malloc(size_t(int64_t(w) * h) * 4));
  } else {
    s->work_map.requested = int64_t(w) * h;
    words = pixmap_reserve(&s->work_map);
  }
  if (words) {
    fill_words(words, kTransparent, int64_t(w) * h);
    const int32_t got = picture_decode(stored, words, n, w, h, nullptr);
    if (got < 0) readable_rows_keep(words, w, h, -got - 1);
    runs_over(out, words, w, h);
  }
  if (own) std::free(words);
}

CanvasTints canvas_tints(const PictureWindowState* s) {
  const uint32_t c = s->tint_colour;
  if (s->flags & kPictureFlagFixedTint) {
    return {0xFF00C0C0, 0xFF00C0C0, 0xFFE0C000, 0xFF405000, 0xFF102060, 0xFF603030, 0xFFC0C0C0, 0xFF004010};
  }
  const uint32_t t1 = 0xFF00C0C0 + (~(c >> 2) & 0x3F3F3F);
  const uint32_t usage = ~(c >> 1) & 0x7F7F7F;
  return {t1,
          t1,
          0xFFE0C000 + (~(c >> 3) & 0x1F1F1F),
          0xFF405000 + usage,
          0xFF102060 + usage,
          0xFF603030 + usage,
          0xFFC0C0C0,
          0xFF004010 + usage};
}

void picture_load_to_canvas(PictureWindowState* s, uint32_t options) {
  canvas_stroke_layers_drop(s);
  if (s->sublayer_index == 0) sublayer_list_refresh(s, 0);
  s->canvas_pegbar_valid = 0;
  AttributeRecord* head = sublayer_item_head(s);
  CanvasSize size{};
  const bool has_header = header_read(s, head, &size);
  if (!has_header) {
    const auto* scene = static_cast<const SceneRecord*>(s->scene);
    if (scene && scene->movie && scene->movie->width > 0 && scene->movie->height > 0) {
      size = {scene->movie->width, scene->movie->height, int32_t(scene->movie->aspect)};
    } else {
      size = {kDefaultWidth, kDefaultHeight, kDefaultAspect};
    }
  }
  const int32_t w = size.width, h = size.height;
  const int64_t length = int64_t(w) * h * (s->stereo_mode == 3 ? 2 : 1);
  uint32_t* canvas = pixel_map_hold(&s->canvas_map, length);
  if (!canvas) return;
  s->canvas_map.requested = length;

  if (w != s->canvas_width || h != s->canvas_height || size.aspect != s->picture_aspect) {
    size_change(s, size);
    options |= kCanvasLoadInfoLine;
  }
  const uint32_t before = s->fill_size_gadget_state;
  if (w == s->fill_size_width && h == s->fill_size_height) s->fill_size_gadget_state &= ~kFillSizeDisabled;
  else s->fill_size_gadget_state |= kFillSizeDisabled;
  if (before != s->fill_size_gadget_state && s->hooks && s->hooks->gadget_changed) s->hooks->gadget_changed(s, 3);
  palette_tables_ensure(s);

  if (has_header) {
    const char* name = reinterpret_cast<const char*>(attribute_data(head));
    const int32_t passes = s->stereo_mode == 3 ? 2 : 1;
    for (int32_t pass = 0; pass < passes; ++pass) {
      if (!compose_pass(s, pass, canvas + int64_t(pass) * w * h, w, h, name)) return;
    }
  } else {
    blank_compose(s, canvas, w, h, length);
  }
  if (!(options & kCanvasLoadNoEnsure)) canvas_ensure(s);
  if (options & kCanvasLoadInfoLine) hook(s, &PictureWindowHooks::info_line);
}

uint32_t canvas_stroke_layers_id(const PictureWindowState* s) {
  const auto* k = static_cast<const CanvasStrokeLayers*>(s->stroke_layers);
  return k ? k->id : 0;
}

void canvas_stroke_layers_drop(PictureWindowState* s) {
  stroke_layers_free(static_cast<CanvasStrokeLayers*>(s->stroke_layers));
  s->stroke_layers = nullptr;
}

bool canvas_pending_rows_update(PictureWindowState* s, const Rect& rows) {
  const int32_t w = s->canvas_width, h = s->canvas_height;
  uint32_t* canvas = s->canvas_map.buffer;
  if (!(s->flags & kPictureFlagPendingEdit) || s->stereo_mode == 3 || !pen_mode_pixelwise(s) || !canvas || w <= 0 ||
      h <= 0 || s->canvas_map.requested < int64_t(w) * h)
    return false;
  const int32_t y1 = std::max(rows.y1, 0), y2 = std::min(rows.y2, h);
  if (y1 >= y2) return true;
  CanvasStrokeLayers* k = stroke_layers_of(s);
  if (!k) return false;
  const int32_t band_rows = y2 - y1;
  const int64_t first = int64_t(y1) * w, count = int64_t(band_rows) * w;
  uint32_t* band = k->edit + first;
  if (k->clean) std::memcpy(band, k->clean + first, size_t(count) * 4);
  else fill_words(band, kTransparent, count);
  // The pending edit over these rows alone gives them what it gives them over its whole rectangle.
  const Rect& p = s->pending_rect;
  const Rect r{p.x1, std::max(p.y1, y1), p.x2, std::min(p.y2, y2)};
  if (r.y1 < r.y2 && pen_mode_apply_rect(s, k->edit, &r) == STATUS_NONE) k->drew = true;
  selected_finish(s, k->entry, entry_chunk(k->entry), k->blank, k->drew, band, w, band_rows);
  uint32_t* out = canvas + first;
  if (k->below) {
    std::memcpy(out, k->below + first, size_t(count) * 4);
    entry_merge(k->entry, out, band, w, band_rows);
  } else {
    std::memcpy(out, band, size_t(count) * 4);
  }
  for (int32_t i = 0; i < k->above_count; ++i) entry_merge(k->above_entries[i], out, k->above[i] + first, w, band_rows);
  expand_runs(out, w, band_rows);
  return true;
}

void canvas_ensure(PictureWindowState* s) {
  if (!s->canvas_map.buffer) {
    s->canvas_width = kDefaultWidth;
    s->canvas_height = kDefaultHeight;
    s->picture_aspect = kDefaultAspect;
    s->canvas_map.requested = int64_t(kDefaultWidth) * kDefaultHeight;
    if (uint32_t* words = pixmap_reserve(&s->canvas_map)) fill_words(words, kTransparent, s->canvas_map.requested);
    hook(s, &PictureWindowHooks::view_refit);
    hook(s, &PictureWindowHooks::canvas_size_changed);
  }
  if (!(s->redraw_state & 1) || (s->redraw_state & 0x400)) return;
  const Rect& r = s->view_visible;
  const int64_t row = r.x2 - r.x1, a = s->view_area_size, z = s->view_zoomed_size;
  const int32_t rows = r.y2 - r.y1;
  if (row <= 0 || rows <= 0 || r.x1 < 0 || r.y1 < 0 || r.x2 > s->canvas_width || r.y2 > s->canvas_height) return;
  const int32_t field = s->field_display_mode;
  const bool raised = s->stereo_mode > 2 || (s->stereo_mode == 1 && s->over_reference) ||
                      (s->stereo_mode == 2 && s->under_reference);
  int64_t length;
  if (field == 1 || field == 2) {
    int64_t hh = (field == 1 ? 2 : 4) * a;
    if (raised) hh = std::max(hh, (field == 1 ? 3 : 5) * a);
    length = z < hh ? hh + row : z + s->view_margin;
  } else {
    length = z < a ? a + row : z + s->view_margin;
    if (raised) length = std::max(length, 2 * a);
  }
  length = std::max(length, z);
  s->view_scratch_map.requested = length;
  uint32_t* scratch = pixmap_reserve(&s->view_scratch_map);
  if (scratch) {
    uint32_t* tail = scratch + (length - z);
    const uint32_t* canvas = s->canvas_map.buffer;
    if (canvas) {
      const int64_t rows_fit = std::min<int64_t>(rows, z / row);
      rect_copy_bands(canvas + int64_t(r.y1) * s->canvas_width + r.x1, tail, int32_t(row), int32_t(rows_fit),
                      s->canvas_width, row);
    } else {
      fill_words(tail, kTransparent, z);
    }
    if (s->hooks && s->hooks->view_render) s->hooks->view_render(s, tail, int32_t(row), rows, s->tint_colour);
  }
  // The compose buffer stays for the next redraw, as the refresh keeps it (a big picture's would
  // otherwise be mapped and given back whole at every redraw).
  pixmap_release(&s->work_map);
}

void canvas_state_free(PictureWindowState* s) {
  pixmap_release(&s->canvas_map);
  pixmap_release(&s->compose_map);
  pixmap_release(&s->view_scratch_map);
  pixmap_release(&s->work_map);
  // The byte planes of the painting and selection tools.
  for (uint8_t** plane : {&s->coverage_mask, &s->selection_mask, &s->piece_mask, &s->piece_mask2}) {
    std::free(*plane);
    *plane = nullptr;
  }
  s->coverage_capacity = s->selection_capacity = s->floating_capacity = s->floating_saved_capacity = 0;
  palette_tables_drop(s);
  canvas_stroke_layers_drop(s);
}

void palette_tables_drop(PictureWindowState* s) {
  std::free(s->palette_tables);
  s->palette_tables = nullptr;
  s->palette_tables_built = 0;
  if (s->palette_holder) mem4_chain_free(&s->palette_holder);
}
