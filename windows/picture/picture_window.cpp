// The picture window's creation, the Paint variant's setup, the variant switch and the close:
// the record, the top bar and the canvas view are made here, the variant's panel by its build,
// and the user's choices go back into PaintMemory and the GUI option bytes on close.
#include "windows/picture/picture_window.h"
#include "windows/picture/model_sheet.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "capture/canvas_load.h"
#include "capture/capture_field.h"
#include "capture/colour_range.h"
#include "capture/display_panels.h"
#include "capture/palette_unify.h"
#include "compositor/palette_tables.h"
#include "capture/picture_references.h"
#include "capture/picture_settings_chunk.h"
#include "capture/sublayers.h"
#include "capture/view_geometry.h"
#include "compositor/fx_module.h"
#include "display/display_state.h"
#include "display/view_colour.h"
#include "files/file_batch.h"
#include "files/file_requests.h"
#include "files/message_request.h"
#include "files/window_placement.h"
#include "display/tablets.h"
#include "gui/gadget_measure.h"
#include "gui/graf_settings.h"
#include "gui/theme.h"
#include "scene/picture_swap.h"
#include "windows/dialog_parts.h"
#include "windows/level/item_list_rows.h"
#include "windows/level/level_window.h"
#include "windows/level/new_picture_dialog.h"
#include "windows/level/timelapse_panel.h"
#include "image/pixel_map.h"
#include "windows/picture/canvas_load_steps.h"
#include "windows/picture/canvas_refresh.h"
#include "windows/picture/drawing_state.h"
#include "windows/picture/picture_tools.h"
#include "windows/picture/item_memories.h"
#include "windows/picture/paint_memory.h"
#include "windows/picture/value_popup.h"
#include "windows/picture/peg_capture.h"
#include "windows/picture/picture_parts.h"
#include "windows/picture/record_panel.h"
#include "windows/picture/top_bar.h"
#include "windows/picture/redo_steps.h"
#include "windows/picture/tool_masks.h"

