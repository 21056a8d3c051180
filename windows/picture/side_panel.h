// The Paint variant's side panel: the colour editor rows, the colour-slot column, the strip of
// drawing-state presets and the tool area (status label, tool toggles and the options of the
// current tool). Its gadgets live in the picture window's record; the build makes them, the
// layout places the rows that fit, and the status line tells what the control under use does.
#pragma once
#include <cstdint>

#include "gui/button.h"
#include "gui/framebuffer_view.h"
#include "gui/check_box.h"
#include "gui/label.h"
#include "gui/list_view.h"
#include "gui/scroller.h"
#include "gui/sizer.h"
#include "gui/text_input.h"
#include "windows/picture/colour_ramps.h"

struct LevelWindow;
struct PictureWindow;

// Gadget codes of the panel.
enum PanelCode : uint32_t {
  kPanelSmoothing = 125,
  kPanelAlpha = 200,
  kPanelAlphaInput = 201,
  kPanelRed = 202,
  kPanelGreen = 204,
  kPanelBlue = 206,
  kPanelEntryName = 220,
  kPanelPaletteCode = 221,
  kPanelNewPalette = 222,
  kPanelLoadPalette = 223,
  kPanelUnifyPalette = 225,
  kPanelRename = 226,
  kPanelDelete = 227,
  kPanelSavePalette = 228,
  kPanelSetPalette = 229,
  kPanelUpdateEntry = 230,
  kPanelNewEntry = 231,
  kPanelSublayerOpacity = 232,
  kPanelSubChange = 233,
  kPanelSubDuplicate = 234,
  kPanelCoupling = 235,
  kPanelUsage = 237,
  kPanelDrawOn = 238,
  kPanelShortList = 236,
  kPanelLinear = 239,
  kPanelHue = 208,
  kPanelSaturation = 209,
  kPanelValue = 210,
  kPanelRampFirst = 300,
  kPanelPen1 = 310,
  kPanelTarget = 314,
  kPanelModelSheet = 318,
  kPanelModelPath = 319,
  kPanelModelFile = 320,
  kPanelPaletteColours = 321,
  kPanelShadow = 322,
  kPanelUndo = 323,
  kPanelCapture = 324,
  kPanelSublayer = 325,
  kPanelEntryList = 326,
  kPanelColourList = 327,
  kPanelListSizer = 328,
  kPanelToolMask = 329,
  kPanelToolPicker = 334,
  kPanelPatching = 337,
  kPanelUnderflow = 338,
  kPanelTolerance = 339,
  kPanelPattern = 340,
  kPanelPatternGet = 341,
  kPanelMove = 342,
  kPanelMorph = 343,
  kPanelPenSize = 344,
  kPanelPenShape = 345,
  kPanelPenMode = 346,
  kPanelPressureCheck = 347,
  kPanelToEdges = 348,
  kPanelFilled = 349,
  kPanelSelect = 350,
  kPanelRegionFill = 351,
  kPanelInvert = 352,
  kPanelDeselect = 353,
  kPanelOutlineShape = 354,
  kPanelWhole = 355,
  kPanelAction = 357,
  kPanelUnfocus = 358,
  kPanelCreate = 359,
  kPanelOpacity = 360,
  kPanelThickness = 361,
  kPanelTrace = 362,
  kPanelGradient = 363,
  kPanelGradientMenu = 364,
  kPanelBacklight = 365,
  kPanelShader = 366,
  kPanelPressure = 367,
  kPanelGetRange = 370,
  kPanelRange1 = 368,
  kPanelRange2 = 369,
  kPanelMirrorRange = 371,
  kPanelLoadRange = 372,
  kPanelSaveRange = 373,
  kPanelUseRange = 374,
  kPanelClonePattern = 375,
  kPanelPaletteSetup = 376,
  kPanelSetupMenu = 377,
  kPanelSplineDelete = 378,
  kPanelSplineClear = 379,
  kPanelSplineLoad = 380,
  kPanelSplineSave = 381,
  kPanelFastPreview = 382,
  kPanelStraighten = 383,
  kPanelToPoint = 384,
  kPanelSplineOperation = 385,
  kPanelSplineWeight = 386,
  kPanelSplineWeightInput = 387,
  kPanelFloating = 388,
  kPanelHardEdge = 389,
  kPanelConstrain = 390,
  kPanelRecolor = 407,
  kPanelClosure = 408,
  kPanelHealer = 409,
  kPanelHealerMenu = 410,
  kPanelStepPalette = 411,
  kPanelFillWhole = 412,
  kPanelRepeat = 413,
  kPanelTracker = 414,
  kPanelPreset1 = 415,
};

