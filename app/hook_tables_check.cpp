// The start-up check of the hook tables that call upward.
#include "app/hook_tables_check.h"

#include <cstdio>

#include "capture/area_fill.h"
#include "capture/canvas_services.h"
#include "capture/capture_services.h"
#include "capture/deformation_map.h"
#include "capture/deformation_store.h"
#include "capture/item_switch.h"
#include "capture/picture_item_operation.h"
#include "capture/selection_masks.h"
#include "capture/sublayer_commit.h"
#include "display/display_framebuffer.h"
#include "files/message_hooks.h"
#include "files/printer_requests.h"
#include "foundation/log.h"
#include "foundation/service_hooks.h"
#include "player/layer_rows.h"
#include "player/playlist_services.h"
#include "vector/vx_services.h"
#include "windows/camera/camera_frame_follow.h"
#include "windows/level/level_sheet_pane.h"
#include "windows/level/level_window.h"
#include "windows/level/timelapse_panel.h"
#include "windows/level/xsheet_window_hooks.h"
#include "windows/picture/level_placement.h"

// A slot of the table t, by its field name.
#define SLOT(t, name) HookSlot{#name, (t)->name != nullptr}

// Reports hook slots that are still null, with one log line per empty slot and a total for the
// caller. hook_tables_check fetches each table through its accessor, SLOT turns a named member
// into a HookSlot holding the member's spelling and the result of a null test, and
// hook_table_check logs and counts the empty ones. The hooks are compared with null but not
// called, and no table is changed, so the result describes the tables as they stand at that
// moment: it is meaningful only after the modules have filled them. An empty slot does not end the
// check, so one run reports all it finds.
int hook_table_check(const char* table, std::initializer_list<HookSlot> slots) {
  int empty = 0;
  for (const HookSlot& slot : slots) {
    if (slot.filled) continue;
    // Table and slot name share this fixed buffer with the wording. snprintf cuts a longer line at
    // 159 characters and still ends it with a zero, so a long name shortens the message but cannot
    // overrun the buffer.
    char line[160];
    std::snprintf(line, sizeof line, "start-up: hook table %s has no %s", table, slot.name);
    log_error(line);
    ++empty;
  }
  return empty;
}

