// The camera view's compositor context kept in line with the view, and the composed frame drawn
// into the view: dimmed outside the camera field, with the field frame and the grid.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "camera/column_layer.h"
#include "capture/field_guides.h"
#include "compositor/compositor_flags.h"
#include "compositor/frame_prepare.h"
#include "compositor/frame_size.h"
#include "compositor/layers_build.h"
#include "compositor/palette_tables.h"
#include "files/rights_file.h"
#include "gui/gadget_measure.h"
#include "image/run_coded_image.h"
#include "player/player_layer_menu.h"
#include "renderer/compositor_step.h"
#include "renderer/render_slot.h"
#include "windows/camera/camera_attach_rules.h"
#include "windows/camera/camera_frame_follow.h"
#include "windows/camera/camera_row_path.h"
#include "windows/camera/camera_view_watchers.h"
#include "windows/camera/camera_window_state.h"
#include "windows/camera/dim_mask.h"
#include "windows/camera/motion_path_overlay.h"
#include "windows/camera/mover_mode_commands.h"
#include "windows/camera/mover_panel_rules.h"
#include "windows/camera/picture_outline.h"
#include "windows/camera/random_shake_panel.h"

namespace {

constexpr uint32_t kFieldFrameColour = 0xFF00003F;
constexpr uint32_t kGridColour = 0xFF9F9F9F;

void context_camera_set(CameraWindowState* s) {
  const ViewTransform& t = s->view_transform;
  s->compositor.view_values = Similarity{t.tx, t.ty, t.sin_part, t.cos_part};
}

// The compositor's own watchers saw a change that made the context invalid (its x-sheet's
// levels, its scene going away): the next idle pass builds the context again.
void context_changed(CompositorContext* c) {
  auto* s = static_cast<CameraWindowState*>(c->user_data);
  if (!s) return;
  s->flags &= ~kCamViewCurrent;
  level_window_poll_start(s->level);
}

// The entry's scene notices and the ends of its levels come to the window.
void entry_slots_take(CameraWindowState* s) {
  CompositorEntry* e = &s->entry;
  if (e->flags & kEntryWatching) e->scene_watch.numbered_message = camera_entry_notice;
  for (ColumnLayer* list : {e->layers, e->hidden_layers}) {
    for (ColumnLayer* layer = list; layer; layer = layer->next) {
      if (layer->watcher) layer->watcher->destroy = camera_layer_gone;
    }
  }
}

// The context freed and built again on the window's x-sheet at the size given: its layers are
// built with the window's slots and marks (hidden levels too, the levels' list state cleared at
// the first attach, the own-resolution marks with "Original pictures"). False when the layers
// cannot be had: the context then composes nothing and the rows are let go.
bool context_rebuild(CameraWindowState* s, int32_t width, int32_t height) {
  CompositorContext* c = &s->compositor;
  compositor_free(c);
  std::memset(static_cast<void*>(&s->entry), 0, sizeof s->entry);
  compositor_entry_init(&s->entry);
  s->entry.flags |= kEntryStaysActive;
  XsheetRecord* xsheet = s->level->xsheet;
  s->entry.xsheet = xsheet;
  compositor_init(c, nullptr, width, height);
  c->flags |= kContextViewValues | kContextPlainSize | kContextSoundOff;
  c->user_data = s;
  c->change_callback = context_changed;
  // Levels hidden through the layer list's row menu keep their rows but are not composed. With
  // "Original pictures" the layers show full pictures, a level's own mark reversing that.
  c->level_off_mark = kLevelPlayerHidden;
  camera_watchers_install(s);
  const CameraGadget* original = s->panel.built ? camera_gadget(s, kCamOriginalPictures) : nullptr;
  const bool original_present = original && original->made;
  if (original_present && original->value.choice) c->flags |= kContextSwapProxies;
  c->output->head.control = camera_view_redraw;
  c->output->head.target = c;
  context_camera_set(s);
  s->context_width = width;
  s->context_height = height;
  if (!xsheet || !xsheet->scene) return true;
  c->entry_list = &s->entry;
  c->movie = xsheet->scene->movie;
  compositor_palettes_load(c);
  const uint32_t kind = camera_layer_build_kind((s->flags & kCamAttached) != 0, original_present);
  if (compositor_layers_build(c, nullptr, kind) != STATUS_OK || compositor_entries_setup(c) != STATUS_OK) {
    compositor_entries_release(c);
    c->entry_list = nullptr;
    c->state = kStateInvalid;  // the next attach tries again
    s->flags &= ~kCamRenderRequest;
    s->layers.count = s->layers.level_rows = 0;
    return false;
  }
  entry_slots_take(s);
  compositor_frame_size(c, &s->entry);
  for (ColumnLayer* layer = s->entry.layers; layer; layer = layer->next) {
    if (original_present && layer->level && (layer->level->flags & kLevelPlayerOriginal)) layer->keep_picture |= 1u;
  }
  uint32_t first = 0;
  const uint32_t end = layer_list_frame_range(c->entry_list, &first);
  s->sheet_frames = std::max<uint32_t>(end - first, 1);
  s->flags |= kCamAttached;
  return true;
}

bool dim_map_reserve(CameraWindowState* s, size_t words) {
  if (words <= s->dim_capacity) return true;
  auto* grown = static_cast<uint32_t*>(std::malloc(words * sizeof(uint32_t)));
  if (!grown) return false;
  std::free(s->dim_map);
  s->dim_map = grown;
  s->dim_capacity = words;
  return true;
}

FbPoint pixel_of(const ViewScale& scale, int32_t width, int32_t height, const ViewTransform& t,
                 double x, double y) {
  const CameraPoint p = view_pixel_from_units(scale, 0, 0, width, height,
                                            view_units_from_field(t, {x, y}));
  return FbPoint{int32_t(p.x < 0 ? p.x - 0.5 : p.x + 0.5), int32_t(p.y < 0 ? p.y - 0.5 : p.y + 0.5)};
}

// The grid: field lines from -4 to +4 both ways, their count by the zoom.
void grid_draw(const CameraWindowState* s, const GuideView& view, const ViewScale& scale,
               int32_t width, int32_t height) {
  const FieldGridLines lines = field_grid_lines(s->view_transform);
  for (int32_t i = 0; i < lines.count; ++i) {
    const double t = -4.0 + i * lines.spacing;
    const FbPoint ends[2][2] = {
        {pixel_of(scale, width, height, s->view_transform, t, -4.0),
         pixel_of(scale, width, height, s->view_transform, t, 4.0)},
        {pixel_of(scale, width, height, s->view_transform, -4.0, t),
         pixel_of(scale, width, height, s->view_transform, 4.0, t)}};
    for (const auto& e : ends) {
      const int32_t edges[4] = {e[1].x - e[0].x, e[1].y - e[0].y, 0, 0};
      outline_quad_draw(&view, nullptr, e[0].x, e[0].y, edges, kGridColour, 0);
    }
  }
}

}  // namespace

