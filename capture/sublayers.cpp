// The sublayer list of the picture window and the sublayer operation (see sublayers.h).
#include "capture/sublayers.h"

#include <cstdlib>
#include <cstring>

#include "capture/picture_undo.h"
#include "foundation/byte_order.h"
#include "foundation/handle_memory.h"
#include "scene/attribute_chain.h"
#include "scene/exposure_column.h"
#include "scene/movie_record.h"
#include "scene/object_store.h"
#include "scene/picture_swap.h"
#include "scene/scene_notify.h"
#include "scene/scene_record.h"
#include "scene/undo_journal.h"
#include "vector/vx_item.h"

namespace {

constexpr uint8_t kPaletteSubtag = 101;
constexpr Status kStatusListStale = 41487;

SceneRecord* scene_of(const PictureWindowState* s) { return static_cast<SceneRecord*>(s->scene); }

bool is_palette(const AttributeRecord* r) { return r->tag == 'P' && r->subtag == kPaletteSubtag; }

// Row -1 asks for the whole list to be drawn again. Both the hook table and its entry may be null.
void redraw(PictureWindowState* s, int32_t row) {
  if (s->hooks && s->hooks->list_redraw) s->hooks->list_redraw(s, row);
}

// The link field holds the address of the pointer that names this row, either the list head or the
// next field of the row before, so no search is needed. A null link means the row is in no list,
// which makes a second call harmless.
void unlink_row(SublayerEntry* row) {
  if (!row->link) return;
  *row->link = row->next;
  if (row->next) {
    // The follower takes over both back references; otherwise its link would still point into the
    // removed row, and a later unlink would write there.
    row->next->previous = row->previous;
    row->next->link = row->link;
  }
  row->next = row->previous = nullptr;
  row->link = nullptr;
}

// Links row (alone, or the chain row ... last) in at *link, after previous.
void link_rows(SublayerEntry** link, SublayerEntry* previous, SublayerEntry* row, SublayerEntry* last) {
  // The old follower has to be read from *link before *link is overwritten with the new row.
  last->next = *link;
  if (*link) {
    (*link)->previous = last;
    (*link)->link = &last->next;
  }
  *link = row;
  row->link = link;
  row->previous = previous;
}

// Counts every linked row from 0, owner and palette rows included, and gives -1 for a row that is
// not in the list.
int32_t index_of(const PictureWindowState* s, const SublayerEntry* row) {
  int32_t k = 0;
  for (const SublayerEntry* e = s->sublayers; e; e = e->next, ++k) {
    if (e == row) return k;
  }
  return -1;
}

// Row allocation for one build: the blocks are reused from the first.
struct RowSource {
  PictureWindowState* s;
  SublayerBlock** block_link;
  SublayerBlock* block = nullptr;
  // Starting as if a block were used up makes the first take fetch the first block.
  int32_t used = kSublayerBlockRows;
  SublayerEntry* take() {
    if (used == kSublayerBlockRows) {
      SublayerBlock** next = block ? &block->next : &s->sublayer_blocks;
      // Blocks kept from an earlier build are used again and a new one is allocated only at the
      // end of their chain. A build therefore overwrites the rows of the previous list, and row
      // pointers must not be held across it.
      if (!*next) {
        *next = static_cast<SublayerBlock*>(std::calloc(1, sizeof(SublayerBlock)));
        if (!*next) return nullptr;
      }
      block = *next;
      used = 0;
    }
    SublayerEntry* row = &block->rows[used++];
    std::memset(row, 0, sizeof *row);
    return row;
  }
};

// Builds the list row by row; rows left out are made but not linked.
struct ListBuilder {
  PictureWindowState* s;
  RowSource rows;
  SublayerEntry** tail;
  SublayerEntry* last = nullptr;
  // Set at the first failed allocation. From then on add refuses every row, so the list is cut
  // short at one place instead of having gaps.
  bool full = false;

