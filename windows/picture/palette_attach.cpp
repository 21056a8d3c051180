// Palette changes of the side panel: rebuilt palette attributes and the owners told.
#include "windows/picture/palette_attach.h"

#include <algorithm>

#include "capture/palette_unify.h"
#include "capture/sublayers.h"
#include "files/message_request.h"
#include "foundation/handle_memory.h"
#include "foundation/text_tables.h"
#include "image/palette_chunk.h"
#include "scene/attribute_chain.h"
#include "scene/exposure_column.h"
#include "scene/movie_watchers.h"
#include "scene/picture_swap.h"
#include "scene/scene_notify.h"
#include "scene/scene_record.h"
#include "windows/level/level_window.h"
#include "windows/level/scene_opening.h"
#include "windows/picture/palette_colours.h"
#include "windows/picture/picture_window.h"

namespace {

// Edits palette records in the attribute chains of the movie, scene, columns and picture, then
// notifies the owner. palette_attach derives a scope from the current palette or the prepared
// target, finds that scope's header row and hands over to the routine for the type. A replacement
// takes what it keeps from the old record, builds a complete new one and then frees the old, so a
// failed build leaves the chain as it was. The entry list is rebuilt after the chain changes,
// because its palette rows point at the link words. The owner is told last, except on deletion,
// where the notice precedes the rebuild.
constexpr uint32_t kFullPaletteText = 0x1000B4;
// 101 is the character code of 'e', the same subtag the notices below pass beside 'P'.
constexpr uint8_t kPaletteSubtag = 101;
// Two bits; the test in rewrite_current succeeds when either is set.
constexpr uint32_t kPendingEntryEdit = 0x600000;

// A sublayer row counts as the picture's scope; other rows carry their scope in the low four bits.
uint32_t scope_of(uint32_t flags) { return (flags & kRowKindMask) == kRowSublayer ? kRowOwnerPicture : flags & 0xF; }

SublayerEntry* scope_header(PictureWindow* w, uint32_t scope) {
  // The mask is one bit wider than the one in scope_of, so a row with bit 0x10 set does not match
  // a scope from 0 to 15. The first match wins.
  for (SublayerEntry* e = w->state.sublayers; e; e = e->next)
    if ((e->kind & 0x1F) == scope) return e;
  return nullptr;
}

SublayerEntry* row_at(PictureWindow* w, int32_t row) {
  SublayerEntry* e = w->state.sublayers;
  for (int32_t i = 0; e && i < row; ++i) e = e->next;
  return e;
}

// The palette chain of a scope's owner row; null for the picture.
MemHandle* owner_chain(SublayerEntry* header, uint32_t scope) {
  // The header's stored_data is cast purely by scope, so header and scope must belong together.
  // The result is the address of the chain's head word, which lets link_new insert in front of the
  // first record.
  void* o = const_cast<void*>(header->stored_data);
  switch (scope) {
    case 0: return &static_cast<MovieRecord*>(o)->attributes;
    case 1: return &static_cast<SceneRecord*>(o)->attributes;
    case 2: return &static_cast<XsheetRecord*>(o)->attributes;
    case 3: return &static_cast<ExposureColumn*>(o)->attributes;
    case 4: return &static_cast<ColumnEntry*>(o)->attributes;
    default: return nullptr;
  }
}

// The picture item's 'F' attributes carry bit 7 of their subtag when palettes follow them.
void picture_item_told(PictureWindow* w) {
  PictureWindowState* s = &w->state;
  AttributeRecord* head = sublayer_item_head(s);
  if (!head) return;
  AttributeRecord* last_f = nullptr;
  for (AttributeRecord* r = attribute_record(head->next); r; r = attribute_record(r->next)) {
    // The bit is cleared on reaching an 'F' and set again once a palette follows it. In a chain F,
    // P, F the first 'F' ends with 0x80 and the second without it; a palette ahead of the first
    // 'F' marks nothing.
    if (r->tag == 'F') {
      r->subtag &= 0x7F;
      last_f = r;
    } else if (r->tag == 'P' && r->subtag == kPaletteSubtag && last_f) {
      last_f->subtag |= 0x80;
    }
  }
  auto* scene = static_cast<SceneRecord*>(s->scene);
  const ObjectId id = ObjectId(s->current_item_id);
  picture_unload(scene, id);
  scene_notify_contents(scene, id);
  scene_notify(scene, 6, head, 'P', 'e');
}

// The owner byte of a palette record and the notices of its scope.
void owner_told(PictureWindow* w, SublayerEntry* header, uint32_t scope, AttributeRecord* record) {
  // The record must be in its chain before this call, since the picture branch walks the chain to
  // set the 'F' bits. A null record means a deletion and skips the owner byte. The picture's
  // palettes get no owner byte here, as the table covers scopes 0 to 4.
  static const uint8_t kOwnerBytes[] = {'0', '1', '2', '3', '4'};
  if (record && scope < 5) record->owner = kOwnerBytes[scope];
  void* o = const_cast<void*>(header->stored_data);
  switch (scope) {
    case 0: {
      auto* movie = static_cast<MovieRecord*>(o);
      movie_notify_views(movie, 'P', 'e');
      // The movie's palettes live in its contents file: written now, other stations see them.
      scene_open(movie, kEditContentsOnly);
      break;
    }
    case 1: scene_notify(static_cast<SceneRecord*>(o), 1, o, 'P', 'e'); break;
    case 2: scene_notify(static_cast<XsheetRecord*>(o)->scene, 2, o, 'P', 'e'); break;
    // The notice numbers do not follow the scopes here: scope 3 sends 4 and scope 4 sends 3.
    case 3: scene_notify(static_cast<ExposureColumn*>(o)->owner, 4, o, 'P', 'e'); break;
    case 4: scene_notify(static_cast<ColumnEntry*>(o)->xsheet->scene, 3, o, 'P', 'e'); break;
    default: picture_item_told(w); break;
  }
}

// Puts the record of new_handle in place of the record *link names. The entry list's palette
// rows show names that lie in the records: they are made again from the chain as it is now.
void replace_at(PictureWindow* w, MemHandle* link, MemHandle new_handle) {
  // After the free, *link holds the follower of the old record, which the next line makes the
  // follower of the new one. Names taken from the old record end here, so new_handle has to be
  // built beforehand.
  chain_free(link, 1);
  attribute_record(new_handle)->next = *link;
  *link = new_handle;
  sublayer_list_build(&w->state);
  sublayer_list_refresh(&w->state, 0);
}

// Reads the current palette's colour data again after its record changed.
void current_reread(PictureWindow* w) {
  // A temporary entry is enough, because palette_select keeps the kind and the link pointer but
  // not the entry. The link word lies outside the replaced record, so handle_ref now leads to the
  // new one.
  SublayerEntry entry{};
  entry.kind = w->palette.entry_flags;
  entry.stored_data = w->palette.handle_ref;
  palette_select(w, &entry, w->palette.entry_row);
}

// Unpacks the current record into arrays, alters one entry or the name and number, and packs the
// arrays into a new record. n must not be negative; a value at or past the count appends.
void rewrite_current(PictureWindow* w, int32_t n, int32_t type, SublayerEntry* header, uint32_t scope) {
  CurrentPalette& c = w->palette;
  if (!c.handle_ref) return;
  auto* link = const_cast<MemHandle*>(c.handle_ref);
  AttributeRecord* old = attribute_record(*link);
  if (!old) return;
  auto* colours = static_cast<uint32_t*>(scratch_buffer());
  // Element 0 is the palette's own name and entry i has its name at i + 1, hence the extra
  // element.
  const char* names[kPaletteColoursMax + 1];
  uint8_t flags[kPaletteColoursMax];
  int32_t k = palette_chunk_read(reinterpret_cast<const uint8_t*>(old), colours, flags, names);
  if (k <= 0) return;
  PictureWindowState* s = &w->state;
  const PaletteTarget& t = w->palette_target;
  const char* name = names[0];
  uint8_t number = attribute_data(old)[0];
  const int32_t slot = std::clamp(w->pen_page, 0, 4);
  if (type == kAttachRename) {
    name = t.entry_name ? t.entry_name : "";
    number = t.code;
  } else {
    // With 10 colours and n = 256, entry 10 is prepared, n becomes 10 and k becomes 11. A full
    // palette is refused first, so names[k + 1] is at most the last element.
    if (n >= k) {
      if (k == kPaletteColoursMax) {
        message_show_once(kFullPaletteText, &s->messages, &w->level->window);
        return;
      }
      flags[k] = 0;
      names[k + 1] = nullptr;
      n = k++;
    }
    uint32_t colour = s->colour_slots[slot];
    if (type == kAttachEntry) {
      // A resolved colour with a zero top byte is stored as the no-colour word: 0xFF102030 stays,
      // 0x00102030 becomes 0xFFFF.
      const uint32_t direct = s->resolved_colours[slot];
      colour = direct >> 24 ? direct : 0xFFFF;
      names[n + 1] = (s->flags & kPendingEntryEdit) ? nullptr : t.entry_name;
      // The top two bits survive and the low six pack both settings: usage 2 and draw-on 3 give
      // 25, so 0xC5 becomes 0xD9. The sum must stay within 63 or it would reach the kept bits.
      flags[n] = uint8_t((flags[n] & 0xC0) | (c.usage * 11 + c.draw_on));
    }
    colours[n] = colour;
  }
  MemHandle handle = 0;
  uint8_t* record = palette_chunk_build(colours, name, flags, names + 1, &handle, number, k);
  if (!record) {
    message_show(kTextNoMemoryForOperation);
    return;
  }
  replace_at(w, link, handle);
  if (type != kAttachRename) {
    // For kAttachEntry this swaps the slot's previous word for the colour just stored, so slot and
    // entry agree.
    s->colour_slots[slot] = colours[n];
    w->panel.slot_palette[slot] = true;
  }
  // Must precede the row selection: colour_row_select rejects an index at or past the count, and
  // an appended entry is counted only after this read.
  current_reread(w);
  // The entry written is the selected row, shown so: "Update entry" acts on the row it shows.
  if (type != kAttachRename) colour_row_select(w, n);
  owner_told(w, header, scope, attribute_record(handle));
}

// The entry list's rows hold the words that link the palettes: after a record was linked or
// unlinked they are built again and the current palette is found anew by its number.
void rows_rebuilt(PictureWindow* w) {
  sublayer_list_build(&w->state);
  sublayer_list_refresh(&w->state, 0);
  // With a null entry palette_select searches the new rows for palette_page and falls back to the
  // first palette row.
  palette_select(w, nullptr, 0);
}

// Links a new palette record at the scope: the head of the owner's chain, or for the picture
// after the current sublayer's data.
bool link_new(PictureWindow* w, MemHandle handle, SublayerEntry* header, uint32_t scope, int32_t row) {
  // On false nothing was linked and the handle still belongs to the caller.
  MemHandle* chain = owner_chain(header, scope);
  if (!chain) {
    SublayerEntry* e = row_at(w, row);
    if (!e || !row_is_sublayer(e) || !e->stored_data) return false;
    chain = &static_cast<AttributeRecord*>(const_cast<void*>(e->stored_data))->next;
  }
  attribute_record(handle)->next = *chain;
  *chain = handle;
  rows_rebuilt(w);
  return true;
}

// Moves the unification workspace to or from the palette whose number equals image->page. Writing
// replaces that palette, or links a new one when the scope has none.
void workspace(PictureWindow* w, int32_t type, SublayerEntry* header, uint32_t scope, int32_t row) {
  PaletteImage* image = w->palette_target.workspace;
  if (!image) return;
  if (type == kAttachReadWorkspace) {
    // Set before the search, so a read that finds no palette leaves one opaque black colour.
    image->count = 1;
    image->colours[0] = kOpaqueBlack;
    image->flags[0] = 0;
    image->names[0] = nullptr;
  }
  // For the movie scope a read ends with that default and a write does nothing.
  if (scope == 0) return;
  SublayerEntry* e = header;
  if (scope == kRowOwnerPicture) {
    SublayerEntry* current = row_at(w, row);
    if (current && (row_is_sublayer(current) || (current->kind & kRowPalette))) e = current;
  }
  // A header or sublayer row is stepped over to reach the palette rows below it; a palette row is
  // itself the start. The search ends at the first row that is not a palette.
  if (e && !(e->kind & kRowPalette)) e = e->next;
  SublayerEntry* found = nullptr;
  for (; e && (e->kind & kRowPalette); e = e->next)
    if ((e->kind >> kRowOpacityShift & 0xFF) == uint32_t(image->page)) {
      found = e;
      break;
    }
  // A palette row stores the address of the link word, not the record, so the same pointer serves
  // for replacing it.
  const auto* link = found ? static_cast<const MemHandle*>(found->stored_data) : nullptr;
  AttributeRecord* r = link ? attribute_record(*link) : nullptr;
  const char* names[kPaletteColoursMax + 1];
  if (type == kAttachReadWorkspace) {
    if (!r) return;
    const int32_t n = palette_chunk_read(reinterpret_cast<const uint8_t*>(r), image->colours, image->flags, names);
    if (n <= 0) return;
    image->count = n;
    // The palette's own name is dropped: names[1] becomes image->names[0]. The pointers are
    // copied, not the text.
    std::copy(names + 1, names + 1 + n, image->names);
    return;
  }
  const char* name = w->palette_target.entry_name;
  if (r && palette_chunk_read(reinterpret_cast<const uint8_t*>(r), static_cast<uint32_t*>(scratch_buffer()), nullptr, names) > 0)
    name = names[0];
  MemHandle handle = 0;
  uint8_t* record = palette_chunk_build(image->colours, name, image->flags, image->names, &handle, uint8_t(image->page),
                                        std::clamp(image->count, 1, kPaletteColoursMax));
  if (!record) {
    message_show(kTextNoMemoryForOperation);
    return;
  }
  // The workspace's names may point into the record being replaced: they follow the new one.
  const int32_t written = palette_chunk_read(record, static_cast<uint32_t*>(scratch_buffer()), nullptr, names);
  // A failed read may give a negative count; the max turns that into an empty copy instead of a
  // reversed range.
  std::copy(names + 1, names + 1 + std::max(written, 0), image->names);
  if (r) {
    // Replacing some other palette needs no reread here, and link_new selects the current palette
    // again by itself.
    const bool current = w->palette.handle_ref == link;
    replace_at(w, const_cast<MemHandle*>(link), handle);
    if (current) current_reread(w);
  } else if (!link_new(w, handle, header, scope, row)) {
    chain_free(&handle, 1);
    return;
  }
  owner_told(w, header, scope, attribute_record(handle));
}

}  // namespace

