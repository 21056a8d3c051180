// Button faces: the common set-up, the face layout, the face painter, and the popup choice
// menu's opening, placement and painting.
#include <algorithm>
#include <cstring>

#include "display/draw_target.h"
#include "display/theme_fonts.h"
#include "foundation/text_string.h"
#include "gui/backing_store.h"
#include "gui/button.h"
#include "gui/gadget_draw_frame.h"
#include "gui/gadget_measure.h"
#include "gui/message_codes.h"
#include "gui/rect_ops.h"
#include "gui/styled_frame.h"
#include "gui/theme.h"
#include "gui/window_paint.h"

namespace {

constexpr uint64_t kButtonGadgetFlags = 386;
constexpr uint32_t kPopupElement = 0xC60, kPopupInactiveElement = 0xCE0, kButtonElement = 0x80;
// popup_open refuses 64 or more texts, so the highlight number kept in BUTTON_HIGHLIGHT fits its
// six bits. With 63 texts the last entry gets the number 63, both in a plain popup (62 + 1) and in
// a menu list, where 62 entries remain after the caption (61 + 1 + 1). Raising the limit needs a
// wider field.
constexpr int32_t kPopupMaxEntries = 64;

uint32_t look_of(const ButtonGadget* b) { return b->gadget.box.theme_code; }
GadgetValue* value_of(const ButtonGadget* b) { return static_cast<GadgetValue*>(b->gadget.value); }
bool is_menu_list(const ButtonGadget* b) { return b->button_flags & BUTTON_MENU_LIST; }

// The hit box is relative to the gadget's top left and holds what button_layout last stored, so it
// is stale until the layout has run after a resize.
Rect hit_rect(const ButtonGadget* b) {
  const GadgetRecord& g = b->gadget;
  return {g.hit_x0, g.hit_y0, g.hit_x1, g.hit_y1};
}

// Measuring needs a current draw target and font. Both are set between draw_push and draw_pop, so
// a caller that is itself in the middle of drawing gets its own back.
Rect texts_extent(const ButtonGadget* b, uint32_t font) {
  DrawStackEntry entry;
  draw_push(&entry, &b->gadget.window->target);
  draw_set_font(font);
  Rect r;
  value_texts_extent(value_of(b), &r);
  draw_pop();
  return r;
}

// The extent of the text the face shows: a menu list shows its first text, its other texts are
// the entries of its popup.
Rect face_text_extent(const ButtonGadget* b, uint32_t font, const Rect& texts) {
  const char* text = value_of(b) ? value_text(value_of(b), 0) : nullptr;
  // A menu list whose first text is absent or empty falls back to the extent passed in, as do the
  // other kinds of button.
  if (!is_menu_list(b) || !text || !*text) return texts;
  DrawStackEntry entry;
  draw_push(&entry, &b->gadget.window->target);
  draw_set_font(font);
  Rect r{};
  text_extent(text, text_length(text), &r);
  draw_pop();
  return r;
}

// A drawer draws the popup's entries; it draws the face too unless the button keeps its own.
bool drawer_usable(const ButtonGadget* b) { return b->face_drawer != nullptr; }
bool face_drawer_usable(const ButtonGadget* b) {
  return b->face_drawer && !(b->button_flags & BUTTON_NO_DRAWER_FACE);
}

// Fills the fields that measuring and painting share. content, entry, clip, face, x and y are left
// as the previous call set them, so each caller must set those it relies on after this and before
// calling the drawer.
void drawer_fill(ButtonGadget* b, uint32_t code, uint32_t mode, const char* text) {
  FaceDrawer* d = b->face_drawer;
  d->text = text;
  d->look = look_of(b);
  d->face_code = code;
  d->text_code = theme_role(code, THEME_ROLE_TEXT);
  d->font = b->face_code;
  d->value = value_of(b) ? value_of(b)->value : 0;
  d->mode = mode;
  d->frame = theme_frame(look_of(b));
  d->frame_scaled = theme_frame_scaled(look_of(b));
  d->owner = b;
}

// Computes the triangle of the menu mark and its inset outline. The points are relative to the
// bottom right corner of the face, hence the negative coordinates, and button_face_draw passes
// that corner as the origin. A mark_count of 0 makes the painter draw a small framed box instead.
void mark_polygons(ButtonGadget* b, int32_t f, int32_t fv) {
  Rect hit = hit_rect(b);
  int32_t mw = b->mark_width;
  uint32_t look = look_of(b);
  b->mark_count = 0;
  if (is_menu_list(b)) {
    int32_t c = std::min(gui_scale(mw), hit.y2 - hit.y1);
    // The vertical frame gains one pixel when scaling has rounded it down too far, judged by
    // comparing eight scaled frames with the scaled size of nearly eight unscaled ones.
    int32_t g = fv + (8 * fv < gui_scale(8 * f - 1) ? 1 : 0);
    b->mark[0] = {-2 * f, -2 * g};
    // The menu list's mark is a right-angled triangle in the lower right corner. With f = 1 and a
    // mark width of 15 its bottom edge runs from 2 - 10 - 1 = -9 to -2.
    b->mark[1] = {2 * f - 2 * mw / 3 - 1, -2 * g};
    b->mark[2] = {-2 * f, -2 * g - c / 2};
    b->mark_count = polygon_offset(b->mark, b->mark_inset, 3, f, g) > 0 ? 3 : 0;
  } else if (theme_complexity(look | 3) > 1) {
    int32_t u = mw, q = hit.y2 - hit.y1;
    // The other marks point downwards. With a mark width of 16, a hit height of 20 and f = 1 the
    // tip is at (-8, -5) and the upper corners are at (-12, -15) and (-4, -15).
    b->mark[0] = {u / 2 - u, -q / 4};
    b->mark[1] = {4 * f - u, -q / 4 - q / 2};
    b->mark[2] = {-4 * f, -q / 4 - q / 2};
    int32_t inset = std::max(f, theme_frame(look | 3));
    b->mark_count = polygon_offset(b->mark, b->mark_inset, 3, inset, fv) > 0 ? 3 : 0;
  }
}

// The face code, text code and mode of the button's present state.
struct FaceState {
  uint32_t code, text_code, mode;
};

// Derives the colours and drawer mode from the gadget's flags in a fixed order: pointer and press
// first, then the on state, then the inactive look, which recolours whatever the earlier steps
// chose.
FaceState face_state(const ButtonGadget* b) {
  const GadgetRecord& g = b->gadget;
  uint32_t L = look_of(b);
  bool pressed = g.flags & GADGET_GRAB, over = g.flags & GADGET_HOVER;
  bool inactive = g.flags & GADGET_INACTIVE_LOOK;
  FaceState s{L, 0, FACE_NORMAL};
  // In the simplest themes hovering changes nothing and a press shows wherever the pointer is. In
  // the others a pressed button looks pressed only while the pointer is over it, and falls back to
  // the normal face when the pointer is dragged off.
  if (theme_complexity(L) < 2) {
    if (pressed) {
      s.code = theme_code_on(L) | THEME_PLANE_SELECT;
      s.mode = FACE_PRESSED | FACE_HOVER;
    }
  } else if (over && pressed) {
    s.code = theme_code_on(L | THEME_PLANE_SELECT);
    s.mode = FACE_PRESSED | FACE_HOVER;
  } else if (over) {
    s.code = L | THEME_PLANE_SELECT;
    s.mode = FACE_HOVER;
  }
  if (b->button_flags & BUTTON_STATE) {
    if (b->button_flags & BUTTON_ON) {
      // At this point the mode is 0, 2 or 10, so the bit of FACE_ON is clear and adding it equals
      // setting it.
      s.code = theme_code_on(s.code | THEME_PLANE_SELECT);
      s.mode += FACE_ON;
    } else {
      // A state button that is off drops the select plane again, so hovering does not make it
      // resemble one that is on. The hover bit stays in the mode for a face drawer to use.
      s.code &= ~THEME_PLANE_SELECT;
    }
  }
  // Taken before the inactive step, so it is the text colour of the active state. button_face_draw
  // greys it itself or draws the text engraved.
  s.text_code = theme_role((b->face_code & ~0x1Fu) | (s.code & 0x18), THEME_ROLE_TEXT);
  if (inactive) {
    s.code = theme_code_inactive(s.code);
    s.mode |= FACE_INACTIVE;
  }
  if ((b->button_flags & BUTTON_LIT) && (s.code & THEME_PLANE_SELECT)) s.mode |= FACE_LIT;
  return s;
}

void fill_rect(const Rect& r) { rect_fill_clipped(nullptr, &r); }

}  // namespace

