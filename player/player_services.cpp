// The player's services for its owner windows and its file and print outputs.
#include "player/player_services.h"

#include <algorithm>
#include <cstdlib>

#include "compositor/compositor_flags.h"
#include "compositor/compositor_sound.h"
#include "compositor/frame_prepare.h"
#include "compositor/frame_size.h"
#include "compositor/palette_tables.h"
#include "compositor/transport_glyphs.h"
#include "files/message_request.h"
#include "files/message_texts.h"
#include "files/printer_requests.h"
#include "foundation/class_registry.h"
#include "foundation/handle_memory.h"
#include "foundation/log.h"
#include "foundation/tag.h"
#include "foundation/text_format.h"
#include "player/frame_saver_info.h"
#include "player/player_layout.h"
#include "player/player_layer_row.h"
#include "player/player_watchers.h"
#include "player/print_heading.h"
#include "renderer/frame_pipeline.h"
#include "renderer/render_slot.h"
#include "scene/scene_record.h"
#include "scene/xsheet_format.h"

namespace {

// Moves a player's frame, range and entry list for the windows that own it, and sends the frame on
// screen to a picture file or a printer. Both outputs run in two steps: a question is opened with
// a completion function, and the rendering happens when that function is called with the answer.
// File and page then share one path, which puts an opened device in the context's output, renders,
// and puts the former output back. Playback must be stopped for either output, and a finished one
// ends by showing the current frame in the view again.
constexpr uint32_t kPrintUnsupportedText = 1048662,
                   kWriteErrorText = 0x10000E;
constexpr int32_t kTextSaveFrameTitle = 12375;  // "Save current frame to file"

// The frame saver class on 'HWFB', or none.
const FrameSaverInfo* frame_saver_info() {
  ClassRecord* record = nullptr;
  return static_cast<const FrameSaverInfo*>(class_handler_find(make_tag("SVFB"), make_tag("HWFB"), &record));
}

// Renders the frame on screen into an open device in place of the screen.
Status frame_render_into(PlayerWindow* p, FramebufferDevice* device) {
  CompositorContext* c = &p->context;
  FramebufferDevice* screen = c->output;
  // The layers are prepared with the new output already in place. An abort flag left from earlier
  // is cleared just before rendering, and the former output comes back whatever the status is.
  c->output = device;
  player_layers_prepare(p, p->play.current, 1);
  c->flags &= ~kContextAbort;
  const Status status = render_frame(c);
  c->output = screen;
  return status;
}

// The size a frame is written to a file at: the frame format of the x-sheet shown (the current
// entry's, else the first entry's with an x-sheet), 640 x 480 without one; twice as wide for
// the side-by-side stereo modes.
void file_frame_size(const CompositorContext* c, FramebufferDevice* device) {
  device->head.width = 640;
  device->head.height = 480;
  device->aspect = 37449;
  const CompositorEntry* shown = c->current_entry && c->current_entry->xsheet ? c->current_entry : nullptr;
  for (const CompositorEntry* e = c->entries; !shown && e; e = e->next)
    if (e->xsheet) shown = e;
  if (shown) {
    FrameFormat format{};
    xsheet_format_get(shown->xsheet, &format);
    // Size and aspect are taken separately: a format with one side 0 leaves 640 x 480 but can
    // still supply its aspect, if that lies in 1 to 65535.
    if (format.width > 0 && format.height > 0) {
      device->head.width = int32_t(format.width);
      device->head.height = int32_t(format.height);
    }
    if (format.aspect > 0 && format.aspect < 65536) device->aspect = format.aspect;
  }
  // Doubling comes last, so it applies to the default size too: in modes 10 to 12 a 1920 x 1080
  // format gives 3840 x 1080, and no format gives 1280 x 480.
  if (c->stereo_mode >= 10 && c->stereo_mode <= 12) device->head.width *= 2;
}

// A fault cut the print short: its note has been closed, and the context, left composing onto
// the page's device (gone with the cut print), gets its own device back.
void print_cut_short(void* data) {
  auto* p = static_cast<PlayerWindow*>(data);
  p->printing_note = nullptr;
  p->context.output = &p->context.output_device;
}

void print_frame(PlayerWindow* p, PrintRequest* request, const FbDeviceInfo* info) {
  player_cache_drop(p);
  CompositorContext* c = &p->context;
  FramebufferDevice device;
  fb_device_init(&device);
  device.aspect = c->output->aspect;
  device.flags = p->print_wide ? kPrinterFbWide : 0;
  printer_fb_request_set(&device, request);
  const Status opened = info->open(&device, info, 0);
  // A failed open returns before the context is touched, so there is no output to put back.
  if (opened != STATUS_OK) {
    log_remark("player: Print: the device 'PRFB' did not open");
    print_output_failed(request, opened);
    return;
  }
  print_heading_make(p->entries, p->play.current, request, p->print_header, sizeof p->print_header);
  // The header goes to the device before the picture is rendered; an empty one is not sent.
  if (p->print_header[0]) {
    device.text = p->print_header;
    device.head.control(device.head.target, kFbPrintText, 0);
  }
  if (frame_render_into(p, &device) != STATUS_OK) message_show(kPrintUnsupportedText);
  // Once open, the device is closed even when rendering failed, and a failure of the close is
  // reported by itself.
  const Status closed = device.head.control(device.head.target, kFbClose, 0);
  if (closed != STATUS_OK) print_output_failed(request, closed);
}

}  // namespace