// Adds up the counts of the separate tables. With login_name empty in ServiceHooks and close empty
// in PrinterDialogHooks, two lines are logged and the answer is 2; 0 means that every slot listed
// here holds a function.
int hook_tables_check() {
  int empty = 0;
  // SLOT reads through this pointer without testing it, so the accessor has to answer a table even
  // when nothing has been filled in yet. The other tables rely on the same, except
  // CameraFollowHooks below.
  const ServiceHooks* services = service_hooks();
  // The table's name is plain text and the slots are listed by hand. A member renamed in the
  // struct stops this from compiling, but a member added there goes unchecked until it is listed
  // here as well.
  empty += hook_table_check("ServiceHooks", {SLOT(services, login_name), SLOT(services, utf8_input_ensure),
                                             SLOT(services, check_update_header),
                                             SLOT(services, install_update), SLOT(services, build_update),
                                             SLOT(services, help_show), SLOT(services, file_services_start),
                                             SLOT(services, file_services_end)});
  const MessageHooks* message = message_hooks();
  empty += hook_table_check("MessageHooks", {SLOT(message, request_new), SLOT(message, open), SLOT(message, close),
                                             SLOT(message, progress_update), SLOT(message, progress_preview_position),
                                             SLOT(message, progress_preview_pixmap), SLOT(message, progress_preview_show),
                                             SLOT(message, progress_toggle_button_set), SLOT(message, progress_paused),
                                             SLOT(message, countdown_start)});
  const PrinterDialogHooks* printer = printer_dialog_hooks();
  empty += hook_table_check("PrinterDialogHooks", {SLOT(printer, open), SLOT(printer, close)});
  const FramebufferDeviceHooks* devices = framebuffer_device_hooks();
  empty += hook_table_check("FramebufferDeviceHooks", {SLOT(devices, devices_register), SLOT(devices, devices_withdraw)});
  const VxServices* vx = vx_services();
  empty += hook_table_check("VxServices", {SLOT(vx, undo_step_alloc), SLOT(vx, level_window_poll_start),
                                           SLOT(vx, outline_quad_draw)});
  const PlaylistServices* playlist = playlist_services();
  empty += hook_table_check("PlaylistServices", {SLOT(playlist, dialog_is_open), SLOT(playlist, dialog_open),
                                                 SLOT(playlist, dialog_movie), SLOT(playlist, dialog_take),
                                                 SLOT(playlist, dialog_refresh), SLOT(playlist, xsheet_edit),
                                                 SLOT(playlist, scene_load), SLOT(playlist, scene_notice),
                                                 SLOT(playlist, xsheets_follow), SLOT(playlist, file_select),
                                                 SLOT(playlist, render_formats), SLOT(playlist, movies_dialog_open)});
  // The accessor can stand directly in SLOT because the macro uses its table argument once, which
  // makes one call per slot. Tables with several slots are fetched into a local first.
  empty += hook_table_check("LayerRowTipHooks", {SLOT(layer_row_tip_hooks(), bind)});
  const XsheetWindowHooks* xsheet = xsheet_window_hooks();
  empty += hook_table_check("XsheetWindowHooks", {SLOT(xsheet, open), SLOT(xsheet, switch_to), SLOT(xsheet, link)});
  const SheetPaneOperations* pane = level_sheet_pane_operations();
  // SheetPaneOperations and LevelSheetPaneHooks below both have a show and a hide. They are
  // separate tables, and only the table name in the log line tells which of them was left empty.
  empty += hook_table_check("SheetPaneOperations", {SLOT(pane, create), SLOT(pane, layout), SLOT(pane, show),
                                                    SLOT(pane, hide), SLOT(pane, destroy), SLOT(pane, control)});
  const SheetPaneQueries* queries = sheet_pane_queries();
  empty += hook_table_check("SheetPaneQueries", {SLOT(queries, cursor_item), SLOT(queries, select),
                                                 SLOT(queries, cursor_level), SLOT(queries, cursor_cell)});
  const LevelSheetPaneHooks* pane_hooks = level_sheet_pane_hooks();
  empty += hook_table_check("LevelSheetPaneHooks", {SLOT(pane_hooks, hide), SLOT(pane_hooks, show)});
  const CameraFollowHooks none{};
  // This accessor may answer null. The value-initialised table then takes its place, so that SLOT
  // has something to read and a table that was never supplied is reported as an empty current slot
  // instead of being dereferenced.
  const CameraFollowHooks* follow = camera_follow_hooks() ? camera_follow_hooks() : &none;
  empty += hook_table_check("CameraFollowHooks", {SLOT(follow, current)});
  empty += hook_table_check("LevelPlacementHooks", {SLOT(level_placement_hooks(), geometry)});
  const TimelapsePictureHooks* timelapse = timelapse_picture_hooks();
  empty += hook_table_check("TimelapsePictureHooks", {SLOT(timelapse, press), SLOT(timelapse, running_picture),
                                                      SLOT(timelapse, stereo_toggle), SLOT(timelapse, eye_lit),
                                                      SLOT(timelapse, eye_select), SLOT(timelapse, pass_reset),
                                                      SLOT(timelapse, info_line_update), SLOT(timelapse, button_size)});
  empty += hook_table_check("CanvasServices", {SLOT(canvas_services(), picture_view_scroll_update)});
  const CaptureServices* capture = capture_services();
  empty += hook_table_check("CaptureServices", {SLOT(capture, colour_sample_take), SLOT(capture, average_gadgets_update),
                                                SLOT(capture, field_grid_quad_draw), SLOT(capture, polygon_outline_draw),
                                                SLOT(capture, view_draw_overlay), SLOT(capture, view_markers_bounds),
                                                SLOT(capture, picture_window_setup), SLOT(capture, picture_window_release),
                                                SLOT(capture, drawing_state_store)});
  const ItemSwitchHooks* item = item_switch_hooks();
  // message_once is also a slot of SublayerCommitHooks. The two are filled and checked
  // independently, so one being set says nothing about the other.
  empty += hook_table_check("ItemSwitchHooks", {SLOT(item, cell_object), SLOT(item, cursor_object),
                                                SLOT(item, strip_redraw), SLOT(item, name_field_set),
                                                SLOT(item, item_changed), SLOT(item, poll_stop), SLOT(item, message_once),
                                                SLOT(item, bell), SLOT(item, pattern_gadgets_reset)});
  const DeformationHooks* deformation = deformation_hooks();
  empty += hook_table_check("DeformationHooks", {SLOT(deformation, redraw), SLOT(deformation, map_switch_on),
                                                 SLOT(deformation, no_pattern)});
  const AreaFillHooks* fill = area_fill_hooks();
  // press_tracking_stop appears here and again in SublayerCommitHooks; each table needs its own
  // entry even if both should lead to the same function.
  empty += hook_table_check("AreaFillHooks", {SLOT(fill, poll_start), SLOT(fill, repeat_enable),
                                              SLOT(fill, press_tracking_stop)});
  empty += hook_table_check("DeformationStoreHooks", {SLOT(deformation_store_hooks(), transfer_run)});
  const SelectionHooks* selection = selection_hooks();
  empty += hook_table_check("SelectionHooks", {SLOT(selection, buttons_update), SLOT(selection, timer_restart)});
  const PictureOperationHooks* operation = picture_operation_hooks();
  empty += hook_table_check("PictureOperationHooks", {SLOT(operation, new_picture_create), SLOT(operation, list_selected),
                                                      SLOT(operation, next_cell_object), SLOT(operation, flash)});
  const SublayerCommitHooks* commit = sublayer_commit_hooks();
  empty += hook_table_check("SublayerCommitHooks", {SLOT(commit, busy_cursor), SLOT(commit, press_tracking_stop),
                                                    SLOT(commit, message_once), SLOT(commit, vector_replay),
                                                    SLOT(commit, ramp_redraw), SLOT(commit, watcher_first),
                                                    SLOT(commit, pen_prepare), SLOT(commit, palette_link_moved)});
  // The total only informs the caller. Nothing here ends the start-up or puts a substitute into an
  // empty slot.
  return empty;
}
