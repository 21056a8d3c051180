// The camera window: the mover content (mode 3) of a level window. Its private record lives in
// the level window's content state pointer from the opening of the content to its close; it holds
// the content's gadgets, the frame compositor context that composes the shown frame, the view's
// transform and the state bits the view drawing and the pointer handling share. The record also
// carries the mover mode record the Pan & Scan panel reads.
#pragma once
#include <cstdint>

#include "camera/mover_state.h"
#include "compositor/compositor_context.h"
#include "foundation/file_request.h"
#include "files/message_request.h"
#include "gui/framebuffer_view.h"
#include "gui/scroller.h"
#include "gui/text_input.h"
#include "gui/timer.h"
#include "windows/dialog_parts.h"
#include "windows/camera/camera_layer_list.h"
#include "windows/camera/camera_view_geometry.h"
#include "windows/camera/mover_panel.h"
#include "windows/camera/value_texts.h"
#include "windows/level/level_window.h"
#include "windows/level/pan_scan_panel.h"
#include "windows/level/view_scroller.h"

// Bits of CameraWindowState::flags.
constexpr uint64_t kCamRowReload = 0x1, kCamInterlacedCell = 0x2, kCamKeyRange = 0x4,
                   kCamEditArmed = 0x8, kCamViewDrag = 0x10, kCamOnSegment = 0x20,
                   kCamPathMover = 0x40, kCamMoverRow = 0x80, kCamLevelRow = 0x100,
                   kCamOnCameraRow = 0x200, kCamTimerOn = 0x400, kCamSelectPending = 0x800,
                   kCamAttached = 0x1000, kCamKeepCommon = 0x2000, kCamRowChanged = 0x4000,
                   kCamZoomDrag = 0x8000, kCamRenderRequest = 0x10000, kCamLockDrag = 0x20000,
                   kCamMoverCameraValid = 0x40000, kCamPrinting = 0x80000,
                   kCamPivotSet = 0x100000, kCamPivotTurn = 0x200000, kCamRowIsLevel = 0x400000,
                   kCamRowWasLevel = 0x800000, kCamLevelSubA = 0x1000000,
                   kCamTransposeHandles = 0x2000000, kCamLevelSubB = 0x4000000,
                   kCamFreehand = 0x8000000, kCamFrameFollowed = 0x10000000,
                   kCamViewCurrent = 0x40000000;

// Gadget commands of the view controls and the frame controls.
constexpr uint32_t kCamZoomSlider = 107, kCamViewScroller = 108, kCamFrameBar = 111;
constexpr uint32_t kCamValueInput1 = 128;  // the four value inputs: 128 to 131

constexpr uint32_t kCamFrameAspectDefault = 37449;
constexpr uint32_t kCamEyeNoStereo = 96;

// The row of the layer list the window edits: a level (with the picture it shows and whether its
// layer carries a pegbar), the overlay picture's row, or a mover row.
struct CameraRow {
  ColumnLayer* layer;    // the row's column layer, none for the overlay row
  ColumnEntry* level;
  ObjectId picture;      // the picture the row shows, 0 none
  ObjectId mover;        // the row's mover item, 0 none
  uint32_t pegbar_kind;  // 0 none, 1 the level's own line, 2 a column pegbar, 3+ scene pegbars
  uint32_t pegbar_number;
  bool pegbar;           // the row's layer carries a pegbar
  bool overlay;          // the overlay picture's row
};