void view_goto_frame(PlayerWindow* p, uint32_t frame, const ColumnEntry* level) {
  if (!p->open || (p->play.flags & kPlayPlaying)) return;
  playback_goto(&p->play, frame);
  // The row counts from 1 and is looked up at the frame playback settled on, which may be a
  // clamped one. 0 means no row, and the selection stays; row 3 becomes choice 2.
  const uint32_t row = player_layer_row(p->context.entries, p->play.current, level);
  if (row == 0) return;
  p->list_value.choice = row - 1;
  if (p->built) list_select_row(&p->layer_list, row - 1);
}

void player_stop(PlayerWindow* p, int32_t flag) { player_close(p, flag); }

void player_range_set(PlayerWindow* p, uint32_t first, uint32_t length) {
  if (!p->open || (first == p->play.first && length == p->play.length)) return;
  player_request_stop(p);
  player_cache_drop(p);
  playback_range(&p->play, first, length, entry_list_length(p->entries));
  // A current frame still inside the range is left alone. With first 0 and end 50, frame 49 stays
  // as it is and frame 80 goes through playback_goto.
  if (p->play.current < p->play.first || p->play.current >= p->play.end)
    playback_goto(&p->play, p->play.current);
}

void player_entries_set(PlayerWindow* p, CompositorEntry* entries) {
  if (!p->open) return;
  Playback* play = &p->play;
  if (entries) {
    // The engine composes from the entries: it stops before they are swapped.
    player_request_stop(p);
    player_cache_drop(p);
    CompositorContext* c = &p->context;
    // The release works on the context while it still points at the old entries, so it has to come
    // before the pointers are replaced.
    compositor_entries_release(c);
    p->entries = entries;
    c->entries = entries;
    c->entry_list = entries;
    CompositorEntry* placed = entry_list_first_placed(entries);
    if (placed) {
      const uint32_t rate = xsheet_frame_rate(placed->xsheet);
      // Playback, sound and context hold separate copies of the rate that must agree. The present
      // speed is applied again below, once all three are set.
      play->rate = rate ? rate : kRateDefault;
      c->sound.frame_rate = play->rate;
      c->frame_rate_copy = play->rate;
      c->movie = placed->xsheet->scene ? placed->xsheet->scene->movie : nullptr;
      c->frame_aspect = 0;  // the next composition sizes itself again
      player_speed_changed(p, play->speed);
    }
    // The new entries' levels lose the player's marks before their first preparation.
    p->layers_prepared = false;
    p->marks_cleared = false;
    player_layers_ready(p);
    if (placed) compositor_frame_size(c, placed);
    p->sound_wanted = p->audio_acquired && audio_player_get()->left &&
                      entry_list_sound_check(entries) != STATUS_CONTINUE;
  }
  // This part runs for a null list too: the wanted first and length are measured against the
  // entries' present length, and playback_goto at the end uses the new range.
  playback_range(play, play->first, play->length, entry_list_length(p->entries));
  play->last_start = play->first;
  player_cache_drop(p);
  player_title_build(p);
  playback_goto(play, play->current);
}

void player_palettes_reload(CompositorContext* c, CompositorEntry* entry, int32_t kind) {
  if (kind < 0 || kind > 4) return;
  if (kind == 0) {
    compositor_palettes_reload(c);
    return;
  }
  // Kinds 1 to 4 work on one entry and do nothing without it; kind 0 has returned above and
  // ignores the entry.
  if (!entry) return;
  if (kind <= 2) {
    // The loaded mark is cleared first, so that the entry counts as not loaded when its palettes
    // are asked for again.
    entry->flags &= ~kEntryPalettesLoaded;
    entry_palettes_load(c, entry);
  }
  mem4_chain_free(&entry->layer_palette_chain);
  for (ColumnLayer* layer = entry->layers; layer; layer = layer->next) {
    std::free(layer->palette_table);
    // The pointer is cleared between the free and the load, so the layer never carries a freed
    // table into column_layer_palettes_load.
    layer->palette_table = nullptr;
    column_layer_palettes_load(layer);
  }
}

