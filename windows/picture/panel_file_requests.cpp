// The side panel's file requests: their starts and what each completion does with the file.
#include "windows/picture/panel_file_requests.h"

#include <cstdlib>
#include <cstring>

#include "capture/colour_range.h"
#include "capture/data_file_requests.h"
#include "capture/deformation_map.h"
#include "capture/deformation_store.h"
#include "capture/palette_text_file.h"
#include "files/file_requests.h"
#include "files/message_request.h"
#include "foundation/text_tables.h"
#include "gui/button.h"
#include "gui/input_task.h"
#include "gui/text_input.h"
#include "image/palette_chunk.h"
#include "scene/attribute_chain.h"
#include "windows/level/level_window.h"
#include "windows/picture/palette_attach.h"
#include "windows/picture/colour_range_bars.h"
#include "windows/picture/model_sheet_row.h"
#include "windows/picture/morph_pointer.h"
#include "windows/picture/picture_messages.h"
#include "windows/picture/picture_window.h"
#include "windows/picture/side_panel.h"

namespace {

// Titles of the selector. The three palette titles have no text of their own yet: the selector
// shows its own load or save title for them.
constexpr int32_t kTitleModelSheet = 9373, kTitleLoadMorph = 9415, kTitleSaveMorph = 9417,
                  kTitleLoadRange = 9591, kTitleSaveRange = 9593;
// "No morph created yet. First deform the picture with this morph function, ..."
constexpr uint32_t kTextNoMorph = 0x1001D6;
// "The file holds no colors. The color range is left as it was."
constexpr uint32_t kTextRangeNoColours = 0x1001E4;

// One request record in the window serves all the side panel's loads and saves, so starting one
// reuses the fields the previous one left behind.
FileRequest* request_of(PictureWindow* w) { return &w->files.request; }

// Starts a load: an open request is closed first (its completion hears a cancel) and a load
// still running for it stopped, then the request is filled afresh.
FileRequest* fresh(PictureWindow* w, int32_t title, FileRequestDone done, void* data) {
  FileRequest* r = request_of(w);
  // The close and the cancel run while done and data still belong to the old request, so its
  // cancel reaches the old completion and not the one filled in below.
  if (r->selector) file_request_close(r, 0);
  object_load_cancel(r);
  file_request_init(r);
  r->title = title;
  r->done = done;
  r->data = data;
  r->parent = &w->level->window;
  w->state.pending_file_request = r;
  return r;
}

// Any nonzero status yields null, and so does data cleared by panel_files_release, so a completion
// arriving after the release does nothing.
PictureWindow* window_of(FileRequest* r, int32_t cancelled) {
  if (!r->data || cancelled) return nullptr;
  return static_cast<PictureWindow*>(r->data);
}

// The result carries no type of its own: this reading fits only requests started with
// palette_load_request. Those started with object_load_request are read as an AttributeRecord.
const PaletteLoadRecord* loaded_palette(FileRequest* r) {
  return reinterpret_cast<const PaletteLoadRecord*>(r->result);
}

// The scope kind a palette row flag word stands for: the picture for a sublayer row.
uint32_t scope_kind(uint32_t flags) { return (flags & 8) ? 5 : flags & 0xF; }


void palette_load_done(FileRequest* r, int32_t status) {
  PictureWindow* w = window_of(r, status);
  const PaletteLoadRecord* file = w ? loaded_palette(r) : nullptr;
  if (!file) return;
  // The palette goes to the row kept in row_saved, whatever row holds by the time the load
  // completes.
  w->palette_target.row = w->palette_target.row_saved;
  // Flags 0x0A have bit 8 set and give kind 5, while flags 0x13 give their low four bits, 3.
  const uint32_t kind = scope_kind(w->palette_target.target_flags);
  MemHandle handle = 0;
  if (!palette_chunk_build(file->colours, file->name, file->flags, file->names, &handle, file->id,
                           int32_t(file->count))) {
    picture_message_once(&w->state, kTextNoMemoryForOperation, nullptr);
    return;
  }
  // A failed attach leaves the new chunk with this function, which must free it. After a
  // successful one the handle must not be freed here.
  if (!palette_record_attach(w, handle, kind, w->palette_target.row)) chain_free(&handle, 1);
}

// Unlike palette_load_done this builds no chunk: colours, flags and names go into the current
// palette, and the file's own name and id are not passed on.
void palette_replace_done(FileRequest* r, int32_t status) {
  PictureWindow* w = window_of(r, status);
  const PaletteLoadRecord* file = w ? loaded_palette(r) : nullptr;
  if (!file) return;
  w->palette_target.row = w->palette_target.row_saved;
  palette_current_replace(w, file->colours, file->flags, file->names, int32_t(file->count));
}

void morph_map_load_done(FileRequest* r, int32_t status) {
  auto* w = static_cast<PictureWindow*>(r->data);
  r->data = nullptr;
  // Statuses 100 and 101 also count as loaded here. window_of would turn them away, so data is
  // read and cleared directly.
  if (!w || (status != STATUS_OK && status != 100 && status != 101)) return;
  auto* head = reinterpret_cast<AttributeRecord*>(r->result);
  // The head is only a wrapper, as built by morph_map_transfer: the map is the chain behind it,
  // and a head without one loads nothing.
  if (head && head->next) deformation_map_load(&w->state, head);
}

void colour_range_load_done(FileRequest* r, int32_t status) {
  // Data is the drawing state here, not the window, so window_of must not be used. The window is
  // reached through the state's level window.
  auto* s = static_cast<PictureWindowState*>(status ? nullptr : r->data);
  const PaletteLoadRecord* file = s ? loaded_palette(r) : nullptr;
  if (!file) return;
  LevelWindow* l = static_cast<LevelWindow*>(s->level_window);
  PictureWindow* w = l ? picture_window_of(l) : nullptr;
  if (!w) return;
  // Range 2 is the fallback: it is taken whenever the first range's button is off. range_save
  // chooses the same way, so load and save act on the same table.
  const int32_t which = (w->panel.range1.gadget.button_flags & BUTTON_ON) ? 0 : 1;
  if (colour_range_take(s, s->gradient_tables[which], file) != STATUS_OK) {
    picture_message_once(s, kTextRangeNoColours, nullptr);
    return;
  }
  range_edit_mark_clear(w);
  PanelButton& range = which == 0 ? w->panel.range1 : w->panel.range2;
  if (w->panel.attached && (range.gadget.gadget.flags & GADGET_ACTIVE)) panel_gadget_refresh(&range.gadget.gadget);
}

// The deformation store hands its map here to be saved through the request as an 'X' object.
Status morph_map_transfer(PictureWindowState*, void* transfer, uint32_t chain) {
  auto* head = static_cast<AttributeRecord*>(std::calloc(1, sizeof(AttributeRecord)));
  // The chain comes with the call, so it is freed here when no head can be made for it.
  if (!head) {
    chain_free_at(chain);
    message_show(kTextNoMemoryForOperation);
    return STATUS_NO_MEMORY;
  }
  head->tag = 'X';
  head->next = chain;
  return object_save_request(head, static_cast<FileRequest*>(transfer));
}

Status range_save(PictureWindow* w, FileRequest* r) {
  const int32_t which = (w->panel.range1.gadget.button_flags & BUTTON_ON) ? 0 : 1;
  MemHandle handle = 0;
  // Entry 0 of the table is left out: the chunk holds the 255 entries from 1 to 255.
  uint8_t* chunk = palette_chunk_build(w->state.gradient_tables[which] + 1, "", nullptr, nullptr, &handle, 0, 255);
  if (!chunk) {
    message_show(kTextNoMemoryForOperation);
    return STATUS_NO_MEMORY;
  }
  auto* record = reinterpret_cast<AttributeRecord*>(chunk);
  const Status status = palette_save_request(attribute_data(record), record->size, r);
  // The chunk was built only for this save and is freed whether or not the request succeeded.
  chain_free(&handle, 1);
  return status;
}

}  // namespace