bool popup_is_open(const GadgetRecord* popup) {
  // The handler is checked before the cast because owner points to a ButtonGadget only for gadgets
  // that button_setup prepared, and that sets both fields together.
  if (!popup || popup->handler != button_handler) return false;
  return static_cast<const ButtonGadget*>(popup->owner)->button_flags & BUTTON_POPUP_OPEN;
}

// Resets the button completely and works out its minimum size. Flags, face drawer, polygons and
// margins set before this call are lost, so a constructor must set them afterwards.
ButtonGadget* button_setup(ButtonGadget* b, GadgetValue* value, WindowRecord* window,
                           uint32_t element, uint32_t face_code) {
  GadgetRecord& g = b->gadget;
  gadget_init(&g);
  // Clears what follows the gadget record, which gadget_init has just filled. This relies on
  // gadget being the first member and on the remaining members being plain data for which zero
  // bytes mean none.
  std::memset(reinterpret_cast<char*>(b) + sizeof(GadgetRecord), 0,
              sizeof(ButtonGadget) - sizeof(GadgetRecord));
  g.window = window;
  g.value = value;
  g.handler = button_handler;
  g.owner = b;
  g.flags = kButtonGadgetFlags;
  uint32_t W = window->style;
  g.box.colour = W;
  uint32_t look = element | (W & THEME_LOOK_DIALOG);
  g.box.theme_code = look;
  b->face_code = face_code ? face_code : look;
  int32_t f = theme_frame(look), fv = theme_frame_scaled(look);
  int32_t width, height;
  // Room for the text plus frames and padding. With both frames 1, a 40 by 12 text gives 40 + 4 +
  // 2 = 46 by 12 + 2 + 4 = 18, before an outline adds 2 and a shadow 1 each way. Without a value
  // the size comes from the frames alone.
  if (value) {
    Rect R = texts_extent(b, b->face_code);
    width = R.x2 - R.x1 + 4 * f + 2;
    height = R.y2 - R.y1 + 2 * fv + 4;
  } else {
    width = 8 * f + 8;
    height = 8 * fv + 8;
  }
  uint32_t style = theme_style(look);
  if (style & STYLE_OUTLINE) width += 2, height += 2;
  if (style & STYLE_SHADOW) width += 1, height += 1;
  g.box.min_width = width;
  g.box.min_height = height;
  g.box.natural = 9999;
  if (theme_complexity((look & ~7u) | 1) > 3) b->button_flags |= BUTTON_LIT;
  // Follows half the button's height but stays between 8 f + 5 and 16 f + 12, so with f = 1 it
  // lies between 13 and 28 however tall the text is.
  b->mark_width = std::min(16 * f + 12, std::max(5, gui_unscale(height / 2)) + 8 * f);
  return b;
}

