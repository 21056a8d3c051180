// Canvas refresh: redraw requests served on the level window's idle poll, and the compose
// buffer sized so that the view output at its start never overlaps the visible window kept at
// its end.
#include "windows/picture/canvas_refresh.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "capture/canvas_load.h"
#include "capture/capture_frame.h"
#include "foundation/log.h"
#include "raster/rect_copy_bands.h"
#include "windows/level/level_window.h"
#include "windows/picture/canvas_load_steps.h"
#include "windows/picture/canvas_render.h"
#include "windows/picture/canvas_view.h"
#include "windows/picture/item_feedback.h"
#include "windows/picture/live_video.h"
#include "windows/picture/palette_colours.h"
#include "windows/picture/picture_messages.h"
#include "windows/picture/picture_window.h"
#include "windows/picture/record_panel.h"
#include "windows/picture/sheet_link.h"
#include "windows/picture/sublayer_gadgets.h"
#include "files/message_texts.h"
#include "windows/picture/picture_texts.h"

namespace {

// Serves canvas redraws in two stages: a request marks the window state and starts the level
// window's poll, and a later poll composes the view. Composing copies the visible canvas part to
// the end of a scratch buffer, applies the recording steps where they belong, and renders from
// there. On a plain view with stroke layers the buffer is remembered with the settings it was made
// for, so that changed rows alone can be replaced. The hook table lets code that knows only the
// picture state reach the window's functions.
constexpr uint32_t kViewBusy = 0x400;

uint32_t background_of(const PictureWindow* w) {
  if (w->picture_window_variant == kVariantRecord) {
    return w->capture.parameters.values[kCapWhitePaper] ? kPaperWhite : kPaperBlack;
  }
  return w->paper_colour;
}

// The hooks get the state and cast it to the whole window, which works only while the state lies
// at the very start of PictureWindow.
void view_render_hook(PictureWindowState* s, const uint32_t* pixels, int32_t row_length, int32_t rows, uint32_t) {
  auto* w = reinterpret_cast<PictureWindow*>(s);
  canvas_render(w, const_cast<uint32_t*>(pixels), row_length, rows, background_of(w));
}

void view_refit_hook(PictureWindowState* s) {
  auto* w = reinterpret_cast<PictureWindow*>(s);
  // Marked unbuilt before the scroll update, so that nothing drawn after the refit relies on the
  // cache made for the old view.
  w->onion_cache.built = false;
  picture_view_scroll_update(s, 0);
}

// The table starts zeroed, so a hook that is not set here or by sheet_link_hooks_fill stays null.
const PictureWindowHooks kHooks = [] {
  PictureWindowHooks h{};
  h.view_render = view_render_hook;
  h.view_refit = view_refit_hook;
  h.info_line = [](PictureWindowState* s) { picture_info_line(reinterpret_cast<PictureWindow*>(s)); };
  h.list_redraw = [](PictureWindowState* s, int32_t row) { panel_entry_list_redraw(reinterpret_cast<PictureWindow*>(s), row); };
  h.gadget_changed = [](PictureWindowState* s, int32_t gadget) {
    panel_sublayer_gadget_follow(reinterpret_cast<PictureWindow*>(s), gadget);
  };
  h.delete_button_update = [](PictureWindowState* s) {
    picture_panel_delete_button_update(reinterpret_cast<PictureWindow*>(s), nullptr, 1);
  };
  // The list was built anew for another item, or for none: the palette of the current page is
  // chosen again among its rows.
  h.palette_row_activate = [](PictureWindowState* s) {
    palette_select(reinterpret_cast<PictureWindow*>(s), nullptr, 0);
  };
  h.high_depth_warning = picture_high_depth_warning;
  h.chunk_supply = canvas_load_steps_supply;
  // The item switch takes the item the level window shows.
  h.item_list_reload = [](PictureWindowState* s) -> uint32_t {
    const auto* l = static_cast<const LevelWindow*>(s->level_window);
    return l ? l->current_item : 0;
  };
  // The palette unification reads (6) and writes (5) the palette of the prepared entry's scope.
  h.palette_panel_exchange = [](PictureWindowState* s, PaletteImage* image, int32_t code) {
    auto* w = reinterpret_cast<PictureWindow*>(s);
    // Without a chosen target, the kind of the sublayer at the list's current row is taken; a row
    // past the end of the list gives 0.
    if (!w->palette_target.target_flags) {
      const SublayerEntry* e = s->sublayers;
      for (int32_t i = 0; e && i < s->sublayer_list_row; ++i) e = e->next;
      w->palette_target.target_flags = e ? e->kind : 0;
    }
    // The image is lent only for the palette_attach call and taken back right after, so the window
    // keeps no pointer to the caller's image.
    w->palette_target.workspace = image;
    palette_attach(w, 0, code);
    w->palette_target.workspace = nullptr;
    return Status(STATUS_OK);
  };
  // A reference's name was rewritten (its item renamed or moved): its field shows the new name.
  h.reference_field_changed = [](PictureWindowState* s, int32_t which) {
    auto* w = reinterpret_cast<PictureWindow*>(s);
    InputGadget* field = which == 0 ? &w->top.over_name : &w->top.under_name;
    if (field->gadget.window) input_update(field);
  };
  // Runs last, so a hook it sets replaces one set above.
  sheet_link_hooks_fill(&h);
  return h;
}();

}  // namespace

