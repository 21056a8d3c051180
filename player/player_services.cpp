// The player's services for its owner windows and its file and print outputs.
#include "player/player_services.h"

#include "compositor/player_services.h"
#include <cstdlib>

#include "compositor/compositor_flags.h"
#include "compositor/frame_size.h"
#include "compositor/palette_tables.h"
#include "compositor/compositor_sound.h"
#include "foundation/class_registry.h"
#include "foundation/handle_memory.h"
#include "foundation/log.h"
#include "scene/scene_record.h"
#include "scene/xsheet_format.h"
#include "foundation/tag.h"

namespace {

// The off-screen device classes live on 'HWFB'; without one the output is not available.
Status device_available(Tag tag, const char* what) {
  ClassRecord* record = nullptr;
  if (class_handler_find(tag, make_tag("HWFB"), &record)) return STATUS_OK;
  log_remark(what);
  return STATUS_FAILED;
}

}  // namespace

void view_goto_frame(PlayerWindow* p, uint32_t frame) {
  if (!p->open) return;
  playback_goto(&p->play, frame);
}

void player_stop(PlayerWindow* p) { player_close(p); }

void player_range_set(PlayerWindow* p, uint32_t first, uint32_t length) {
  if (!p->open || (first == p->play.first && length == p->play.length)) return;
  player_request_stop(p);
  player_cache_drop(p);
  playback_range(&p->play, first, length, entry_list_length(p->entries));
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
    compositor_entries_release(c);
    p->entries = entries;
    c->entries = entries;
    c->entry_list = entries;
    CompositorEntry* placed = entries;
    while (placed && !placed->xsheet) placed = placed->next;
    if (placed) {
      const uint32_t rate = xsheet_frame_rate(placed->xsheet);
      play->rate = rate ? rate : kRateDefault;
      c->sound.frame_rate = play->rate;
      c->frame_rate_copy = play->rate;
      c->movie = placed->xsheet->scene ? placed->xsheet->scene->movie : nullptr;
      c->frame_aspect = 0;  // the next composition sizes itself again
      player_speed_changed(p, play->speed);
    }
    if (compositor_entries_setup(c) != STATUS_OK) compositor_entries_release(c);
    if (placed) compositor_frame_size(c, placed);
    compositor_palettes_load(c);
    p->sound_wanted = p->audio_acquired && audio_player_get()->left &&
                      entry_list_sound_check(entries) != STATUS_CONTINUE;
  }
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
  if (!entry) return;
  if (kind <= 2) {
    entry->flags &= ~kEntryPalettesLoaded;
    entry_palettes_load(c, entry);
  }
  mem4_chain_free(&entry->layer_palette_chain);
  for (ColumnLayer* layer = entry->layers; layer; layer = layer->next) {
    std::free(layer->palette_table);
    layer->palette_table = nullptr;
    column_layer_palettes_load(layer);
  }
}

Status player_write_file(PlayerWindow* p) {
  if (!p->open || (p->play.flags & kPlayPlaying)) return STATUS_FAILED;
  // The 'SVFB' class comes with the x-sheet window; until then writing the frame is refused.
  return device_available(make_tag("SVFB"), "player: To file: the device 'SVFB' is not available");
}

Status player_print(PlayerWindow* p) {
  if (!p->open || (p->play.flags & kPlayPlaying)) return STATUS_FAILED;
  if (device_available(make_tag("PRFB"), "player: Print: the device 'PRFB' is not available") !=
      STATUS_OK)
    return STATUS_FAILED;
  // Composing onto the printer's page is not built yet: say so instead of pretending.
  log_remark("player: Print: printing the frame through 'PRFB' is not available yet");
  return STATUS_FAILED;
}

void transport_glyphs_init(int (**layout)(FaceDrawer*), int (**draw)(FaceDrawer*)) {
  *layout = player_glyph_layout;
  *draw = player_glyph_draw;
}
