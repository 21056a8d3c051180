// Palette references of sublayers moved onto one palette page.
#include "capture/palette_unify.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "capture/canvas_load.h"
#include "capture/sublayers.h"
#include "files/file_requests.h"
#include "files/message_request.h"
#include "foundation/log.h"
#include "image/picture_data.h"
#include "image/pixel_map.h"
#include "paint/picture_window_state.h"
#include "scene/attribute_chain.h"
#include "scene/exposure_column.h"
#include "scene/movie_record.h"
#include "scene/scene_record.h"

namespace {

constexpr uint32_t kTextFullPalette = 0x1000B4;
constexpr int32_t kExchangeLoad = 6, kExchangeStore = 5;
constexpr uint8_t kPaletteSubtag = 101;
constexpr uint32_t kFreeColour = 0xFF000000;
constexpr uint32_t kTableBytes = 512;

// Where the search for a page's palette starts: the sublayer's own palettes, then outward.
enum Scope : int32_t { kScopeSublayer, kScopeLevel, kScopeContent, kScopeXsheet, kScopeScene, kScopeMovie };

bool is_reference(uint32_t word) { return word >= 0x10000 && word <= 0xFFFFFF; }
uint32_t page_of(uint32_t word) { return word >> 8 & 0xFF; }

// Calls visit(word) for every pixel word of a run-coded picture, each run once, repeated rows
// passed over.
template <typename Visit>
void pixel_words(uint32_t* picture, int32_t w, int32_t h, Visit visit) {
  for (int32_t y = 0; y < h;) {
    uint32_t* row = picture + int64_t(y) * w;
    if (row[0] >= 0x8000 && row[0] <= 0xFFFD) {
      y += int32_t(row[0] - 0x7FFF);
      continue;
    }
    for (int32_t x = 0; x < w;) {
      if (row[x] < 0x8000 && x + 1 < w) {
        visit(row[x + 1]);
        x += int32_t(row[x]) + 1;
      } else {
        visit(row[x]);
        ++x;
      }
    }
    ++y;
  }
}

bool palette_free(const PaletteImage& image, int32_t i) {
  return image.colours[i] == kFreeColour && (!image.names[i] || !image.names[i][0]);
}

// The palette 'P' 101 data of the page in a chain (starting at first), or null; with own_only
// only the records right after first count.
const uint8_t* palette_in_chain(MemHandle first, uint32_t page, bool own_only) {
  for (AttributeRecord* r = attribute_record(first); r; r = attribute_record(r->next)) {
    const bool palette = r->tag == 'P' && r->subtag == kPaletteSubtag;
    if (palette && r->size > 1 && attribute_data(r)[0] == page) return attribute_data(r);
    if (own_only && !palette) return nullptr;
  }
  return nullptr;
}

// The palette that defines a page, searched from the scope outward.
const uint8_t* palette_of_page(const PictureWindowState* s, int32_t scope, const AttributeRecord* chunk,
                               uint32_t page) {
  auto* scene = static_cast<SceneRecord*>(s->scene);
  const MemHandle chains[6] = {
      chunk ? chunk->next : 0,
      s->level ? static_cast<ColumnEntry*>(s->level)->attributes : 0,
      s->level_column ? static_cast<ExposureColumn*>(s->level_column)->attributes : 0,
      s->xsheet ? static_cast<XsheetRecord*>(s->xsheet)->attributes : 0,
      scene ? scene->attributes : 0,
      scene && scene->movie ? scene->movie->attributes : 0,
  };
  for (int32_t k = scope; k <= kScopeMovie; ++k) {
    if (const uint8_t* p = palette_in_chain(chains[k], page, k == kScopeSublayer)) return p;
  }
  return nullptr;
}

// A colour's flag byte and name in palette data ([page, count - 1, 5 bytes a colour, names]);
// false beyond its colours.
bool palette_colour(const uint8_t* data, uint32_t index, uint8_t* flag, const char** name) {
  const uint32_t size = attribute_header(const_cast<uint8_t*>(data))->size;
  const uint32_t count = uint32_t(data[1]) + 1;
  if (index >= count || 2 + 5 * count > size) return false;
  *flag = data[2 + 5 * index + 4];
  *name = "?";
  const char* text = reinterpret_cast<const char*>(data) + 2 + 5 * count;
  const char* end = reinterpret_cast<const char*>(data) + size;
  for (uint32_t k = 0; k <= index + 1; ++k) {  // the palette's own name first
    const void* zero = std::memchr(text, 0, size_t(end - text));
    if (text >= end || !zero) return true;
    if (k == index + 1) *name = text;
    text = static_cast<const char*>(zero) + 1;
  }
  return true;
}

// The participating sublayers: the row itself (scope 0) or every "On" stored sublayer after the
// owner row.
std::vector<SublayerEntry*> participants(PictureWindowState* s, int32_t* scope) {
  std::vector<SublayerEntry*> out;
  SublayerEntry* row = sublayer_row_at(s, s->sublayer_list_row);
  if (!row) return out;
  while (row->previous && (row->kind & kRowPalette)) row = row->previous;
  if (row_is_sublayer(row)) {
    *scope = kScopeSublayer;
    if (row->stored_data) out.push_back(row);
    return out;
  }
  switch (row->kind & 7) {
    case 1: *scope = kScopeScene; break;
    case 2: *scope = kScopeXsheet; break;
    case 3: *scope = kScopeContent; break;
    case kRowOwnerPicture: *scope = kScopeScene; break;
    default: *scope = kScopeLevel; break;
  }
  for (SublayerEntry* e = row->next; e; e = e->next)
    if (row_is_sublayer(e) && (e->kind & kSublayerOn) && e->stored_data) out.push_back(e);
  return out;
}

AttributeRecord* chunk_of(const SublayerEntry* row) {
  return static_cast<AttributeRecord*>(const_cast<void*>(row->stored_data));
}

const char* item_name(PictureWindowState* s) {
  AttributeRecord* head = sublayer_item_head(s);
  return head ? reinterpret_cast<const char*>(attribute_data(head)) : nullptr;
}

// A page table for the page, cleared; null without memory.
uint8_t* page_table(PaletteUnifyRecord* u, uint32_t page) {
  if (u->tables[page]) return u->tables[page];
  uint8_t* table = nullptr;
  if (u->blocks < 256 && u->handles[u->blocks]) {
    table = static_cast<uint8_t*>(mem4_translate(u->handles[u->blocks]));
  } else if (u->blocks < 256) {
    table = static_cast<uint8_t*>(mem4_alloc(kTableBytes, &u->handles[u->blocks]));
  }
  if (!table) return nullptr;
  ++u->blocks;
  std::memset(table, 0, 256);
  u->tables[page] = table;
  return table;
}

// Notes the references of the picture. An entry of the target page that the picture uses is
// kept: a black entry without a name counts as free, and one past the palette's end is empty,
// but giving either to another page's colour would repaint these pixels. Each reference of
// another page is listed once, in the order met. 1000 when a page table cannot be had.
Status scan(PaletteUnifyRecord* u, PaletteImage* image, uint32_t* picture, int32_t w, int32_t h, uint32_t target,
            std::vector<uint32_t>* met) {
  Status status = STATUS_OK;
  pixel_words(picture, w, h, [&](uint32_t word) {
    if (status != STATUS_OK || !is_reference(word)) return;
    const uint32_t index = word & 0xFF;
    if (page_of(word) == target) {
      if (u->states[index] == kUnifyBeyond) {
        image->colours[index] = kFreeColour;
        image->names[index] = nullptr;
        image->flags[index] = 0;
      }
      if (u->states[index] <= kUnifyFree) u->states[index] = kUnifyUsed;
      return;
    }
    uint8_t* table = page_table(u, page_of(word));
    if (!table) {
      status = STATUS_NO_MEMORY;
      return;
    }
    if (table[index]) return;
    table[index] = 1;
    met->push_back(word & 0xFFFF);
  });
  return status;
}

// Gives each listed reference of another page an entry of the target palette: its own index
// while that is free, else the lowest free one; 14 when the palette is full.
Status assign(PictureWindowState* s, PaletteUnifyRecord* u, const std::vector<uint32_t>& met) {
  int32_t next_free = 0;
  for (const uint32_t reference : met) {
    const uint32_t index = reference & 0xFF;
    int32_t chosen = int32_t(index);
    if (u->states[index] > kUnifyFree) {
      while (next_free < 256 && u->states[next_free] > kUnifyFree) ++next_free;
      if (next_free > 255) {
        message_show_once(kTextFullPalette, &s->messages, nullptr);
        return STATUS_DENIED;
      }
      chosen = next_free;
    }
    u->states[chosen] = kUnifyAssigned;
    u->references[chosen] = reference;
    u->tables[page_of(reference)][256 + index] = uint8_t(chosen);
  }
  return STATUS_OK;
}

// Replaces the references of other pages; true when any word changed.
bool rewrite(PaletteUnifyRecord* u, uint32_t* picture, int32_t w, int32_t h, uint32_t target) {
  bool changed = false;
  pixel_words(picture, w, h, [&](uint32_t& word) {
    if (!is_reference(word) || page_of(word) == target) return;
    const uint8_t* table = u->tables[page_of(word)];
    if (!table || !table[word & 0xFF]) return;
    word = (word & 0xFF0000) | target << 8 | table[256 + (word & 0xFF)];
    changed = true;
  });
  return changed;
}

// Stores the rewritten picture as a new chunk in place of the row's; false without memory.
bool chunk_replace(PictureWindowState* s, SublayerEntry* row, uint32_t* picture, int32_t w, int32_t h) {
  AttributeRecord* old = chunk_of(row);
  AttributeRecord* head = sublayer_item_head(s);
  MemHandle* link = &head->next;
  while (*link && attribute_record(*link) != old) link = &attribute_record(*link)->next;
  if (!*link) return false;
  const int64_t n = picture_encode(picture, picture_pack(picture, w, h));
  AttributeRecord* fresh = attribute_add(link, uint32_t(n * 4));
  if (!fresh) {
    log_remark("unify palette: no memory for pic");
    return false;
  }
  fresh->tag = 'F';
  const uint32_t mode = row->kind >> kSublayerModeShift & (kChunkModeBits | kChunkVector);
  const bool palette_follows = row->next && (row->next->kind & kRowPalette);
  fresh->subtag = uint8_t(row_layer(row) << kChunkLayerShift | mode | kChunkPaletteRefs | (palette_follows ? 0x80 : 0));
  std::memcpy(attribute_data(fresh), picture, size_t(n) * 4);
  chain_free(&fresh->next, 1);
  return true;
}

}  // namespace

