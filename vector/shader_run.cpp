// The shader interpreter: start of a run, the command walk, level slots and work pictures, the
// option lookup, the map, and the end step that links the new picture records into the item.
#include "vector/shader_run.h"

#include <cstring>

#include "foundation/byte_order.h"
#include "image/picture_data.h"
#include "image/run_coded_image.h"
#include "paint/picture_window_state.h"
#include "raster/palette_references.h"
#include "scene/attribute_chain.h"
#include "scene/object_store.h"
#include "scene/picture_swap.h"
#include "scene/scene_list.h"
#include "scene/scene_notify.h"
#include "scene/scene_record.h"
#include "vector/colour_commands.h"
#include "vector/level_commands.h"
#include "vector/map_commands.h"
#include "vector/map_patterns.h"
#include "vector/new_picture.h"
#include "vector/oilify.h"
#include "vector/outline_vectors.h"
#include "vector/palette_hooks.h"
#include "vector/shader_compile.h"
#include "vector/shader_program.h"
#include "vector/stroke_command.h"

namespace {

// The level number and flags of an 'F' record are in its subtag, as the picture store writes
// them: bits 0-1 the level flags, bits 3-5 the level, 0x40 palette references, 0x80 palette
// records follow. (The flags byte holds the scene store's checked and damaged marks.)
constexpr uint8_t kLevelFlagBits = 0x03;
constexpr uint8_t kPaletteRefs = 0x40;
constexpr uint8_t kPalettesFollow = 0x80;

uint32_t record_level(const AttributeRecord* record) { return (record->subtag >> 3) & 7; }

bool is_palette(const AttributeRecord* record) {
  return record && record->tag == 'P' && record->subtag == 101;
}

Status nothing(ShaderProgram*, ShaderNode*) { return STATUS_OK; }

// An unknown id gets a function that does nothing and succeeds, so the run goes on past it.
ShaderCommandFunction command_function(uint32_t id) {
  switch (id) {
    case 0: case 12: return nothing;
    case 1: return map_clear;
    case 2: return map_edges;
    case 3: return map_outline;
    case 4: return map_remain;
    case 5: return map_level;
    case 9: return map_test;
    case 6: return colour_recolor;
    case 7: return colour_remap;
    case 23: return colour_filter;
    case 24: return colour_unpalette;
    case 8: return level_clear;
    case 14: return level_patcher;
    case 19: return level_mirror;
    case 20: return level_norm;
    case 22: return level_swap;
    case 25: return level_over;
    case 21: return shader_new_picture;
    case 18: return oilify;
    case 10: return bump_map;
    case 13: return sketch_map;
    case 11: return stroke_command;
    case 15: return outline_vector;
    case 16: return outline_blow;
    case 17: return outline_map_vector;
    default: return nothing;
  }
}

// Answers the head record of the item's chain, or null for id 0, a missing scene or an unknown
// item.
AttributeRecord* object_record(ShaderLevelWindow* window, uint32_t id) {
  if (!window->scene || !id) return nullptr;
  ObjectSlot* slot = object_slot_find(window->scene, id);
  return slot ? object_head(slot) : nullptr;
}

// The side's palette tag tables for a record with palettes of its own.
void level_palettes(ShaderProgram* program, AttributeRecord* record, bool target) {
  PaletteTagTable** tables = target ? program->target_tables : program->overlay_tables;
  PaletteTagTable*& pool = target ? program->target_pool : program->overlay_pool;
  PaletteTagTable*** in_use = target ? &program->target_in_use : &program->overlay_in_use;
  *in_use = program->compile_tables;
  // A level needs both flags to get tables of its own; otherwise the side uses the compile tables.
  if (!record || (record->subtag & (kPaletteRefs | kPalettesFollow)) !=
                     (kPaletteRefs | kPalettesFollow)) {
    return;
  }
  // A null entry means that the page has no table yet. The search for a free pool table relies on
  // it too, since it takes a table as used only when an entry points to it.
  std::memset(tables, 0, 256 * sizeof(PaletteTagTable*));
  *in_use = tables;
  PaletteTagTable* free_tables = pool;
  for (AttributeRecord* p = attribute_record(record->next); is_palette(p);
       p = attribute_record(p->next)) {
    if (p->size < 2) continue;
    const uint8_t id = attribute_data(p)[0];
    // The first data byte is the page. A second palette for the same page rebuilds the same table,
    // so the last one counts.
    if (!tables[id]) {
      PaletteTagTable* table = nullptr;
      // Tables of the pool are reused in order before new ones are made.
      for (PaletteTagTable* t = free_tables; t; t = t->link) {
        bool used = false;
        for (int i = 0; i < 256 && !used; ++i) used = tables[i] == t;
        if (!used) {
          table = t;
          break;
        }
      }
      if (!table) {
        table = static_cast<PaletteTagTable*>(std::malloc(sizeof(PaletteTagTable)));
        if (!table) break;
        // The new table goes in front of the pool, while free_tables still starts at the old head.
        // It is in use for this level anyway and becomes reusable at the next load.
        table->link = pool;
        pool = table;
      }
      tables[id] = table;
    }
    palette_tag_table_build(p, tables[id], program->names);
  }
  // Pages without a palette, or left over when memory ran out, fall back to the compile tables, so
  // each entry can be followed without a null test.
  for (int i = 0; i < 256; ++i) {
    if (!tables[i]) tables[i] = program->compile_tables[i];
  }
}

// Brings a loaded picture into the wanted form in place and keeps its run flag in step. With
// kLoadClaimOnly only the flag changes, so the words do not match it until the caller has written
// them.
void form_change(ShaderProgram* program, PixelMap* map, uint32_t flag, bool expanded,
                 uint32_t mode) {
  const bool runs = program->run_flags & flag;
  if (expanded && runs) {
    if (!(mode & kLoadClaimOnly)) expand_runs(map->buffer, program->width, program->height);
    program->run_flags &= ~flag;
  } else if (!expanded && !runs) {
    if (!(mode & kLoadClaimOnly)) compress_runs(map->buffer, program->width, program->height);
    program->run_flags |= flag;
  }
}

AttributeRecord* chain_head(ShaderLevelWindow* window, ShaderProgram* program) {
  return object_record(window, program->current_object);
}

// A watcher already in a list is taken out first, so that linking it at the head moves it and does
// not enter it twice.
void watcher_relink(ShaderLevelWindow* window) {
  if (!window->watcher || !window->scene) return;
  if (window->watcher->back_link) list_unlink(window->watcher);
  list_link_head(&window->scene->watchers, window->watcher);
}

}  // namespace