// The tip texts of the panel: texts of the base set, and help texts (bit 0x10000000).
enum PanelTipText : uint32_t {
  kTipHue = 9225,
  kTipSaturation = 9227,
  kTipValue = 9229,
  kTipPaletteName = 9231,
  kTipPaletteEntry = 9233,
  kTipCode = 9235,
  kTipDeletePalette = 9237,
  kTipDeleteSublayer = 9239,
  kTipDrawOn = 9241,
  kTipUsage = 9243,
  kTipTarget = 9245,
  kTipModelSheet = 9247,
  kTipBacklight = 9249,
  kTipCapture = 9251,
  kTipSublayer = 9253,
  kTipSmoothing = 9255,
  kTipSelect = 9257,
  kTipRegionFill = 9259,
  kTipAction = 9261,
  kTipUnfocus = 9263,
  kTipOutline = 9265,
  kTipWhole = 9267,
  kTipMorph = 9269,
  kTipPatching = 9271,
  kTipUnderflow = 9273,
  kTipTolerance = 9275,
  kTipPenType = 9277,
  kTipGradient = 9279,
  kTipSplineOperation = 9281,
  kTipSplineWeight = 9283,
  kTipOpacity = 9485,
  kTipThickness = 9487,
  kTipHelpPens = 0x10004233,
  kTipHelpSublayerOpacity = 0x10004235,
  kTipHelpPresets = 0x10004237,
  kTipHelpToolMask = 0x10004239,
  kTipHelpToolFill = 0x1000423B,
  kTipHelpToolDraw = 0x1000423D,
  kTipHelpToolLine = 0x1000423F,
  kTipHelpToolOutline = 0x10004241,
  kTipHelpToolPicker = 0x10004243,
  kTipHelpPenShape = 0x10004245,
  kTipHelpHealerMenu = 0x10004247,
  kTipHelpCouplingMode = 0x10004249,
  kTipHelpRange = 0x1000424B,
  kTipHelpPaletteFirst = 0x1000424D,
  kTipHelpOpacityLine = 0x1000424F,
  kTipHelpThicknessLine = 0x10004251,
  kTipHelpListPalette = 0x10004253,    // the colour list: what its rows are
  kTipHelpListHierarchy = 0x10004255,  // the entry list: scopes, palettes and sublayers
  kTipShader = 9596,
};

// Tools of the tool row.
enum PanelTool : int32_t { kToolNone, kToolMask, kToolFill, kToolDraw, kToolLine, kToolOutline, kToolPicker };

// Pages of the colour section.
enum PanelPage : int32_t { kPageColour, kPagePalette, kPageModelSheet };

// Bits of display_flags that shape the palette page: which row of the entry list is current.
constexpr uint32_t kDisplayScopeRow = 0x200000;
constexpr uint32_t kDisplayPaletteRow = 0x400000;
constexpr uint32_t kDisplaySublayerRow = 0x800000;
constexpr uint32_t kDisplayCoupling = 0x1000000;
constexpr uint32_t kDisplayMovieScope = 0x40000000;

// Bits of display_flags that the status line reads.
constexpr uint32_t kDisplayPointerMoved = 0x1;
constexpr uint32_t kDisplayDragging = 0x8;
constexpr uint32_t kDisplayDragHeld = 0x200;
// The canvas view tracks the pointer; with the picker, the pointer is over a colour.
constexpr uint64_t kViewTracking = 0x20;
constexpr uint64_t kViewPicking = 0x200;