// Turns the gadget's rect into the hit box, text position, text reach and polygon insets that the
// painter uses, closes a popup whose button may have moved, and then paints. It must run again
// after a change of rect, texts, margins or flags that affect the placing.
void button_layout(ButtonGadget* b) {
  GadgetRecord& g = b->gadget;
  int32_t width = g.box.rect.x2 - g.box.rect.x1, height = g.box.rect.y2 - g.box.rect.y1;
  g.hit_x0 = b->hit_margins[0];
  g.hit_y0 = b->hit_margins[1];
  g.hit_x1 = width - b->hit_margins[2];
  g.hit_y1 = height - b->hit_margins[3];
  // Cleared first because the flag is worked out anew below; otherwise a button that had once been
  // narrow would stay without its mark after growing.
  b->button_flags &= ~BUTTON_NO_MARK_ROOM;
  uint32_t look = look_of(b);
  int32_t f = theme_frame(look), fv = theme_frame_scaled(look);
  Rect hit = hit_rect(b);
  // The drawer answers through content how far its face reaches. The painter widens its area to
  // text_right and text_bottom, so a measure that answers too little gets its drawing cut off.
  if (face_drawer_usable(b)) {
    drawer_fill(b, b->face_code, FACE_NORMAL, nullptr);
    b->face_drawer->content = {0, 0, width, height};
    b->face_drawer->entry = -1;
    b->face_drawer->measure(b->face_drawer);
    b->text_right = b->face_drawer->content.x2;
    b->text_bottom = b->face_drawer->content.y2;
  } else if (b->button_flags & BUTTON_PAD) {
    b->text_right = width;
    b->text_bottom = height;
  } else {
    Rect R = texts_extent(b, b->face_code);
    // With BUTTON_FIXED_TEXT the position set by the owner is kept, and only the reach of the text
    // is worked out from it.
    if (!(b->button_flags & BUTTON_FIXED_TEXT)) {
      int32_t px;
      // A marked button has its text at the left, leaving the right for the mark. Others centre
      // it, and a menu list does so without going further left than the same margin.
      if ((b->button_flags & (BUTTON_MENU_LIST | BUTTON_MARK)) == BUTTON_MARK) {
        px = 4 * f + 2;
      } else {
        px = (hit.x1 + hit.x2 + R.x1 - R.x2) / 2;
        if (is_menu_list(b)) px = std::max(px, 4 * f + 2);
      }
      int32_t py = (hit.y1 + hit.y2 + R.y1 - R.y2) / 2;
      // Subtracting the extent's left edge turns the wanted ink position into a drawing origin.
      // For a hit box from 0 to 100 and ink from 2 to 42, px is 30 and text_x is 28, so the ink
      // covers 30 to 70.
      b->text_x = std::max(px, 0) - R.x1;
      b->text_y = std::max(py, 0) - R.y1;
    }
    // The face covers its own text where it reaches past the button, never the widest entry
    // of a menu list's popup: drawn that wide, the face would wipe out its neighbours.
    const Rect shown = face_text_extent(b, b->face_code, R);
    b->text_right = shown.x2 + b->text_x;
    b->text_bottom = shown.y2 + b->text_y;
    // The mark is dropped when the text reaches into its strip and the button is narrower than two
    // marks. With a mark width of 17 and a hit box from 0 to 30, text ending at 20 passes 30 - 17
    // = 13, so the mark goes. On a wider button the mark stays and covers the end of the text.
    if (!is_menu_list(b) && hit.x2 - b->mark_width < b->text_right &&
        hit.x2 - hit.x1 < 2 * b->mark_width)
      b->button_flags |= BUTTON_NO_MARK_ROOM;
  }
  // The frames must leave some inside, or the insets would turn inside out. A gadget marked too
  // small keeps its old insets.
  if (2 * f < width && 2 * fv < height) {
    g.flags &= ~GADGET_TOO_SMALL;
    if (!(b->button_flags & BUTTON_OWN_POLYGONS)) {
      if (b->button_flags & BUTTON_MARK) {
        mark_polygons(b, f, fv);
      } else {
        if (b->face_points && b->face_count > 0)
          polygon_offset(b->face_points, b->face_inset, b->face_count, f, fv);
        // The on polygon is inset by the frame of the selected look, which may differ in thickness
        // from the normal one.
        if (b->on_points && b->on_count > 0)
          polygon_offset(b->on_points, b->on_inset, b->on_count,
                         theme_frame(look | THEME_PLANE_SELECT),
                         theme_frame_scaled(look | THEME_PLANE_SELECT));
      }
    }
  } else {
    g.flags |= GADGET_TOO_SMALL;
  }
  // The popup was placed for the old rect, so a new layout closes it, except while a press grab is
  // still running.
  if ((b->button_flags & BUTTON_POPUP_OPEN) && !(g.flags & GADGET_PRESS_GRAB)) {
    b->button_flags &= ~BUTTON_POPUP_OPEN;
    if (g.window) window_overlay_remove(g.window);
  }
  button_face_draw(b, nullptr);
}