const PictureWindowHooks* canvas_window_hooks() { return &kHooks; }

// Draws the whole view and returns true, or returns false when the view is hidden, busy, not open,
// without size or out of memory.
bool canvas_compose(PictureWindow* w) {
  PictureWindowState* s = &w->state;
  const FramebufferView& v = w->canvas_view;
  if ((v.gadget.flags & kViewShown) == 0 || (s->redraw_state & kViewBusy)) return false;
  if (!(v.device.flags & kFbOpen) || v.device.head.width <= 0 || v.device.head.height <= 0) return false;
  const int32_t W = s->canvas_width, H = s->canvas_height;
  Rect r = s->view_visible;
  // The first corner is clamped before the second, whose lower bound depends on it. The result is
  // at least one pixel wide and high: with W = 100, columns 120 to 150 become 99 to 100.
  r.x1 = std::clamp(r.x1, 0, std::max(W - 1, 0));
  r.y1 = std::clamp(r.y1, 0, std::max(H - 1, 0));
  r.x2 = std::clamp(r.x2, r.x1 + 1, std::max(W, 1));
  r.y2 = std::clamp(r.y2, r.y1 + 1, std::max(H, 1));
  const int32_t vw = r.x2 - r.x1, vh = r.y2 - r.y1;
  const int64_t z = int64_t(vw) * vh;
  const int64_t L = int64_t(v.device.head.width) * v.device.head.height;
  const int32_t q = std::clamp<int32_t>(w->visual_quality, 0, 2);
  // Each quality level doubles the output area, up to four times the view's pixels at level 2.
  const int64_t O = L << q;
  // Stereo mode 3 needs room for another view-sized image, and so do modes 1 and 2 when their
  // reference id has its top bit set.
  const bool second = s->stereo_mode == 3 || (s->stereo_mode == 1 && int32_t(s->references[0].id) < 0) ||
                      (s->stereo_mode == 2 && int32_t(s->references[1].id) < 0);
  // An 800 x 600 view at quality 1 with 400 x 300 visible pixels needs 960000 + 120000 = 1080000
  // words, or 1560000 with the second image.
  const int64_t length = (second ? L + O : O) + z;
  s->view_scratch_map.requested = length;
  uint32_t* buffer = pixmap_reserve(&s->view_scratch_map);
  if (!buffer) {
    char text[120];
    std::snprintf(text, sizeof text, "Canvas view not redrawn: no memory for %lld words of compose buffer",
                  static_cast<long long>(length));
    log_error(text);
    std::snprintf(w->status_text, sizeof w->status_text, "%s", message_text_or_empty(kTextPaintViewNoMemory));
    return false;
  }
  // The visible pixels fill exactly the last z words, leaving the start free for the output.
  uint32_t* tail = buffer + (length - z);
  if (const uint32_t* canvas = s->canvas_map.buffer) {
    rect_copy_bands(canvas + int64_t(r.y1) * W + r.x1, tail, vw, vh, W, vw);
  } else {
    std::fill(tail, tail + z, 0xFFFFFFFFu);
  }
  // The clamped rectangle is stored back because canvas_compose_rows compares it with the
  // remembered one; an unclamped one would differ and make it refuse.
  s->view_visible = r;
  if (w->picture_window_variant == kVariantRecord && s->canvas_map.buffer) {
    const Rect region{r.x1, r.y1, r.x2, r.y2};
    // A key-colour pick takes the raw pixels of this frame, before any keying.
    if (w->chroma_dialog.chroma_pick_pending) {
      // Cleared first, so one request picks from one frame only.
      w->chroma_dialog.chroma_pick_pending = false;
      chroma_key_pick(w, tail);
    }
    capture_frame_process(s, tail, &region, 0, kCaptureLivePreview);
    record_shadow_apply(w, tail, vw, vh);
  }
  canvas_render(w, tail, vw, vh, background_of(w));
  pixmap_release(&s->work_map);
  // The buffer stays for the next redraw: a big picture's compose buffer, mapped afresh and given
  // back whole at every redraw, cost more than the redraw itself. While a stroke runs on a plain
  // view, the stroke's rows are put into it.
  auto& k = w->flat_view;
  // Everything that shaped this buffer is noted here. A setting that comes to affect the flat view
  // must be added both here and to the checks in canvas_compose_rows.
  k.layers = canvas_stroke_layers_id(s);
  if (k.layers && canvas_render_plain(w)) {
    k.buffer = buffer;
    k.length = length;
    k.visible = r;
    k.background = background_of(w);
    k.view_mode = w->view_mode;
    k.view_width = v.device.head.width;
    k.view_height = v.device.head.height;
    k.quality = w->visual_quality;
  } else {
    // A null buffer makes canvas_compose_rows refuse until a full compose has filled one again.
    k.buffer = nullptr;
  }
  return true;
}