struct PanelLabel {
  LabelGadget gadget;
  GadgetValue value;
  int32_t natural;  // the width the text needs, kept for the label alignment
};
struct PanelSlider {
  ScrollerGadget gadget;
  RangeValue value;
};
struct PanelNumber {
  InputGadget gadget;
  NumberValue value;
};
struct PanelButton {
  ButtonGadget gadget;
  GadgetValue value;
};
struct PanelCheck {
  CheckBoxGadget gadget;
  GadgetValue value;
};
struct PanelText {
  InputGadget gadget;
  TextValue value;
};
struct PanelList {
  ListGadget gadget;
  GadgetValue value;
};
struct PanelSizer {
  SizerGadget gadget;
  SizerValue value;
};
constexpr uint32_t kPanelTextBytes = 500;
// The entry list shows at most this many rows of the window's sublayer list.
constexpr int32_t kEntryRowsMax = 256;

// The colour editor's rows: Alpha, Red, Green, Blue with a number input each, then Hue,
// Saturation and Value.
constexpr int32_t kColourRows = 7;
constexpr int32_t kColourInputs = 4;
constexpr int32_t kPenSlots = 4;
constexpr int32_t kTools = 6;
constexpr int32_t kPresets = 6;
constexpr int32_t kStatusTextBytes = 80;
constexpr int32_t kPenShapes = 30;
// The pen shapes in the order of the pen shape menu's entries.
inline constexpr int32_t kPenShapeOrder[kPenShapes] = {0, 1,  2,  3,  29, 12, 10, 28, 26, 27, 9,  6,  7,  4,  5,
                                                       8, 11, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25};
// The menu's value is always the entry; the state and the drawing states hold the shape number.
inline int32_t pen_shape_of_entry(uint32_t entry) { return kPenShapeOrder[entry < kPenShapes ? entry : kPenShapes - 1]; }
inline uint32_t pen_shape_entry(int32_t shape) {
  for (int32_t i = 0; i < kPenShapes; ++i)
    if (kPenShapeOrder[i] == shape) return uint32_t(i);
  return 0;
}
constexpr int32_t kPenModes = 16;

// The status-line formats, taken once per build.
struct StatusFormats {
  const char *pos, *rect, *delta, *delta_scale, *delta_skew, *rgba, *palette, *palette_list,
      *unfocus, *pensize, *pressure, *patching, *underflow, *tolerance, *flip, *transparent,
      *resolution;
};

