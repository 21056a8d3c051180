// The camera view's pan and zoom kept in step with the level window's scroll bars, the view
// scroller and the zoom slider.
#include "gui/gadget.h"
#include "gui/gadget_measure.h"
#include "windows/camera/camera_window_state.h"

namespace {

// Carries pan and zoom between the level window's scroll bars, the view scroller, the zoom slider
// and the camera's transform. The level's range values are the shared middle: a sync writes them
// from the transform and then copies them to the view scroller, while a zoom apply reads them to
// set the transform. A caller that changes one side has to run the matching direction afterwards,
// or the next apply works from old bars.
CameraScrollBars bars_of(const LevelWindow* level) {
  return {int32_t(level->hscroll_value.position), int32_t(level->hscroll_value.visible),
          int32_t(level->vscroll_value.position), int32_t(level->vscroll_value.visible)};
}

// Unchanged values return before any redraw. Changed ones are stored even when quiet, since
// camera_scroller_copy and bars_of read them later.
void bar_store(ScrollerGadget* bar, RangeValue* value, int32_t position, int32_t knob,
               bool quiet) {
  if (value->position == uint32_t(position) && value->visible == uint32_t(knob) &&
      value->total == kCameraScrollTotal) {
    return;
  }
  value->position = uint32_t(position);
  value->visible = uint32_t(knob);
  value->total = kCameraScrollTotal;
  if (!quiet && !(bar->gadget.flags & 0x200)) scroller_update(bar);
}

}  // namespace

void camera_scroller_copy(CameraWindowState* state, bool quiet) {
  const LevelWindow* level = state->level;
  ViewScroller* s = &state->view_scroller;
  s->total_x = level->hscroll_value.total;
  s->total_y = level->vscroll_value.total;
  s->visible_x = level->hscroll_value.visible;
  s->visible_y = level->vscroll_value.visible;
  state->scroller_value.x = level->hscroll_value.position;
  state->scroller_value.y = level->vscroll_value.position;
  s->scroll_state |= 0x8000;
  // Before the gadgets are built, or when quiet, the values are copied without layout or drawing.
  if (!quiet && state->gadgets_built) {
    view_scroller_layout(s);
    gadget_draw(&s->gadget);
  }
}

int32_t camera_view_scrollbars_sync(CameraWindowState* state, bool quiet) {
  LevelWindow* level = state->level;
  const int32_t width = state->view_rect.x2 - state->view_rect.x1;
  const int32_t height = state->view_rect.y2 - state->view_rect.y1;
  const CameraScrollBars bars =
      camera_scrollbars_from_view(state->view_transform, gui_scale(width), height);
  bar_store(&level->content_hscroll, &level->hscroll_value, bars.h_position, bars.h_knob, quiet);
  bar_store(&level->content_vscroll, &level->vscroll_value, bars.v_position, bars.v_knob, quiet);
  // This must follow both bar_store calls, because it copies the values they have just written.
  camera_scroller_copy(state, quiet);
  return bars.v_position;
}

void camera_view_zoom_apply(CameraWindowState* state) {
  if (camera_zoom_apply(&state->view_transform, &state->drag_transform,
                        state->zoom_value.position, bars_of(state->level))) {
    // Clearing the flag marks the drawn view as out of date, and the poll is started for it; an
    // apply that changes nothing does neither.
    state->flags &= ~kCamViewCurrent;
    level_window_poll_start(state->level);
  }
}

void camera_view_reset(CameraWindowState* state) {
  LevelWindow* level = state->level;
  // A knob of 32 centres at 496. Half the knob plus this position is 512, so camera_zoom_apply
  // gets a zero translation whatever the knob's size.
  const uint32_t h_centre = 512 - level->hscroll_value.visible / 2;
  const uint32_t v_centre = 512 - level->vscroll_value.visible / 2;
  const bool zoom_default = state->zoom_value.position == kCameraZoomDefault;
  if (zoom_default && level->hscroll_value.position == h_centre &&
      level->vscroll_value.position == v_centre) {
    return;
  }
  level->hscroll_value.position = h_centre;
  level->vscroll_value.position = v_centre;
  if (zoom_default) {
    // The positions were written directly, not through bar_store, so both bars have to be redrawn
    // here.
    scroller_update(&level->content_hscroll);
    scroller_update(&level->content_vscroll);
    camera_scroller_copy(state, false);
    camera_view_zoom_apply(state);
    return;
  }
  state->previous_zoom = state->zoom_value.position;
  state->zoom_value.position = kCameraZoomDefault;
  if (state->gadgets_built) scroller_update(&state->zoom_slider);
  camera_view_zoom_apply(state);
  // The new scale changes the knob sizes, so the bars are worked out again after the zoom has
  // reached the transform.
  camera_view_scrollbars_sync(state, false);
}
