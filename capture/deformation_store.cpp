// Position maps stored from the deformation map.
#include "capture/deformation_store.h"

#include <cstdlib>
#include <cstring>

#include "capture/canvas_buffers.h"
#include "capture/deformation_map.h"
#include "capture/item_switch.h"
#include "capture/picture_item_operation.h"
#include "foundation/byte_order.h"
#include "image/picture_data.h"
#include "image/run_coded_image.h"
#include "scene/attribute_chain.h"
#include "scene/morph_map.h"
#include "scene/object_paths.h"
#include "scene/picture_header.h"
#include "scene/picture_swap.h"
#include "scene/scene_notify.h"
#include "scene/scene_record.h"

namespace {

// Turns the window's live deformation map into a packed picture item whose words name source
// pixels by index, and decodes such items back. Storing picks a mask by tool page, fills the
// window's work map (from an existing item when accumulating), overwrites the masked pixels, then
// codes, run-compresses and packs the words in place. The result becomes an 'F' record with an 'H'
// header in one chain. That chain goes to the transfer hook or under a newly created 'X' object;
// until then the storing function owns it and frees it on failure.
constexpr uint32_t kUnmapped = 0x0000FFFF;

// A negative container_id carries a marker in its top bit, and the low 31 bits are the folder's
// id. When no such folder is found the context stays at the scene's root.
PathContext window_context(PictureWindowState* s) {
  auto* scene = static_cast<SceneRecord*>(s->scene);
  PathContext context = path_context_root(scene);
  if (s->container_id < 0) {
    if (ObjectSlot* folder = object_slot_find(scene, uint32_t(s->container_id) & 0x7FFFFFFFu))
      path_context_enter(folder, &context);
  }
  return context;
}

// The header and chunk of an object's chain, or null.
void chain_parts(const AttributeRecord* head, AttributeRecord** h, AttributeRecord** f) {
  *h = *f = nullptr;
  for (AttributeRecord* r = attribute_record(head->next); r; r = attribute_record(r->next)) {
    if (r->tag == 'H' && !*h) *h = r;
    if (r->tag == 'F' && !*f) *f = r;
  }
}

bool header_size(const AttributeRecord* h, int32_t* w, int32_t* height) {
  if (!h || h->size < 4) return false;
  *w = be16_read(attribute_data(const_cast<AttributeRecord*>(h)));
  *height = be16_read(attribute_data(const_cast<AttributeRecord*>(h)) + 2);
  return true;
}

// The existing map of the name field's path brought into working form in work (plain entries,
// the kind's absent value elsewhere): the kind it holds, or 0 when there is none to add to.
int32_t accumulate_base(PictureWindowState* s, uint32_t* work, bool may_take_kind2) {
  if (!s->item_name || !s->scene) return 0;
  PathContext context = window_context(s);
  uint32_t code = 0;
  ObjectSlot* slot = object_path_parse(&context, s->item_name, nullptr, &code, nullptr);
  AttributeRecord* head = slot ? object_head(slot) : nullptr;
  if (!head || head->tag != 'X') return 0;
  AttributeRecord *h, *f;
  chain_parts(head, &h, &f);
  int32_t iw, ih;
  // The sizes must match exactly, because an index is row * width + column and would name another
  // pixel at another width.
  if (!f || !header_size(h, &iw, &ih) || iw != s->canvas_width || ih != s->canvas_height) return 0;
  const int64_t n = int64_t(iw) * ih;
  auto* plain = static_cast<uint32_t*>(std::malloc(size_t(n) * 4));
  if (!plain) return 0;
  fill_words(plain, kUnmapped, n);
  const int32_t form = f->subtag & 3;
  int32_t kind = form == 2 ? 2 : 1;
  // Kind 2 words hold a present bit and an index but no mask byte, so the caller decides whether
  // they are acceptable. A failed decode may have left words in work, which is why it is filled
  // again before 0 is returned.
  if (picture_decode_expand(reinterpret_cast<const uint32_t*>(attribute_data(f)), plain, f->size / 4, iw, ih,
                            nullptr) != STATUS_OK ||
      (kind == 2 && !may_take_kind2) || position_map_decode(plain, n, iw, ih, form, work) != STATUS_OK) {
    fill_words(work, kUnmapped, n);
    kind = 0;
  }
  std::free(plain);
  return kind;
}

}  // namespace

Status position_map_decode(const uint32_t* words, int64_t count, int32_t width, int32_t height, int32_t form,
                           uint32_t* out) {
  if (width <= 0 || height <= 0 || form < 0 || form > 2) return STATUS_DAMAGED;
  const int64_t n = int64_t(width) * height;
  if (count < n) return STATUS_DAMAGED;
  std::memmove(out, words, size_t(n) * 4);
  const int kind = form == 2 ? 2 : 1;
  // Forms 1 and 2 are checked while still coded, before the sums are formed; form 0 is checked
  // afterwards, on its absolute indices.
  if (form != 0 && morph_map_coded_check(out, width, height, kind) != STATUS_OK) return STATUS_DAMAGED;
  morph_map_uncode(out, width, height, form);
  return form == 0 ? morph_map_check(out, width, height, 1) : STATUS_OK;
}

DeformationStoreHooks* deformation_store_hooks() {
  static DeformationStoreHooks hooks{};
  return &hooks;
}