// Paints the face from the inside out: fill, then text or drawer, then the mark's strip, the
// frame, and last the mark and polygon. Later steps cover what earlier ones let run over, so the
// order matters. It changes no layout fields and depends on button_layout having set them.
void button_face_draw(ButtonGadget* b, const Rect* clip) {
  GadgetRecord& g = b->gadget;
  Rect area = g.box.rect;
  // Text may reach past the button's rect, and the area must include that part or it would be
  // clipped.
  area.x2 = std::max(area.x2, area.x1 + b->text_right);
  area.y2 = std::max(area.y2, area.y1 + b->text_bottom);
  GadgetDrawFrame frame;
  if (!gadget_draw_begin(&g, &area, clip, &frame)) return;
  uint32_t look = look_of(b), background = g.box.colour;
  FaceState s = face_state(b);
  bool inactive = g.flags & GADGET_INACTIVE_LOOK;
  bool tab = b->button_flags & BUTTON_TAB, on = b->button_flags & BUTTON_ON;
  // The frame's offsets are subtracted to get from window coordinates to those of the target being
  // drawn.
  int32_t x0 = g.box.rect.x1 - frame.ox, y0 = g.box.rect.y1 - frame.oy;
  Rect hit = hit_rect(b);
  Rect face = {x0 + hit.x1, y0 + hit.y1, x0 + hit.x2, y0 + hit.y2};
  int32_t f = theme_frame(look), fv = theme_frame_scaled(look);
  uint32_t style = theme_style(s.code);
  bool polygon_face = b->face_count > 0 && !(b->button_flags & BUTTON_MARK);
  Rect inner;
  // A tab's face grows by one frame on both sides, overlapping its neighbours, while its inside
  // begins one frame within the hit box and runs to the bottom edge, as a tab has no lower frame.
  if (tab) {
    face.x1 -= f;
    face.x2 += f;
    inner = {face.x1 + 2 * f, face.y1 + fv, face.x2 - 2 * f, face.y2};
  } else {
    int32_t extra = ((style & STYLE_OUTLINE) ? 1 : 0) + ((style & STYLE_SHADOW) ? 1 : 0);
    int32_t l = f + extra, t = fv + extra, r = f + extra, btm = fv + extra;
    // For round-capped styles four gadget flags each thin or remove the border of one side. The
    // same four bits are passed on in frame_style further down, so the inside and the drawn frame
    // have to be changed together.
    if ((style & STYLE_BASE_MASK) == STYLE_ROUNDCAP) {
      if (g.flags & 0x2000) l = 1;
      if (g.flags & 0x4000) t = 1;
      if (g.flags & 0x8000) r = 0;
      if (g.flags & 0x10000) btm = 0;
    } else if (style & STYLE_SHADOW) {
      if (g.flags & 0x8000) r -= 1;
      if (g.flags & 0x10000) btm -= 1;
    }
    inner = {face.x1 + l, face.y1 + t, face.x2 - r, face.y2 - btm};
  }
  uint32_t fill_code = tab && on ? b->disabled_entries : s.code;
  // The polygon need not cover the whole rect, so the background is laid down first and shows in
  // the corners.
  if (polygon_face) {
    draw_set_colour(background);
    fill_rect(face);
  } else {
    draw_set_colour(fill_code);
    fill_rect(inner);
  }
  GadgetValue* value = value_of(b);
  bool pad = b->button_flags & BUTTON_PAD;
  const char* text = nullptr;
  // A menu list's face keeps showing its caption, text 0; the other kinds show the text of the
  // current choice. A pad or a button without a value has no text.
  if (value && !pad) text = value_text(value, is_menu_list(b) ? 0 : value->choice);
  if (face_drawer_usable(b)) {
    drawer_fill(b, s.code, s.mode, text);
    b->face_drawer->content = {0, 0, g.box.rect.x2 - g.box.rect.x1, g.box.rect.y2 - g.box.rect.y1};
    b->face_drawer->entry = -1;
    b->face_drawer->measure(b->face_drawer);
    b->face_drawer->clip = frame.area;
    b->face_drawer->face = face;
    b->face_drawer->x = x0 + b->text_x;
    b->face_drawer->y = y0 + b->text_y;
    b->face_drawer->paint(b->face_drawer);
  } else if (text) {
    draw_set_font(b->face_code);
    // A lit face moves its text down by one pixel.
    int32_t tx = x0 + b->text_x, ty = y0 + b->text_y + ((s.mode & FACE_LIT) ? 1 : 0);
    if (inactive && theme_complexity(s.text_code) < 4) {
      text_draw_engraved(text, tx, ty, theme_role(b->face_code, THEME_ROLE_TEXT), background);
    } else {
      uint32_t colour = s.text_code;
      if (inactive) colour = theme_code_inactive(colour);
      if (tab) {
        if (on) colour = theme_complexity(0x80) < 2
                             ? theme_role(b->disabled_entries, THEME_ROLE_TEXT)
                             : (b->face_code | 0x12);
      }
      draw_set_colour(colour);
      draw_text(text, text_length(text), tx, ty);
    }
  }
  bool mark = (b->button_flags & BUTTON_MARK) && !(b->button_flags & BUTTON_NO_MARK_ROOM);
  bool triangle = theme_complexity(look | 3) > 1 && b->mark_count > 0;
  if (mark && !is_menu_list(b)) {
    // Clears the strip under the mark with the face colour, so that long text ends before it. With
    // a mark width of 17 a triangle takes 34 / 3 + 3 = 14 pixels and the box 19.
    int32_t room = triangle ? 2 * b->mark_width / 3 + 3 : b->mark_width + 2;
    draw_set_colour(s.code);
    fill_rect({std::max(inner.x1, face.x2 - room), inner.y1, inner.x2, inner.y2});
  }
  if (!polygon_face) {
    draw_set_colour(background);
    // Painted after the text, so text running into the border is covered by the background and the
    // frame.
    rect_fill_around(&face, &inner);
    uint32_t frame_style = style;
    if (inactive) frame_style |= 0x200;
    if ((style & STYLE_BASE_MASK) == STYLE_ROUNDCAP) {
      if (g.flags & 0x2000) frame_style |= 0x400;
      if (g.flags & 0x4000) frame_style |= 0x800;
      if (g.flags & 0x8000) frame_style |= 0x1000;
      if (g.flags & 0x10000) frame_style |= 0x2000;
    }
    frame_draw_styled(&face, &inner, s.code, frame_style, background);
    if (tab) {
      int32_t base = std::max(1, theme_frame_scaled(look));
      draw_set_colour(look | THEME_ROLE_TOPEDGE);
      // A tab that is on gets its base line only beneath its two side edges, leaving the middle
      // open towards what lies below; the others get the full line.
      if (on) {
        fill_rect({face.x1, face.y2 - base, face.x1 + f, face.y2});
        fill_rect({face.x2 - f, face.y2 - base, face.x2, face.y2});
      } else {
        fill_rect({face.x1, face.y2 - base, face.x2, face.y2});
      }
    }
  }
  if (mark) {
    // The same corner that mark_polygons measures from.
    PolygonOrigin origin{face.x2, face.y2, gui_pixel_height(), gui_pixel_width()};
    if (is_menu_list(b) && b->mark_count) {
      polygon_framed_fill(b->mark, b->mark_inset, 3, &origin, s.code,
                          theme_style((s.code ^ THEME_PLANE_SELECT) | 3), 0);
    } else if (!triangle) {
      // The box for themes without a triangle, centred vertically. With a mark width of 17, f = 1
      // and a face ending at 100 it is 8 wide and runs from 89 to 97.
      int32_t side = std::max(4, b->mark_width / 2);
      int32_t cy = (face.y1 + face.y2) / 2;
      Rect box = {face.x2 - f - 2 - side, cy - side / 2, face.x2 - f - 2, cy - side / 2 + side};
      Rect box_inner = {box.x1 + 1, box.y1 + 1, box.x2 - 1, box.y2 - 1};
      box_fill_framed(&box, &box_inner, s.code, theme_style(s.code) | 1, s.code);
    } else {
      polygon_framed_fill(b->mark, b->mark_inset, 3, &origin, s.code,
                          theme_style((s.code ^ THEME_PLANE_SELECT) | 3), 0);
    }
  }
  if (polygon_face) {
    // The on polygon also serves as the pressed look, wherever the pointer is during the grab.
    // Without one the normal polygon is drawn in the state's colours.
    bool use_on = (on || (g.flags & GADGET_GRAB)) && b->on_count > 0;
    PolygonOrigin origin{face.x1, face.y1, gui_pixel_height(), gui_pixel_width()};
    polygon_framed_fill(use_on ? b->on_points : b->face_points,
                        use_on ? b->on_inset : b->face_inset, use_on ? b->on_count : b->face_count,
                        &origin, s.code,
                        theme_complexity(look) > 1 ? theme_style(look) : 0, 0);
  }
  gadget_draw_end(&frame);
}