  SublayerEntry* add(uint32_t kind, const void* record, const char* name, bool linked) {
    if (full) return nullptr;
    SublayerEntry* row = rows.take();
    if (!row) {
      full = true;
      return nullptr;
    }
    // A row that is left out still uses a place in the block and is returned, but it carries its
    // own mark and neither tail nor last moves.
    row->kind = kind | (linked ? 0 : kRowLeftOut);
    row->stored_data = record;
    row->name = name && *name ? name : "?";
    if (linked) {
      link_rows(tail, last, row, row);
      tail = &row->next;
      last = row;
    }
    return row;
  }
  // One palette row for each 'P' 101 of the chain that starts at *holder.
  void palettes(const MemHandle* holder, uint32_t base_kind) {
    // The walk keeps the address of the handle word that names each record, not just the record,
    // because a palette row stores that address.
    for (const MemHandle* link = holder; *link;) {
      AttributeRecord* r = attribute_record(*link);
      if (!r) break;
      if (is_palette(r)) palette(link, r, base_kind);
      link = &r->next;
    }
  }
  void palette(const MemHandle* link, AttributeRecord* r, uint32_t base_kind) {
    const uint8_t* data = attribute_data(r);
    // The data is a page byte, a count byte, count + 1 entries of 5 bytes and then the name. With
    // a count of 3 the name starts at 2 + 5 * 4 = 22. Missing bytes of a very short record are
    // read as 0.
    const uint32_t page = r->size > 0 ? data[0] : 0;
    const uint32_t count = r->size > 1 ? data[1] : 0;
    const uint32_t offset = 2 + 5 * (count + 1);
    const char* name = "?";
    // The name is used in place, so it is accepted only when a terminating zero lies inside the
    // record.
    if (r->size > offset && std::memchr(data + offset, 0, r->size - offset)) {
      name = reinterpret_cast<const char*>(data + offset);
    }
    const bool linked = !s->sublayer_short_list || page == s->palette_page;
    // The page takes the bits that hold the opacity in a sublayer row, and sublayer_list_check
    // reads it back from there. The remaining bits, such as the layer, come from the row the
    // palette belongs to.
    add((base_kind & ~(0xFFu << kRowOpacityShift) & ~(0xFFu << kPaletteCountShift) & ~kRowLeftOut) | kRowPalette |
            page << kRowOpacityShift | (count & 0xFF) << kPaletteCountShift,
        link, name, linked);
  }
  // In the short list the owner's own row is left out, while its palettes on the chosen page are
  // still linked.
  void owner(uint32_t code, const void* record, const char* name, const MemHandle* chain) {
    add(code, record, name, !s->sublayer_short_list);
    palettes(chain, code);
  }
};

// The name a level's row shows: the level's own, else the label of its content, as the level's
// head in the x-sheet shows it (a level made with the x-sheet has no name of its own).
const char* level_row_name(const ColumnEntry* level) {
  if (level->name && *level->name) return level->name;
  return level->column ? level->column->content_name : nullptr;
}

// Both masks are inverted: a set bit means not on, or not inactive. Cleared masks therefore show
// every slot as on, and on wins over inactive.
uint32_t slot_state(const PictureWindowState* s, uint32_t slot) {
  if (!(s->sublayer_not_on_mask >> slot & 1)) return kSublayerOn;
  if (!(s->sublayer_not_inactive_mask >> slot & 1)) return kSublayerInactive;
  return 0;
}

// The last record of the group that starts at r: r and what follows up to the next 'F'.
AttributeRecord* group_end(AttributeRecord* r) {
  for (;;) {
    AttributeRecord* next = attribute_record(r->next);
    if (!next || next->tag == 'F') return r;
    r = next;
  }
}

// The record whose next field names target, searched from head.
AttributeRecord* chain_predecessor(AttributeRecord* head, const AttributeRecord* target) {
  // The chain is linked one way only, so the predecessor has to be searched for. The head itself
  // has none and gives null.
  for (AttributeRecord* r = head; r;) {
    AttributeRecord* next = attribute_record(r->next);
    if (next == target) return r;
    r = next;
  }
  return nullptr;
}

// The handle of a record: the next field of its predecessor.
MemHandle handle_of(AttributeRecord* head, const AttributeRecord* r) {
  AttributeRecord* p = chain_predecessor(head, r);
  return p ? p->next : 0;
}

// Links the group first ... last into the chain behind the group of previous.
void group_link_after(AttributeRecord* previous, MemHandle first_handle, AttributeRecord* last) {
  // When previous is the item's head, its group is everything in front of the first 'F', so the
  // new group becomes the first sublayer and stays behind the header records.
  AttributeRecord* end = group_end(previous);
  last->next = end->next;
  end->next = first_handle;
}

void layer_into_group(AttributeRecord* f, uint32_t layer) {
  for (AttributeRecord* r = f;;) {
    // The layer is stored in the 'F' and again in each 'K' of its group, so they must change
    // together. The mode and vector bits are kept.
    if (r == f || r->tag == 'K') r->subtag = uint8_t((r->subtag & ~kChunkLayerBits) | layer << kChunkLayerShift);
    AttributeRecord* next = attribute_record(r->next);
    if (!next || next->tag == 'F') return;
    r = next;
  }
}

// Shared by the paths that changed the stored sublayers. The picture is unloaded before the scene
// is notified, and picture_changed is set even without a scene.
void common_ending(PictureWindowState* s) {
  SceneRecord* scene = scene_of(s);
  if (scene) picture_unload(scene, s->current_item_id);
  s->picture_changed = 1;
  if (scene) scene_notify_contents(scene, s->current_item_id);
}

uint8_t* undo_make(PictureWindowState* s, uint32_t kind, uint32_t position, uint32_t length, uint32_t* swap) {
  // The position code goes first because journal_positions_rewrite looks for it in values[0].
  const uint32_t values[5] = {position, 0, 0, uint32_t(s->canvas_width), uint32_t(s->canvas_height)};
  return picture_step_record(s, s->current_item_id, values, kind, length, swap);
}

// The undo head of a record whose data is in memory (a swapped record's data is a buffer of its
// own, and its values were set when it was made).
UndoRecord* undo_head_of(uint8_t* data, uint32_t swap) {
  return data && !swap ? reinterpret_cast<UndoRecord*>(data - kUndoHeadSize) : nullptr;
}

// Copies the group that starts at f into new records linked f' ... last'; answers the first's
// handle and the last record, with the copy's 'F' and 'K' on layer and without the vector bit.
MemHandle group_copy(AttributeRecord* f, uint32_t layer, AttributeRecord** last_out) {
  MemHandle first = 0;
  MemHandle* tail = &first;
  AttributeRecord* last = nullptr;
  for (AttributeRecord* r = f; r;) {
    AttributeRecord* c = attribute_add(tail, r->size);
    if (!c) {
      // A copy that fails midway is freed as a whole and answered with 0. last_out is then not
      // written, so the caller must test the handle before using it.
      if (first) chain_free(&first, 0);
      return 0;
    }
    c->owner = r->owner;
    c->tag = r->tag;
    c->subtag = r->subtag;
    c->flags = r->flags;
    // The length is rounded up to whole words: a size of 5 copies (5 + 3) / 4 = 2 words.
    mem_copy_words(reinterpret_cast<const uint32_t*>(attribute_data(r)), reinterpret_cast<uint32_t*>(attribute_data(c)),
                   (uint64_t(r->size) + 3) / 4);
    if (c->tag == 'F' || c->tag == 'K') {
      c->subtag = uint8_t((c->subtag & (kChunkModeBits | 0xC0)) | layer << kChunkLayerShift);
    }
    tail = &c->next;
    last = c;
    AttributeRecord* next = attribute_record(r->next);
    if (!next || next->tag == 'F') break;
    r = next;
  }
  *last_out = last;
  return first;
}

// Every journal record of the item whose kind has bit 8 and whose first value is from takes to.
void journal_positions_rewrite(SceneRecord* scene, uint32_t key, uint32_t from, uint32_t to) {
  for (MemHandle h = scene->undo.first; h;) {
    auto* r = static_cast<UndoRecord*>(mem4_translate(h));
    if (!r) break;
    // These records find their sublayer by its position code, so once a sublayer has moved without
    // a step of its own, the old code would name the wrong place.
    if (r->key == key && (r->step & 0x100) && r->values[0] == from) r->values[0] = to;
    h = r->next;
  }
}

}  // namespace