namespace {

constexpr int32_t kFieldAspect43 = 37449;
constexpr int16_t kSettingsPlacementKey = 2;
// The display flag of "Checkered background".
constexpr uint32_t kCheckeredFlag = 0x2000;

// The display settings from the placement record's option word.
void settings_options_decode(PictureWindow* w, uint32_t word) {
  w->visual_quality = uint8_t(word & 3) == 3 ? 2 : uint8_t(word & 3);
  w->state.key_pictures_only = (word >> 2) & 1;
  w->state.stereo_mode = std::min<int32_t>((word >> 3) & 7, 3);
  const uint8_t view = (word >> 6) & 0xF;
  w->view_mode = view > 6 ? 0 : view;
  const uint8_t method = (word >> 10) & 0x1F;
  w->stereo_method = (method >= 1 && method <= 6) ? method : 0;
  w->state.type_marked_only = (word >> 15) & 1;
}

void display_settings_init(PictureWindow* w) {
  w->settings_open = false;
  w->settings_rect = Rect{0, 0, -1, 0};
  w->visual_quality = w->view_mode = w->stereo_method = 0;
  w->state.stereo_mode = 0;
  w->state.key_pictures_only = w->state.type_marked_only = 0;
  if (WindowPlacement* p = window_placement_get(kSettingsPlacementKey)) {
    if (p->width >= 0) {
      w->settings_rect = Rect{p->x, p->y, p->x + p->width, p->y + p->height};
      settings_options_decode(w, p->state);
    }
  }
  const uint8_t* options = gui_options();
  w->onion_behind = (options[2] & 0x80) ? 0 : 1;
  for (int32_t i = 0; i < kTintCount; ++i)
    w->tints.rows[i].hue = RangeValue{kTintSliderCode + uint32_t(i), uint8_t(options[3 + i] + (i < 2 ? -113 : 15)), 255, 0};
  w->capture.tints = &w->tints;
  onion_tints_update(w);
  for (int32_t i : {3, 7, 11, 15}) w->onion_tints[i] = -1;
  w->onion_sublayers = options[0];
}

void checker_size(PictureWindow* w, int32_t pixel_width, int32_t pixel_height) {
  if (pixel_width <= 0 || pixel_height <= 0) pixel_width = pixel_height = 256;
  if (pixel_width > pixel_height) {
    w->checker_width = 720 / pixel_width + 1;
    w->checker_height = gui_scale(w->checker_width);
  } else {
    w->checker_height = 720 / pixel_height + 1;
    w->checker_width = gui_unscale(w->checker_height);
  }
}

void canvas_view_make(PictureWindow* w, LevelWindow* l, int32_t aspect) {
  FramebufferView* v = &w->canvas_view;
  view_init(v, nullptr, &l->window);
  v->gadget.handler = canvas_input_handler;
  v->marker_draw = canvas_overlay_draw;
  v->device.aspect = aspect;
  DisplayGeometry g{};
  display_geometry_get(&g);
  v->pixel_aspect[0] = g.pixel_width > 0 ? g.pixel_width : 256;
  v->pixel_aspect[1] = g.pixel_height > 0 ? g.pixel_height : 256;
  dialog_attach(&l->window, &v->gadget);
  w->modifier_keys = 0;
  w->stroke_timer_runs = false;
  checker_size(w, g.pixel_width, g.pixel_height);
}

void new_state_defaults(PictureWindow* w) {
  w->progress_window = nullptr;
  display_settings_init(w);
  w->line_smoothing = 0;
  const uint32_t smoothing = fx_setting_access(0, 8) & 0x60;
  w->line_smoothing = smoothing == 0x40 ? 2 : smoothing == 0x60 ? 1 : smoothing == 0x20 ? 3 : 0;
  std::memset(w->held_ids, 0, sizeof w->held_ids);
  w->flip_item = 0;
  w->over_sublayers = w->under_sublayers = 0;
  w->xsheet_row = -1;
  w->xsheet_cursor_seen = -2;
  w->frame_rate_record[0] = -1;
  w->frame_rate_record[1] = 0;
  w->frame_rate_record[2] = int32_t(0x80000000);
  w->frame_rate_record[3] = 0;
  w->paint_panel_extent = -1;
  w->list_split = -1;
}

void release_held(PictureWindow* w, uint32_t* id) {
  if (*id && w->level->scene) picture_release(w->level->scene, *id, 0);
  *id = 0;
}

// The checkerboard flag, the line smoothing and the onion sublayers.
void choices_store(PictureWindow* w) {
  PictureSettings* s = picture_settings();
  if (w->top.checkerboard_value.choice & 1) s->options_c |= kOptionsCCheckerboard;
  else s->options_c &= ~kOptionsCCheckerboard;
  static constexpr uint32_t kSmoothingBits[4] = {0, 0x60, 0x40, 0x20};
  fx_setting_access(0x60, 10);
  fx_setting_access(kSmoothingBits[w->line_smoothing & 3], 9);
  gui_options()[0] = w->onion_sublayers;
}

// The onion menu byte, the two strengths and the variant.
void memory_store(PictureWindow* w) {
  uint8_t menu = top_bar_onion_menu_byte(&w->top);
  view_window_prefs(nullptr, &menu, kOnionMenuSet);
  PictureSettings* s = picture_settings();
  s->onion_strength = int8_t(int32_t(w->top.onion_level_value.position) - 128);
  gui_options()[1] = uint8_t(w->top.mix_value.position);
  s->options_a = uint8_t((s->options_a & ~kOptionsAVariant) | w->picture_window_variant);
}

Status variant_build(PictureWindow* w, int32_t rebuild) {
  LevelWindow* l = w->level;
  top_bar_variant_mark(&w->top, w->picture_window_variant);
  top_bar_reference_menu(w);
  if (w->picture_window_variant == kVariantRecord) return capture_panel_build(l, rebuild);
  picture_settings_restore(&w->state, rebuild);
  return STATUS_OK;
}

}  // namespace

PictureWindow* picture_window_of(LevelWindow* level) {
  if (!level || level->mode != kLevelModePicture || level->content_callback != picture_window_handler)
    return nullptr;
  return static_cast<PictureWindow*>(level->content_state);
}

bool picture_scene_being_saved(const PictureWindow* w) {
  return w->level && w->level->scene && file_batch_saves(w->level->scene);
}

