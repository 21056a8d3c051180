// Drawing the playlist's rows: the selected rows highlighted, a narrow column at the left whose
// points join entries that pass into each other by a transition, then the scene name (at most
// 32 bytes) and the x-sheet name, and with thumbnails shown the x-sheet's thumbnail at the
// row's right. The end marker row stays empty.
#include "player/playlist_row_draw.h"

#include <algorithm>
#include <cstring>

#include "compositor/preview_thumbnail.h"
#include "display/draw_target.h"
#include "display/theme_fonts.h"
#include "foundation/charmap.h"
#include "foundation/text_string.h"
#include "gui/gadget_measure.h"
#include "gui/theme.h"
#include "player/playlist_rows.h"
#include "player/playlist_window.h"
#include "scene/scene_record.h"
#include "scene/thumbnail_record.h"

namespace {

constexpr uint32_t kModeCurrent = 1, kModeHitTest = 16, kModeTip = 32;
constexpr uint32_t kSceneNameBytes = 32;
constexpr int32_t kColumnLeast = 5;  // rows this high or lower draw no transition column

PlaylistWindow* window_of(ListRowDrawer* d) { return static_cast<PlaylistWindow*>(d->owner); }

// The row a text of the list's source belongs to, or none.
PlaylistRow* row_of(PlaylistWindow* w, const char* text, uint32_t* index) {
  if (!w->row_texts || !text) return nullptr;
  for (uint32_t i = 0; w->row_texts[i]; ++i) {
    if (w->row_texts[i] != text) continue;
    *index = i;
    for (PlaylistRow* r = w->rows; r; r = r->next)
      if (r->index == i) return r;
  }
  return nullptr;
}

void fill(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t code) {
  if (x2 <= x1 || y2 <= y1) return;
  const Rect r{x1, y1, x2, y2};
  draw_set_colour(code);
  draw_fill_rect(&r);
}

int32_t column_width(const PlaylistWindow* w) {
  return w->list.row_height > kColumnLeast ? std::max(4, w->list.row_height / 2) : 0;
}

// The names in the display's encoding (an accented letter's escape as the letter): the scene
// name cut to 32 bytes without splitting a character, and the x-sheet name.
struct RowNames {
  char scene[2 * kSceneNameBytes + 1];
  char xsheet[2 * kSceneNameBytes + 1];
};

RowNames row_names(const PlaylistRow* r) {
  const char* name = r->scene && r->scene->catalogue ? r->scene->catalogue : "";
  char cut[kSceneNameBytes + 1];
  text_copy_chars(name, cut, sizeof cut);
  RowNames names{};
  text_encode_into(cut, names.scene, sizeof names.scene, nullptr);
  text_encode_into(r->xsheet_name, names.xsheet, sizeof names.xsheet, nullptr);
  return names;
}

// The x-sheet's preview, fitted into the row's height less a pixel above and below and framed,
// with its right edge a margin inside right.
void thumbnail_draw(PlaylistWindow* w, const PlaylistRow* r, int32_t right, int32_t top) {
  if (!(w->flags & kPlaylistThumbnails) || !r->scene) return;
  const int32_t position = playlist_xsheet_position(r->scene, r->xsheet_name);
  const EntrySettingsBlock* record = position >= 0 ? thumbnail_record_at(r->scene, uint32_t(position)) : nullptr;
  int32_t sw = 0, sh = 0;
  if (!preview_record_size(record, &sw, &sh)) return;
  const uint32_t code = w->list.list_code;
  const int32_t room = w->list.row_height - 2 - 2 * theme_frame_scaled(code);
  int32_t tw = 0, th = 0;
  preview_thumbnail_fit(sw, sh, std::max(2, sw * std::max(room, 2) / sh), room, &tw, &th);
  const int32_t width = tw + 2 * theme_frame(code);
  const Rect box{right - w->list.row_text_x - width, top + 1, right - w->list.row_text_x, top + w->list.row_height - 1};
  preview_thumbnail_draw(w->list.gadget.window, r->scene, w->movie, uint32_t(position), box, code);
}

}  // namespace

int32_t playlist_thumbnail_row_height(uint32_t mode, int32_t list_width, int32_t text_row) {
  switch (mode) {
    case 1: {
      const int32_t v = gui_unscale(std::max(0, list_width)) * 10 / 32;
      if (v < 4 * text_row) return 2 * text_row;
      return std::min(v - 2 * text_row, 10 * text_row);
    }
    case 5: return 2 * text_row;
    case 7: return 3 * text_row;
    default: return text_row;
  }
}