// The status tells only how the start went. What a load brings is handled by the completion
// function given to fresh.
Status panel_file_request_start(PictureWindow* w, int32_t kind) {
  FileRequest* r = request_of(w);
  const CurrentPalette& c = w->palette;
  switch (kind) {
    case kPanelFileLoadPalette:
      r = fresh(w, 0, palette_load_done, w);
      return palette_load_request(r, w->panel.entry_name_text, uint8_t(w->panel.palette_code.value.magnitude));
    case kPanelFileReplacePalette:
      // This is tested before fresh, so a refusal leaves a request that is already open
      // undisturbed.
      if (!c.handle_ref) return STATUS_FAILED;
      r = fresh(w, 0, palette_replace_done, w);
      return palette_load_request(r, w->panel.entry_name_text, uint8_t(w->panel.palette_code.value.magnitude));
    case kPanelFileSavePalette: {
      AttributeRecord* record = c.handle_ref ? attribute_record(*c.handle_ref) : nullptr;
      // The record still belongs to the current palette, so unlike the chunk in range_save it is
      // not freed after the request.
      if (!record) return STATUS_FAILED;
      r->title = 0;
      r->parent = &w->level->window;
      return palette_save_request(attribute_data(record), record->size, r);
    }
    case kPanelFileModelSheet:
      r = fresh(w, kTitleModelSheet, model_sheet_load_done, w);
      return object_load_request(r, 'P');
    case kPanelFileLoadMorph:
      r = fresh(w, kTitleLoadMorph, morph_map_load_done, w);
      return object_load_request(r, 'X');
    case kPanelFileSaveMorph: {
      if (r->selector) file_request_close(r, 0);
      file_request_init(r);
      r->title = kTitleSaveMorph;
      r->parent = &w->level->window;
      // The request travels as the transfer argument and comes back in morph_map_transfer, which
      // needs panel_file_hooks_install to have run.
      const Status status = morph_map_operation(w, morph_map_store, r, 0);
      if (status == STATUS_DENIED)
        picture_message_once(&w->state, kTextNoMorph, nullptr);
      // STATUS_DENIED is this function's answer to an unknown kind, so a missing map is reported
      // as STATUS_FAILED instead.
      return status == STATUS_DENIED ? STATUS_FAILED : status;
    }
    case kPanelFileLoadRange:
      r = fresh(w, kTitleLoadRange, colour_range_load_done, &w->state);
      return palette_load_request(r, nullptr, 0);
    case kPanelFileSaveRange:
      if (r->selector) file_request_close(r, 0);
      file_request_init(r);
      r->title = kTitleSaveRange;
      r->parent = &w->level->window;
      return range_save(w, r);
    default:
      return STATUS_DENIED;
  }
}