// Puts changed canvas rows into the buffer kept by canvas_compose and renders the view from it. It
// returns false, with nothing drawn, as soon as one remembered setting no longer matches.
bool canvas_compose_rows(PictureWindow* w, const Rect& rows) {
  PictureWindowState* s = &w->state;
  const FramebufferView& v = w->canvas_view;
  auto& k = w->flat_view;
  const uint32_t* canvas = s->canvas_map.buffer;
  // Both the buffer address and its length must match, since the visible pixels are found by
  // counting back from the end.
  if (!k.buffer || !canvas || k.buffer != s->view_scratch_map.buffer || k.length != s->view_scratch_map.requested ||
      k.layers != canvas_stroke_layers_id(s) || !canvas_render_plain(w) || k.background != background_of(w) ||
      k.view_mode != w->view_mode || k.view_width != v.device.head.width || k.view_height != v.device.head.height ||
      k.quality != w->visual_quality || std::memcmp(&k.visible, &s->view_visible, sizeof(Rect)) != 0 ||
      (v.gadget.flags & kViewShown) == 0 || (s->redraw_state & kViewBusy) || !(v.device.flags & kFbOpen))
    return false;
  const Rect& r = k.visible;
  const int32_t W = s->canvas_width, vw = r.x2 - r.x1, vh = r.y2 - r.y1;
  const int64_t z = int64_t(vw) * vh;
  uint32_t* tail = k.buffer + (k.length - z);
  // The changed area is cut to the visible part. If nothing is left, the loop copies no row, but
  // the view is still rendered.
  const int32_t x1 = std::max(rows.x1, r.x1), x2 = std::min(rows.x2, r.x2);
  const int32_t y1 = std::max(rows.y1, r.y1), y2 = std::min(rows.y2, r.y2);
  for (int32_t y = y1; x1 < x2 && y < y2; ++y) {
    // With columns 100 to 300 and rows from 50 visible, canvas pixel (120, 52) lies at 2 * 200 +
    // 20 = 420 in the tail.
    uint32_t* to = tail + int64_t(y - r.y1) * vw + (x1 - r.x1);
    std::memcpy(to, canvas + int64_t(y) * W + x1, size_t(x2 - x1) * 4);
    // Only the freshly copied pixels are flattened; the rest of the tail is passed on as earlier
    // passes left it.
    canvas_flatten_rows(w, to, x2 - x1, k.background);
  }
  canvas_render_flat(w, tail, vw, vh, k.background);
  return true;
}