AttributeRecord* sublayer_item_head(const PictureWindowState* s) {
  SceneRecord* scene = scene_of(s);
  if (!scene || !s->current_item_id) return nullptr;
  ObjectSlot* slot = object_slot_find(scene, s->current_item_id);
  return slot ? object_head(slot) : nullptr;
}

SublayerEntry* sublayer_row_at(const PictureWindowState* s, int32_t index) {
  if (index < 0) return nullptr;
  SublayerEntry* e = s->sublayers;
  for (int32_t k = 0; e && k < index; ++k) e = e->next;
  return e;
}

// The code is the number of stored sublayers in front of the row, times 256, plus a layer. The
// third stored sublayer on layer 1 gives 0x201. A row without a record, such as the placeholder,
// takes the layer of the last stored sublayer before it: two in front, the second on layer 3, give
// 0x203.
uint32_t sublayer_position_code(const PictureWindowState* s, const SublayerEntry* row) {
  uint32_t count = 0, layer = 0;
  for (const SublayerEntry* e = s->sublayers; e; e = e->next) {
    const bool stored = row_is_sublayer(e) && e->stored_data;
    if (e == row) {
      if (stored) layer = row_layer(e);
      break;
    }
    if (stored) {
      ++count;
      layer = row_layer(e);
    }
  }
  return count << 8 | layer;
}