namespace {

// Opening, hit testing and painting all take their frame sizes from this code, so they agree on
// where the cells lie. It changes with the inactive look and the gadget's low look bits.
uint32_t popup_code(const ButtonGadget* b) {
  if (theme_complexity(kButtonElement) <= 0) return kButtonElement | (look_of(b) & 0x1F);
  uint32_t element =
      (b->gadget.flags & GADGET_INACTIVE_LOOK) ? kPopupInactiveElement : kPopupElement;
  return element | (look_of(b) & 0x1F);
}

// Rounds up: 10 entries in 3 columns give 4 rows, filled 4, 4 and 2. The lower bound of 1 avoids a
// division by zero before a popup has been opened, when popup_columns is still 0.
int32_t rows_per_column(const ButtonGadget* b) {
  int32_t columns = std::max<int32_t>(1, b->popup_columns);
  return (b->popup_entries + columns - 1) / columns;
}

int popup_overlay_painter(WindowRecord* window) {
  popup_paint(window, nullptr);
  return 0;
}

}  // namespace

Rect popup_rect(const ButtonGadget* b) { return b->gadget.window->overlay_rect; }

// Cells are numbered down each column from 0, and a menu list's caption is not among them, so
// callers add one to get the text number. With 10 entries in 3 columns of 4, column 1 and row 2
// give 6, while column 2 and row 3 give 11, an empty cell, so -1.
int32_t popup_entry_at(ButtonGadget* b, int32_t x, int32_t y) {
  Rect r = popup_rect(b);
  uint32_t P = popup_code(b);
  int32_t pf = theme_frame(theme_role(P, 1)), pfv = theme_frame_scaled(theme_role(P, 1));
  int32_t dx = x - r.x1 - pf, dy = y - r.y1 - pfv;
  // Negative offsets must be caught before dividing, since division rounds towards zero and would
  // put a point on the frame into the first cell.
  if (dx < 0 || dy < 0 || b->popup_col_width <= 0 || b->popup_row_height <= 0) return -1;
  int32_t column = dx / b->popup_col_width, row = dy / b->popup_row_height;
  int32_t rows = rows_per_column(b);
  if (column >= b->popup_columns || row >= rows) return -1;
  int32_t entry = column * rows + row;
  return entry < b->popup_entries ? entry : -1;
}