// Finds the first option word with the letter, which must be a capital. It holds either a plain
// value in bits 3 to 10 or a slider with a multiplier, a divisor and an offset. Slider 100 times
// 3, divided by 2, plus 120 makes 270 and is answered as 255. The cap applies only where an offset
// is added.
uint32_t shader_option(const ShaderProgram* program, char letter, const uint32_t* words,
                       uint32_t fallback) {
  if (!words) return fallback;
  const uint32_t index = uint32_t(letter - 'A');
  for (; *words; ++words) {
    const uint32_t w = *words;
    if ((w & kShaderWordKindMask) != kShaderOptionWord || ((w >> 24) & 31) != index) continue;
    if (!(w & kOptionSlider)) return (w >> 3) & 0xFF;
    const uint32_t slider = (w >> 3) & 15;
    // The palette page slider, 9, is not served here and gives the fallback like any higher id.
    if (slider > 8) return fallback;
    uint32_t v = program->sliders[slider];
    // Multiplying first keeps the fraction: 5 times 3 over 2 gives 7, while dividing first would
    // give 6.
    v *= ((w >> 11) & 7) + 1;
    v /= ((w >> 29) & 7) + 1;
    const uint32_t offset = (w >> 16) & 0xFF;
    if (offset) {
      // A subtraction stops at 0, since the unsigned value would otherwise wrap to a huge number.
      if (w & kOptionNegative) v = v > offset ? v - offset : 0;
      else v = v + offset > 255 ? 255 : v + offset;
    }
    return v;
  }
  return fallback;
}

// Each cell is two words, flags then colour, hence twice the pixel count and the steps of 2 along
// a row. The cells are cleared and the border bit is set on the outermost rows and columns, where
// in a picture one cell wide both column writes hit the same cell.
Status shader_map_create(ShaderProgram* program) {
  const int32_t w = program->width, h = program->height;
  program->map.requested = 2 * program->pixel_count;
  uint32_t* cells = pixmap_reserve(&program->map);
  if (!cells) return STATUS_NO_MEMORY;
  std::memset(cells, 0, size_t(program->pixel_count) * 8);
  for (int32_t y = 0; y < h; ++y) {
    uint32_t* row = cells + 2 * int64_t(y) * w;
    if (y == 0 || y == h - 1) {
      for (int32_t x = 0; x < w; ++x) row[2 * x] = 1;
    } else {
      row[0] = 1;
      row[2 * (w - 1)] = 1;
    }
  }
  return STATUS_OK;
}

