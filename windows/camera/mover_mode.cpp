// The camera window's life cycle: opening and rebuilding the content in a level window, the
// content slot codes of the frame, and the close that frees the record.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "files/file_requests.h"
#include "gui/gadget_measure.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "gui/window_paint.h"
#include "renderer/compositor_step.h"
#include "scene/object_store.h"
#include "scene/picture_swap.h"
#include "scene/xsheet_format.h"
#include "windows/camera/camera_attach_rules.h"
#include "windows/camera/camera_row_path.h"
#include "windows/camera/camera_window_state.h"
#include "windows/camera/field_view_print.h"
#include "windows/camera/mover_mode_commands.h"
#include "windows/camera/mover_panel.h"
#include "windows/camera/mover_undo.h"
#include "windows/camera/random_shake_panel.h"
#include "windows/camera/sound/sound_mode.h"
#include "windows/dialog_parts.h"
#include "windows/level/level_sheet_pane.h"

namespace {

// The panel changed the temporary path: the view draws it again.
void mover_poll(MoverModeRecord* mover) {
  // The record holds only the address of the LevelWindow's window member, so the cast leads back
  // to the level. camera_state_of answers null once the window holds other content, and the call
  // then does nothing.
  if (CameraWindowState* s = camera_state_of(reinterpret_cast<LevelWindow*>(mover->window))) {
    // Both steps are needed: the flag marks the layer as changed, and the request starts the idle
    // poll that attaches the view again.
    s->mover_state.layer_flags |= kLayerChanged;
    camera_redraw_request(s);
  }
}

// The Pan & Scan panel's edits go into this window's undo steps.
void mover_settle(MoverModeRecord* mover) {
  if (CameraWindowState* s = camera_state_of(reinterpret_cast<LevelWindow*>(mover->window))) {
    mover_undo_record(s);
  }
}
void mover_flags_step(MoverModeRecord* mover, AttributeRecord* item, const uint32_t* previous,
                      uint32_t tag) {
  // Installed as the record's change_record callback; item, previous and tag pass through as
  // given, and only the window state is added.
  if (CameraWindowState* s = camera_state_of(reinterpret_cast<LevelWindow*>(mover->window))) {
    mover_undo_flags(s, item, previous, tag);
  }
}

// The gadgets of the content in the order they are linked after the frame's own.
void gadgets_build(CameraWindowState* state, bool rebuild) {
  // Runs for a new window and again after a rebuild. Only gadgets are made here, so the values
  // kept in the state, such as the zoom position and the current frame, carry over to the rebuilt
  // gadgets.
  WindowRecord* w = &state->level->window;
  view_init(&state->view, nullptr, w);
  state->view.gadget.handler = camera_view_gadget_handler;
  // The aspect must already be in the state, which is why first_values runs before this on a first
  // opening.
  state->view.device.aspect = state->frame_aspect;
  dialog_attach(w, &state->view.gadget);
  camera_layer_list_build(state);
  state->zoom_value.value = kCamZoomSlider;
  state->zoom_value.total = kCameraZoomMax;
  state->zoom_value.visible = 0;
  slider_init(&state->zoom_slider, &state->zoom_value, w);
  dialog_attach(w, &state->zoom_slider.gadget);
  state->scroller_value.code = kCamViewScroller;
  view_scroller_create(&state->view_scroller, &state->scroller_value, w);
  dialog_attach(w, &state->view_scroller.gadget);
  state->frame_value.value = kCamFrameBar;
  state->frame_value.visible = 1;
  // A fresh record is zeroed, so the bar starts with one frame; a total that is already set
  // survives a rebuild.
  if (state->frame_value.total == 0) state->frame_value.total = 1;
  scrollbar_init(&state->frame_bar, &state->frame_value, w);
  state->frame_bar.scroll_flags |= SCROLL_HORIZONTAL;
  dialog_attach(w, &state->frame_bar.gadget);
  // The four codes run on from kCamValueInput1, and the event code subtracts that base to find the
  // input. Each input edits a text buffer inside the state, so the inputs have to be released
  // before the state is freed.
  for (uint32_t i = 0; i < 4; ++i) {
    state->value_input_values[i] =
        TextValue{kCamValueInput1 + i, 0, state->value_text[i], kValueTextBytes, kValueTextBytes - 2};
    input_init(&state->value_inputs[i], &state->value_input_values[i], w);
    dialog_attach(w, &state->value_inputs[i].gadget);
  }
  mover_panel_build(state, rebuild);
  // Code that may run without gadgets tests this flag before it updates a slider or scroll bar.
  state->gadgets_built = true;
  // The level's exposure-sheet pane, placed beside the layer list in exposure sheet mode.
  level_sheet_pane_create(state->level, rebuild ? 1 : 0);
}

void gadgets_release(CameraWindowState* state) {
  // A rebuild releases the gadgets and a close may follow before new ones are made; the flag keeps
  // them from being released twice.
  if (!state->gadgets_built) return;
  view_close(&state->view);
  camera_layer_list_release(state);
  scroller_release(&state->zoom_slider);
  view_scroller_release(&state->view_scroller);
  scroller_release(&state->frame_bar);
  for (InputGadget& input : state->value_inputs) input_release(&input);
  mover_panel_release(state);
  state->gadgets_built = false;
}

// An empty rectangle takes the gadget off the window without detaching it; content_place gives it
// a place again when there is room.
void hide(GadgetRecord* g) { g->box.rect = Rect{0, 0, 0, 0}; }

// Content code 0: the layer-list pane at the left, the view to its right above the parameter
// panel, and the bottom row with the frame controls and the output buttons.
void content_place(CameraWindowState* state) {
  LevelWindow* level = state->level;
  // The room of the frame's own scroll bars is taken off first, so that nothing below is placed
  // under them.
  Rect area = level->content_area;
  area.y2 -= level->hbar_room;
  area.x2 -= level->vbar_room;
  const int32_t gap = std::max(level->gap, 2);
  const int32_t row = std::max({state->frame_bar.gadget.box.min_height, gui_scale(20), 14});
  // The pane of the layer list, leaving the view at least 10 pixels.
  Rect pane{area.x1, area.y1, area.x1, area.y2};
  // In a full window the pane keeps zero width and the view gets the whole content area.
  if (!(level->window.flags & kLevelFullWindow)) {
    const int32_t width = camera_list_width(state);
    const int32_t wanted = width + 2 * (gap + 2) + 2;
    // With a list 200 wide and a gap of 2 the pane wants 200 + 2 * 4 + 2 = 210 pixels; in an area
    // 150 wide it is cut to 140.
    pane.x2 = area.x1 + std::clamp(wanted, 0, std::max(area.x2 - area.x1 - 10, 0));
  }
  Rect right{pane.x2, area.y1, area.x2, area.y2};
  // When kContentPanel has already laid the top row into the frame's band, laying it again would
  // take its height from the view a second time. The flag is used up here, so the next placement
  // decides afresh.
  if (!state->top_row_placed) right.y1 += camera_top_row_layout(state, right);
  state->top_row_placed = false;
  // The frame's horizontal scroll bar starts right of the pane.
  Rect& hbar = level->content_hscroll.gadget.box.rect;
  // The bar's left end moves by the pane's width but stops one pixel short of its right end, so
  // the rectangle never turns inside out.
  if (hbar.x2 > hbar.x1) hbar.x1 = std::min(hbar.x1 + (pane.x2 - pane.x1), hbar.x2 - 1);
  Rect view = right;
  // Bar and panel start without a place and get one only if the height allows it, so a window made
  // smaller drops what it showed before.
  hide(&state->frame_bar.gadget);
  state->panel.area = Rect{0, 0, 0, 0};
  // With a row of 20 and a gap of 2 the bottom row needs more than 4 * 20 + 6 * 2 = 92 pixels of
  // height.
  if (right.y2 - right.y1 > 4 * row + 6 * gap) {
    const int32_t bottom_y = right.y2 - row - gap;
    const int32_t input_width = std::max(gui_scale(50), 36);
    // The row is filled from the right: x moves left past the buttons and then the frame input,
    // and the frame bar takes what remains, at least 10 pixels.
    int32_t x = camera_bottom_buttons_layout(state, right.x1, right.x2 - gap, bottom_y, row);
    if (CameraGadget* frame = camera_gadget(state, kCamFrameInput)) {
      x -= input_width;
      frame->made->box.rect = Rect{x, bottom_y, x + input_width, bottom_y + row};
      x -= gap;
    }
    state->frame_bar.gadget.box.rect = Rect{right.x1 + gap, bottom_y, std::max(x, right.x1 + gap + 10),
                                            bottom_y + row};
    scroller_layout(&state->frame_bar);
    view.y2 = bottom_y - gap;
    const int32_t panel = mover_panel_height(state);
    // The parameter panel is shown only if more than four rows stay for the view: a panel of 100
    // with rows of 20 needs more than 180 pixels.
    if (view.y2 - view.y1 > panel + 4 * row) {
      state->panel.area = Rect{right.x1, view.y2 - panel, right.x2, view.y2};
      view.y2 -= panel + gap;
    }
  }
  // The view keeps at least 2 by 2 pixels however small the window gets, so the width and height
  // used for the scale below are not zero or negative.
  view.x2 = std::max(view.x2, view.x1 + 2);
  view.y2 = std::max(view.y2, view.y1 + 2);
  state->view_rect = view;
  state->view.gadget.box.rect = view;
  state->view.gadget.flags |= kViewShown;
  view_framebuffer(&state->view);
  // The markers' size: the points, keys and handles are drawn at it and the pointer picks them
  // within it.
  view_marker_sizes(&state->view);
  // The old drawing no longer fits the new rectangle; with this cleared and the poll started
  // below, the next idle message attaches the view again.
  state->flags &= ~kCamViewCurrent;
  camera_view_scrollbars_sync(state, true);
  const int32_t width = view.x2 - view.x1, height = view.y2 - view.y1;
  state->scale = camera_view_scale(width, height, gui_scale(width), gui_unscale(height));
  state->flags &= ~(kCamMoverRow | kCamLevelRow);
  level_window_poll_start(level);
  mover_panel_layout(state);
  camera_sheet_pane_layout(state, pane);
}

// Takes the content down in order: unfinished edits are recorded while their path still exists,
// then panels and questions are closed, then what the state owns is freed, and the state itself
// goes last.
void content_close(LevelWindow* level, CameraWindowState* state) {
  // The freehand path is finished before the undo record, which would otherwise be made without
  // its end.
  if (state->freehand_capacity >= 2000) freehand_path_finish(state);
  mover_undo_record(state);
  if (state->mover.pan_scan.built) pan_scan_panel_close(&state->mover.pan_scan, 0);
  random_shake_panel_close(state, false);
  camera_view_flash_stop(state);
  field_view_print_release(state);
  if (state->open_question) message_window_close(state->open_question, 0);
  if (state->close_question) message_window_close(state->close_question, 0);
  if (state->position_request.selector) file_request_close(&state->position_request, 0);
  // Released before the temporary path, because the mover state may point at the slot that holds
  // that path.
  mover_state_release(&state->mover_state);
  if (state->temp_path) chain_free(&state->temp_path, 0);
  stored_path_free(state);
  std::free(state->outline_points);
  gadgets_release(state);
  level_sheet_pane_release(level, 0);
  level->flags &= ~kLevelPaneShown;
  camera_layer_rows_free(state);
  compositor_free(&state->compositor);
  view_picture_free(&state->picture);
  std::free(state->dim_map);
  // A picture still held in memory for the overlay goes back to the scene's cache.
  for (ObjectId* held : {&state->held_picture, &state->overlay_layer.held_picture}) {
    if (*held && level->scene) picture_release(level->scene, *held, 0);
    *held = 0;
  }
  std::free(state);
  // Mode and callback stay as they were, so this null is what makes a late callback or message
  // find no state and do nothing.
  level->content_state = nullptr;
}

// Sets only what must not start at zero, plus the links of the mover record; everything else
// relies on the calloc in mover_mode_open. A rebuild skips this, so the user's values are kept.
void first_values(CameraWindowState* state) {
  state->noise_key = 1;
  state->print_field_width = 1024;
  LevelWindow* level = state->level;
  state->flags = kCamOnCameraRow | kCamRowReload;
  state->view_transform = {0.0, 0.0, 0.0, 0.6};
  state->view_extra[0] = 0.0;
  state->view_extra[1] = 1.0;
  state->view_extra[2] = 1.0;
  state->view_extra[3] = 0.0;
  // The drag copy starts equal to the view's transform; a zoom at the pointer later writes both.
  state->drag_transform = state->view_transform;
  state->segment_fraction = 0.5;
  state->saved_fraction = 0.5;
  state->mover_start = 1;
  state->mover_length = 20;
  state->eye_selection = kCamEyeNoStereo;
  state->list_width = -1;
  state->zoom_value.position = kCameraZoomDefault;
  state->previous_zoom = kCameraZoomDefault;
  state->frame_aspect = camera_shown_frame_aspect(level);
  level->hscroll_value.position = 0;
  level->hscroll_value.total = kCameraScrollTotal;
  // Visible equals total, so there is nothing to scroll until the first sync sets real ranges.
  level->hscroll_value.visible = kCameraScrollTotal;
  level->vscroll_value.position = 0;
  level->vscroll_value.total = kCameraScrollTotal;
  level->vscroll_value.visible = kCameraScrollTotal;
  state->mover.window = &level->window;
  state->mover.scene = level->scene;
  state->mover.xsheet_aspect = state->frame_aspect;
  // These three callbacks are how edits made through the mover record reach this window's redraw
  // and undo steps.
  state->mover.poll = mover_poll;
  state->mover.undo_record = mover_settle;
  state->mover.change_record = mover_flags_step;
}

// The window opened on a mover item makes it the current mover.
void open_on_item(CameraWindowState* state) {
  LevelWindow* level = state->level;
  const ObjectId item = level->current_item;
  // Read as a signed number, an id without its top bit is not negative and is passed over before
  // its kind is looked up.
  if (!level->scene || int32_t(item) >= 0) return;
  if (object_kind_of(level->scene, item) != 'M') return;
  state->mover_item_id = item;
  state->current_point = 0;
  state->current_handle = 0;
  state->flags &= ~(kCamLevelSubA | kCamLevelRow | kCamMoverRow | kCamOnSegment);
  // The selection itself is left to the poll started below, which needs the row loaded again
  // first.
  state->flags |= kCamSelectPending | kCamRowReload;
  level_window_poll_start(level);
}

}  // namespace