namespace {

// The value texts the drawing wrote, shown in the inputs not being typed into; a text written
// anew takes the error look off its input.
void value_inputs_show(CameraWindowState* s) {
  if (!s->gadgets_built) return;
  for (int32_t i = 0; i < 4; ++i) {
    InputGadget& input = s->value_inputs[i];
    if (s->level->window.focus_gadget == &input.gadget) continue;
    camera_value_input_error(s, i, false);
    input_update(&input);
  }
}

// Whether the list's current row is the overlay picture's.
bool overlay_row_shown(const CameraWindowState* s) {
  return s->overlay_picture_id && s->layers.overlay_row >= 0 &&
         s->current_row == uint32_t(s->layers.overlay_row);
}

// The overlay layer for the frame drawn: the view's camera, a pegbar on the overlay's peg line
// (bar and picture line alike, so the picture sits on it as drawn), the overlay picture as item.
ColumnLayer* overlay_layer_fill(CameraWindowState* s) {
  ColumnLayer* layer = &s->overlay_layer;
  *layer = ColumnLayer{};
  const ViewTransform& t = s->view_transform;
  layer->view_values = Similarity{t.tx, t.ty, t.sin_part, t.cos_part};
  layer->transpose = kSimilarityIdentity;
  layer->layer_flags = kLayerCamera | kLayerPegbar;
  for (int i = 0; i < 4; ++i) layer->pegbar[i] = layer->pegbar[4 + i] = s->overlay_peg_line[i];
  if (s->level->scene) layer->item = object_slot_find(s->level->scene, s->overlay_picture_id);
  return layer;
}

// The camera row's mover spans "Length:" frames from "Start:"; a row read again takes its key
// from the frame shown and the span as its range.
void camera_row_keys_read(CameraWindowState* s) {
  if (!(s->flags & kCamRowReload)) return;
  s->current_key = camera_row_key(s->current_frame, s->mover_start);
  s->key_span = std::max<uint32_t>(s->mover_length, 1);
  s->flags &= ~(kCamInterlacedCell | kCamKeyRange | kCamMoverRow | kCamLevelRow | kCamOnCameraRow);
  s->flags |= kCamOnCameraRow | kCamKeyRange;
}

// The frame controls before a frame is composed: the x-sheet's frames, and while the camera row
// holds a path of its own at least the frames from its "Start:" through its "Length:", so the
// move can be shown frame by frame without an exposure that long. The count is made again each
// time, so a shorter path offers fewer frames; a frame past the last shows the last.
void frame_controls_follow(CameraWindowState* s) {
  uint32_t frames = std::max(s->sheet_frames, 1u);
  if (s->temp_path) {
    frames = std::max(frames, std::max(s->mover_start, 1u) + std::max(s->mover_length, 1u));
  }
  if (frames == s->frame_count) return;
  s->frame_count = frames;
  s->frame_value.total = frames;
  if (s->current_frame >= frames) {
    camera_frame_controls_set(s, frames - 1);
    return;
  }
  s->frame_value.position = s->current_frame;
  if (s->gadgets_built) scroller_update(&s->frame_bar);
}

}  // namespace