Status picture_window_create(LevelWindow* l, int32_t variant, int32_t rebuild) {
  PictureWindow* w = nullptr;
  int32_t aspect = kFieldAspect43;
  if (rebuild && l->content_state) {
    w = static_cast<PictureWindow*>(l->content_state);
    aspect = int32_t(w->canvas_view.device.aspect);
  } else {
    rebuild = 0;
    w = static_cast<PictureWindow*>(std::calloc(1, sizeof(PictureWindow)));
    if (!w) return 1000;
    w->level = l;
    w->state.level_window = l;
    w->state.item_name = l->item_name;
    w->state.scene = l->scene;
    w->state.xsheet = l->xsheet;
    w->state.level = l->column;
    // The level's content: its palettes are listed and made at their own row of the entry list.
    w->state.level_column = l->column ? l->column->column : nullptr;
    view_geometry_init(&w->state);
    picture_references_init(&w->state);
    capture_state_init(&w->capture);
    w->state.capture = &w->capture;
    w->state.peg_frames = w->peg_frames;
    peg_frame_default(&w->peg_frames[0], w->capture.parameters.values[kCapFieldAspect] + 100);
    w->peg_frames[1] = w->peg_frames[0];
    std::memcpy(w->input.peg_placement, &w->peg_frames[0], sizeof w->input.peg_placement);
    w->state.hooks = canvas_window_hooks();
    // Every sublayer slot starts at full opacity and shown: a picture opened before any row of
    // the list was touched is composed as it was stored.
    sublayer_state_init(&w->state);
    w->paper_colour = 0xFFFFFFFF;
    w->live.rate.timelapse_counter = -1;
    // A new view starts at the top-left of the picture.
    l->hscroll_value.position = l->vscroll_value.position = 0;
    w->live.running = true;
    w->capture_row = -1;
    w->reference_memory[0] = w->reference_memory[1] = w->reference_memory[2] = 1;
  }
  l->content_state = w;
  l->content_callback = picture_window_handler;
  // The picture content works on ranges of items (a capture into a run of pictures, batches):
  // its item strip makes range selections and takes the selection keys.
  l->flags |= kLevelStripSelects;
  canvas_view_make(w, l, aspect);
  if (!rebuild) new_state_defaults(w);
  top_bar_make(w, rebuild != 0);
  if (!rebuild) {
    uint8_t chosen = uint8_t(variant);
    if (chosen == kVariantNone) {
      chosen = (picture_settings()->options_a & kOptionsAVariant) == kVariantPaint ? kVariantPaint
                                                                                     : kVariantRecord;
    }
    w->picture_window_variant = chosen;
    w->state.paint_variant = chosen;
    l->variant = chosen;
  }
  if (const Status status = variant_build(w, rebuild)) return status;
  if (w->state.stereo_mode != 0) w->top.display_settings.button_flags |= BUTTON_ON;
  return STATUS_OK;
}