// Turns the target picture into a new 'F' record that waits in pending_records until
// shader_run_finish links it. The words are compressed, packed and encoded in the target buffer
// itself, so the buffer no longer holds the level afterwards.
Status shader_target_store(ShaderProgram* program) {
  if (program->target_slot == kShaderNoSlot) return STATUS_OK;
  const uint32_t k = program->target_slot;
  // The slot is given up before the steps that can fail, so a failed store is not repeated on
  // words already encoded.
  program->target_slot = kShaderNoSlot;
  const int32_t w = program->width, h = program->height;
  uint32_t* words = program->target.buffer;
  if (!(program->run_flags & kShaderTargetRuns)) compress_runs(words, w, h);
  program->run_flags |= kShaderTargetRuns;
  AttributeRecord* r = k < 10 ? program->slot_records[k] : nullptr;
  // The palette reference bit is worked out afresh from the pixels, while level and level flags
  // come from the old record. A level without a record gets its number alone: level 5 gives 40.
  uint8_t subtag = runs_has_palette_refs(words, w, h) ? kPaletteRefs : 0;
  if (r) {
    subtag |= r->subtag & 0x3F;
    if (is_palette(attribute_record(r->next))) subtag |= kPalettesFollow;
  } else {
    subtag |= uint8_t(k << 3);
  }
  int64_t n = picture_pack(words, w, h);
  n = picture_encode(words, n);
  MemHandle handle = 0;
  AttributeRecord* record = attribute_add(&handle, uint32_t(n * 4));
  if (!record) return STATUS_NO_MEMORY;
  record->tag = 'F';
  record->subtag = subtag;
  record->flags = kPictureChecked;
  std::memcpy(attribute_data(record), words, size_t(n) * 4);
  // r may be the pending record freed on the next line, so its link has to be read first.
  record->next = r ? r->next : 0;
  if (program->pending_records[k]) chain_free(&program->pending_records[k], 1);
  program->pending_records[k] = handle;
  program->slot_records[k] = record;
  return STATUS_OK;
}

// Brings level k, from bits 8 to 11 of the word, into the target or the overlay picture in the
// form the mode asks for. A level already there only changes its form; otherwise its record is
// decoded, or a level without a record starts transparent.
Status shader_level_load(ShaderProgram* program, uint32_t word, uint32_t mode) {
  const uint32_t k = (word >> 8) & 15;
  if (k > 9) return STATUS_DAMAGED;
  const bool target = mode & kLoadTarget;
  const bool expanded = mode & kLoadExpanded;
  AttributeRecord* r = program->slot_records[k];
  // Palettes and colours are set before the early returns below, so a level that is already loaded
  // gets them too.
  if (mode & kLoadPalettes) level_palettes(program, r, target);
  if (mode & kLoadColours) {
    program->level_colours = r ? hook_picture_palette_tables(program->window_colours, r)
                               : program->window_colours;
  }
  PixelMap* map;
  uint32_t flag;
  if (target) {
    // The target is about to change, so an overlay copy of the same level would go stale and is
    // given up.
    if (program->overlay_slot == k) program->overlay_slot = kShaderNoSlot;
    if (program->target_slot == k) {
      form_change(program, &program->target, kShaderTargetRuns, expanded, mode);
      return STATUS_OK;
    }
    // The target buffer may still hold another level, whose changes would be lost if it were
    // reused unsaved.
    if (shader_target_store(program)) return STATUS_NO_MEMORY;
    map = &program->target;
    flag = kShaderTargetRuns;
  } else {
    if (program->target_slot == k) {
      // The newest pixels of this level are in the target buffer, so they are stored first and
      // then decoded from the new record. r must be read again because the store replaces the
      // record.
      if (shader_target_store(program)) return STATUS_NO_MEMORY;
      r = program->slot_records[k];
    } else if (program->overlay_slot == k) {
      form_change(program, &program->overlay, kShaderOverlayRuns, expanded, mode);
      return STATUS_OK;
    }
    map = &program->overlay;
    flag = kShaderOverlayRuns;
  }
  map->requested = program->pixel_count;
  uint32_t* words = pixmap_reserve(map);
  if (!words) return STATUS_NO_MEMORY;
  if (target) program->target_slot = k;
  else program->overlay_slot = k;
  const int32_t w = program->width, h = program->height;
  bool runs = true;
  // Claiming fills nothing: the caller gets a buffer of unknown content and only the form is
  // noted.
  if (mode & kLoadClaimOnly) {
    runs = !expanded;
  } else if (r) {
    const auto* stored = reinterpret_cast<const uint32_t*>(attribute_data(r));
    if (picture_decode(stored, words, r->size / 4, w, h, nullptr) < 0) {
      // Damaged data: the level shows opaque red (a raw picture is valid run-coded form) and
      // its record is marked so that the fast decoder never reads it.
      r->flags = uint8_t((r->flags | kPictureDamaged) & ~kPictureChecked);
      fill_words(words, kShaderOpaqueRed, program->pixel_count);
    }
    if (expanded) expand_runs(words, w, h);
    runs = !expanded;
  } else if (expanded) {
    fill_words(words, kShaderTransparent, program->pixel_count);
    runs = false;
  } else {
    runs_put_uniform(words, kShaderTransparent, w, h);
  }
  if (runs) program->run_flags |= flag;
  else program->run_flags &= ~flag;
  return STATUS_OK;
}