void picture_header_summary_update(AttributeRecord* head) {
  if (!head) return;
  uint8_t set = 0;
  AttributeRecord* header = nullptr;
  for (AttributeRecord* r = attribute_record(head->next); r; r = attribute_record(r->next)) {
    // One bit for each layer that has an 'F' with nonzero mode bits; layers 0 and 2 give 0x05.
    if (r->tag == 'F' && (r->subtag & kChunkModeBits)) set |= uint8_t(1u << (r->subtag >> kChunkLayerShift & 7));
    if (!header && r->tag == 'H' && r->subtag == 0) header = r;
  }
  // Byte 7 takes the layer set and bit 0x10 of byte 6 tells whether the set is non-empty, so a
  // header shorter than 8 bytes is left as it is.
  if (!header || header->size < 8) return;
  uint8_t* d = attribute_data(header);
  d[6] = uint8_t(set ? d[6] | 0x10 : d[6] & ~0x10);
  d[7] = set;
}

void sublayer_state_init(PictureWindowState* s) {
  std::memset(s->sublayer_slot_opacity, 255, sizeof s->sublayer_slot_opacity);
  s->sublayer_not_on_mask = s->sublayer_not_inactive_mask = 0;
  s->sublayer_opacity = 255;
}

void sublayer_state_free(PictureWindowState* s) {
  for (SublayerBlock* b = s->sublayer_blocks; b;) {
    SublayerBlock* next = b->next;
    std::free(b);
    b = next;
  }
  s->sublayer_blocks = nullptr;
  s->sublayers = nullptr;
  s->sublayer_index = 0;
  // The placeholder lives in the window state and is not freed, but its link may point into a
  // block that has just gone.
  s->sublayer_placeholder.link = nullptr;
}

// Builds the rows anew in the order movie, scene, x-sheet, column, level, picture, each owner
// followed by its palettes. On, inactive and opacity come from the slot masks and not from the old
// rows, so changes made in the rows must first be saved with sublayer_masks_update. The selection
// is left at 0, and sublayer_list_refresh chooses the next one.
void sublayer_list_build(PictureWindowState* s) {
  s->sublayers = nullptr;
  s->sublayer_index = 0;
  s->vector_layer_bits = 0;
  s->sublayer_list_partial = 0;
  // The link is dropped without unlinking, since the rows around the placeholder are about to be
  // overwritten.
  s->sublayer_placeholder.link = nullptr;
  s->sublayer_placeholder.next = s->sublayer_placeholder.previous = nullptr;
  s->item_has_vectors = 0;
  s->palette_row = nullptr;
  // The region a fill left in the coverage mask was found on the sublayers of the list built
  // before; another item, or other sublayers, must not bound the next fill with it.
  s->flags &= ~kPictureFlagFillMaskValid;

  AttributeRecord* head = sublayer_item_head(s);
  // The head record's size field serves as an id word here; its bits 3 to 7 are one bit for each
  // of the layers 0 to 4.
  const uint32_t id_word = head ? head->size : 0;
  const uint32_t layer_bits = id_word >> 3 & 0x1F;
  // Applied only when the last build had no id word. Layer bits of 0x13 keep layers 0, 1 and 4 and
  // switch off every slot of layers 2 and 3. None set or all five set changes nothing.
  if (head && layer_bits != 0 && layer_bits != 0x1F && s->sublayer_built_id == 0) {
    for (uint32_t layer = 0; layer < 5; ++layer) {
      if (layer_bits >> layer & 1) continue;
      for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t bit = 1u << (layer + 8 * k);
        s->sublayer_not_on_mask |= bit;
        s->sublayer_not_inactive_mask |= bit;
      }
    }
  }

  ListBuilder b{s, RowSource{s, &s->sublayer_blocks}, &s->sublayers};
  SceneRecord* scene = scene_of(s);
  if (scene) {
    if (MovieRecord* movie = scene->movie) {
      // The movie does not go through owner because its row also carries the movie's id.
      SublayerEntry* row = b.add(0, movie, movie->name, !s->sublayer_short_list);
      if (row) row->value = movie->id;
      b.palettes(&movie->attributes, 0);
    }
    b.owner(1, scene, scene->name, &scene->attributes);
  }
  if (auto* x = static_cast<XsheetRecord*>(s->xsheet)) b.owner(2, x, x->name, &x->attributes);
  if (auto* c = static_cast<ExposureColumn*>(s->level_column)) b.owner(3, c, c->content_name, &c->attributes);
  if (auto* l = static_cast<ColumnEntry*>(s->level)) b.owner(4, l, level_row_name(l), &l->attributes);
  if (head) {
    const bool vectors = attribute_find(head->next, 'v', 0, nullptr) != nullptr;
    b.add(kRowOwnerPicture | (vectors ? kSublayerVector : 0), head,
          reinterpret_cast<const char*>(attribute_data(head)), true);
    s->item_has_vectors = vectors;
    uint32_t counter[8];
    for (uint32_t n = 0; n < 8; ++n) counter[n] = n;
    SublayerEntry* current = nullptr;
    bool k_seen = false;
    MemHandle* link = &head->next;
    while (AttributeRecord* r = attribute_record(*link)) {
      if (r->tag == 'F') {
        const uint32_t layer = r->subtag >> kChunkLayerShift & 7;
        // A slot is the layer plus 8 for each earlier sublayer on it, modulo 32. Layer 2 uses 2,
        // 10, 18 and 26, and a fifth sublayer there shares slot 2 again.
        const uint32_t slot = counter[layer];
        counter[layer] = (counter[layer] + 8) & 31;
        uint32_t mode = r->subtag & (kChunkModeBits | kChunkVector);
        if (mode & kChunkVector) {
          // Only the first vector 'F' of a layer keeps the vector bit in its row; later ones on
          // the same layer are shown without it.
          if (s->vector_layer_bits >> layer & 1) mode &= ~kChunkVector;
          s->vector_layer_bits |= 1u << layer;
        }
        // Here stored_data is the record itself, whereas a palette row holds the address of a
        // handle word.
        current = b.add(kRowSublayer | layer | slot_state(s, slot) |
                            uint32_t(s->sublayer_slot_opacity[slot]) << kRowOpacityShift | mode << kSublayerModeShift,
                        r, nullptr, true);
        k_seen = false;
        if (!current) break;
      } else if (current && r->tag == 'K' && !k_seen) {
        current->kind |= kSublayerHighDepth;
        k_seen = true;
      } else if (current && is_palette(r)) {
        b.palette(link, r, current->kind);
      }
      link = &r->next;
    }
  }
  // Remembering the id word keeps later rebuilds from applying the layer bits over the user's own
  // switches. Without an item it becomes 0, so the next item's bits count again.
  s->sublayer_built_id = id_word;
  // The rows are new: the list showing them takes them again.
  redraw(s, -1);
}