// Sizes a cell, picks the number of columns, finds a place in the window and hands the popup over
// as the window's overlay. A failing return leaves the window and BUTTON_POPUP_OPEN as they were,
// though popup_entries and the cell sizes may already be changed.
Status popup_open(ButtonGadget* b, int32_t x, int32_t y, int at_point) {
  GadgetRecord& g = b->gadget;
  WindowRecord* window = g.window;
  uint32_t P = popup_code(b);
  int32_t pf = theme_frame(theme_role(P, 1)), pfv = theme_frame_scaled(theme_role(P, 1));
  bool pad = b->button_flags & BUTTON_PAD;
  GadgetValue* value = value_of(b);
  int32_t n;
  Rect R;
  int32_t across, down;
  bool placed_pad = false;
  if (pad) {
    n = is_menu_list(b) ? 2 : 1;
    int32_t f = theme_frame(look_of(b)), fv = theme_frame_scaled(look_of(b));
    // Unless a drawer moves it, the inside of a pad is as large as the button less its frames.
    R = {0, 0, g.box.rect.x2 - g.box.rect.x1 - 2 * f, g.box.rect.y2 - g.box.rect.y1 - 2 * fv};
    if (drawer_usable(b) && b->face_drawer->pad_place) {
      drawer_fill(b, P, FACE_POPUP, nullptr);
      b->face_drawer->content = R;
      b->face_drawer->entry = 0;
      b->face_drawer->pad_place(b->face_drawer);
      R = b->face_drawer->content;
      // An empty rect from the drawer means that no popup opens.
      if (R.x2 <= R.x1 || R.y2 <= R.y1) return STATUS_NONE;
      placed_pad = true;
    }
    across = down = 0;
  } else {
    DrawStackEntry entry;
    draw_push(&entry, &window->target);
    draw_set_font(P & ~7u);
    n = value_texts_extent(value, &R);
    draw_pop();
    // Padding added to the widest text. popup_paint uses half of it, 4 pf + 4 and 2 pfv + 1, as
    // the text's offset in the cell, so the two must change together.
    across = 8 * pf + 8;
    down = 4 * pfv + 2;
    if (drawer_usable(b)) {
      drawer_fill(b, P, FACE_POPUP, nullptr);
      b->face_drawer->content = R;
      b->face_drawer->entry = -1;
      b->face_drawer->measure(b->face_drawer);
      extent_union(&b->face_drawer->content, &R);
    }
  }
  if (n >= kPopupMaxEntries) return STATUS_REFUSED;
  if (is_menu_list(b)) {
    // A menu list needs its caption and at least one more text; the caption is then taken off the
    // count.
    if (!pad && n < 2) return STATUS_REFUSED;
    if (!pad) --n;
  }
  b->popup_entries = uint8_t(n);
  b->popup_col_width = R.x2 - R.x1 + across;
  b->popup_row_height = R.y2 - R.y1 + down;
  int32_t W = window->width, H = window->height;
  int32_t rows_fit = b->popup_row_height > 0 ? (H - 2 * pfv) / b->popup_row_height : 0;
  // Fewer than 16 entries start with one column, 16 to 31 with two. If the window is low there are
  // more, keeping one row spare: 20 entries where 8 rows fit give (20 + 6) / 7 = 3 columns of 7
  // rows.
  int32_t columns = n / 16 + 1;
  if (rows_fit > 1) columns = std::max(columns, (n + rows_fit - 2) / (rows_fit - 1));
  int32_t left = 0, top = 0, w = 0, h = 0;
  // A choice beyond the last entry is treated as the last one, so that placing the popup over it
  // stays within the grid.
  uint32_t current = value ? std::min<uint32_t>(value->choice, uint32_t(std::max(n - 1, 0))) : 0;
  bool choice = (b->button_flags & BUTTON_CHOICE) && !is_menu_list(b);
  const Rect& br = g.box.rect;
  // The loop repeats only when the popup is too wide, with one column fewer each time. That makes
  // it taller, so it ends in a fit or in STATUS_NONE.
  for (;;) {
    int32_t rows = (n + columns - 1) / columns;
    w = b->popup_col_width * columns + 2 * pf;
    h = b->popup_row_height * rows + 2 * pfv;
    if (pad) {
      // Checked before the clamps below, which need an upper bound that is not negative.
      if (w > W || h > H) return STATUS_NONE;
      if (at_point) {
        left = x;
        top = y;
      } else if (placed_pad) {
        // The drawer placed the pad's inside; its frame goes round it.
        left = br.x1 + R.x1 - pf;
        top = br.y1 + R.y1 - pfv;
      } else {
        left = br.x1 + R.x1;
        top = br.y1 + R.y1;
      }
      // A pad stays inside the window.
      left = std::clamp(left, 0, W - w);
      top = std::clamp(top, 0, H - h);
      break;
    }
    if (at_point) {
      // Opens to the lower right of the point. At the window's edge it is pushed back, and if it
      // would then cover the point it flips to the other side. With W = 800, w = 120, x = 700, pf
      // = 1 and R.x1 = 0, 704 becomes 680, which covers 700, so left ends at 576.
      left = x + R.x1 + 2 * pf + 2;
      top = y + R.y1 + 2 * pfv + 2;
      if (left + w > W) {
        left = W - w;
        if (x + 1 >= left) left = x - w - 2 * pf - 2;
      }
      if (top + h > H) {
        top = H - h;
        if (y + 1 >= top) top = y - h - 2 * pfv - 2;
      }
      left = std::max(left, 0);
      top = std::max(top, 0);
      break;
    }
    bool placed = false;
    // A choice popup is shifted so that its current entry lies over the button. With 4 rows and
    // entry 6 current, that is one column to the left and two rows up. If this leaves the window,
    // the general placing is used, separately for each direction.
    if (choice) {
      int32_t column = int32_t(current) / rows;
      left = br.x1 - column * b->popup_col_width;
      placed = left >= 0 && left + w <= W;
    }
    if (!placed) {
      // Tries the button's left edge, then its right edge, then a place between, and at last the
      // middle. With W = 300, w = 250 and a button from 60 to 200, the attempts give 310 as right
      // end, then -50, then 0, and finally 25.
      if (br.x1 + w < W - 10) {
        left = br.x1;
      } else {
        left = br.x2 - w;
        if (left <= 9) {
          left = (W - w) - (W - br.x2) / 2;
          if (left < 10) left = (W - w) / 2;
        }
      }
    }
    if (w > W) {
      if (columns <= 1) return STATUS_NONE;
      --columns;
      continue;
    }
    bool vertical = false;
    if (choice) {
      int32_t row = int32_t(current) % rows;
      top = br.y1 - row * b->popup_row_height;
      vertical = top >= 0 && top + h <= H;
    }
    if (!vertical) {
      // Below the button if it ends before the window does, otherwise above it, and at the
      // window's top if neither fits.
      top = br.y2 + h < H ? br.y2 : br.y1 - h;
      if (top < 0) {
        if (h > H) return STATUS_NONE;
        top = 0;
      }
    }
    break;
  }
  b->popup_columns = uint8_t(columns);
  window->flags &= ~(WINDOW_OVERLAY_RECT | WINDOW_OVERLAY_SELF);
  window->overlay_painter = popup_overlay_painter;
  // popup_paint gets just the window and finds the button through overlay_data.
  window->overlay_data = b;
  b->button_flags &= ~BUTTON_HIGHLIGHT;
  Rect rect = {left, top, left + w, top + h};
  window->overlay_rect = rect;
  // popup_entry_at reads overlay_rect, popup_columns and the cell sizes, so these must be stored
  // first.
  int32_t entry = popup_entry_at(b, x, y);
  // The highlight is the text number plus one, with 0 for none. The first entry is 1 in a plain
  // popup and 2 in a menu list, whose text 0 is the caption.
  if (entry >= 0)
    b->button_flags |= uint64_t(entry + (is_menu_list(b) ? 1 : 0) + 1) << kButtonHighlightShift;
  window_cursor_set(window, 0);
  // popup_paint draws nothing without this flag, so it is set before the overlay is given to the
  // window.
  b->button_flags |= BUTTON_POPUP_OPEN;
  b->button_flags &= ~BUTTON_POPUP_STILL;
  window->flags &= ~WINDOW_OVERLAY;
  window_overlay_set(window, &rect);
  return STATUS_OK;
}

