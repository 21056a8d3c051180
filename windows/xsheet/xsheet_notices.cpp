// Cell tips, the idle pass and the movie and colour observers of the x-sheet window.
#include "windows/xsheet/xsheet_notices.h"

#include <cstring>

#include "display/top_window.h"
#include "gui/gadget.h"
#include "windows/level/thumbnail_compose.h"
#include "gui/message_codes.h"
#include "gui/window_list.h"
#include "gui/window_paint.h"
#include "scene/object_store.h"
#include "scene/scene_notify.h"
#include "scene/xsheet_format.h"
#include "files/message_request.h"
#include "windows/xsheet/effect_cell_dialog.h"
#include "windows/xsheet/item_buttons.h"
#include "windows/xsheet/xsheet_pane.h"
#include "windows/xsheet/side_list_items.h"
#include "windows/xsheet/xsheet_dialogs.h"
#include "windows/xsheet/xsheet_window.h"

namespace {

constexpr uint32_t kEffectBit = 0x40000000u;
constexpr uint8_t kPaletteTag = 'P', kPaletteSubtag = 101;
// The attribute tags of the messages the window follows: the x-sheet's format ('A', 6), a
// level's width ('A', 1) and a change that wants the columns redrawn ('A', 2), and group names.
constexpr uint8_t kLevelAttributeTag = 'A', kFormatSubtag = 6, kWidthSubtag = 1, kRedrawSubtag = 2;
constexpr uint8_t kGroupNameTag = '*';

bool thumbnails_shown(const XsheetWindow* w) {
  return (w->state & (kXsheetWindowThumbnails | kXsheetWindowEffectsTab)) == kXsheetWindowThumbnails;
}

bool open(const XsheetWindow* w) { return (w->window.flags & WINDOW_OPEN) != 0; }

MovieRecord* shown_movie(const XsheetWindow* w) {
  return w->xsheet && w->xsheet->scene ? w->xsheet->scene->movie : nullptr;
}

void movie_changed(MovieWatcher* watcher, MovieRecord* movie, int32_t code) {
  auto* w = reinterpret_cast<XsheetWindow*>(watcher->word);
  if ((code != kMovieSettingsChanged && code != kMovieScenesChanged) || !movie || movie != shown_movie(w))
    return;
  const uint32_t rate = xsheet_frame_rate(w->xsheet);
  if (rate != w->frame_rate) {
    w->frame_rate = rate;
    xsheet_window_poll_request(w, kXsheetWindowRelayout);
  }
  if (code == kMovieSettingsChanged && thumbnails_shown(w)) xsheet_gadget_redraw(w, kXsSideList);
  xsheet_window_title_make(w);
  if (open(w)) x11_window_title_set(&w->window);
}

void colours_changed(ColourListener* listener, MovieRecord* movie) {
  auto* w = static_cast<XsheetWindow*>(listener->user_data);
  if (thumbnails_shown(w) && (!movie || movie == shown_movie(w))) xsheet_gadget_redraw(w, kXsSideList);
}

// The columns of both tables of every pane are measured again, and the window laid out at the
// next idle pass.
void columns_measured(XsheetWindow* w) {
  for (XsheetPane* p = w->panes; p; p = p->next)
    for (XsheetTable& t : p->tables)
      if (t.columns) xsheet_table_measure_columns(t.columns, 0);
  xsheet_window_poll_request(w, kXsheetWindowRelayout);
}

// The x-sheet's format changed: the rulers mark its range, a new frame rate lays the window
// out again, and the title follows.
void format_changed(XsheetWindow* w) {
  uint32_t first = 0, last = 0xFFFFFFFFu;
  if (w->xsheet) pane_ruler_range(w->xsheet, &first, &last);
  for (XsheetPane* p = w->panes; p; p = p->next) {
    if (p->rulers[0].mark_first == first && p->rulers[0].mark_last == last) continue;
    for (FrameRuler& r : p->rulers) frame_ruler_mark(&r, first, last);
  }
  xsheet_format_range_changed(w);
  const uint32_t rate = w->xsheet ? xsheet_frame_rate(w->xsheet) : 6400;
  if (rate != w->frame_rate) {
    w->frame_rate = rate;
    xsheet_window_poll_request(w, kXsheetWindowRelayout);
  }
  xsheet_window_title_make(w);
  if (open(w)) x11_window_title_set(&w->window);
}

// The exposure column of the cell the effect cell dialog edits went away: the dialog closes
// without writing (or taking back) anything.
void column_freed(XsheetWindow* w, const ExposureColumn* column) {
  EffectCellEdit& e = w->effect_edit;
  if (!(w->state & kXsheetWindowEffectDialog) || !e.level || e.column != column) return;
  e.level = nullptr;
  e.column = nullptr;
  e.applied = false;
  e.applied_code = 0;
  effect_cell_dialog_close(w);
}

// A block was selected: when its frames went into the scene's cell clipboard "Item:" offers them
// for pasting (a selection of empty frames past a column's end copies nothing, and "/" would
// paste something else than was chosen); a question about pasting an earlier block is closed.
void clipboard_filled(XsheetWindow* w, bool copied) {
  if (copied && std::strcmp(w->item_text, "/") != 0) {
    std::strcpy(w->item_text, "/");
    xsheet_gadget_redraw(w, kXsItem);
  }
  if (w->paste_question) {
    MessageRequest* q = w->paste_question;
    w->paste_question = nullptr;
    message_window_close(q, 0);
  }
}

}  // namespace