struct SidePanel {
  bool built;     // the values have been set by a first build
  bool attached;  // the gadgets are in the window
  // Colour editor.
  PanelLabel colour_labels[kColourRows];
  PanelSlider colour_sliders[kColourRows];
  PanelNumber colour_inputs[kColourInputs];
  // Colour-slot column.
  PanelButton pens[kPenSlots];
  PanelLabel target_label;
  PanelButton target;
  PanelCheck model_sheet, palette_colours, tracker, shadow;
  PanelText model_path;
  PanelButton model_file, capture, create, undo;
  PanelLabel backlight_label;
  PanelSlider backlight;
  char model_sheet_path[kPanelTextBytes];
  // Tool row and presets.
  PanelLabel status;
  PanelButton tools[kTools];  // in the row's order M, P, F, O, L, D
  PanelButton presets[kPresets];
  // Tool options.
  PanelButton select, region_fill, invert, deselect, outline_shape, smoothing, get_range, mirror_range;
  PanelLabel outline_label, unfocus_label, patching_label, underflow_label, tolerance_label,
      pensize_label, pressure_label, smoothing_label;
  PanelSlider unfocus, patching, underflow, tolerance, pensize, pressure;
  PanelCheck hard_edge, recolor, opacity, thickness, filled, trace;
  PanelButton pattern_get, move, morph, floating, action, healer_menu, fill_whole, repeat, whole,
      pen_shape, pen_mode, gradient_menu, setup_menu, range1, range2, load_range, save_range;
  PanelLabel action_label, penmode_label;
  PanelCheck pattern, constrain, closure, healer, step_palette, pressure_check, to_edges, gradient,
      use_range, clone_pattern, palette_setup;
  // Palette page.
  PanelCheck linear, coupling;
  PanelLabel palette_name_label, entry_label, id_label, draw_on_label, usage_label;
  PanelText entry_name;
  PanelNumber palette_code;
  PanelButton new_palette, unify_palette, load_palette, set_palette, update_entry, rename, remove,
      save_palette, new_entry, sub_change, sub_duplicate, draw_on, usage;
  PanelSlider sublayer_opacity;
  char entry_name_text[kPanelTextBytes];
  // The colour ramps under the seven colour sliders; built only at the fancier theme looks.
  PanelButton ramps[kColourRows];
  ColourRampLook ramp_looks[kColourRows];
  bool ramps_built;
  // "Sublayer:" with the drawing layer's menu, at the bottom of the slot column.
  PanelLabel sublayer_label;
  PanelButton sublayer;
  // The outline tool's shader choice; built only when there are shader scripts.
  PanelButton shader;
  bool shader_exists;
  // The spline group.
  PanelLabel splines_label, spline_operation_label, spline_weight_label;
  PanelButton spline_delete, spline_clear, spline_load, spline_save, spline_operation, straighten, to_point;
  PanelCheck fast_preview;
  PanelSlider spline_weight;
  PanelNumber spline_weight_input;
  // The lists in the level window's pane region: the entry list (palette scopes, their
  // palettes and the picture's sublayers) above the colour list (the current palette's
  // colours), "Short list" between them, a sizer between the lists and one beside them.
  PanelList entry_list, colour_list;
  PanelCheck short_list;
  PanelSizer split_sizer, width_sizer;
  const char* entry_texts[kEntryRowsMax + 1];
  // The colour list's names: null while no palette is current.
  const char* const* palette_list_source;
  LayoutBox pane_box;
  // Model sheet page: the view of the model-sheet picture.
  FramebufferView model_view;
  StatusFormats formats;
  // The item texts of the pen-shape and pen-mode menus, taken from the texts at each build.
  const char* pen_shape_items[kPenShapes + 1];
  const char* pen_mode_items[kPenModes + 1];
  // The item texts of the panel's other menus and choices, taken from the texts at each build
  // (each ended by a null entry).
  const char* select_items[7];
  const char* region_fill_items[8];
  const char* shape_items[8];
  const char* capture_items[4];
  const char* sub_change_items[10];
  const char* sub_duplicate_items[10];
  const char* sublayer_items[9];
  const char* action_items[5];
  const char* morph_items[2];
  const char* healer_items[4];
  const char* fill_whole_items[4];
  const char* whole_items[4];
  const char* setup_items[3];
  const char* gradient_items[5];
  const char* spline_operation_items[3];
  const char* smoothing_items[5];
  const char* usage_items[6];
  const char* draw_on_items[12];
  const char* preset_items[kPresets][9];
  // What the status line reads besides the state and the painting input: the outline shape
  // (0 rectangle, 1 ellipse, 2 and above the others) and the signed number of pictures flipped
  // away from the edited one.
  int32_t shape;
  int32_t flip_offset;
  uint32_t flip_name_id;  // the flipped-to item (an object id), 0 none
  // The palette reference flag of each colour slot.
  bool slot_palette[5];
  // The four areas: colour section, slot column, preset strip, tool area. The flows use the
  // boxes as their containers; the rects the last full pass gave them are kept beside.
  LayoutBox panel_box, slot_column_box, preset_strip_box, tool_area_box;
  Rect area_rects[4];
  int32_t panel_width, column_width, strip_width, tool_width;
  int32_t natural_widths[kColourRows];
  int32_t palette_label_width;  // the palette labels' stretch width, lent to the Alpha label
  int32_t status_min_width;  // the status label's width, raised when a line outgrows it
  // The status line as last formed: the label shows it cut to its width, and whole again
  // when it is laid out wider.
  char status_whole[kStatusTextBytes];
  int32_t widened_for;       // the label width the side area was last widened for
  bool widened_for_texts;    // the side area was widened for the texts of this build
  bool widen_pending;        // the side area widens on the next idle poll
};