namespace {

// The inverse of popup_entry_at: entry 6 with 4 rows lies in column 1, row 2. It needs at least
// one entry, as it divides by the rows.
Rect popup_cell(const ButtonGadget* b, const Rect& r, int32_t pf, int32_t pfv, int32_t i) {
  int32_t rows = rows_per_column(b);
  int32_t column = i / rows, row = i % rows;
  Rect cell = {r.x1 + pf + column * b->popup_col_width, r.y1 + pfv + row * b->popup_row_height,
               0, 0};
  // The last column ends at the popup's frame instead of at its own width, so no strip stays
  // unpainted should the two differ.
  cell.x2 = column == b->popup_columns - 1 ? r.x2 - pf : cell.x1 + b->popup_col_width;
  cell.y2 = cell.y1 + b->popup_row_height;
  return cell;
}

}  // namespace

PopupEntryView popup_entry_view(const ButtonGadget* b, int32_t i) {
  uint32_t P1 = theme_role(popup_code(b), 1);
  GadgetValue* value = value_of(b);
  bool pad = b->button_flags & BUTTON_PAD;
  PopupEntryView view{};
  view.cell = popup_cell(b, popup_rect(b), theme_frame(P1), theme_frame_scaled(P1), i);
  view.text = pad ? nullptr : value_text(value, uint32_t(i + (is_menu_list(b) ? 1 : 0)));
  // A menu list has no current entry. Here the choice is compared as it is, so one beyond the last
  // entry marks none.
  view.current = !pad && value && !is_menu_list(b) && value->choice == uint32_t(i);
  // The mask has 32 bits; entries from 32 on cannot be greyed, and the test also keeps the shift
  // within its defined range.
  view.disabled = i < 32 && ((b->disabled_entries >> i) & 1);
  return view;
}