// True means the code was one of these, even when the request could not be started: its status is
// dropped.
bool panel_file_gadget(PictureWindow* w, uint32_t code) {
  switch (code) {
    case kPanelModelFile: panel_file_request_start(w, kPanelFileModelSheet); return true;
    case kPanelLoadRange: panel_file_request_start(w, kPanelFileLoadRange); return true;
    case kPanelSaveRange: panel_file_request_start(w, kPanelFileSaveRange); return true;
    default: return false;
  }
}

void panel_file_hooks_install() { deformation_store_hooks()->transfer_run = morph_map_transfer; }

// Data is cleared last, so the close and the cancel still find it. The state's pending pointer is
// cleared only while it names this request.
void panel_files_release(PictureWindow* w) {
  FileRequest* r = request_of(w);
  if (r->selector) file_request_close(r, 0);
  object_load_cancel(r);
  r->data = nullptr;
  if (w->state.pending_file_request == r) w->state.pending_file_request = nullptr;
}

// An empty file gives STATUS_NONE before the range is touched, which lets the caller say it was
// left as it was.
Status colour_range_take(PictureWindowState* s, uint32_t* range, const PaletteLoadRecord* file) {
  if (!file || file->count == 0) return STATUS_NONE;
  // A count of 40 passes all 40 colours to the ramp. A count of 300 is cut to 256, and then the
  // first colour is skipped and the next 255 are used.
  const uint32_t count = file->count > 256 ? 256 : file->count;
  if (count <= 255) colour_ramp_build(s, range, file->colours, int32_t(count));
  else colour_ramp_build(s, range, file->colours + 1, 255);
  return STATUS_OK;
}

Status colour_range_file_read(int file, PictureWindowState* s, uint32_t* range) {
  auto* record = static_cast<PaletteLoadRecord*>(std::calloc(1, sizeof(PaletteLoadRecord)));
  if (!record) return STATUS_NO_MEMORY;
  Status status = palette_text_read(file, record);
  if (status == STATUS_OK) status = colour_range_take(s, range, record);
  // The blocks hang from the record, so they go first, also after a failed read. The record starts
  // zeroed, so blocks never allocated are null pointers.
  palette_text_blocks_free(record);
  std::free(record);
  return status;
}