void palette_attach(PictureWindow* w, int32_t n, int32_t type) {
  PaletteTarget& t = w->palette_target;
  const int32_t r = t.row;
  // The row set for this operation is used once; the next one starts from the last clicked row
  // again.
  t.row = t.row_saved;
  const bool on_current = type == kAttachSlotWord || type == kAttachEntry || type == kAttachRename || type == kAttachDelete;
  // Types that edit the current palette take its own flags; the rest use those saved when the
  // operation was prepared.
  const uint32_t flags = on_current ? w->palette.entry_flags : t.target_flags;
  if (on_current && !w->palette.handle_ref) return;
  const uint32_t scope = scope_of(flags);
  SublayerEntry* header = scope_header(w, scope);
  if (!header) return;
  switch (type) {
    case kAttachSlotWord:
    case kAttachEntry:
    case kAttachRename:
      rewrite_current(w, n, type, header, scope);
      return;
    case kAttachNew: {
      // A new palette starts with a single opaque black colour and takes its number from t.code.
      const uint32_t black = kOpaqueBlack;
      MemHandle handle = 0;
      if (!palette_chunk_build(&black, t.entry_name ? t.entry_name : "", nullptr, nullptr, &handle, t.code, 1)) {
        message_show(kTextNoMemoryForOperation);
        return;
      }
      if (!palette_record_attach(w, handle, scope, r)) chain_free(&handle, 1);
      return;
    }
    case kAttachDelete: {
      chain_free(const_cast<MemHandle*>(w->palette.handle_ref), 1);
      // After the free the link word holds the next record, so keeping the pointer would make that
      // neighbour pass for the current palette. rows_rebuilt then chooses the new one.
      w->palette.handle_ref = nullptr;
      owner_told(w, header, scope, nullptr);
      rows_rebuilt(w);
      return;
    }
    case kAttachWriteWorkspace:
    case kAttachReadWorkspace:
      workspace(w, type, header, scope, r);
      return;
    default:
      return;
  }
}