namespace {

// The Paint variant's thumbnails in the item strip: composed from the sublayers on white, the
// hidden sublayers left out and the drawing sublayer shown with the current pen colour, the
// second colour and the palette page as the colour-usage view's match values.
void strip_paint_values(LevelWindow* l, const PictureWindowState* s) {
  ItemListBinding& strip = l->strip_binding;
  strip.fixed_colour = 0xFFFFFFFFu;
  strip.tint_weights[0] = s->colour_slots[s->colour_slot_index & 3];
  strip.tint_weights[1] = s->colour_slots[4];
  strip.tint_weights[2] = s->palette_page;
  strip.hidden_layers = 0;
  strip.tint_layer = s->draw_layer;
  strip.flags |= kBindingSublayers | kBindingFixedColour;
}

constexpr uint32_t kTransparentSlot = 0xFFFF;

// The pen colours of a new Paint window: opaque black, half-transparent black, a light red and
// two empty slots; the two empty ones show nothing and the second colour shows as empty.
constexpr uint32_t kSlotColours[5] = {0xFF000000, 0x80000000, 0x40FF0000, kTransparentSlot, kTransparentSlot};
constexpr uint32_t kSlotShown[5] = {0xFF000000, 0x80000000, 0x40FF0000, 0, kTransparentSlot};

void paint_colours_reset(PictureWindow* w) {
  PictureWindowState& s = w->state;
  // No fill remembers a seed colour yet: each layer's seed is the clear pixel.
  for (uint32_t& seed : s.seed_colours) seed = kTransparentSlot;
  std::copy(std::begin(kSlotColours), std::end(kSlotColours), s.colour_slots);
  std::copy(std::begin(kSlotShown), std::end(kSlotShown), s.resolved_colours);
  for (bool& palette : w->panel.slot_palette) palette = false;
  s.colour_slot_index = 0;
}

// The first pen slot is current: its toggle lit and the colour editor showing its colour.
void first_pen_show(PictureWindow* w) {
  SidePanel& p = w->panel;
  for (int32_t i = 0; i < kPenSlots; ++i) {
    ButtonGadget& b = p.pens[i].gadget;
    b.button_flags = i == 0 ? b.button_flags | BUTTON_ON : b.button_flags & ~BUTTON_ON;
    p.pens[i].value.choice = i == 0 ? 1 : 0;
  }
  const uint32_t c = w->state.colour_slots[0];
  const uint32_t argb[kColourInputs] = {c >> 24, c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF};
  for (int32_t i = 0; i < kColourInputs; ++i) p.colour_sliders[i].value.position = argb[i];
  picture_panel_hsv_update(w);
}

// The opacity curve of the pen modes, quadratic through 0, 128 and 256, never 0 so that no
// stamp vanishes; the three channel curves start as copies of it.
void grey_curves_reset(PictureWindowState* s) {
  quad_curve_table(s->curve_tables[0], 0, 128, 256);
  for (uint8_t& v : s->curve_tables[0]) v = v ? v : 1;
  for (int32_t t = 1; t < 4; ++t) std::memcpy(s->curve_tables[t], s->curve_tables[0], sizeof s->curve_tables[0]);
  std::fill(std::begin(s->curve_keys), std::end(s->curve_keys), uint8_t(0x80));
}

// The spline segments, the vector working set, the marker press, the repeat size, the shadow
// mask and the remembered views start empty.
void paint_work_reset(PictureWindow* w) {
  spline_list_free(&w->splines);
  vx_set_free(&w->vectors);
  vx_set_init(&w->vectors);
  w->state.vector_set = &w->vectors;
  w->input.marker_press = w->input.marker_press_group = -1;
  w->input.repeat_size[0] = w->input.repeat_size[1] = -1;
  w->panel.shadow.value.choice = 0;
  item_view_memory_free(w);
}

}  // namespace

void picture_window_setup(LevelWindow* l, int32_t rebuild) {
  PictureWindow* w = static_cast<PictureWindow*>(l->content_state);
  if (rebuild) {
    shader_compile(&w->shader_view, &w->state, kShaderRetitle);
    picture_panel_build(l, 1);
    w->panel.model_view.gadget.handler = model_sheet_view_handler;
    return;
  }
  l->command_hook = picture_panel_event;
  if (!w->paint_panels) w->paint_panels = static_cast<DisplayPanels*>(std::calloc(1, sizeof(DisplayPanels)));
  if (w->paint_panels) display_panels_init(w->paint_panels, &l->window, kVariantPaint);
  w->state.selection_rect = Rect{-1, -1, -1, -1};
  w->state.item_record = 0;
  w->state.current_item_id = 0;
  w->held_paint_picture = 0;
  w->state.stroke_points = nullptr;
  w->state.pivot_x[1] = -1;
  w->state.sublayer_not_on_mask = w->state.sublayer_not_inactive_mask = 0;
  const int32_t* slots = picture_settings()->slots;
  const int32_t device = tablet_current();
  if (device >= 0 && device < 8 && slots[device] >= 0) {
    w->current_device = device;
    w->current_slot = slots[device];
  } else {
    w->current_device = 0;
    w->current_slot = slots[0] < 0 ? 0 : slots[0];
  }
  palette_tables_ensure(&w->state);
  w->shader_view = ShaderLevelWindow{&w->state, l->scene, l->xsheet, l->column,
                                     static_cast<const ColourPageTable*>(w->state.palette_tables),
                                     &l->scene_watcher};
  shader_compile(&w->shader_view, &w->state, kShaderList);
  picture_panel_build(l, 0);
  w->panel.model_view.gadget.handler = model_sheet_view_handler;
  w->pen_page = 0;
  w->panel_page = 0;
  paint_colours_reset(w);
  strip_paint_values(l, &w->state);
  w->state.flags |= kDisplayRefreshDue;
  if (theme_complexity(928) > 2) w->state.flags |= kDisplayFancyLooks;
  else w->state.flags &= ~kDisplayFancyLooks;
  first_pen_show(w);
  grey_curves_reset(&w->state);
  colour_ramps_init(&w->state);
  paint_work_reset(w);
  std::memcpy(w->drawing.states.slots, picture_settings()->drawing_states, sizeof w->drawing.states.slots);
  const uint8_t* slot = w->drawing.states.slots[std::clamp(w->current_slot, 0, kDrawingStateSlots - 1)];
  drawing_state_apply(w, slot, 1);
  range_choice_follow(w);
}