uint32_t camera_shown_frame_aspect(LevelWindow* level) {
  if (level->xsheet) {
    FrameFormat format{};
    xsheet_format_get(level->xsheet, &format);
    // An aspect of zero counts as not set and falls through to the default, as does a level
    // without an exposure sheet.
    if (format.aspect != 0) return format.aspect;
  }
  return kCamFrameAspectDefault;
}

CameraWindowState* camera_state_of(LevelWindow* level) {
  // content_state is an untyped pointer, so the mode and the callback are both checked before the
  // cast. A null level is accepted and gives null.
  if (!level || level->mode != kLevelModeMover || level->content_callback != mover_content_handler) {
    return nullptr;
  }
  return static_cast<CameraWindowState*>(level->content_state);
}

// A first opening makes the state, links it to the level and fills its values before the gadgets
// are built from them. A rebuild follows the kContentRebuild release and only makes the gadgets
// again on the same state.
Status mover_mode_open(LevelWindow* level, int32_t rebuild) {
  auto* state = static_cast<CameraWindowState*>(level->content_state);
  if (rebuild) {
    // A rebuild asked for while the window holds other content changes nothing and still answers
    // STATUS_OK.
    if (!state || level->content_callback != mover_content_handler) return STATUS_OK;
  } else {
    state = static_cast<CameraWindowState*>(std::calloc(1, sizeof(CameraWindowState)));
    if (!state) return STATUS_NO_MEMORY;
    state->level = level;
    // State and callback are linked before any gadget is built, since camera_state_of needs both
    // to find the state.
    level->content_state = state;
    level->content_callback = mover_content_handler;
    level->command_hook = mover_mode_handler;
    compositor_init(&state->compositor, nullptr, -1, 0);
    first_values(state);
  }
  gadgets_build(state, rebuild != 0);
  // The eye shown follows the stereoscopic choice the window starts with.
  if (!rebuild) state->eye_selection = camera_eye_selection(camera_gadget_value(state, kCamStereo));
  camera_scroller_copy(state, true);
  camera_view_zoom_apply(state);
  // Opening on an item counts for the first opening only; a rebuild must not throw away the mover
  // and point being edited.
  if (!rebuild && (level->flags & kLevelOpeningOnItem)) open_on_item(state);
  return STATUS_OK;
}