// The composed frame (run-coded or raw) into the view's picture, dimmed outside the field, with
// the field frame and the grid, shown; or, while a page is printed, drawn over in the page.
static void frame_show(CameraWindowState* s, const uint32_t* source, bool run_coded,
                       int32_t width, int32_t height, const CameraPrintPage* page = nullptr) {
  FramebufferView* v = &s->view;
  uint32_t* pixels = page ? page->pixels : view_picture_at_size(v, &s->picture);
  if (!pixels || !source) return;
  if (!page && (width != s->picture.width || height != s->picture.height)) return;
  if (source != pixels) {
    if (run_coded) runs_copy(source, pixels, width, height);
    else std::memcpy(pixels, source, size_t(width) * height * sizeof(uint32_t));
  }
  FbPoint corners[3];
  camera_field_corners(s, width, height, corners);
  if (dim_map_reserve(s, size_t(width) * height)) {
    dim_mask_build(s->dim_map, width, height, {corners[0].x, corners[0].y},
                   {corners[1].x, corners[1].y}, {corners[2].x, corners[2].y});
    dim_mask_apply(pixels, run_coded, s->dim_map, width, height);
  }
  if (run_coded) expand_runs(pixels, width, height);
  const GuideView guide{pixels, width, Rect{0, 0, width, height}, 0, 0};
  const FbPoint p3{corners[1].x + corners[2].x - corners[0].x,
                   corners[1].y + corners[2].y - corners[0].y};
  // The field frame through the middles of its sides: left, top, right, bottom.
  const FbPoint middles[4] = {
      {(corners[0].x + corners[2].x) / 2, (corners[0].y + corners[2].y) / 2},
      {(corners[0].x + corners[1].x) / 2, (corners[0].y + corners[1].y) / 2},
      {(corners[1].x + p3.x) / 2, (corners[1].y + p3.y) / 2},
      {(corners[2].x + p3.x) / 2, (corners[2].y + p3.y) / 2}};
  // The field lines of the grid go under the field's frame and subdivisions: drawn over them,
  // they hid the frame's sides and the subdivisions that fall on a field line, and left the
  // others standing beside a line a pixel away.
  if (s->grid_on) grid_draw(s, guide, camera_view_scale(width, height, width, height), width, height);
  field_grid_quad_draw(&guide, nullptr, middles, kFieldFrameColour, 1);
  if (s->grid_on) field_grid_quad_draw(&guide, nullptr, middles, kFieldFrameColour, 5);
  camera_mover_sync(s);
  // The row the list shows as current decides what is drawn over the frame and what the
  // panel edits: a level's placement, or on the camera row the mover.
  const uint32_t level_rows = camera_view_rows_build(s, 0);
  if (s->layers.built && s->layers.list.current_row < s->layers.count) {
    s->current_row = s->layers.list.current_row;
  }
  s->flags &= ~(kCamMoverRow | kCamLevelRow | kCamOnCameraRow | kCamRowIsLevel);
  uint32_t mode = s->panel_mode;
  int32_t how = 2;
  const Rect r = view_picture_rect(v);
  const OverlayTarget target =
      page ? OverlayTarget{pixels, width, height, 0, 0, page->marker_x, page->marker_y, true}
           : OverlayTarget{pixels, width, height, r.x1, r.y1, v->marker_half[0] / 4.0,
                           v->marker_half[1] / 4.0, false};
  if (!page) {
    v->markers = nullptr;
    v->marker_count = 0;
  }
  if (s->current_row < level_rows && s->current_row < s->layers.count) {
    ColumnLayer* layer = s->layers.rows[s->current_row].layer;
    if (layer && mover_state_head(layer) && mover_state_head(layer)->tag == 'M') {
      level_mover_row_read(s, layer);
    }
    picture_outline_draw(s, layer, target);
    mode = level_position_overlay_draw(s, layer, target) == kStatusLevelPosition
               ? 7
               : pegbar_overlay_draw(s, layer, target);
    if (mode != 7) registration_handles_draw(s, layer, target, mode);
    // A level row stays one for the pointer and the panel whether or not a pegbar was drawn.
    s->flags |= kCamLevelRow;
    if (!page) value_inputs_show(s);
  } else if (overlay_row_shown(s)) {
    // The overlay picture's row: its pegbar as a level's, the panel editing its peg line.
    mode = pegbar_overlay_draw(s, overlay_layer_fill(s), target);
    if (!page) value_inputs_show(s);
  } else {
    s->flags |= kCamOnCameraRow;
    const bool overlay_row = s->layers.overlay_row >= 0 && s->current_row == uint32_t(s->layers.overlay_row);
    if (!overlay_row) camera_row_keys_read(s);
    if (!overlay_row && mover_state_head(&s->mover_state)) {
      // While the shake panel is open the path is drawn with its noise.
      ObjectSlot* mover = s->mover_state.item;
      ObjectSlot* preview = noise_preview_slot(s, mover);
      if (preview) {
        s->mover_state.item = preview;
        s->mover_state.layer_flags |= kLayerChanged;
      }
      mode = camera_view_draw(s, target);
      if (preview) {
        s->mover_state.item = mover;
        s->mover_state.layer_flags |= kLayerChanged;
      }
      key_fields_draw(s, target);
      // The value texts the drawing wrote, in the inputs not being typed into.
      if (!page) value_inputs_show(s);
    } else {
      mode = 0;
      how = 1;
    }
  }
  s->flags &= ~kCamRowReload;
  if (page) return;
  mover_panel_set_mode(s, mode, how);
  view_picture_attach(v, &s->picture);
  view_picture_render(v);
}