// Reads the item's chain and not slot_records, so levels still waiting in pending_records are not
// seen.
AttributeRecord* shader_item_level(ShaderProgram* program, uint32_t level) {
  AttributeRecord* head =
      program->run_window ? object_record(program->run_window, program->current_object) : nullptr;
  if (!head) return nullptr;
  for (AttributeRecord* r = attribute_record(head->next); r; r = attribute_record(r->next)) {
    if (r->tag == 'F' && record_level(r) == level) return r;
  }
  return nullptr;
}

// Saves the last target and moves the pending records into the item in two passes: the first swaps
// records for levels the item already has, the second inserts levels it lacks. Then the header's
// level mask is brought up to date and windows are told if the run ended on another item.
Status shader_run_finish(ShaderLevelWindow* window, ShaderProgram* program) {
  SceneRecord* scene = window->scene;
  if (shader_target_store(program) != STATUS_OK) {
    picture_release(scene, program->current_object, 0);
    return STATUS_NO_MEMORY;
  }
  AttributeRecord* head = chain_head(window, program);
  uint32_t mask = 0;
  if (head) {
    for (MemHandle* link = &head->next; *link;) {
      AttributeRecord* record = attribute_record(*link);
      if (!record) break;
      if (record->tag == 'F') {
        const uint32_t k = record_level(record);
        // The new record takes over the link of the old one before that is freed, so palettes that
        // follow the level stay behind it. Clearing the pending entry keeps the second pass from
        // inserting it again.
        if (MemHandle fresh = program->pending_records[k]) {
          AttributeRecord* made = attribute_record(fresh);
          made->next = record->next;
          MemHandle old = *link;
          chain_free(&old, 1);
          *link = fresh;
          program->pending_records[k] = 0;
          if (program->slot_records[k] == record) program->slot_records[k] = made;
          record = made;
        }
        if (record->subtag & kLevelFlagBits) mask |= 1u << k;
      }
      link = &record->next;
    }
    MemHandle* link = &head->next;
    // The level records are taken to run from high to low. As k falls too, link can go on from the
    // last insertion and need not return to the head. With levels 5 and 2 present, level 3 passes
    // 5 and stops before 2.
    for (int k = 19; k >= 0; --k) {
      MemHandle fresh = program->pending_records[k];
      if (!fresh) continue;
      program->pending_records[k] = 0;
      AttributeRecord* made = attribute_record(fresh);
      // The three level bits hold 0 to 7, so higher slots are scratch and are freed. The link is
      // cut first because it may lead into the item's chain.
      if (k >= 8) {
        made->next = 0;
        chain_free(&fresh, 1);
        // The scratch level's record is gone: a NEW that goes on with the run must not read it.
        if (k < 10) program->slot_records[k] = nullptr;
        continue;
      }
      while (*link) {
        AttributeRecord* record = attribute_record(*link);
        if (!record || (record->tag == 'F' && record_level(record) <= uint32_t(k))) break;
        link = &record->next;
      }
      made->next = *link;
      *link = fresh;
      link = &made->next;
      if (made->subtag & kLevelFlagBits) mask |= 1u << k;
    }
    auto* data = static_cast<uint8_t*>(attribute_find(head->next, 'H', 0, nullptr));
    // The mask needs a header of 8 bytes. Levels 0 and 3 with flag bits set give 9, and bit 0x10
    // of byte 6 says whether the mask holds any level.
    if (data && attribute_header(data)->size >= 8) {
      data[7] = uint8_t(mask);
      data[6] = uint8_t(mask ? data[6] | 0x10 : data[6] & ~0x10);
    }
  }
  // Only a run that ended on another item than it began with comes here. The replaced flag is
  // already set while the notifications run.
  if (program->current_object != program->start_object && window->picture) {
    PictureWindowState* state = window->picture;
    state->flags &= ~0x4u;
    watcher_relink(window);
    picture_unload(scene, program->current_object);
    state->flags |= kPictureFlagShaderReplaced;
    if (program->run_flags & kShaderObjectReplaced) {
      scene_notify_object_and_container(scene, program->current_object);
    } else {
      scene_notify_contents(scene, program->current_object);
    }
    state->flags &= ~0x4000000u;
  }
  program->run_flags &= ~kShaderObjectReplaced;
  picture_release(scene, program->current_object, 0);
  return STATUS_OK;
}