void xsheet_cell_tip(XsheetWindow* w) {
  CellInfo& info = w->cell_info;
  const int32_t code = int32_t(info.resolved_code);
  XsheetRecord* xsheet = w->xsheet;
  SceneRecord* scene = xsheet ? xsheet->scene : nullptr;
  ItemListBinding* b = &w->cell_binding;
  if (code < 0) {
    ObjectSlot* slot = scene ? object_slot_find(scene, uint32_t(code) & ~kIdModifierMask) : nullptr;
    if (slot && object_head(slot)) {
      b->window = &w->window;
      b->scene = scene;
      b->xsheet = xsheet;
      b->column = info.level;
      b->tip_column = info.level;
      b->tip_item = 0;
      // With the player showing, a picture's preview goes over the checkerboard as in the player.
      b->flags = (b->flags & ~kBindingPaneTip) | kBindingTipColumn | (player_showing(w) ? kBindingPaneTip : 0);
      item_tip_show(b, &w->window, object_head(slot), xsheet, info.x, info.y, info.run_offset, code);
    }
    info.cell_code = info.resolved_code = 0;
    info.run_length = 0;
  } else if (uint32_t(code) & kEffectBit) {
    effect_tip_show(&w->window, uint32_t(code), b->tip_text, sizeof b->tip_text, info.x, info.y,
                    int32_t(info.run_offset), int32_t(info.run_length));
  }
}

void xsheet_table_cell_tip(XsheetTable* t) {
  if (t->gadget.window) xsheet_cell_tip(reinterpret_cast<XsheetWindow*>(t->gadget.window));
}

void xsheet_window_poll_request(XsheetWindow* w, uint32_t state) {
  w->state |= state;
  if (open(w)) window_add_polled(&w->window);
}

void xsheet_window_poll(XsheetWindow* w) {
  window_add(&w->window);
  if (w->state & kXsheetWindowRelist) {
    if (XsheetGadget* g = xsheet_gadget_entry(w, kXsSideList)) {
      ListGadget& list = g->list;
      const uint64_t follow = list.list_flags & LIST_NO_FORCE_VIEW;
      if (w->state & kXsheetWindowRelistUnfollowed) list.list_flags &= ~LIST_NO_FORCE_VIEW;
      if (w->state & kXsheetWindowEffectsTab) xsheet_gadget_redraw(w, kXsSideList);
      else side_list_attach(w);
      list.list_flags |= follow;
      side_list_value_echo(w);
    }
    w->state &= ~(kXsheetWindowRelist | kXsheetWindowRelistUnfollowed);
    if (!(w->state & kXsheetWindowEffectsTab)) item_buttons_update(w);
  }
  if (w->state & kXsheetWindowRelayout) {
    w->state |= kXsheetWindowKeepSides;
    xsheet_window_build(w);
  }
  w->state &= ~(kXsheetWindowRelayout | kXsheetWindowStoredSide | kXsheetWindowKeepSides);
}

void xsheet_notices_install(XsheetWindow* w) {
  movie_watcher_init(&w->movie_watcher);
  w->movie_watcher.word = reinterpret_cast<uintptr_t>(w);
  w->movie_watcher.callback = movie_changed;
  movie_watcher_add(&w->movie_watcher);
  colour_listener_init(&w->colour_listener);
  w->colour_listener.callback = colours_changed;
  w->colour_listener.user_data = w;
  w->colour_listener.mask = 1;
  w->scene_watcher.numbered_message = xsheet_window_on_scene_message;
}

void xsheet_notices_remove(XsheetWindow* w) {
  movie_watcher_remove(&w->movie_watcher);
  colour_listener_unlink(&w->colour_listener);
  item_list_palettes_drop(&w->cell_binding);
}

Status xsheet_window_on_scene_message(SceneWatcher* watcher, int32_t number, void* object, uint8_t tag,
                                      uint8_t subtag) {
  auto* w = static_cast<XsheetWindow*>(watcher->user_data);
  if (number & 0x40) {
    if ((number & 0x27) == 0x24) column_freed(w, static_cast<ExposureColumn*>(object));
    else if ((number & 7) == 5) clipboard_filled(w, subtag == kRangeSelectedCopied);
    return STATUS_OK;
  }
  switch (tag) {
    case 0:
      if (thumbnails_shown(w)) {
        item_list_palettes_drop(&w->side_binding);
        xsheet_window_poll_request(w, kXsheetWindowRelist);
      }
      if (open(w)) window_redraw_rect(&w->window, nullptr);
      columns_measured(w);
      break;
    case kLevelAttributeTag:
      if (subtag == kFormatSubtag) {
        format_changed(w);
      } else if (subtag == kRedrawSubtag) {
        if (open(w)) window_redraw_rect(&w->window, nullptr);
        columns_measured(w);
      } else if (subtag == kWidthSubtag) {
        if (!w->panes) xsheet_window_poll_request(w, kXsheetWindowRelayout);
        else columns_measured(w);
      }
      break;
    case kGroupNameTag:
      columns_measured(w);
      break;
    case kPaletteTag:
      if (subtag == kPaletteSubtag && thumbnails_shown(w)) {
        item_list_palettes_drop(&w->side_binding);
        xsheet_window_poll_request(w, kXsheetWindowRelist);
      }
      break;
    default:
      break;
  }
  return STATUS_OK;
}