// Called with kRefreshPoll it does the waiting work; other flags only update sizes and scrolling
// and ask for a redraw. The result can be nonzero only when a poll reaches the item or live frame
// functions.
int32_t canvas_refresh(PictureWindow* w, uint32_t flags) {
  if (!w) return 0;
  PictureWindowState* s = &w->state;
  LevelWindow* l = w->level;
  const bool record = w->picture_window_variant == kVariantRecord;
  VdigiClient* client = record ? s->capture_client : nullptr;
  // A changed source size turns a poll into a size update.
  if (client && !(s->flags & kDisplayItemSource) &&
      (client->frame_sizes[1].width != w->live.last_source_width ||
       client->frame_sizes[1].height != w->live.last_source_height))
    flags |= kRefreshFrameSize;
  if (record && (flags & kRefreshParameters)) live_parameters_apply(w);
  const bool item_source = record && (s->flags & kDisplayItemSource);
  if (client && !item_source && (flags & kRefreshFrameSize)) {
    live_frame_size_update(w);
    // A new frame size also calls for the scroll update below, so it has to come first.
    flags |= kRefreshScroll;
  }
  if (flags & kRefreshScroll) picture_view_scroll_update(s, int32_t(flags & kRefreshScrollSilent));
  if (item_source && (flags & kRefreshFrameSize) && !(flags & kRefreshNoRedraw)) {
    // The item is drawn anew on the next poll.
    if (l) level_window_poll_start(l);
    return 0;
  }
  // The paint variant has a pending bit of its own, so a request and the poll that serves it must
  // choose the bit by the same rule.
  const uint32_t pending = record || w->picture_window_variant != kVariantPaint ? kDisplayRedrawPending
                                                                                 : kDisplayPaintRedrawPending;
  if (flags != kRefreshPoll) {
    if (!(flags & kRefreshNoRedraw) && s->canvas_map.buffer) {
      // Requests only set a bit, so several of them before the next poll cost one redraw.
      s->flags |= pending;
      if (l) level_window_poll_start(l);
    }
    return 0;
  }
  if (s->flags & pending) {
    s->flags &= ~pending;
    const bool live = client && w->live.running && !(client->flags & 0x4);
    const bool first_frame = client && (client->flags & 0x1000);
    // Polling goes on while live video runs or the client's 0x1000 flag is set, because those need
    // later polls to bring frames.
    if (l && !live && !first_frame) level_window_poll_stop(l);
    canvas_compose(w);
    return 0;
  }
  // Reached only when no redraw was pending: a poll either composes the canvas or looks for a new
  // frame.
  if (item_source) return item_frame_poll(w) ? 1 : 0;
  if (client) return live_frame_poll(w);
  // Nothing to draw and no live video: the window leaves the polled list.
  if (l) level_window_poll_stop(l);
  return 0;
}
