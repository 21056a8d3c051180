// The picture window: the picture content of a level window, in its Record variant (live video
// and capture into the level) or its Paint variant (the paint editor of one picture item). The
// record embeds the painting engine's PictureWindowState first, so the level window's content
// state pointer reaches both; it also holds the top bar above the canvas, the canvas view, the
// reference and sheet-follow fields and the variant's fields. It never moves while open: the GUI
// engine holds the addresses of the gadgets inside it.
#pragma once
#include <cstdint>

#include "capture/capture_state.h"
#include "capture/tint_controls.h"
#include "foundation/status.h"
#include "gui/button.h"
#include "gui/check_box.h"
#include "gui/framebuffer_view.h"
#include "gui/scroller.h"
#include "gui/text_input.h"
#include "gui/timer.h"
#include "paint/peg_recognition.h"
#include "paint/picture_window_state.h"
#include "paint/spline_items.h"
#include "vector/vx_set.h"
#include "vector/shader_compile.h"
#include "windows/level/view_scroller.h"
#include "windows/picture/chroma_key_dialog.h"
#include "windows/picture/chroma_key_memory.h"
#include "windows/picture/colour_editor.h"
#include "windows/picture/colour_range_bars.h"
#include "windows/picture/item_memories.h"
#include "windows/picture/live_video.h"
#include "windows/picture/model_sheet_view.h"
#include "windows/picture/palette_attach.h"
#include "windows/picture/palette_colours.h"
#include "windows/picture/picker.h"
#include "windows/picture/panel_menu_looks.h"
#include "windows/picture/palette_events.h"
#include "windows/picture/panel_file_requests.h"
#include "windows/picture/record_panel.h"
#include "windows/picture/morph_pointer.h"
#include "windows/picture/painting_input.h"
#include "windows/picture/side_panel.h"
#include "windows/picture/side_list_looks.h"
#include "windows/picture/tool_pictograms.h"

struct CanvasLoadSteps;
struct LevelWindow;
struct MessageRecord;
struct MessageRequest;

// Variants.
constexpr uint8_t kVariantNone = 0;
constexpr uint8_t kVariantRecord = 1;
constexpr uint8_t kVariantPaint = 2;

// Top-bar gadget codes.
enum TopBarCode : uint32_t {
  kTopSheetMode = 100,
  kTopOver = 101,
  kTopOverName = 102,
  kTopUnder = 103,
  kTopUnderName = 104,
  kTopOnion = 105,
  kTopRecord = 106,
  kTopPaint = 107,
  kTopCheckerboard = 109,
  kTopAlignPixels = 111,
  kTopZoom = 112,
  kTopViewScroller = 113,
  kTopOverPlus = 116,
  kTopUnderPlus = 117,
  kTopMixLevel = 118,
  kTopOnionBefore = 119,
  kTopOnionCurrent = 120,
  kTopOnionAfter = 121,
  kTopOnionPlus = 122,
  kTopOnionAfterPlus = 123,
  kTopOnionLevel = 124,
  kTopDisplaySettings = 126,
  // The "Display settings" window's codes run on to the last sublayer box.
  kTopLastSetting = 148,
};

// Bits of display_flags (the state's flag word) that the lifecycle sets.
constexpr uint32_t kDisplayRedrawPending = 0x1;
// Paint: the canvas redraw waits for the next poll (0x1 there hands drags to the move and morph
// pointer, which a redraw must not end).
constexpr uint32_t kDisplayPaintRedrawPending = 0x20;
constexpr uint32_t kDisplayCapturePending = 0x2;
constexpr uint32_t kDisplayFancyLooks = 0x40;
constexpr uint32_t kDisplayRefreshDue = 0x80;
constexpr uint32_t kDisplayTimerRuns = 0x100;
constexpr uint32_t kDisplayItemSource = 0x4000;
constexpr uint32_t kDisplayFieldGuides = 0x8000;
constexpr uint32_t kDisplayCropCorners = 0x10000;
constexpr uint32_t kDisplayCropping = 0x2000000;
constexpr uint32_t kDisplayEnclosePass = 0x20000000;

// The four "+" buttons: Over, Under, onion before, onion after.
constexpr int32_t kPlusButtons = 4;

struct TopBar {
  CheckBoxGadget sheet_mode, over, under, onion, checkerboard, align_pixels;
  InputGadget over_name, under_name;
  ButtonGadget plus[kPlusButtons];
  ButtonGadget onion_before, onion_current, onion_after, display_settings, record, paint;
  ScrollerGadget mix_level, onion_level, zoom;
  ViewScroller view_scroller;  // both ways at once: the visible part of the picture
  GadgetValue sheet_mode_value, over_value, under_value, onion_value, checkerboard_value,
      align_value, plus_values[kPlusButtons], before_value, current_value, after_value,
      settings_value, record_value, paint_value;
  TextValue over_name_value, under_name_value;
  RangeValue mix_value, onion_level_value, zoom_value;
  ViewScrollerValue scroller_value;
  // The handlers the "+" buttons had before the window wrapped them.
  int (*plus_handlers[kPlusButtons])(MessageRecord* message, GadgetRecord* gadget);
  bool plus_exist;
  bool toggles_exist;
  // Preferred widths taken when the bar is made, so that a narrowed row can give them back.
  int32_t over_name_width, under_name_width, onion_width;
};