// Takes over the handle when it returns true; on false the caller still has to free it.
bool palette_record_attach(PictureWindow* w, MemHandle handle, uint32_t scope, int32_t row) {
  SublayerEntry* header = scope_header(w, scope);
  if (!header || !link_new(w, handle, header, scope, row)) return false;
  owner_told(w, header, scope, attribute_record(handle));
  return true;
}

void palette_current_replace(PictureWindow* w, const uint32_t* colours, const uint8_t* flags,
                             const char* const* names, int32_t count) {
  CurrentPalette& c = w->palette;
  const uint32_t scope = scope_of(c.entry_flags);
  SublayerEntry* header = scope_header(w, scope);
  auto* link = const_cast<MemHandle*>(c.handle_ref);
  AttributeRecord* old = link ? attribute_record(*link) : nullptr;
  if (!header || !old) return;
  // The palette keeps its own name and number whatever the file calls it.
  const char* own[kPaletteColoursMax + 1];
  // The old colours land in the scratch buffer before the build, so the colours passed in must not
  // lie there.
  if (palette_chunk_read(reinterpret_cast<const uint8_t*>(old), static_cast<uint32_t*>(scratch_buffer()), nullptr, own) <= 0)
    own[0] = "";
  MemHandle handle = 0;
  if (!palette_chunk_build(colours, own[0], flags, names, &handle, attribute_data(old)[0],
                           std::clamp(count, 1, kPaletteColoursMax))) {
    message_show(kTextNoMemoryForOperation);
    return;
  }
  replace_at(w, link, handle);
  current_reread(w);
  owner_told(w, header, scope, attribute_record(handle));
}