bool player_file_device_present() { return frame_saver_info() != nullptr; }

Status player_write_file(PlayerWindow* p) {
  if (!p->open || (p->play.flags & kPlayPlaying)) return STATUS_FAILED;
  const FrameSaverInfo* saver = frame_saver_info();
  if (!saver || !saver->ask) {
    log_remark("player: To file: the device 'SVFB' is not available");
    return STATUS_FAILED;
  }
  return saver->ask(player_write_answered, p, &p->window, kTextSaveFrameTitle);
}

void player_write_answered(void* data, int32_t result) {
  auto* p = static_cast<PlayerWindow*>(data);
  const FrameSaverInfo* saver = frame_saver_info();
  // The player may have been closed or started while the question was open, so the conditions
  // tested before asking are tested again here.
  if (result != STATUS_OK || !p || !p->open || (p->play.flags & kPlayPlaying) || !saver) return;
  player_cache_drop(p);
  CompositorContext* c = &p->context;
  FramebufferDevice device;
  fb_device_init(&device);
  file_frame_size(c, &device);
  const char* name = saver->file_name ? saver->file_name() : "";
  if (saver->info.open(&device, &saver->info, 0) != STATUS_OK) {
    log_remark("player: To file: the device 'SVFB' did not open");
    message_show_name(kWriteErrorText, name);
    // The cache is already dropped at this point, so the view is shown again on this early way out
    // as well.
    playback_show(&p->play, p->play.current);
    return;
  }
  // The setting is read once, so that installing and removing the renderer stay a pair even if
  // write_final changes during the rendering.
  const bool final = p->write_final;
  // The frame is measured for the file's size, and for the view's again afterwards. Measuring
  // drops the frame cache and with it the 16-bit renderer, which is installed after it.
  player_frames_remeasure(p);
  if (final) render_callback_install(c);
  const Status written = frame_render_into(p, &device);
  if (final) render_callback_remove(c, 0);
  player_frames_remeasure(p);
  if (device.head.control) device.head.control(device.head.target, kFbClose, 0);
  if (written != STATUS_OK) {
    log_remark("player: To file: the frame was not written");
    // kFrameSaverNoFormat is logged like other failures but brings up no message here.
    if (written != kFrameSaverNoFormat) message_show_name(kWriteErrorText, name);
  }
  playback_show(&p->play, p->play.current);
}

const FbDeviceInfo* player_printer_device() {
  ClassRecord* record = nullptr;
  return static_cast<const FbDeviceInfo*>(
      class_handler_find(make_tag("PRFB"), make_tag("HWFB"), &record));
}

Status player_print_start(PlayerWindow* p, bool wide) {
  if (!p->open || (p->play.flags & kPlayPlaying)) return STATUS_FAILED;
  if (!player_printer_device()) return STATUS_FAILED;
  PrintRequest* request = &p->print_request;
  // The player has a single print request, so a dialog still using it is cancelled before its
  // fields are filled again.
  if (request->dialog) printer_dialog_cancel(request);
  p->print_wide = wide;
  request->completion = player_print;
  request->data = p;
  // The request is reused from print to print: the large-page flag has to be cleared for a normal
  // page, or an earlier wide print would carry over.
  request->flags = wide ? request->flags | kPrintLargePages : request->flags & ~kPrintLargePages;
  return printer_dialog_request(request, kPrinterDialogPicture | (wide ? kPrinterDialogLarge : 0));
}

void player_print(PrintRequest* request, int32_t result) {
  auto* p = static_cast<PlayerWindow*>(request->data);
  // The player is taken out of the request before the result is looked at, so a cancelled dialog
  // leaves no pointer to it behind either.
  request->data = nullptr;
  if (!p || !p->open || result != kPrinterDialogPrint) return;
  MessageRequest* note = printing_note_open(&p->window, p, print_cut_short);
  // The note is remembered in the player while printing runs; both the normal end below and
  // print_cut_short set it back to null.
  p->printing_note = note;
  const FbDeviceInfo* info = player_printer_device();
  if (info) print_frame(p, request, info);
  printing_note_close(note);
  p->printing_note = nullptr;
  // The view shows the frame again.
  playback_show(&p->play, p->play.current);
}

void transport_glyphs_init(int (**layout)(FaceDrawer*), int (**draw)(FaceDrawer*)) {
  *layout = player_glyph_layout;
  *draw = player_glyph_draw;
}