namespace {

// The page's device callback while the camera window prints: the overlays drawn into the
// composed page, then the printer's own handling.
Status print_page_control(void* target, int32_t code, int64_t value) {
  auto* page = static_cast<CameraPrintPage*>(target);
  FramebufferDevice* device = page->device;
  if (code == kFbRender && device->head.picture.words) {
    page->pixels = device->head.picture.words;
    frame_show(page->state, device->head.picture.words,
               device->head.picture.form & kPictureRunCoded, device->head.width,
               device->head.height, page);
    device->head.picture.form &= ~kPictureRunCoded;
  }
  return page->control(page->target, code, value);
}

}  // namespace

void camera_view_print_compose(CameraWindowState* s, CameraPrintPage* page) {
  CompositorContext* c = &s->compositor;
  FramebufferDevice* device = page->device;
  const int32_t width = device->head.width, height = device->head.height;
  if (width <= 0 || height <= 0) return;
  page->state = s;
  page->control = device->head.control;
  page->target = device->head.target;
  device->head.control = print_page_control;
  device->head.target = page;
  context_camera_set(s);
  if (!c->entries) {
    // Nothing to compose: the camera field over an empty page.
    std::vector<uint32_t> blank(size_t(width) * height, 0xFFFFFFFFu);
    device->head.picture.words = blank.data();
    device->head.picture.form = 0;
    print_page_control(page, kFbRender, 0);
    device->head.picture.words = nullptr;
  } else {
    FramebufferDevice* screen = c->output;
    const uint32_t flags = c->flags;
    c->output = device;
    column_layers_geometry_setup(c, c->entries);
    c->first_frame = s->current_frame;
    c->frame_count = 1;
    c->state = 0;
    int32_t guard = 0;
    while (compositor_step(c) == STATUS_CONTINUE && ++guard < 100000) {
    }
    c->output = screen;
    c->flags = flags;
  }
  device->head.control = page->control;
  device->head.target = page->target;
}