// The canvas view's zoom and pan state. The wheel flags belong to the window: the wheel zooms
// instead of scrolling; the zoom action's wheel steps count the other way.
struct CanvasViewState {
  int32_t zoom, zoom_previous;  // 0 .. 490; magnification 500 / (500 - zoom)
  int32_t last_point[2];        // the previous pointer position in picture pixels
  bool wheel_zooms, wheel_zoom_reversed;
};

// The onion skin's cached accumulation: what it was built for and its running weight.
struct OnionCache {
  int32_t width, height;
  uint8_t sublayers;
  uint8_t weight_sum;
  bool built;
  uint32_t ids[kOnionSlots];
  int32_t tints[4];  // the base tints 2, 4, 10 and 12 it was tinted with
};

struct PictureWindow {
  PictureWindowState state;  // first: the level window's content state points at both
  LevelWindow* level;
  uint8_t picture_window_variant;
  TimerRecord outline_timer, stroke_timer;
  bool stroke_timer_runs;
  TopBar top;
  FramebufferView canvas_view;
  uint32_t modifier_keys;
  int32_t checker_width, checker_height;
  // Display settings.
  Rect settings_rect;  // the display-settings dialog's placement; width -1 none
  bool settings_open;
  uint8_t visual_quality, view_mode, stereo_method, onion_behind;
  // The onion tints' hues (rows "Before (-):", "Keys before:", "After (+):", "Keys after:") and
  // their colours; onion_tints holds them by onion position (see onion_tints_update).
  TintControls tints;
  int32_t onion_tints[16];
  // The Paint variant's "Display settings" record (none in Record, whose capture page keeps its
  // own, or without memory).
  DisplayPanels* paint_panels;
  uint8_t line_smoothing;
  uint8_t onion_sublayers;
  uint32_t held_ids[10];  // the flipped picture, Over, Under and the seven onion pictures
  uint32_t held_paint_picture;
  int32_t flip_item;
  uint32_t over_sublayers, under_sublayers;
  int32_t xsheet_row;          // -1 none, -2 following off
  int32_t xsheet_cursor_seen;  // -2 none, -3 this window's own request runs
  int32_t sheet_pane_placed;   // the width the exposure-sheet pane was last placed with, 0 none
  int32_t frame_rate_record[4];
  MessageRequest* progress_window;
  int32_t batch_counter;
  // The item the idle pass last loaded the canvas from (0 none), and the stepped decodes of a
  // big item's load.
  uint32_t canvas_item;
  CanvasLoadSteps* load_steps;
  char status_text[256];  // the Record info line; Paint's status line uses the first 80 bytes
  // The Paint side panel's remembered width (-1 unknown) and its list split (-1 half).
  int32_t paint_panel_extent, list_split;
  int32_t pen_page, panel_page, current_slot, current_device;
  Rect side_area;  // left of the canvas: the Paint side panel or the exposure-sheet pane
  int32_t capture_step;
  // The reference inputs' context menu: five edit entries, four reference entries and the
  // variant's tenth entry.
  const char* reference_menu[11];
  // The chroma-key dialog's memory in the display settings, and the dialog.
  ChromaKeyMemory chroma;
  ChromaKeyDialog chroma_dialog;
  // The view of the shader scripts on this window: its state, scene, x-sheet, level, palettes.
  ShaderLevelWindow shader_view;
  CanvasViewState view;
  ItemViewMemory item_views;
  LiveVideo live;
  DrawingStateControls drawing;
  // The value pop-up of the top bar's check boxes and the capture parameter rows (made on its
  // first use), and the capture parameter list's selected row (-1 none).
  ButtonGadget popup;
  GadgetValue popup_value;
  bool popup_made;
  int32_t capture_row;
  FbPoint crop_corners[4];  // the crop rectangle in view coordinates, kept as corners
  // The configured peg frame (taken from the peg points being dragged) and the frame the last
  // "Test recognition" found; the state points at them. The peg points' view markers.
  PegFrame peg_frames[2];
  FbPoint peg_markers[12];
  CaptureState capture;  // the state's capture record: the view's placement and the capture pipeline
  OnionCache onion_cache;
  // The compose buffer kept after a plain view was drawn while a stroke runs, with the flattened
  // visible window at its end, and what it was drawn from.
  struct {
    uint32_t* buffer;
    int64_t length;
    Rect visible;
    uint32_t background, layers;
    int32_t view_mode, view_width, view_height, quality;
  } flat_view;
  PixelMap onion_map;
  uint32_t paper_colour;     // the Paint variant's background
  int32_t stereo_second_kind;  // the second image of the last render (0 none)
  bool selection_outlines_hidden;  // selection_overlay_toggle took the selection outlines away
  SidePanel panel;  // the Paint variant's side panel
  CurrentPalette palette;  // the side panel's current palette
  PaletteTarget palette_target;  // what the palette page's operations act on
  // The last mode of "Over:", "Under:" and "Onion:" that was on, brought back by their toggle
  // actions (0 reads as 1).
  uint8_t reference_memory[3];
  // Look words of the "Pressure:" and "Unfocus:" sliders; bit 0x8000 their alternate marking.
  uint32_t pressure_look, unfocus_look;
  RecordPanel record;  // the Record variant's capture page
  PaintingInput input;  // the pointer gestures over the canvas
  MorphPointer morph_pointer;  // drags that move references, the pattern or the selection
  // The Paint variant's spline segments and vector working set (the state's vector_set).
  SplineList splines;
  int32_t spline_pick;  // the selected spline point + 1, 0 none
  VxWorkingSet vectors;
  bool help_key_held;  // a Help or Close key is down: its release acts
  ModelSheetView model_sheet;  // what the model sheet page's view shows
  PickerCache picker;          // the picker tool's sublayers rendered for the drag
  ColourEditor colour_editor;  // the colour memory, the selection basis, the slot menu and looks
  PanelPictograms pictograms;  // the tool toggles' and the presets' looks
  PanelMenuLooks menu_looks;   // the pen-shape menu's footprints, the "Whole" choice's greyed entry
  ColourRangeLook range_looks[2];  // the colour range toggles' bars
  PanelFiles files;            // the side panel's file request and the model sheet it loaded
  EntryMenu entry_menu;        // the entry list's context menu and current sublayer row
  SideListLooks list_looks;        // the colour list's and the entry list's own rows
};