struct CameraWindowState {
  LevelWindow* level;
  MoverModeRecord mover;  // what the Pan & Scan panel reads of this content
  ScrollerGadget zoom_slider, frame_bar;
  RangeValue zoom_value, frame_value;
  ViewScroller view_scroller;
  ViewScrollerValue scroller_value;
  CompositorContext compositor;
  CompositorEntry entry;          // the context's own entry: the shown x-sheet
  int32_t context_width, context_height;  // the size the context composes at, 0 before
  FramebufferView view;           // the camera view
  ViewPicture picture;            // the shown frame at the view's size
  uint32_t* dim_map;              // the dimming mask, grown only
  size_t dim_capacity;            // words
  Rect view_rect;  // the camera view inside the content area
  ViewTransform view_transform;
  double view_extra[4];  // 0, 1, 1, 0
  ViewTransform drag_transform;
  ViewScale scale;
  char value_text[4][kValueTextBytes];
  char overlay_name[500];
  ObjectId overlay_picture_id;
  ObjectId mover_item_id;
  ObjectId held_picture;
  uint64_t flags;
  TimerRecord timer;  // the view's flash after a capture; runs while kCamTimerOn is set
  bool grid_on;
  uint32_t panel_mode, panel_dirty;
  uint32_t frame_aspect;
  uint32_t eye_selection;
  uint32_t current_frame, frame_count;
  uint32_t sheet_frames;  // frames of the x-sheet composed, counted when the layers are built
  // The camera row path's first frame and length as "Start:" and "Length:" last handed in (the
  // fields' numbers change with every key while they are typed).
  uint32_t mover_start, mover_length;
  uint32_t current_point, current_handle, current_row, last_picture_row, pending_row;
  uint32_t previous_zoom;
  uint32_t saved_segment;
  double segment_fraction, saved_fraction;
  int32_t list_width;
  int32_t sheet_extent;  // what "Exposure sheet mode" added to list_width, 0 while off
  bool gadgets_built;
  // Mover editing.
  MoverState mover_state;     // the mover being edited or drawn
  ObjectSlot temp_slot;       // names temp_path for mover_state
  MemHandle temp_path;        // the camera row's temporary path (head 'M'), 0 none
  MemHandle stored_path;      // a copy of its records as last stored or taken over, 0 none
  uint32_t undo_pending;      // the marker of the last undo step recorded
  uint32_t current_key, key_span, last_point;
  double pick_tolerance;
  CameraPoint grab_offset, press_point;
  uint32_t freehand_capacity;  // bytes reserved in the temporary path's point list
  bool central_view_on, freehand_on;
  CameraPoint pivot;
  // The pivot in the registration handles' axes, from marker 3, and the axes' length then: kept
  // while one pivot turn of a picture lasts.
  double pivot_axes[3];
  // The shown picture's registration handles: its own axes across and up in window pixels,
  // each half a picture height long (markers 3 and 4 hold its centre and the middle of its top).
  double handle_axes[4];
  double overlay_peg_line[4];
  // The overlay picture as a layer of its own for its row's pegbar: the view's camera, the
  // overlay's peg line as its bar; filled when the overlay row is drawn, never composed.
  ColumnLayer overlay_layer;
  CameraRow row;
  bool has_row;               // the window has a row table (row data)
  InputGadget value_inputs[4];  // the four value inputs of the panel
  TextValue value_input_values[4];
  FbPoint* outline_points;    // the view's markers, grown only
  uint32_t outline_capacity;
  CameraPanel panel;          // the top row, the output buttons and the parameter panel
  CameraLayerList layers;     // the layer list and its pane
  bool top_row_placed;        // the frame gave the top row its band in this layout
  FileRequest position_request;  // load and save of position data files
  MessageRequest* open_question;  // the "Convert to points" question, or none
  MessageRequest* close_question;  // the question before closing with a path not stored, or none
  uint32_t field_count;           // fields of an interlaced cell
  MemHandle noise_preview;        // the path with the shake panel's noise, or 0
  uint32_t noise_key;             // the path's identity the preview was made for; 1 stale
  struct RandomShakePanel* shake_panel;   // the open "Random shake" panel, or none
  struct FieldPrintDialog* print_dialog;  // the open print dialog, or none
  uint32_t print_field_width;     // 1/256 field units
  uint32_t print_scale;           // dots per inch; 0 prints at the page's size
  struct FieldPrintJob* print_job;  // the pending print request, or none
  ViewTransform print_view_saved;   // the view's own while kCamPrinting fits it to the page
};

// The record of a level window whose content is the camera window, or none.
CameraWindowState* camera_state_of(LevelWindow* level);
// The frame aspect of the x-sheet the window shows: its frame format's, else the default.
uint32_t camera_shown_frame_aspect(LevelWindow* level);

// Opens the content (rebuild 0), or builds the gadgets of an existing record again (rebuild 1).
// 1000 when the record cannot be had.
Status mover_mode_open(LevelWindow* level, int32_t rebuild);
// The content slot of the level window.
Status mover_content_handler(LevelWindow* level, int32_t code);
// Puts the camera window's opener into the mover slot of a set of content openers.
void camera_window_opener_fill(LevelContentOpeners* openers);
// Level windows open mover levels in the camera window.
void camera_window_module_install();

// A printed page of the camera view: the printer device opened on the page, the marker unit of
// its overlays; the rest is kept while the page is composed.
struct CameraPrintPage {
  FramebufferDevice* device;
  double marker_x, marker_y;
  CameraWindowState* state;
  uint32_t* pixels;
  Status (*control)(void* target, int32_t code, int64_t value);
  void* target;
};
// Composes the current frame once at the page's size through the window's own compositor and
// draws the field, the grid and the row's overlays over it before the page takes the picture.
void camera_view_print_compose(CameraWindowState* state, CameraPrintPage* page);

// Brings the compositor in line with the view (size, camera, x-sheet) and renders the current
// frame into the view.
void camera_view_attach(CameraWindowState* state);
// The output device callback: the composed frame dimmed outside the camera field, the field
// frame and the grid drawn over it, shown in the view.
Status camera_view_redraw(void* target, int32_t code, int64_t value);
// The corners of the camera field in device pixels: top-left, top-right, bottom-left.
void camera_field_corners(const CameraWindowState* state, int32_t width, int32_t height,
                          FbPoint corners[3]);

// The frame's scroll bars and the view scroller from the view transform; quiet draws nothing.
// Answers the vertical position.
int32_t camera_view_scrollbars_sync(CameraWindowState* state, bool quiet);
// The view transform from the zoom slider and the scroll bars; polls when it changed.
void camera_view_zoom_apply(CameraWindowState* state);
// "Reset view": both bars centred, zoom 200.
void camera_view_reset(CameraWindowState* state);
// The frame's six scroll values into the view scroller, shown unless quiet.
void camera_scroller_copy(CameraWindowState* state, bool quiet);