Status mover_content_handler(LevelWindow* level, int32_t code) {
  auto* state = static_cast<CameraWindowState*>(level->content_state);
  // After a close the state is null, and each later code is answered with STATUS_OK.
  if (!state) return STATUS_OK;
  switch (code) {
    case kContentPlaced:
      content_place(state);
      break;
    case kContentLeaveAsked:
      // A path drawn on the camera row and not captured is lost with the content: asked first.
      if (!temp_path_unstored(state)) break;
      close_unstored_question(state);
      return STATUS_CONTINUE;
    case kContentPanel: {
      Rect& band = level->top_area;
      // The band takes exactly the height of the row laid into it, and the flag tells
      // content_place to leave the row alone.
      band.y2 = band.y1 + camera_top_row_layout(state, band);
      state->top_row_placed = true;
      break;
    }
    case kContentHide:
      state->zoom_slider.gadget.flags &= ~GADGET_ACTIVE;
      state->frame_bar.gadget.flags &= ~GADGET_ACTIVE;
      state->view_scroller.gadget.flags &= ~GADGET_ACTIVE;
      for (InputGadget& input : state->value_inputs) input.gadget.flags &= ~GADGET_ACTIVE;
      mover_panel_disable(state);
      break;
    case kContentLaidOut:
      // The frame made every gadget with a place active; the shown ones are recomputed.
      if (!state->gadgets_built) break;
      scroller_update(&state->zoom_slider);
      scroller_update(&state->frame_bar);
      camera_scroller_copy(state, false);
      list_update(&state->layers.list);
      for (SizerGadget& sizer : state->layers.sizers) sizer_update(&sizer);
      mover_panel_gadgets_update(state);
      mover_panel_refresh(state, false);
      break;
    case kContentFolderChanged:
    case kContentObjectChanged:
      state->flags &= ~(kCamMoverRow | kCamLevelRow);
      level_window_poll_start(level);
      break;
    case kContentRebuild:
      // The state stays; mover_mode_open with rebuild set makes the gadgets again from it.
      gadgets_release(state);
      break;
    case kContentClose:
      content_close(level, state);
      break;
    default:
      break;
  }
  return STATUS_OK;
}

void camera_window_opener_fill(LevelContentOpeners* openers) { openers->mover = mover_mode_open; }

void camera_window_module_install() {
  // The table starts empty, both modules put in their openers, and it is installed in one call.
  LevelContentOpeners openers{};
  camera_window_opener_fill(&openers);
  sound_content_opener_fill(&openers);
  level_content_openers_install(&openers);
}