void camera_field_corners(const CameraWindowState* s, int32_t width, int32_t height,
                          FbPoint corners[3]) {
  const uint32_t aspect = s->frame_aspect ? s->frame_aspect : kCamFrameAspectDefault;
  const double half_width = double(aspect) / double(65536 - aspect);
  const ViewScale scale = camera_view_scale(width, height, width, height);
  corners[0] = pixel_of(scale, width, height, s->view_transform, -half_width, 1.0);
  corners[1] = pixel_of(scale, width, height, s->view_transform, half_width, 1.0);
  corners[2] = pixel_of(scale, width, height, s->view_transform, -half_width, -1.0);
}

void camera_view_attach(CameraWindowState* s) {
  FramebufferView* v = &s->view;
  if (!(v->gadget.flags & kViewShown)) return;
  if (!(v->device.flags & kFbOpen) && view_framebuffer(v) != STATUS_OK) return;
  const int32_t width = v->device.head.width, height = v->device.head.height;
  if (width <= 0 || height <= 0) return;
  CompositorContext* c = &s->compositor;
  const double camera[4] = {c->view_values.tx, c->view_values.ty, c->view_values.b,
                            c->view_values.a};
  switch (camera_attach_plan(int32_t(c->state), s->context_width, s->context_height, camera,
                             width, height, s->view_transform)) {
    case AttachWork::kRebuild:
    case AttachWork::kResize:
      if (!context_rebuild(s, width, height)) return;
      break;
    case AttachWork::kReplace:
      context_camera_set(s);
      if (c->entries) column_layers_geometry_setup(c, c->entries);
      break;
    case AttachWork::kRender:
      break;
  }
  // The frame is composed in the stereoscopic view chosen, the overlays placed for its eye.
  const uint32_t stereo = camera_gadget_value(s, kCamStereo);
  c->stereo_mode = int32_t(stereo);
  s->eye_selection = camera_eye_selection(stereo);
  // In exposure sheet mode the view takes the owner's frame and level once per opening.
  if (!(s->flags & kCamFrameFollowed) && camera_gadget_value(s, kCamSheetMode)) {
    camera_view_rows_build(s, 0);
    camera_window_frame_sync(s->level, 0, 0);
    s->flags |= kCamFrameFollowed;
  }
  // Without exposure sheet mode the entry is marked skipped: the view still composes its one
  // frame, but level changes do not draw the listed rows again.
  if (camera_gadget_value(s, kCamSheetMode))
    s->entry.flags &= ~kEntrySkipped;
  else
    s->entry.flags |= kEntrySkipped;
  frame_controls_follow(s);
  if (!c->entries) {
    // Nothing to compose: the view shows the camera field over an empty frame.
    uint32_t* pixels = view_picture_at_size(v, &s->picture);
    if (!pixels) return;
    std::fill_n(pixels, size_t(width) * height, 0xFF808080u);
    frame_show(s, pixels, false, width, height);
    s->flags |= kCamViewCurrent;
    return;
  }
  // "Final quality": this one frame through the 16-bit renderer, unless the user's rights
  // withhold rendering; the request is used up either way.
  const bool final_quality = (s->flags & kCamRenderRequest) && !(read_rights_file() & kRightRender);
  s->flags &= ~kCamRenderRequest;
  if (final_quality) render_callback_install(c);
  c->first_frame = s->current_frame;
  c->frame_count = 1;
  c->state = 0;
  Status status;
  int32_t guard = 0;
  while ((status = compositor_step(c)) == STATUS_CONTINUE && ++guard < 100000) {
  }
  if (final_quality) {
    render_callback_remove(c, 0);
    compositor_proxies_drop(c);
  }
  s->flags |= kCamViewCurrent;
}

Status camera_view_redraw(void* target, int32_t code, int64_t) {
  auto* c = static_cast<CompositorContext*>(target);
  if (code != kFbRender || !c) return STATUS_OK;
  auto* s = static_cast<CameraWindowState*>(c->user_data);
  if (!s) return STATUS_OK;
  const FramebufferDevice* device = c->output;
  frame_show(s, static_cast<const uint32_t*>(device->head.picture.words),
             device->head.picture.form == kPictureRunCoded, device->head.width,
             device->head.height);
  return STATUS_OK;
}