// Runs the compiled commands on the window's current item. Checks that fail before picture_swap_in
// return at once; after it, each way out has to release the current item's picture.
Status shader_run(ShaderLevelWindow* window) {
  PictureWindowState* state = window ? window->picture : nullptr;
  ShaderProgram* program = state ? state->shader_program : nullptr;
  if (!program) return STATUS_DENIED;
  // A run that failed may have left pending records and work pictures, which must not reach this
  // one.
  shader_run_state_release(program);
  program->error_text = nullptr;
  program->error_char = 0;
  program->sliders[kSliderPenSize] = uint8_t(state->pen_size < 0     ? 0
                                             : state->pen_size > 255 ? 255
                                                                     : state->pen_size);
  program->sliders[kSliderPenPressure] = uint8_t(state->pen_pressure);
  program->run_window = window;
  program->start_object = program->current_object = state->current_item_id;
  AttributeRecord* head = object_record(window, program->current_object);
  if (!head || head->tag != 'P') return STATUS_DENIED;
  auto* header = static_cast<uint8_t*>(attribute_find(head->next, 'H', 0, nullptr));
  if (!header || attribute_header(header)->size < 6) return STATUS_DENIED;
  const int32_t w = be16_read(header), h = be16_read(header + 2);
  if (w < 1 || h < 1) return STATUS_DENIED;
  picture_swap_in(window->scene, program->current_object);
  // Swapping in may move records, so head and header are looked up again and the pointers from
  // before are not used.
  head = object_record(window, program->current_object);
  header = head ? static_cast<uint8_t*>(attribute_find(head->next, 'H', 0, nullptr)) : nullptr;
  if (!header) {
    picture_release(window->scene, program->current_object, 0);
    return STATUS_DENIED;
  }
  program->width = w;
  program->height = h;
  program->aspect = be16_read(header + 4);
  program->pixel_count = int64_t(w) * h;
  for (AttributeRecord* r = attribute_record(head->next); r; r = attribute_record(r->next)) {
    // When a level has several records the first in the chain is used.
    if (r->tag == 'F' && !program->slot_records[record_level(r)]) {
      program->slot_records[record_level(r)] = r;
    }
  }
  for (ShaderNode* node = program->first_command; node; node = node->next) {
    const uint32_t id = shader_command_id(node);
    if (id == 0) break;
    const Status s = command_function(id)(program, node->second);
    if (s == STATUS_OK) continue;
    // A text set by the command itself is kept; the general one only fills the gap.
    if (!program->error_text) program->error_text = s == STATUS_NO_MEMORY ? "not enough memory"
                                                                          : "runtime error";
    program->error_char = 0;
    program->line = shader_command_line(node);
    shader_error_report(program);
    // A NEW that failed after giving up its item leaves no current item to release.
    if (program->current_object) picture_release(window->scene, program->current_object, 0);
    // shader_run_finish is skipped, so levels still pending are not linked into the item. They
    // stay with the program until the next release of the run state.
    return s;
  }
  return shader_run_finish(window, program);
}