namespace {

// The Paint variant's display settings: closed when open (their place remembered) and freed.
void paint_panels_free(PictureWindow* w) {
  DisplayPanels* p = w->paint_panels;
  if (!p) return;
  if (p->display.built) display_settings_release(&p->display, 0);
  std::free(p);
  w->paint_panels = nullptr;
}

// The "Display settings" toggle is lit only while a stereoscopic mode is on.
void settings_toggle_follow(PictureWindow* w) {
  ButtonGadget& toggle = w->top.display_settings;
  if (w->state.stereo_mode != 0 || !(toggle.button_flags & BUTTON_ON)) return;
  toggle.button_flags &= ~BUTTON_ON;
  w->top.settings_value.choice = 0;
  if (toggle.gadget.window && (toggle.gadget.flags & GADGET_ACTIVE)) button_update(&toggle);
}

}  // namespace

Status picture_variant_switch(LevelWindow* l, uint8_t variant) {
  PictureWindow* w = picture_window_of(l);
  if (!w || (variant != kVariantRecord && variant != kVariantPaint)) return 14;
  if (w->picture_window_variant == variant) return STATUS_NONE;
  // A load in steps ends with the variant; the new one loads the canvas anew.
  canvas_load_steps_drop(w);
  w->canvas_item = 0;
  // The view opens anew for the new variant's layout.
  view_close(&w->canvas_view);
  if (w->picture_window_variant == kVariantRecord) {
    // The region drawn under the field guides goes back to the peg mask first.
    peg_guides_leave(w);
    capture_masks_file_and_free(w);
    capture_content_release(w, 0);
  } else {
    if (w->state.current_item_id) item_panel_settings_store(w, int32_t(w->state.current_item_id));
    release_held(w, &w->held_paint_picture);
    side_panel_release(w);
    paint_content_release(w, 0);
    // Record keeps display settings of its own: Paint's record and its window go.
    paint_panels_free(w);
    picture_settings_remember(&w->state);
  }
  if (w->progress_window) message_window_close(w->progress_window, 0);
  l->command_hook = nullptr;
  l->strip_binding.flags &= ~(kBindingSublayers | kBindingFixedColour);
  w->picture_window_variant = variant;
  w->state.paint_variant = variant;
  l->variant = variant;
  // The new variant starts without the other's markers and flags (the checkerboard follows
  // its box in both).
  w->canvas_view.markers = nullptr;
  w->canvas_view.marker_count = 0;
  w->state.flags = (w->top.checkerboard_value.choice & 1) ? kCheckeredFlag : 0;
  level_window_selection_reset(l);
  if (const Status status = variant_build(w, 0)) return status;
  const Status laid = level_window_layout(l);
  settings_toggle_follow(w);
  return laid;
}