Status palette_unify(PictureWindowState* window) {
  PictureWindowState* s = window;
  sublayer_list_build(s);
  SublayerEntry* row = sublayer_row_at(s, s->sublayer_list_row);
  if (!sublayer_item_head(s) || !row) return STATUS_DENIED;
  if (s->pending_file_request) file_request_close(s->pending_file_request, 0);
  s->unify_row_flags = row->kind;
  int32_t scope = kScopeLevel;
  if (participants(s, &scope).empty()) return STATUS_DENIED;

  const int32_t w = s->canvas_width, h = s->canvas_height;
  if (w <= 0 || h <= 0) return STATUS_DENIED;
  s->work_map.requested = int64_t(w) * h;
  uint32_t* picture = pixmap_reserve(&s->work_map);
  if (!picture) return STATUS_NO_MEMORY;
  if (!s->unify_record) {
    s->unify_record = static_cast<PaletteUnifyRecord*>(std::calloc(1, sizeof(PaletteUnifyRecord)));
    if (!s->unify_record) return STATUS_NO_MEMORY;
  }
  PaletteUnifyRecord* u = s->unify_record;
  std::memset(u->tables, 0, sizeof u->tables);
  std::memset(u->palettes, 0, sizeof u->palettes);
  u->blocks = 0;
  const uint32_t target = s->palette_row ? s->palette_row->kind >> kRowOpacityShift & 0xFF : s->palette_page;

  PaletteImage& image = u->image;
  std::memset(&image, 0, sizeof image);
  image.page = int32_t(target);
  if (!s->hooks || !s->hooks->palette_panel_exchange ||
      s->hooks->palette_panel_exchange(s, &image, kExchangeLoad) != STATUS_OK) {
    return STATUS_DENIED;
  }
  for (int32_t i = 0; i < 256; ++i)
    u->states[i] = i >= image.count ? kUnifyBeyond : palette_free(image, i) ? kUnifyFree : kUnifyUsed;

  // Every sublayer is scanned before any entry is given out, so that no entry a later
  // sublayer's paint uses on the target page goes to another page's colour.
  const char* name = item_name(s);
  std::vector<SublayerEntry*> rows = participants(s, &scope);
  std::vector<uint32_t> met;
  for (SublayerEntry* e : rows) {
    canvas_chunk_decode(s, chunk_of(e), name, picture, w, h);
    const Status status = scan(u, &image, picture, w, h, target, &met);
    if (status != STATUS_OK) return status;
  }
  if (const Status status = assign(s, u, met); status != STATUS_OK) return status;

  int32_t count = 0;
  for (int32_t i = 0; i < 256; ++i)
    if (u->states[i] != kUnifyBeyond) count = i + 1;
  image.count = count;
  const AttributeRecord* own = scope == kScopeSublayer ? chunk_of(rows[0]) : nullptr;
  for (int32_t i = 255; i >= 0; --i) {
    if (u->states[i] == kUnifyBeyond) {
      image.colours[i] = kFreeColour;
      image.names[i] = nullptr;
      image.flags[i] = 0;
    } else if (u->states[i] == kUnifyAssigned) {
      const uint32_t reference = u->references[i];
      const uint32_t page = page_of(reference);
      if (!u->palettes[page]) u->palettes[page] = palette_of_page(s, scope, own, page);
      image.colours[i] = 0xFF0000 | reference;
      image.flags[i] = 0;
      image.names[i] = "?";
      if (u->palettes[page]) palette_colour(u->palettes[page], reference & 0xFF, &image.flags[i], &image.names[i]);
    }
  }
  s->hooks->palette_panel_exchange(s, &image, kExchangeStore);

  sublayer_list_build(s);
  rows = participants(s, &scope);
  bool rewritten = false;
  for (SublayerEntry* e : rows) {
    if (scope != kScopeSublayer) canvas_chunk_decode(s, chunk_of(e), name, picture, w, h);
    if (!rewrite(u, picture, w, h, target)) continue;
    rewritten |= chunk_replace(s, e, picture, w, h);
  }
  if (rewritten) sublayer_list_build(s);
  return rewritten ? STATUS_OK : STATUS_DENIED;
}

void palette_unify_free(PictureWindowState* window) {
  PaletteUnifyRecord* u = window->unify_record;
  if (!u) return;
  for (MemHandle& h : u->handles)
    if (h) mem4_free(h);
  std::free(u);
  window->unify_record = nullptr;
}