// Draws the cells that touch clip, or all of them if it is null, then the unused cells and the
// outer frame. It does nothing when the overlay has no button or the button's popup is closed.
void popup_paint(WindowRecord* window, const Rect* clip) {
  auto* b = static_cast<ButtonGadget*>(window->overlay_data);
  if (!b || !(b->button_flags & BUTTON_POPUP_OPEN)) return;
  Rect r = window->overlay_rect;
  uint32_t P = popup_code(b);
  uint32_t P1 = theme_role(P, 1);
  int32_t pf = theme_frame(P1), pfv = theme_frame_scaled(P1);
  int32_t rows = rows_per_column(b);
  int32_t highlight = int32_t((b->button_flags & BUTTON_HIGHLIGHT) >> kButtonHighlightShift);
  int32_t offset = is_menu_list(b) ? 1 : 0;
  DrawStackEntry entry;
  draw_push(&entry, &window->target);
  draw_set_font(P & ~7u);
  for (int32_t i = 0; i < b->popup_entries; ++i) {
    PopupEntryView view = popup_entry_view(b, i);
    const Rect& cell = view.cell;
    bool disabled = view.disabled, current = view.current;
    if (clip) {
      // The intersection is made on a copy, so a cell that is partly visible is still drawn with
      // its full rect.
      Rect test = cell;
      if (rect_intersect(clip, &test) != STATUS_OK) continue;
    }
    uint32_t code = disabled ? theme_code_inactive(P) : P;
    if (highlight == i + offset + 1 && theme_complexity(P | 1) >= 2) code |= THEME_PLANE_SELECT;
    uint32_t box_style = theme_style(theme_role(P, current ? 2 : 1));
    Rect inner = {cell.x1 + pf, cell.y1 + pfv, cell.x2 - pf, cell.y2 - pfv};
    if (current) {
      // The current entry has a frame of double thickness, so its inside shrinks twice as far.
      inner = {cell.x1 + 2 * pf, cell.y1 + 2 * pfv, cell.x2 - 2 * pf, cell.y2 - 2 * pfv};
      uint32_t base = box_style & STYLE_BASE_MASK;
      if (base == 0 || base == STYLE_ROUNDCAP) code = theme_role(code, THEME_ROLE_HILIGHT);
    }
    box_fill_framed(&cell, &inner, code, box_style, P);
    const char* text = view.text;
    if (drawer_usable(b)) {
      // Bit 1 of the mode marks the current entry and bit 2, the value of FACE_HOVER, the
      // highlighted one.
      drawer_fill(b, code, FACE_POPUP | (current ? 1 : 0) | (highlight == i + offset + 1 ? 2 : 0) |
                               (disabled ? FACE_INACTIVE : 0),
                  text);
      // The drawer is given the text number, so a menu list's first entry is 1.
      b->face_drawer->entry = i + offset;
      b->face_drawer->x = pf;
      b->face_drawer->y = pfv;
      b->face_drawer->clip = cell;
      b->face_drawer->face = inner;
      b->face_drawer->paint(b->face_drawer);
    } else if (text) {
      Rect ink;
      text_extent(text, text_length(text), &ink);
      int32_t tx = cell.x1 + 4 * pf + 4 - ink.x1, ty = cell.y1 + 2 * pfv + 1 - ink.y1;
      if (disabled && theme_complexity(code) < 4) {
        text_draw_engraved(text, tx, ty, theme_role(P, THEME_ROLE_TEXT), P);
      } else {
        draw_set_colour(theme_role(code, THEME_ROLE_TEXT));
        draw_text(text, text_length(text), tx, ty);
      }
    }
  }
  int32_t last_column = b->popup_columns - 1;
  // The last column may be partly filled. For 10 entries in 3 columns of 4 rows, 10 - 2 * 4 = 2
  // cells are used and the other two are filled with the popup's plain colour.
  int32_t used = b->popup_entries - last_column * rows;
  if (used < rows) {
    draw_set_colour(P);
    fill_rect({r.x1 + pf + last_column * b->popup_col_width,
               r.y1 + pfv + used * b->popup_row_height, r.x2 - pf, r.y2 - pfv});
  }
  Rect inner = {r.x1 + pf, r.y1 + pfv, r.x2 - pf, r.y2 - pfv};
  frame_draw_styled(&r, &inner, P, theme_style(P1) + 0x20, b->gadget.box.colour);
  draw_pop();
}

// Packs the pointer's place in the pad into one number: x in the low 12 bits and y in the next 12,
// each scaled to 0 to 4095 and clamped when outside. For 50 of 200 across and the full height
// down, x is 1023 and y is 4095. Bit 24 is set while no entry is highlighted.
uint32_t pad_position(ButtonGadget* b, int32_t x, int32_t y) {
  Rect r = popup_rect(b);
  uint32_t P1 = theme_role(popup_code(b), 1);
  int32_t left = r.x1 + theme_frame(P1), top = r.y1 + theme_frame_scaled(P1);
  // At least 1, because the scaling below divides by it.
  int32_t width = std::max(1, r.x2 - theme_frame(P1) - left);
  int32_t height = std::max(1, r.y2 - theme_frame_scaled(P1) - top);
  int32_t px = std::clamp((x - left) * 4095 / width, 0, 4095);
  int32_t py = std::clamp((y - top) * 4095 / height, 0, 4095);
  uint32_t position = (uint32_t(py) << 12) | uint32_t(px);
  if (!(b->button_flags & BUTTON_HIGHLIGHT)) position |= 0x1000000;
  return position;
}