void playlist_row_style_set(PlaylistWindow* w) {
  if (w->thumbnail_mode & 1) w->flags |= kPlaylistThumbnails;
  else w->flags &= ~kPlaylistThumbnails;
  if (w->built) {
    const int32_t width = w->list.view.x2 > w->list.view.x1 ? w->list.view.x2 - w->list.view.x1
                                                            : w->list.gadget.box.rect.x2 - w->list.gadget.box.rect.x1;
    w->list.row_height = playlist_thumbnail_row_height(w->thumbnail_mode, width, w->text_row_height);
    // The end marker row stands only for the place behind the last entry.
    w->list.last_row_height = 1;
  }
  w->row_drawer = ListRowDrawer{};
  w->row_drawer.measure = playlist_row_measure;
  w->row_drawer.paint = playlist_row_draw;
  w->row_drawer.owner = w;
  w->list.row_drawer = &w->row_drawer;
}

int32_t playlist_row_measure(ListRowDrawer* d) {
  PlaylistWindow* w = window_of(d);
  d->height = w->list.row_height;
  uint32_t index = 0;
  const PlaylistRow* r = row_of(w, d->text, &index);
  // The end marker only stands for the place behind the last entry.
  if (r && (r->flags & kPlaylistRowEnd)) d->height = 1;
  if (!r || (r->flags & kPlaylistRowEnd)) return 0;
  const RowNames names = row_names(r);
  draw_set_font(w->list.row_text_code);
  Rect a{}, b{};
  text_extent(names.scene, uint32_t(std::strlen(names.scene)), &a);
  text_extent(names.xsheet, uint32_t(std::strlen(names.xsheet)), &b);
  return column_width(w) + 3 * w->list.row_text_x + (a.x2 - a.x1) + (b.x2 - b.x1) + w->list.row_height;
}

int32_t playlist_row_draw(ListRowDrawer* d) {
  if (d->mode & (kModeHitTest | kModeTip)) return -1;
  PlaylistWindow* w = window_of(d);
  uint32_t index = 0;
  const PlaylistRow* r = row_of(w, d->text, &index);
  if (!r || (r->flags & kPlaylistRowEnd)) return 0;
  const ListGadget& l = w->list;
  const int32_t left = d->x - d->row.x1, top = d->y;
  const int32_t bottom = top + d->row.y2, right = d->x + d->row.x2;
  uint32_t background = d->background, ink = d->foreground;
  const bool selected = index >= w->select_first && index < w->select_end;
  if (selected && !(d->mode & kModeCurrent)) {
    background = theme_role(l.list_code, THEME_ROLE_HILIGHT);
    ink = theme_role(l.list_code, THEME_ROLE_TEXT);
    fill(d->x, top, right, bottom, background);
  }
  const int32_t c = column_width(w);
  if (c > 0) {
    // Two vertical lines; a point closes the column at the top for a transition coming in and
    // at the bottom for one going out, so that joined entries read as connected.
    const int32_t x1 = left + 1, x2 = left + c - 2;
    draw_set_colour(ink);
    draw_line(x1, top, x1, bottom - 1);
    draw_line(x2, top, x2, bottom - 1);
    const int32_t quarter = std::max(1, l.row_height / 4);
    if (r->flags & kPlaylistRowFromPrevious) fill(x1, top, x2 + 1, top + quarter, ink);
    if (r->flags & kPlaylistRowIntoNext) fill(x1, bottom - quarter, x2 + 1, bottom, ink);
  }
  const RowNames names = row_names(r);
  draw_set_font(l.row_text_code);
  draw_set_colour(ink);
  const int32_t baseline = top + l.row_baseline;
  int32_t x = left + c + l.row_text_x;
  draw_text(names.scene, uint32_t(std::strlen(names.scene)), x, baseline);
  Rect a{};
  text_extent(names.scene, uint32_t(std::strlen(names.scene)), &a);
  x += (a.x2 - a.x1) + l.row_height;
  draw_text(names.xsheet, uint32_t(std::strlen(names.xsheet)), x, baseline);
  thumbnail_draw(w, r, right, top);
  return 0;
}