Status morph_map_store(PictureWindowState* s, void* transfer, int32_t accumulate) {
  const uint32_t* map = s->deformation_map;
  if (!map || !(s->flags & kPictureFlagProvisionalEdit)) return STATUS_DENIED;
  const uint8_t* mask = nullptr;
  bool coverage = false;
  if (s->tool_page == 1) {
    mask = s->protect_mask;
    if (!mask && (s->flags & kPictureFlagSelectionActive)) mask = s->selection_mask;
  } else if (s->tool_page == 2) {
    mask = s->coverage_mask;
    coverage = true;
  }
  if (!mask) return STATUS_DENIED;
  const int32_t w = s->canvas_width, h = s->canvas_height;
  const int64_t n = int64_t(w) * h;
  if (n <= 0) return STATUS_DENIED;
  uint32_t* work = pixel_map_hold(&s->work_map, n);
  if (!work) return STATUS_NO_MEMORY;
  fill_words(work, kUnmapped, n);
  // 24-bit indices end at 0xFFFFFF, so 4096 x 4096 pixels (0x1000000) still fit kind 1. An
  // accumulated base replaces this choice by its own kind.
  int32_t kind = n <= 0x1000000 ? 1 : 2;
  bool have_base = false;
  if (accumulate) {
    const int32_t base_kind = accumulate_base(s, work, coverage);
    if (base_kind) {
      kind = base_kind;
      have_base = true;
    }
  }
  const uint32_t index_mask = kind == 2 ? kMorphIndex2 : kMorphIndex1;
  const bool pattern = coverage && s->pattern && (s->pattern[1] & 0xFFFF) && (s->pattern[1] >> 16);
  const int64_t pw = pattern ? (s->pattern[1] & 0xFFFF) : 0, ph = pattern ? (s->pattern[1] >> 16) : 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const int64_t i = int64_t(y) * w + x;
      const uint8_t m = coverage ? (mask[i] & 1) : mask[i];
      if (!m) continue;
      int64_t sx = deformation_x(map[i]), sy = deformation_y(map[i]);
      const uint32_t old = work[i];
      if (have_base && morph_entry_present(old, kind)) {
        // Adds the old displacement to the new one. With w = 100, pixel (10, 5) and old index 512,
        // the old source is (12, 5), a shift of +2; a new source of (13, 5) becomes (15, 5), index
        // 515.
        const int64_t index = morph_entry_index(old, kind);
        sx += index % w - x;
        sy += index / w - y;
      }
      if (pattern) {
        // The second remainder makes negative sums wrap upwards: -3 with a pattern width of 8
        // gives -3, then 5, then 5.
        sx = ((sx + s->shift_x) % pw + pw) % pw;
        sy = ((sy + s->shift_y) % ph + ph) % ph;
      }
      // A source outside the canvas has no index, so the pixel keeps what work held: the base
      // entry or the absent word.
      if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
      const uint32_t index = uint32_t(sx + sy * w) & index_mask;
      work[i] = kind == 2 ? (kMorphPresent2 | index) : (uint32_t(coverage ? 0xFF : m) << 24 | index);
    }
  // A decoded base marks absent pixels with its kind's own value, so they are brought to one
  // common word before coding.
  for (int64_t i = 0; i < n; ++i)
    if (!morph_entry_present(work[i], kind)) work[i] = kUnmapped;
  if (morph_map_code(work, w, h, kind) != STATUS_OK) return STATUS_DAMAGED;
  compress_runs(work, w, h);
  const int64_t words = picture_pack(work, w, h);
  MemHandle chain = 0;
  AttributeRecord* f = attribute_add(&chain, uint32_t(words * 4));
  if (!f) return STATUS_NO_MEMORY;
  f->tag = 'F';
  f->subtag = uint8_t(kind);
  std::memcpy(attribute_data(f), work, size_t(words) * 4);
  AttributeRecord* header = picture_header_new(&chain);
  if (!header) {
    attribute_remove(&chain, f, nullptr);
    return STATUS_NO_MEMORY;
  }
  uint8_t* hd = attribute_data(header);
  AttributeRecord *item_h = nullptr, *item_f = nullptr;
  auto* scene = static_cast<SceneRecord*>(s->scene);
  ObjectSlot* item_slot = scene && s->current_item_id ? object_slot_find(scene, s->current_item_id) : nullptr;
  if (AttributeRecord* item = item_slot ? object_head(item_slot) : nullptr) chain_parts(item, &item_h, &item_f);
  int32_t iw = 0, ih = 0;
  // The current item's header is taken over whole only if its size matches the canvas and its
  // bytes fit the new record; otherwise just width, height and aspect are written.
  if (header_size(item_h, &iw, &ih) && iw == w && ih == h && item_h->size <= header->size)
    std::memcpy(hd, attribute_data(item_h), item_h->size);
  else {
    be16_write(hd, uint16_t(w));
    be16_write(hd + 2, uint16_t(h));
    be16_write(hd + 4, uint16_t(s->picture_aspect));
  }
  if (transfer) {
    if (!deformation_store_hooks()->transfer_run) {
      while (AttributeRecord* r = attribute_record(chain)) attribute_remove(&chain, r, nullptr);
      return STATUS_FAILED;
    }
    return deformation_store_hooks()->transfer_run(s, transfer, chain);
  }
  PathContext context = window_context(s);
  AttributeRecord* head = scene && s->item_name ? object_create_at_path(s->item_name, &context, 'X', 0) : nullptr;
  if (!head) {
    while (AttributeRecord* r = attribute_record(chain)) attribute_remove(&chain, r, nullptr);
    return STATUS_DENIED;
  }
  // From here the object owns the chain, so nothing below frees it.
  head->next = chain;
  picture_store_feedback(s);
  picture_item_switch(s, 2);
  const uint32_t id = head->size & ~0xFFFu;
  picture_unload(scene, id);
  if (head->subtag == 1)
    scene_notify_contents(scene, id);
  else
    scene_notify_object_and_container(scene, id);
  return STATUS_OK;
}
