// The model sheet page's picture: resolution, the recent paths, the fit and the drawing.
#include "windows/picture/model_sheet.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "capture/canvas_load.h"
#include "capture/picture_references.h"
#include "display/view_colour.h"
#include "foundation/byte_order.h"
#include "foundation/charmap.h"
#include "foundation/name_collation.h"
#include "gui/theme.h"
#include "image/pixel_word.h"
#include "image/run_coded_image.h"
#include "player/picture_io.h"
#include "raster/resize.h"
#include "scene/attribute_chain.h"
#include "scene/object_store.h"
#include "scene/picture_swap.h"
#include "windows/level/level_window.h"
#include "windows/picture/model_sheet_view.h"
#include "windows/picture/picture_window.h"
#include "windows/picture/side_panel.h"

namespace {

// Eight selector bits, 3 to 10. A layer byte shifted left by 3 falls on these bits, so a byte of
// 255 gives 255 << 3 = 0x7F8, the same as all layers.
constexpr uint32_t kAllLayers = 0x7F8;
constexpr uint8_t kFileSheetLayer = 255;
constexpr uint32_t kNameCompareMode = 2;

bool starts_with(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

SceneRecord* scene_of(PictureWindow* w) { return w->level ? w->level->scene : nullptr; }

// The size and aspect of a sheet's 'H' attribute: false without one or with a size of 0. The
// sizes are held to what the program keeps, so the buffers sized from them never overflow.
bool sheet_header(AttributeRecord* item, int32_t* width, int32_t* height, int32_t* aspect) {
  // The search starts behind the head record. The header must hold at least 6 bytes because three
  // big-endian 16-bit values are read from it: width, height, aspect. The outputs are written
  // after the checks pass, so a false return leaves the caller's values alone.
  void* header = item ? attribute_find_simple(item->next, 'H', 0, nullptr) : nullptr;
  if (!header || attribute_header(header)->size < 6) return false;
  const auto* d = static_cast<const uint8_t*>(header);
  const int64_t w = be16_read(d), h = be16_read(d + 2);
  if (w <= 0 || h <= 0 || w > kPictureMaxSide || h > kPictureMaxSide) return false;
  *width = int32_t(w);
  *height = int32_t(h);
  *aspect = be16_read(d + 4);
  return true;
}

// The sheet's field aspect: its own, or the natural one of its size when it gives 0.
int32_t sheet_fraction(const ModelSheetView& v) {
  // An aspect of 0 falls through to w * 65536 / (w + h): a 1920 x 1080 sheet gives 1920 * 65536 /
  // 3000 = 41943. Sides of 0, as before a sheet was drawn, count as 1 and give 32768.
  if (v.aspect > 0 && v.aspect < 65536) return v.aspect;
  const int64_t w = std::max(v.width, 1), h = std::max(v.height, 1);
  return int32_t(std::clamp<int64_t>(w * 65536 / (w + h), 1, 65535));
}

void view_empty(PictureWindow* w) {
  FramebufferView& view = w->panel.model_view;
  // With no framebuffer open there is nothing to show the empty area in, so the fit makes one
  // first.
  if (!(view.device.flags & kFbOpen)) {
    w->model_sheet.zoom = 0;
    model_sheet_fit(w);
  }
  view.device.flags |= kFbEmptyArea;
  // Read before the first refresh, so that the choice of a second one does not depend on what the
  // refresh does to the flags.
  const bool frame = view.device.flags & kFbRedrawAll;
  view_refresh(&view);
  if (frame) view_refresh(&view);
}

// The whole sheet, or its visible window, at the display size, run-coded at the start of the
// work map. False when memory runs out or the sheet cannot be rendered.
bool sheet_draw(PictureWindow* w, AttributeRecord* item, uint32_t selector, uint32_t background) {
  ModelSheetView& v = w->model_sheet;
  PixelMap& work = w->state.work_map;
  const int32_t dw = v.display[0], dh = v.display[1];
  const int64_t display = int64_t(dw) * dh;
  const int32_t vw = v.window[2] - v.window[0], vh = v.window[3] - v.window[1];
  const bool whole = v.window[0] == 0 && v.window[1] == 0 && vw == v.width && vh == v.height;
  const int64_t sheet = int64_t(v.width) * v.height;
  // With a partial window the work map has two parts: the display picture first, the full sheet
  // behind it. A 1000 x 800 sheet shown at 600 x 480 asks for 288000 + 800000 words, and the sheet
  // starts at word 288000.
  work.requested = whole ? display : display + sheet;
  if (!pixmap_reserve(&work)) return false;
  PictureIoContext c;
  picture_io_context_init(&c, nullptr, nullptr, nullptr);
  palette_tables_ensure(&w->state);
  if (w->state.palette_tables) c.pages = static_cast<const ColourPageTable*>(w->state.palette_tables);
  c.layer_options = selector;
  c.flags = kPictureIoRunCoded;
  c.destination = whole ? work.buffer : work.buffer + display;
  c.width = whole ? dw : v.width;
  c.height = whole ? dh : v.height;
  const Status status = picture_to_pixmap(&c, nullptr, item, nullptr, background, kPictureIoNoMask, nullptr);
  // The palette tables belong to the window state and were only lent to the context, so they are
  // taken out before the context is freed.
  c.pages = nullptr;
  picture_io_context_free(&c);
  if (status != STATUS_OK) return false;
  if (whole) return true;
  uint32_t* full = work.buffer + display;
  // The crop and the resize address single pixels, so the runs have to be expanded first.
  expand_runs(full, v.width, v.height);
  // Packs the window's rows together in place at the front of the sheet. With a width of 1000 and
  // a window 500 wide from (200, 100), row 0 moves from word 100200 to 0 and row 1 from 101200 to
  // 500. A target never lies behind its source, so going down the rows overwrites no row still to
  // be read.
  for (int32_t row = 0; row < vh; ++row)
    std::memmove(full + int64_t(row) * vw, full + (int64_t(v.window[1]) + row) * v.width + v.window[0], size_t(vw) * 4);
  image_resize(full, work.buffer, vw, vh, dw, dh);
  compress_runs(work.buffer, dw, dh);
  return true;
}

}  // namespace

// A sheet from a file is the head of the loaded chain; a negative number is the id of a scene
// object. The id is looked up again at each call, so an object that is gone, or is no longer
// tagged 'P', gives null.
AttributeRecord* model_sheet_item(PictureWindow* w) {
  const ModelSheetView& v = w->model_sheet;
  if (v.sheet == kModelSheetFromFile) return v.chain ? attribute_record(v.chain) : nullptr;
  if (v.sheet >= 0) return nullptr;
  SceneRecord* scene = scene_of(w);
  ObjectSlot* slot = scene ? object_slot_find(scene, ObjectId(v.sheet)) : nullptr;
  AttributeRecord* head = slot ? object_head(slot) : nullptr;
  return head && head->tag == 'P' ? head : nullptr;
}

// A pinned first entry keeps its place, and the front is then index 1. A path already at index 4
// is taken out, entries 1 to 3 move to 2 to 4, and it goes in at 1. A new path pushes the last
// entry off the list.
void recent_sheets_add(ModelSheetView* v, const char* path) {
  RecentSheet* r = v->recent;
  const int32_t first = v->recent_first_pinned ? 1 : 0;
  for (int32_t i = 0; i < kRecentSheets; ++i) {
    if (!r[i].path[0] || name_compare(r[i].path, path, kNameCompareMode) != 0) continue;
    if (i <= first) return;
    // Copied out first, because the move below overwrites this entry.
    const RecentSheet moved = r[i];
    std::memmove(&r[first + 1], &r[first], sizeof(RecentSheet) * size_t(i - first));
    r[first] = moved;
    return;
  }
  RecentSheet entry{};
  uint32_t written = 0;
  // A path that cannot be encoded for display leaves the shown text empty and is not added.
  if (text_encode_into(path, entry.shown, kRecentSheetShownBytes, &written) != STATUS_OK) written = 0;
  entry.shown[std::min(written, kRecentSheetShownBytes)] = 0;
  if (!entry.shown[0]) return;
  std::snprintf(entry.path, sizeof entry.path, "%s", path);
  std::memmove(&r[first + 1], &r[first], sizeof(RecentSheet) * size_t(kRecentSheets - 1 - first));
  r[first] = entry;
}

Status model_sheet_resolve(PictureWindow* w, uint32_t flags) {
  ModelSheetView& v = w->model_sheet;
  const char* path = w->panel.model_sheet_path;
  // Both filters return before the sheet or its layer is touched, so a path they exclude keeps its
  // current picture.
  if ((flags & kSheetResolveLinked) && !starts_with(path, "////")) return STATUS_OK;
  if ((flags & kSheetResolveRelative) && !starts_with(path, "//")) return STATUS_OK;
  int32_t id = 0;
  uint8_t layer = 0;
  if (std::strcmp(path, "/") == 0) {
    id = v.chain ? kModelSheetFromFile : 0;
    layer = kFileSheetLayer;
  } else if (path[0]) {
    uint32_t found = 0;
    picture_name_lookup(&w->state, path, &found, &layer);
    SceneRecord* scene = scene_of(w);
    // Scene objects have negative ids. A name that finds something else, or an object not tagged
    // 'P', resolves to 0, no sheet.
    ObjectSlot* slot = int32_t(found) < 0 && scene ? object_slot_find(scene, found) : nullptr;
    AttributeRecord* head = slot ? object_head(slot) : nullptr;
    id = head && head->tag == 'P' ? int32_t(found) : 0;
  }
  // The last resolved id keeps repeated calls from moving the same sheet to the front again.
  // Clearing it on a failure lets the sheet be added anew when its name resolves once more.
  if (!id) v.resolved = 0;
  if (id && id != v.resolved) {
    recent_sheets_add(&v, path);
    v.resolved = id;
  }
  FramebufferView& view = w->panel.model_view;
  if (id != v.sheet || layer != v.layer) {
    v.sheet = id;
    v.layer = layer;
  } else if (view.device.flags & kFbOpen) {
    return STATUS_OK;
  }
  // The new sheet is already stored here, but not drawn. model_sheet_page_fit relies on this
  // status to know that a drawing is due.
  if (!(flags & kSheetResolveRefresh) || w->panel_page != kPageModelSheet) return STATUS_NONE;
  view.device.flags |= kFbRedrawAll;
  if (v.sheet) model_sheet_fit(w);
  model_sheet_render(w);
  view_refresh(&view);
  view.device.flags &= ~kFbRedrawAll;
  return STATUS_NONE;
}

Status model_sheet_fit(PictureWindow* w) {
  ModelSheetView& v = w->model_sheet;
  FramebufferView& view = w->panel.model_view;
  // A hidden view has no usable rectangle and is fitted to an area of 1 x 1. A shown one loses
  // four frame widths per direction: 300 across with a frame of 2 leaves 292.
  ModelSheetArea area{1, 1, sheet_fraction(v), view.pixel_aspect[0], view.pixel_aspect[1]};
  if (view.gadget.flags & kViewShown) {
    const Rect& r = view.gadget.box.rect;
    const uint32_t code = view.gadget.box.theme_code;
    area.a = std::max(r.x2 - r.x1 - 4 * theme_frame(code), 1);
    area.b = std::max(r.y2 - r.y1 - 4 * theme_frame_scaled(code), 1);
  }
  model_sheet_window_fit(&v, area);
  view.device.aspect = area.fraction;
  view.device.flags |= kFbFixedSize | kFbRedrawAll;
  // Must follow the window fit, which works on the same view state that the display size is read
  // from.
  view.device.fixed_size = {v.display[0], v.display[1]};
  return view_framebuffer(&view);
}

void model_sheet_page_fit(PictureWindow* w) {
  ModelSheetView& v = w->model_sheet;
  bool marked = false;
  // No flags: the name is resolved whatever its prefix, and nothing is drawn yet.
  if (v.sheet >= 0 && v.sheet != kModelSheetFromFile) marked = model_sheet_resolve(w, 0) != STATUS_OK;
  if (v.sheet) {
    model_sheet_fit(w);
    marked = true;
  }
  if (!marked || !w->level) return;
  // The fit alone puts no picture in the view. The mark stays until model_sheet_render clears it.
  v.stale = true;
  level_window_poll_start(w->level);
}

void model_sheet_render(PictureWindow* w) {
  ModelSheetView& v = w->model_sheet;
  // Cleared before the early returns, so that a sheet that ends as an empty view does not stay
  // marked.
  v.stale = false;
  SceneRecord* scene = scene_of(w);
  uint32_t selector = kAllLayers;
  if (v.sheet < 0 && scene) {
    // One scene picture is held at a time. The earlier one is given back before the new one is
    // swapped in, and drawing the same sheet again takes no second hold; model_sheet_release gives
    // back the last.
    if (v.held != v.sheet) {
      if (v.held) picture_release(scene, ObjectId(v.held), 0);
      picture_swap_in(scene, ObjectId(v.sheet));
      v.held = v.sheet;
    }
    // Layer 3 becomes 0x18. Layer 0 would select nothing and stands for all layers.
    selector = uint32_t(v.layer) << 3;
    if (!(selector & kAllLayers)) selector = kAllLayers;
  }
  AttributeRecord* item = model_sheet_item(w);
  int32_t width = 0, height = 0, aspect = 0;
  if (!item || !sheet_header(item, &width, &height, &aspect)) return view_empty(w);
  FramebufferView& view = w->panel.model_view;
  // Zoom and window survive a redraw of a sheet with the same shape. Another size or aspect, or a
  // closed framebuffer, returns to the whole sheet, since the old window might lie outside the new
  // one.
  if (width != v.width || height != v.height || aspect != v.aspect || !(view.device.flags & kFbOpen)) {
    v.width = width;
    v.height = height;
    v.aspect = aspect;
    v.zoom = 0;
    v.window[0] = v.window[1] = 0;
    v.window[2] = width;
    v.window[3] = height;
    if (model_sheet_fit(w) != STATUS_OK) return view_empty(w);
  }
  const uint32_t background = level_paper_colour(w->level->column);
  // When the sheet cannot be drawn, the view gets plain paper of the display size. That needs less
  // of the work map than a partial window does, and if even this fails the view is left empty.
  if (!sheet_draw(w, item, selector, background)) {
    PixelMap& work = w->state.work_map;
    work.requested = std::max<int64_t>(int64_t(v.display[0]) * v.display[1], 1);
    if (!pixmap_reserve(&work)) return view_empty(w);
    runs_put_uniform(work.buffer, background, v.display[0], v.display[1]);
  }
  FramebufferDevice& d = view.device;
  if (!(d.flags & kFbOpen)) return;
  // The device borrows the work map just for the render call. The pointer is taken back
  // afterwards, because other drawing reserves and releases the same map.
  d.head.picture.words = w->state.work_map.buffer;
  d.head.picture.form = kPictureRunCoded;
  d.head.picture.length = int32_t(std::min<int64_t>(int64_t(v.display[0]) * v.display[1], INT32_MAX));
  view_colour_apply(&d, scene ? scene->movie : nullptr, kDisplayTypeAuto);
  if (d.head.control) d.head.control(d.head.target, kFbRender, 0);
  d.head.picture.words = nullptr;
  d.flags &= ~kFbEmptyArea;
  d.flags |= kFbDirty;
  // A view made anew first gets its frame, then the picture.
  const bool frame = d.flags & kFbRedrawAll;
  view_refresh(&view);
  if (frame) view_refresh(&view);
}

void model_sheet_release(PictureWindow* w) {
  ModelSheetView& v = w->model_sheet;
  // Giving the picture back needs the scene, so this has to run while the window still has its
  // level.
  if (v.held && scene_of(w)) picture_release(scene_of(w), ObjectId(v.held), 0);
  v.held = 0;
  if (v.chain) chain_free(&v.chain, 0);
  v.chain = 0;
}