// Saves the rows' switches and opacities by slot for the next build. Slots must be counted just as
// sublayer_list_build counts them. A linked placeholder takes a slot too and shifts the later
// sublayers of its layer.
void sublayer_masks_update(PictureWindowState* s) {
  uint32_t counter[8];
  for (uint32_t n = 0; n < 8; ++n) counter[n] = n;
  for (const SublayerEntry* e = s->sublayers; e; e = e->next) {
    if (!row_is_sublayer(e)) continue;
    const uint32_t layer = row_layer(e), slot = counter[layer], bit = 1u << slot;
    counter[layer] = (counter[layer] + 8) & 31;
    if (e->kind & kSublayerOn) s->sublayer_not_on_mask &= ~bit;
    else s->sublayer_not_on_mask |= bit;
    if (!(e->kind & kSublayerOn) && (e->kind & kSublayerInactive)) s->sublayer_not_inactive_mask &= ~bit;
    else s->sublayer_not_inactive_mask |= bit;
    s->sublayer_slot_opacity[slot] = uint8_t(row_opacity(e));
  }
}

void sublayer_placeholder_insert(PictureWindowState* s, SublayerEntry* before) {
  SublayerEntry* p = &s->sublayer_placeholder;
  // There is only one placeholder, so it has to leave its old place before it is linked again.
  unlink_row(p);
  p->name = "?";
  p->stored_data = nullptr;
  p->value = 0;
  // The new sublayer starts on the drawing layer, switched on and at full opacity, with mode 1
  // when the window works in linear colour.
  p->kind = kRowSublayer | uint32_t(s->draw_layer & 7) | kSublayerOn | 255u << kRowOpacityShift |
            (s->linear_colour_space ? 1u << kSublayerModeShift : 0);
  if (before) {
    link_rows(before->link, before->previous, p, p);
  } else {
    SublayerEntry** link = &s->sublayers;
    SublayerEntry* last = nullptr;
    while (*link) {
      last = *link;
      link = &last->next;
    }
    link_rows(link, last, p, p);
  }
  sublayer_masks_update(s);
}