// Builds every gadget of the panel; rebuild 1 keeps values, texts and disabled flags.
Status picture_panel_build(LevelWindow* level, int32_t rebuild);
// The preset button of the current drawing-state slot is shown pressed, the others released.
void preset_redraw(PictureWindow* window, int32_t slot);
// Takes every panel gadget out of the window; the values stay for the next build.
void side_panel_release(PictureWindow* window);
// Copies the RGBA sliders into their inputs and derives hue, saturation and value from them.
void picture_panel_hsv_update(PictureWindow* window);
// Greys out the pen options the current tool does not use; notify redraws what changed.
void picture_panel_pen_options_dim(PictureWindow* window, int32_t notify);
// Integer HSV of an RGB colour: hue and saturation keep their old values where undefined.
void rgb_to_panel_hsv(int32_t r, int32_t g, int32_t b, int32_t* hue, int32_t* saturation, int32_t* value);

// The lists in the pane region: built with the panel, placed by the sheet-pane layout.
void panel_lists_build(PictureWindow* window, bool rebuild);
// Refills the entry list's rows from the window's sublayer list.
void panel_entry_rows_fill(PictureWindow* window);
// The sublayer list changed: the entry list takes its rows again and redraws one row (or all
// of them for -1).
void panel_entry_list_redraw(PictureWindow* window, int32_t row);
// Places the entry list, "Short list", the two sizers and the colour list in the level
// window's pane region; link, when given, receives the pane box.
void picture_sheet_pane_layout(LevelWindow* level, LayoutBox** link);
// Makes names (null-ended; null: no palette is current) the colour list's rows; the gadgets
// that need a palette are enabled with one and greyed out without.
void panel_palette_source_set(PictureWindow* window, const char* const* names);
// The lists' own messages: "Short list", a row of either list; false for other codes.
bool panel_list_event(PictureWindow* window, uint32_t code);

// Lays the panel out; colour_only 1 re-flows only the colour section at the stored widths.
Status picture_panel_layout(LevelWindow* level, int32_t colour_only);
void picture_tool_options_layout(PictureWindow* window);
void picture_panel_colour_disable(PictureWindow* window);
void picture_panel_colour_update(PictureWindow* window);
// Shows another page of the colour section: switched off, laid out again and redrawn.
void picture_panel_page_set(PictureWindow* window, int32_t page);
// The gadgets of the colour section's pages (null-ended in out, at most capacity).
int32_t panel_colour_gadgets(PictureWindow* window, GadgetRecord** out, int32_t capacity);
// The widths of the four areas for a content height H, right edge W and usable width U.
struct PanelAreas {
  int32_t P, C, S, T;
};
PanelAreas panel_area_widths(const PictureWindow* window, int32_t W, int32_t U, int32_t H);
// The least widths of the colour section, the slot column and the tool area (S unused) at which
// each holds its widest gadget, the status line and every text whole.
PanelAreas panel_text_widths(PictureWindow* window);

// The status line.
void picture_info_line(PictureWindow* window);
// Formats the status line into out without measuring or showing it.
void picture_info_text(PictureWindow* window, char* out, uint32_t capacity);
// Recomputes one active gadget by its kind.
void panel_gadget_refresh(GadgetRecord* gadget);
// The options of the current tool laid out again and redrawn.
void tool_options_refresh(PictureWindow* window);
void panel_gadgets_disable(PictureWindow* window, int32_t colour_only);
void panel_tool_gadgets_disable(PictureWindow* window);
void panel_gadgets_update(PictureWindow* window, int32_t status_only);
void panel_tool_gadgets_update(PictureWindow* window);
constexpr int32_t kPanelGadgetMax = 256;  // room for every gadget of the panel
// Every gadget of the panel (null-ended), and the option gadgets of a tool.
int32_t panel_all_gadgets(PictureWindow* window, GadgetRecord** out, int32_t capacity);
int32_t panel_tool_gadgets(PictureWindow* window, int32_t tool, GadgetRecord** out, int32_t capacity);
// Widens the side area once for a status label that outgrew the tool area, and once a build for
// areas too narrow for their texts, and lays the level window out again; false when nothing was
// to widen.
bool panel_status_widen(PictureWindow* window);
// Shows tool page page (0 or above 6: the picker); quiet leaves the gadgets as they are.
void tool_page_switch(PictureWindow* window, int32_t page, int32_t quiet);
// The panel's own messages: a tool toggle switches the tool, the pen's size, pressure, shape and
// mode, the options that enable others.
int panel_gadget_event(PictureWindow* window, uint32_t code);
