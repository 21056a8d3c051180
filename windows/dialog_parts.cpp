// Gadget values with texts, attaching, whole-window redraws, the close key and view pictures
// for the dialog windows.
#include "windows/dialog_parts.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "display/draw_target.h"
#include "display/theme_fonts.h"
#include "files/message_texts.h"
#include "foundation/key_map.h"
#include "gui/gadget.h"
#include "gui/key_release.h"
#include "gui/list_view.h"
#include "gui/message_codes.h"
#include "gui/theme.h"
#include "gui/window_paint.h"
#include "image/image_descriptor.h"

// Small helpers that dialog windows share for gadget values, attaching, redrawing, the close key
// and pictures. A view picture runs through its functions in order: view_picture_at_size supplies
// a buffer, the caller draws into it, view_picture_attach lends it to the view and
// view_picture_render shows it. The ViewPicture owns the pixels, and view_picture_free ends their
// life.
uint8_t dialog_text_kind(uint32_t id) { return (id & 1) ? VALUE_TEXT_RAW : VALUE_TEXT; }

GadgetValue dialog_text_value(uint32_t value, uint32_t id) {
  return GadgetValue{value, 0, dialog_text_kind(id), message_text_or_empty(id)};
}

void dialog_attach(WindowRecord* window, GadgetRecord* g) {
  // The link is cleared so that this gadget alone is attached, not a chain left from earlier use.
  g->next = nullptr;
  g->flags |= GADGET_ACTIVE;
  gadgets_attach(g, window);
}

void dialog_list_attach(WindowRecord* window, ListGadget* list) {
  list->gadget.flags |= GADGET_ACTIVE;
  list_gadgets_attach(list, window);
}

void dialog_redraw(WindowRecord* window) {
  if (!(window->flags & WINDOW_OPEN)) return;
  Rect all{0, 0, window->width, window->height};
  window_redraw_rect(window, &all);
}

bool dialog_close_key(MessageRecord* m, bool* armed) {
  KeyPayload* k = key_payload(m);
  KeyInput input{k->key_code, k->ascii, 0, m->flags};
  // Other keys return before key_release_armed, so they leave the armed state as it was.
  if (keymap_lookup(input, 0x400) != action_by_name("close")) return false;
  return key_release_armed(m, armed);
}

uint32_t* view_picture_at_size(FramebufferView* view, ViewPicture* p) {
  FramebufferDevice& d = view->device;
  if (!(d.flags & kFbOpen) || !(view->gadget.flags & kViewShown)) return nullptr;
  int32_t width = d.head.width, height = d.head.height;
  if (width <= 0 || height <= 0) return nullptr;
  // A new size discards the old pixels, so the caller must draw the whole picture again and attach
  // the new pointer.
  if (width != p->width || height != p->height || !p->pixels) {
    std::free(p->pixels);
    p->pixels = static_cast<uint32_t*>(std::malloc(size_t(width) * size_t(height) * 4));
    // After a failed allocation the size is stored as 0, which makes the next call try again.
    p->width = p->pixels ? width : 0;
    p->height = p->pixels ? height : 0;
  }
  return p->pixels;
}

void view_picture_attach(FramebufferView* view, ViewPicture* p) {
  // Only the pointer is handed over, so it goes stale once the picture is resized or freed.
  view->device.head.picture.words = p->pixels;
  view->device.head.picture.form = 0;
}

void view_picture_render(FramebufferView* view) {
  FramebufferDevice& d = view->device;
  d.head.control(d.head.target, kFbRender, 0);
  view_refresh(view);
}

void view_picture_free(ViewPicture* p) {
  std::free(p->pixels);
  *p = ViewPicture{nullptr, 0, 0};
}

int32_t dialog_texts_widest(WindowRecord* window, const char* const* texts, int count, int32_t outset,
                            int32_t* line_height) {
  DrawStackEntry entry;
  // Each push needs the draw_pop at the end; a return added in between would leave the entry, a
  // local of this function, on the draw stack.
  draw_push(&entry, &window->target);
  draw_set_font(THEME_LOOK_DIALOG);
  int32_t widest = 0;
  for (int i = 0; i < count; ++i) {
    Rect r{};
    text_extent(texts[i], uint32_t(std::strlen(texts[i])), &r);
    widest = std::max(widest, r.x2 - r.x1 + outset);
  }
  if (line_height) {
    Rect line{};
    // A capital and a letter with a descender together span the full height of a line.
    text_extent("Xg", 2, &line);
    *line_height = std::max(line.y2 - line.y1, 8);
  }
  draw_pop();
  return widest;
}