// Makes sure that a sublayer is selected. With an index already set it only refreshes the display.
// Otherwise a count of 0 looks for a sublayer on the drawing layer, while a count of n puts the
// placeholder before the n-th sublayer row, or at the end when there are fewer.
void sublayer_list_refresh(PictureWindowState* s, int32_t count) {
  const int32_t old = s->sublayer_index;
  if (old != 0) {
    if (!s->sublayer_list_partial) redraw(s, -1);
    if (s->hooks && s->hooks->delete_button_update) s->hooks->delete_button_update(s);
    return;
  }
  // The row last chosen in the list is preferred if it is a sublayer that is on and lies on the
  // drawing layer, even when another one on that layer comes earlier.
  SublayerEntry* current = s->sublayer_list_row > 0 ? sublayer_row_at(s, s->sublayer_list_row) : nullptr;
  if (count == 0 && current && row_is_sublayer(current) && (current->kind & kSublayerOn) &&
      int32_t(row_layer(current)) == s->draw_layer) {
    s->sublayer_index = s->sublayer_list_row;
  } else {
    unlink_row(&s->sublayer_placeholder);
    SublayerEntry* before = nullptr;
    if (count == 0) {
      int32_t k = 0;
      for (SublayerEntry* e = s->sublayers; e; e = e->next, ++k) {
        if (!row_is_sublayer(e)) continue;
        if (int32_t(row_layer(e)) == s->draw_layer) {
          s->sublayer_index = k;
          sublayer_depth_warn(s, e);
          break;
        }
        // Stopping at the first lower layer keeps the list in falling order: with layers 4, 2, 1
        // and drawing layer 3 the placeholder goes before layer 2.
        if (int32_t(row_layer(e)) < s->draw_layer) {
          before = e;
          break;
        }
      }
    } else {
      int32_t n = 0;
      for (SublayerEntry* e = s->sublayers; e; e = e->next) {
        if (row_is_sublayer(e) && ++n == count) {
          before = e;
          break;
        }
      }
    }
    // Index 0 still means that nothing is selected, so the placeholder stands in for a sublayer
    // that has no record yet.
    if (s->sublayer_index == 0) {
      sublayer_placeholder_insert(s, before);
      s->sublayer_index = index_of(s, &s->sublayer_placeholder);
    }
  }
  if (s->sublayer_index != old) {
    if (s->sublayer_list_partial && old) {
      redraw(s, old);
      redraw(s, s->sublayer_index);
    } else {
      redraw(s, -1);
    }
    if (s->hooks && s->hooks->delete_button_update) s->hooks->delete_button_update(s);
  }
}

void sublayer_list_row_choose(PictureWindowState* s, int32_t row) {
  s->sublayer_list_row = row;
  const SublayerEntry* e = sublayer_row_at(s, row);
  // Choosing an owner or palette row moves the list's mark but leaves the selected sublayer as it
  // was.
  if (e && row_is_sublayer(e)) s->sublayer_index = row;
}

// Carries the selected row's opacity and colour mode over to the window. Each gadget hook is
// called only when its value really changed.
void sublayer_selection_sync(PictureWindowState* s) {
  if (s->sublayer_index == 0) return;
  s->sublayer_list_row = s->sublayer_index;
  redraw(s, -1);
  const SublayerEntry* row = sublayer_row_at(s, s->sublayer_index);
  if (!row || !row_is_sublayer(row)) return;
  const int32_t opacity = int32_t(row_opacity(row));
  if (opacity != s->sublayer_opacity) {
    s->sublayer_opacity = opacity;
    if (s->hooks && s->hooks->gadget_changed) s->hooks->gadget_changed(s, 0);
  }
  const uint8_t linear = (row->kind >> kSublayerModeShift & 3) == 1;
  if (linear != s->linear_colour_space) {
    s->linear_colour_space = linear;
    if (s->hooks && s->hooks->gadget_changed) s->hooks->gadget_changed(s, 1);
  }
}

void sublayer_depth_warn(PictureWindowState* s, SublayerEntry* row) {
  if (!(row->kind & kSublayerHighDepth) || (row->kind & kSublayerWarned)) return;
  // The mark lives in the row, so the warning comes once per row and may come again after a
  // rebuild.
  row->kind |= kSublayerWarned;
  if (s->hooks && s->hooks->high_depth_warning) s->hooks->high_depth_warning(s);
}

void draw_layer_select(PictureWindowState* s, int32_t layer) {
  layer &= 7;
  if (layer != s->draw_layer) {
    s->draw_layer = layer;
    if (s->hooks && s->hooks->gadget_changed) s->hooks->gadget_changed(s, 2);
  }
  // Set even when the layer stays the same. Layer 2 gives the value 3 and the bit 1 << 3 = 8.
  s->change_to_value = s->duplicate_as_value = layer + 1;
  s->change_to_bits = s->duplicate_as_bits = 1u << (layer + 1);
}