void capture_content_release(PictureWindow* w, int32_t mode) {
  record_panel_release(w, mode == 0);
  if (mode != 0) return;
  if (w->state.flags & kDisplayTimerRuns) {
    timer_stop(&w->outline_timer);
    w->state.flags &= ~kDisplayTimerRuns;
    // A shutter flash cut short leaves no blank view behind.
    w->canvas_view.device.flags &= ~uint32_t(kViewFlash);
  }
  chroma_key_dialog_close_if_open(w, 0);
  if (w->state.timelapse) timelapse_panel_close(w->state.timelapse, 0);
  // The field guides and the peg and crop markers belong to this variant.
  peg_guides_leave(w);
  w->canvas_view.markers = nullptr;
  w->canvas_view.marker_count = 0;
  if (w->state.capture) picture_settings_capture_remember(&w->state);
  record_client_detach(w);
}

void paint_content_release(PictureWindow* w, int32_t mode) {
  if (mode != 0) return;
  spline_list_free(&w->splines);
  vx_set_free(&w->vectors);
  if (w->state.vector_set == &w->vectors) w->state.vector_set = nullptr;
  if (w->state.flags & kDisplayTimerRuns) {
    timer_stop(&w->outline_timer);
    w->state.flags &= ~kDisplayTimerRuns;
  }
  shader_compile(&w->shader_view, &w->state, kShaderUnlist);
}

// Closing with "Exposure sheet mode" on: the remembered panel width gives back the pane's width
// when it is larger, and the mode is off for the next window.
void sheet_mode_leave(PictureWindow* w) {
  if (!(w->top.sheet_mode_value.choice & 1)) return;
  const int32_t pane = (w->level->flags & kLevelPaneShown) ? w->side_area.x2 - w->side_area.x1 : 0;
  if (pane > 0 && w->paint_panel_extent > pane) w->paint_panel_extent -= pane;
  w->top.sheet_mode_value.choice = 0;
}

// Close (code 9) and rebuild (code 13).
void picture_window_end(LevelWindow* l, bool close) {
  PictureWindow* w = static_cast<PictureWindow*>(l->content_state);
  if (!w) return;
  if (close) canvas_load_steps_drop(w);
  top_bar_release(w);
  value_popup_release(w);
  if (close) choices_store(w);
  view_close(&w->canvas_view);
  top_bar_unlink(&l->window, &w->canvas_view.gadget);
  if (w->stroke_timer_runs) {
    timer_stop(&w->stroke_timer);
    w->stroke_timer_runs = false;
  }
  if (w->picture_window_variant == kVariantRecord) {
    l->last_steps[0] = w->capture_step;
    capture_content_release(w, close ? 0 : -1);
  } else {
    release_held(w, &w->held_paint_picture);
    side_panel_release(w);
    if (close) {
      sheet_mode_leave(w);
      drawing_state_slot_pack(w, w->current_slot);
      std::memcpy(picture_settings()->drawing_states, w->drawing.states.slots, sizeof w->drawing.states.slots);
      picture_settings_remember(&w->state);
    } else {
      paint_content_release(w, -1);
    }
  }
  if (!close) return;
  paint_panels_free(w);
  new_picture_dialog_close(static_cast<NewPictureDialog*>(w->state.new_picture_dialog), 0);
  memory_store(w);
  if (w->progress_window) message_window_close(w->progress_window, 0);
  w->progress_window = nullptr;
  for (uint32_t& id : w->held_ids) release_held(w, &id);
  if (l->held_picture && l->scene) picture_release(l->scene, l->held_picture, 0);
  l->held_picture = 0;
  picture_references_release(&w->state);
  panel_files_release(w);
  if (FileRequest* open = w->state.pending_file_request; open && open->selector) file_request_close(open, 0);
  // Messages still open outlive the window: they leave its list, which goes with it.
  while (MessageRequest* open = w->state.messages) message_list_unlink(open);
  canvas_state_free(&w->state);
  point_blocks_free(w);
  tool_masks_free(w);
  morph_pointer_free(w);
  redo_steps_free(w);
  picker_release(w);
  model_sheet_release(w);
  sublayer_state_free(&w->state);
  pixmap_release(&w->onion_map);
  item_view_memory_free(w);
  average_history_free(&w->live.history);
  eye_captures_free(&w->live);
  capture_state_release(&w->capture);
  std::free(w->state.timelapse);
  palette_unify_free(&w->state);
  std::free(w->state.coverage_mask);
  std::free(w);
  l->content_state = nullptr;
}