// The window of a level window's content; none when the level window holds no picture content.
PictureWindow* picture_window_of(LevelWindow* level);
// Whether a save of the level's scene is running. It writes the scene in steps: work that changes
// the scene between two of them (a capture, a batch's next picture) would be in the scene but
// not in its file, which the save's end then marks as saved, so such work waits until it ends.
bool picture_scene_being_saved(const PictureWindow* window);

// Opens the content in the level window: variant 0 the last one used, 1 Record, 2 Paint.
// 1000 when the record cannot be allocated (then nothing changes).
Status picture_window_create(LevelWindow* level, int32_t variant, int32_t rebuild);
// The Paint variant's setup, at the end of the Paint settings restore.
void picture_window_setup(LevelWindow* level, int32_t rebuild);
// The content callback: codes 0 to 13; others answer 0.
Status picture_window_handler(LevelWindow* level, int32_t code);
// Mode 0 closes the variant, -1 only releases its gadgets.
void capture_content_release(PictureWindow* window, int32_t mode);
void paint_content_release(PictureWindow* window, int32_t mode);
// Closes the present variant and builds the other one inside the same level window.
Status picture_variant_switch(LevelWindow* level, uint8_t variant);

// Fills the capture layer's hook tables of the item switch, the deformation maps, the selection,
// the sublayer commit and the area fill with the picture window's own functions.
void picture_hook_tables_install();

// Installs picture_window_create as the level window's picture opener.
void picture_window_openers_install();

// Small hooks.
// The canvas view's visible part and extent into the view scroller; redrawn unless quiet.
void view_scroller_sync(LevelWindow* level, int32_t quiet);
// Asks the exposure-sheet pane to select an item (an object id, not positive) as the window's
// own request, then resolves every reference again.
void sheet_pane_item_select(LevelWindow* level, uint32_t item);
// Steps the number of the level window's item name and moves the objects of its container
// numbered from there on up by the same step, so that the new name is free.
void sheet_items_renumber(LevelWindow* level);
// The object a name (a path) names in the level window's container, or none.
struct ObjectSlot* level_name_object(LevelWindow* level, const char* name);
// The id of the picture item that the level window's name field names, 0 when it names none.
uint32_t name_field_picture_id(LevelWindow* level);
// Shows the text (an id) in the window's progress window, opening one when none is open; while
// it is open the playback-busy count keeps other windows from editing.
void picture_progress_show(LevelWindow* level, uint32_t text_id);
// A key whose action is "first" or "last" shows the item before or after the edited one in place
// of the canvas (the flip); 0 when it did, 9 when the key is not one of them or there is none.
int capture_message_filter(LevelWindow* level, MessageRecord* message, uint32_t action);
void coupling_clear_after_store(PictureWindow* window);