Status sublayer_list_check(PictureWindowState* s) {
  for (const SublayerEntry* e = s->sublayers; e; e = e->next) {
    if (!(e->kind & kRowPalette)) continue;
    // The handle word is read again, so a palette that was replaced, removed or given another page
    // since the build is noticed. Only linked rows are checked.
    const auto* word = static_cast<const MemHandle*>(e->stored_data);
    AttributeRecord* r = word ? attribute_record(*word) : nullptr;
    if (!r || !is_palette(r) || r->size < 1 || attribute_data(r)[0] != (e->kind >> kRowOpacityShift & 0xFF)) {
      return kStatusListStale;
    }
  }
  return STATUS_OK;
}

// Changes the selected sublayer's mode, copies it to another layer or moves it there. With the set
// flags the layer argument carries mode bits instead of a layer. The position counts for a
// replayed move. Apart from a replay, the undo step is begun before the stored records change.
void sublayer_operation(PictureWindowState* s, uint32_t layer, uint32_t flags, uint32_t position) {
  AttributeRecord* head = sublayer_item_head(s);
  // Without an item there is nothing to move or copy, so following just selects the layer and
  // builds a list for it. Mode changes go on, since they can apply to the placeholder.
  if (!head && !(flags & (kSublayerSetMode | kSublayerSetVector))) {
    if (flags & kSublayerFollow) {
      draw_layer_select(s, int32_t(layer));
      sublayer_list_build(s);
      sublayer_list_refresh(s, 0);
      if (s->hooks && s->hooks->palette_row_activate) s->hooks->palette_row_activate(s);
      sublayer_selection_sync(s);
    }
    return;
  }
  SublayerEntry* row = s->sublayer_index > 0 ? sublayer_row_at(s, s->sublayer_index) : nullptr;
  if (!row || !row_is_sublayer(row)) return;
  // Taken before any change, because the undo step must name the place where the sublayer was.
  const uint32_t p0 = sublayer_position_code(s, row);
  auto* f = static_cast<AttributeRecord*>(const_cast<void*>(row->stored_data));
  const bool replay = flags & kSublayerReplay;

  if (flags & (kSublayerSetMode | kSublayerSetVector)) {
    const uint32_t present = row->kind >> kSublayerModeShift & 7;
    uint32_t mode = layer & 7;
    // The part that was not asked for keeps its present value: from 5, setting only the mode to 2
    // gives 2 | 4 = 6, so the vector bit stays.
    if (!(flags & kSublayerSetMode)) mode = (mode & ~3u) | (present & 3);
    if (!(flags & kSublayerSetVector)) mode = (mode & ~4u) | (present & 4);
    if (mode == present) return;
    row->kind = (row->kind & ~(7u << kSublayerModeShift)) | mode << kSublayerModeShift;
    // A sublayer without a record has nothing to journal or store; the row alone remembers the
    // mode.
    if (!f || !head) {
      redraw(s, s->sublayer_index);
      return;
    }
    if (!replay) {
      uint32_t swap = 0;
      uint8_t* data = undo_make(s, kUndoSublayerMode, p0, 1, &swap);
      // The whole old subtag is saved before it is overwritten below.
      if (data) data[0] = f->subtag;
      picture_step_finish(data, swap);
    }
    f->subtag = uint8_t((f->subtag & ~7u) | mode);
    picture_header_summary_update(head);
    common_ending(s);
    return;
  }

  layer &= 7;
  const uint32_t old_layer = row_layer(row);
  if (layer == old_layer) return;
  uint8_t* data = nullptr;
  uint32_t swap = 0;
  const bool copy = (flags & kSublayerCopy) && f && !replay;
  // A move reserves 4 bytes for the new position code. A copy needs no data, as its place is
  // written into the step's first value.
  if (!replay && f) data = undo_make(s, copy ? kUndoSublayerCopied : kUndoSublayerMoved, p0, copy ? 0 : 4, &swap);

  if (copy) {
    AttributeRecord* last = nullptr;
    const MemHandle first = group_copy(f, layer, &last);
    if (flags & kSublayerFollow) draw_layer_select(s, int32_t(layer));
    // Starting from the head covers the case where no stored sublayer lies above the target layer.
    AttributeRecord* noted = head;
    int32_t index = 0;
    SublayerEntry* e = s->sublayers;
    for (; e; e = e->next) {
      // The rebuild below drops the placeholder, so it must not count towards the index.
      if (e == &s->sublayer_placeholder) continue;
      if (row_is_sublayer(e) && row_layer(e) <= layer) break;
      if (row_is_sublayer(e) && e->stored_data) noted = static_cast<AttributeRecord*>(const_cast<void*>(e->stored_data));
      ++index;
    }
    // The copy is not in the chain yet, so index names the row that the copy will stand in front
    // of.
    sublayer_list_build(s);
    if (flags & kSublayerFollow) {
      s->sublayer_index = index;
      sublayer_masks_update(s);
    }
    if (first) group_link_after(noted, first, last);
    SublayerEntry* at = sublayer_row_at(s, index);
    // The layer byte is cleared because it would be that of the displaced row. With two stored
    // sublayers in front the value is 0x200; without a row at index all stored ones are counted
    // instead.
    const uint32_t p1 = at ? sublayer_position_code(s, at) & ~0xFFu : position;
    uint32_t stored = 0;
    if (!at) {
      for (const SublayerEntry* r = s->sublayers; r; r = r->next) stored += row_is_sublayer(r) && r->stored_data;
    }
    if (UndoRecord* u = undo_head_of(data, swap)) u->values[0] = at ? p1 : stored << 8;
    picture_step_finish(data, swap);
    picture_header_summary_update(head);
    common_ending(s);
    return;
  }

  // Move: the row with its palette rows out of the list, the group out of the chain.
  SublayerEntry* last_row = row;
  while (last_row->next && (last_row->next->kind & kRowPalette)) last_row = last_row->next;
  *row->link = last_row->next;
  if (last_row->next) {
    last_row->next->previous = row->previous;
    last_row->next->link = row->link;
  }
  last_row->next = nullptr;
  MemHandle group = 0;
  AttributeRecord* group_last = nullptr;
  if (f) {
    // Only the predecessor's next field holds the group's handle, so it must be read before the
    // group is cut out.
    group = handle_of(head, f);
    group_last = group_end(f);
    if (AttributeRecord* before = chain_predecessor(head, f)) before->next = group_last->next;
    group_last->next = 0;
  }
  if (flags & kSublayerFollow) draw_layer_select(s, int32_t(layer));
  AttributeRecord* noted = head;
  int32_t index = 0;
  uint32_t stored = 0;
  SublayerEntry** link = &s->sublayers;
  SublayerEntry* before_row = nullptr;
  for (SublayerEntry* e = s->sublayers; e; e = e->next) {
    if (row_is_sublayer(e)) {
      // A replay returns to an exact place: position 0x201 stops at the stored sublayer that has
      // two others in front of it. Otherwise the row goes before the first one on the same or a
      // lower layer. The moved row is already out of the list and is not counted.
      if (replay ? (e->stored_data && stored == position >> 8) : row_layer(e) <= layer) break;
      if (e->stored_data) {
        noted = static_cast<AttributeRecord*>(const_cast<void*>(e->stored_data));
        ++stored;
      }
    }
    before_row = e;
    link = &e->next;
    ++index;
  }
  // The row returns together with its palette rows, as one chain from row to last_row.
  link_rows(link, before_row, row, last_row);
  s->sublayer_list_partial = 0;
  row->kind = (row->kind & ~7u) | layer;
  if (flags & kSublayerFollow) {
    s->sublayer_index = index;
    sublayer_masks_update(s);
  }
  // A placeholder has moved only in the list; there is no chain, journal or header to update.
  if (!f) {
    redraw(s, index);
    return;
  }
  layer_into_group(f, layer);
  if (group) group_link_after(noted, group, group_last);
  // The vector set keeps layers as bits of its own, which must follow the sublayer that carries
  // the vectors.
  if (row->kind & kSublayerVector) {
    if (auto* v = static_cast<AttributeRecord*>(attribute_find(head->next, 'v', 0, nullptr))) {
      vx_item_move_layer_bit(s->vector_set, attribute_header(v), old_layer, layer);
    }
  }
  // Valid only now that the row is linked in its new place and has its new layer.
  const uint32_t p1 = sublayer_position_code(s, row);
  if (!replay) {
    if (data) {
      // The step now holds both ends of the move: the old code in its values and the new one in
      // its data.
      be32_write(data, p1);
    } else if (p0 != p1 && scene_of(s)) {
      // No undo data was made for this move, so the item's existing steps are turned to the new
      // position instead.
      journal_positions_rewrite(scene_of(s), s->current_item_id, p0, p1);
    }
  }
  picture_step_finish(data, swap);
  // The header's layer set depends on the 'F' layers, so it is worked out again after the group
  // has its new layer.
  picture_header_summary_update(head);
  common_ending(s);
}
