// The picture window's record as the painting engine, the vector editor and the capture pipeline
// see it: canvas, pen, byte planes, stroke state, selection, colour options and the flag word.
// It holds no window code; the picture window embeds it and owns every buffer it points to.
// Records of later modules are reached through pointers to their own types.
#pragma once
#include <cstdint>

#include "camera/pegbar.h"
#include "foundation/rect.h"
#include "foundation/status.h"
#include "image/pixel_map.h"

struct ShaderProgram;
struct PictureWindowState;
struct GadgetRecord;
struct ExposureColumn;
struct VxWorkingSet;
struct VdigiClient;
struct PegFrame;
struct CaptureState;
struct PaletteUnifyRecord;
struct PaletteImage;
struct FileRequest;
struct MessageRequest;
struct TimelapsePanel;
struct AttributeRecord;

constexpr int32_t kBatchRunning = 1, kBatchFailed = 4;
constexpr int32_t kNoRememberedPoint = 0xFFFF;

// Bits of PictureWindowState::flags.
constexpr uint32_t kPictureFlagPointerPressed = 0x8;
constexpr uint32_t kPictureFlagAxisLock = 0x10;
constexpr uint32_t kPictureFlagShaderReplaced = 0x800;  // set when a shader run replaced the item
constexpr uint32_t kPictureFlagPieceReplace = 0x1000;
constexpr uint32_t kPictureFlagFixedTint = 0x2000;  // tints take their fixed colours
constexpr uint32_t kPictureFlagRawPreview = 0x8000;
constexpr uint32_t kPictureFlagOwnPegFrame = 0x10000;  // the picture's own peg frame is valid
// A fill pattern has been taken (with the provisional bit: the pattern is in effect).
constexpr uint32_t kPictureFlagPatternTaken = 0x40000;
constexpr uint32_t kPictureFlagPieceLifted = 0x80000;
// A fill, morph or pattern edit in effect; the same bit as the lifted piece.
constexpr uint32_t kPictureFlagProvisionalEdit = 0x80000;
constexpr uint32_t kPictureFlagCropEdit = 0x100000;
constexpr uint32_t kPictureFlagPegsPlaced = 0x1000000;
constexpr uint32_t kPictureFlagCropFrameShown = 0x2000000;
constexpr uint32_t kPictureFlagPendingEdit = 0x4000000;  // the coverage mask holds an uncommitted edit
constexpr uint32_t kPictureFlagSelectionActive = 0x8000000;
constexpr uint32_t kPictureFlagVectorEditor = 0x20000000;
constexpr uint32_t kPictureFlagColourSamplePending = 0x40000000;
// Cleared at the end of a shader run that replaced the picture object.
// Fill flag bits: the selected sublayer's own colours are not compared; the fill mask may be
// reused; other sublayers bound the fill mask; a list sync is pending.
constexpr uint32_t kPictureFlagFillOwnColours = 0x10;
constexpr uint32_t kPictureFlagFillMaskValid = 0x2000000;
constexpr uint32_t kPictureFlagFillBounded = 0x10000000;
constexpr uint32_t kPictureFlagListSyncPending = 0x20000000;
constexpr uint32_t kPictureFlagBatch = 0x4000;
constexpr uint32_t kPictureFlagSelectionTimer = 0x100;
// Bits of PictureWindowState::flags2: the selection blink timer is not to be started.
constexpr uint32_t kPictureFlags2NoSelectionTimer = 0x2000;
constexpr uint32_t kPictureFlagsShaderClears = 0x4 | 0x4000000;

// One row of the sublayer list: an owner (movie, scene, x-sheet, level content, level, the
// picture item), a sublayer or a palette. The kind word holds the row's flags (owner code or
// 8 + layer number, state, opacity, mode; see capture/sublayers.h).
struct SublayerEntry {
  uint32_t kind;            // value 8 in bits 3-4: a picture sublayer
  const void* stored_data;  // owner record, item head, 'F' record, or the word holding a palette handle
  SublayerEntry* next;      // null ends the list
  SublayerEntry* previous;
  SublayerEntry** link;     // the pointer that points at this row
  uint32_t value;           // the movie row: the movie's id
  const char* name;         // "?" when the row has none
};

// Rows are taken from blocks of 20, chained behind the window state and reused by every build.
constexpr int32_t kSublayerBlockRows = 20;
struct SublayerBlock {
  SublayerBlock* next;
  SublayerEntry rows[kSublayerBlockRows];
};

// What the picture window does for the sublayer list and the canvas; any field may be null.
struct PictureWindowHooks {
  void (*list_redraw)(PictureWindowState* state, int32_t row);  // row -1: the whole list
  void (*delete_button_update)(PictureWindowState* state);
  void (*palette_row_activate)(PictureWindowState* state);
  void (*gadget_changed)(PictureWindowState* state, int32_t gadget);  // 0 opacity, 1 linear, 2 layer picker
  void (*high_depth_warning)(PictureWindowState* state);
  // The canvas size changed: selection buttons and steps, the deformation tool, the view fit and
  // the new-picture dialog follow it.
  void (*canvas_size_changed)(PictureWindowState* state);
  void (*view_refit)(PictureWindowState* state);
  void (*info_line)(PictureWindowState* state);
  // The visible part of the canvas: words, row length, rows, tint colour.
  void (*view_render)(PictureWindowState* state, const uint32_t* pixels, int32_t row_length,
                      int32_t rows, uint32_t tint);
  // Reloads the window's item list and answers the id of its first entry (0 when empty).
  uint32_t (*item_list_reload)(PictureWindowState* state);

  // The level window around the picture window.
  // Its exposure-sheet link: the level's exposure column (null when none) and the current
  // frame; false when the window has no link.
  bool (*xsheet_link_frame)(PictureWindowState* state, ExposureColumn** column, int32_t* frame);
  // A name given through the link (the text after "////"): the id and sublayer byte it names;
  // false when the window has no link.
  bool (*xsheet_link_name)(PictureWindowState* state, const char* name, uint32_t* id, uint8_t* sublayer);
  // Writes a path into the item name field and tells the field.
  void (*item_field_set)(PictureWindowState* state, const char* path);
  // A reference's name changed: its name field is told (slot 0 "Over:", 1 "Under:").
  void (*reference_field_changed)(PictureWindowState* state, int32_t slot);
  // Reloads the item strip and answers the id of its current entry (0 none).
  uint32_t (*strip_current_reload)(PictureWindowState* state);
  // Selects an item in the strip, then hands the strip's value to the window as if the user had
  // picked it there.
  void (*strip_select_item)(PictureWindowState* state, uint32_t id);
  void (*strip_pick)(PictureWindowState* state);
  // True while a frame capture runs in the level window.
  bool (*capture_running)(PictureWindowState* state);
  // Resolves the picture window's named source picture again.
  void (*source_resolve)(PictureWindowState* state, int32_t request);
  // The palette panel's palette: code 6 loads it into the image, code 5 writes the image back.
  Status (*palette_panel_exchange)(PictureWindowState* state, PaletteImage* image, int32_t code);
  // A sublayer's picture decoded ahead of the canvas load: true when its run-coded width x height
  // words were written into words (the chunk then needs no decode).
  bool (*chunk_supply)(PictureWindowState* state, const AttributeRecord* chunk, uint32_t* words, int32_t width,
                       int32_t height);
};

// What the picture window shows: a level's pictures, one picture only, or a reference.
constexpr int32_t kPictureWindowLevel = 0;
constexpr int32_t kPictureWindowPictureOnly = 1;
constexpr int32_t kPictureWindowReference = 2;

// A layer shown over the canvas, placed in field units (origin at the canvas centre, y upward,
// half the canvas height a unit): a point z = x + i y goes to (s + i r) z + (x + i y).
struct LayerPlacement {
  double x, y, r, s;
};
constexpr LayerPlacement kLayerPlacementIdentity{0, 0, 0, 1};

// A named reference picture shown over ("Over:") or under ("Under:") the canvas.
constexpr uint32_t kReferenceNameBytes = 500;
constexpr uint32_t kReferenceFieldEmpty = 0x200;  // the name field's state while nothing is referenced
struct PictureReference {
  char name[kReferenceNameBytes];
  uint32_t id;  // the referenced object, 0 none
  uint8_t sublayer;
  LayerPlacement placement;
  uint32_t field_state;
  uint32_t resident_id;  // the picture kept swapped in for this slot
  uint32_t recent_id;    // the id whose name went to the recent names last
};

// Onion-skin neighbours: three before (the nearest last), the current picture, three after.
constexpr int32_t kOnionSlots = 7;
constexpr int32_t kOnionCurrent = 3;

// Bits of PictureWindowState::variant_flags (the capture variant's own flag word).
constexpr uint32_t kVariantFollowHeld = 0x2;       // the capture variant does not follow the frame
constexpr uint32_t kVariantCurrentItem = 0x4000;  // the capture variant's current item is in use

// One block of the outline vertex list.
struct OutlineVertex {
  int32_t x, y;
  int16_t fx, fy;  // 1/256 pixel
};
struct OutlineBlock {
  OutlineBlock* next;
  int32_t count;
  OutlineVertex vertices[512];
};

// Recorded stroke points: x, y and a third value each, in blocks of 512.
struct StrokePointBlock {
  StrokePointBlock* next;
  int32_t count;
  int32_t points[512][3];
};

struct PictureWindowState {
  uint32_t flags;

  // Canvas and picture.
  int32_t canvas_width, canvas_height;  // also the row stride of the byte planes
  int32_t picture_aspect;               // w / (w + h) * 65536; 37449 for 4:3
  int32_t picture_width, picture_height, picture_aspect_fraction;
  uint32_t item_record;  // attribute chain handle of the current picture item
  uint32_t current_item_id;
  void* scene;
  void* level_window;    // the level window the picture window lives in, none outside one
  int32_t container_id;  // an object id with bit 31 set, or not negative for the root list
  int32_t window_variant;   // kPictureWindowLevel, kPictureWindowPictureOnly or kPictureWindowReference
  uint8_t paint_variant;    // the level window's picture content: 0 none, 1 Record, 2 Paint
  const char* item_name;    // the picture name field's path in the container, or null

  // Pen.
  int32_t pen_mode;      // 0 ... 23
  uint32_t pen_colour;   // 0: the entry colour_slot_index of colour_slots
  uint32_t colour_slots[5];  // four pen colours; slot 4 is the second colour
  int32_t colour_slot_index;
  uint32_t fill_colour;
  int32_t pen_size;       // size setting s: the pen is s + s * s / 32 quarter pixels
  int32_t pen_pressure;   // 0 ... 255, the stamp value
  uint8_t pen_shape;      // 0 ... 29
  uint8_t transition_size, transition_pressure;
  int32_t pressure_mode, opacity_mode, thickness_mode;
  int32_t stylus_pressure;  // 0 ... 1000
  uint8_t fill_inside, trace_on, line_gradient;
  int32_t gradient_type;  // 0 ... 3
  int32_t tool;           // 1 selection, 2 fill, 4 smudge exchange, 6 vectors
  uint8_t palette_page;

  // Planes and pictures of the canvas size, or null.
  uint8_t* coverage_mask;
  uint8_t* selection_mask;
  uint8_t* piece_mask;
  uint8_t* piece_mask2;
  uint8_t* edge_mask;
  uint32_t* smudge_picture;
  uint32_t* fill_copy_source;
  uint32_t* piece_source;
  uint32_t* backup_picture;
  uint32_t* deformation_map;
  uint32_t* sublayer_picture;

  // Stroke state.
  int32_t stroke_prev_width, stroke_prev_height;  // width -1 when a stroke begins
  uint8_t stroke_prev_pressure;
  int32_t stroke_distance;
  Rect dirty_rect;  // empty while x1 >= x2
  OutlineBlock* outline;
  int32_t outline_count;

  // Selection and floating piece.
  Rect selection_rect, piece_rect, piece_rect2;
  int32_t piece_x, piece_y, shift_x, shift_y, clone_dx, clone_dy;

  // Colour options.
  uint8_t light_correct;
  uint8_t gradient_on, gradient_choice;
  uint32_t gradient_tables[2][256];  // entry 0 is never used
  uint32_t tint_key;                 // set to 0 whenever a gradient table changes
  uint32_t tinted_gradient[256];
  uint8_t pattern_on, fill_pattern_on, fill_copy_on;
  const uint32_t* pattern;  // word 1 = width | height << 16, pixel words from word 2
  uint8_t curve_tables[4][256];
  uint8_t curve_keys[4];

  // Sublayers. The list starts at sublayers; sublayer_index is the selected row counted from 0
  // at the head (0 also means none, the head being an owner row).
  SublayerEntry* sublayers;
  int32_t sublayer_index;
  SublayerBlock* sublayer_blocks;
  SublayerEntry sublayer_placeholder;  // the draw layer's sublayer that is not stored yet
  uint32_t sublayer_built_id;          // id word the list was last built for
  SublayerEntry* palette_row;
  int32_t sublayer_list_row;           // the list gadget's current row
  uint32_t sublayer_list_partial;      // the list gadget's partial-redraw bits
  uint8_t sublayer_short_list;
  uint8_t linear_colour_space;         // the "Linear color space" check box
  uint8_t item_has_vectors;
  uint8_t picture_changed;
  int32_t sublayer_opacity;            // the opacity slider
  int32_t draw_layer;                  // 0 ... 7
  int32_t change_to_value, duplicate_as_value;  // layer number + 1
  uint32_t change_to_bits, duplicate_as_bits;
  uint32_t sublayer_not_on_mask, sublayer_not_inactive_mask;
  uint8_t sublayer_slot_opacity[32];
  uint32_t vector_layer_bits;
  // Owners of the item whose palettes the list shows (scene is above); null when absent.
  void* xsheet;        // XsheetRecord
  void* level_column;  // ExposureColumn (the level content)
  void* level;         // ColumnEntry
  const PictureWindowHooks* hooks;

  // The canvas and its composition. canvas_map holds w x h words (twice that in stereo mode 3:
  // the odd-numbered sublayers, then the even ones); compose_map takes every sublayer after
  // the first.
  PixelMap canvas_map, compose_map, view_scratch_map, work_map;
  int32_t stereo_mode;
  int32_t layer_view_mode;  // 0 natural, 1 or 3 colour usage, 2 palette positions
  uint32_t tint_colour;     // 0xFFFFFFFF by default
  int32_t tool_page;
  uint8_t fill_tolerance;
  Rect pending_rect;        // where the pending edit draws
  void* palette_tables;     // ColourPageTable of the level, x-sheet and scene
  void* stroke_layers;      // CanvasStrokeLayers: the sublayers kept decoded while a stroke runs
  uint32_t palette_holder;  // handle of the tables' page blocks
  uint8_t palette_tables_built;
  uint8_t canvas_pegbar_valid;
  Pegbar canvas_pegbar;
  int32_t aspect_anchor_x;  // -1: no anchor of the field-aspect transform
  int32_t fill_size_width, fill_size_height;  // the size the area fill remembers
  uint32_t fill_size_gadget_state;            // state flags of the gadget that depends on it
  uint32_t redraw_state;
  // The view fit: visible canvas rectangle, zoomed visible size and view area (words), margin.
  Rect view_visible;
  int64_t view_zoomed_size, view_area_size;
  int32_t view_margin;
  int32_t field_display_mode;
  uint8_t over_reference, under_reference;

  // Modules of their own.
  ShaderProgram* shader_program;
  const char* const* shader_menu;  // the Shader menu's texts: title, entries, null
  VxWorkingSet* vector_set;
  uint32_t vector_item_id;
  // The vector tool's view: the pointer in picture pixels with 8 fraction bits, the visible part
  // of the picture (picture pixels), the view's size in pixels and its raster with the clip
  // rectangle, the overlay's mark size and position list ({x, y} pairs), and the tool's options
  // (0x10: the path option).
  int32_t pointer_x, pointer_y;
  Rect visible_rect;
  int32_t view_width, view_height;
  uint32_t* view_raster;
  int32_t view_row_length;
  Rect view_clip;
  int32_t vector_mark_size;
  int32_t* vector_positions;
  int32_t vector_position_capacity;
  uint32_t vector_options;
  // Selection masks: the byte capacities of the coverage, selection, floating (piece_mask, bounds
  // piece_rect) and saved floating (piece_mask2, bounds piece_rect2) masks; the protect mask of
  // the morph page; the combine mode (0 set, 1 add, 2 subtract, 3 intersect); the pattern tool
  // mode (16 or 17) whose move offset is piece_x, piece_y; the blink phase.
  int64_t coverage_capacity, selection_capacity, floating_capacity, floating_saved_capacity;
  uint8_t* protect_mask;
  int32_t combine_mode;
  int32_t pattern_tool_mode;
  int32_t selection_phase;
  uint32_t flags2;  // kPictureFlags2NoSelectionTimer
  uint8_t selection_controls;  // the panel has its selection controls
  // The morph tool: the deformation map's own buffer and the scratch copy a warp reads; the
  // pointer anchor and the picture offset (view pixels), the warp mode
  // (0 turn and scale, 1 stretch), the strength, the constraint setting (bit 1: steps), the
  // pointer modifier bits, the morph page's pivot and map switches and the tool's state value.
  PixelMap deformation_pixels, deformation_scratch;
  int32_t anchor_x, anchor_y, picture_offset_x, picture_offset_y;
  int32_t warp_mode;
  uint8_t warp_strength;
  uint32_t morph_constraint, pointer_modifiers;
  uint8_t morph_pivot_switch, morph_map_switch;
  int32_t morph_state;
  // The fill pattern's handle (pattern points into it), the list of picture handles, and the
  // ramp choice of the colour range (gradient_tables are the two ramps).
  uint32_t pattern_handle;
  uint32_t* picture_handles;
  // The area fill: "Patching:", "Underflow:" (fill_tolerance is "Tolerance:"), the three values
  // the fill mask was built with, "Recolor", "Healer" with its method, the seed colour of each
  // layer, the pointer segment of the gesture, the remembered segment of "Repeat", the heal
  // buffer and the pending pen mode.
  uint8_t fill_patching, fill_underflow;
  uint8_t fill_mask_values[3];
  uint8_t fill_recolour, fill_healer, healer_method;
  uint32_t seed_colours[8];
  Rect fill_segment, fill_repeat_segment;
  PixelMap heal_map;
  int32_t pending_pen_mode;
  // Item switching: the window options (0x2000 follow the x-sheet cursor, 0x4000 the strip
  // needs redrawing, 0x100 the strip is locked), the name-field lock, the batch cell link, the
  // swapped-in picture and whether the panel is built.
  uint32_t window_options;
  uint8_t name_field_locked;
  void* batch_link;
  uint32_t swapped_in_id;
  uint32_t last_stored_id;  // the item a whole-picture operation stored last
  uint8_t panel_built;
  // Batch drawing: the batch list (word 0 the count of 4-byte pen entries that follow) and the
  // recorded stroke points.
  uint32_t* batch_list;
  StrokePointBlock* stroke_points;
  // The batch's progress state (kBatchRunning while a commit runs, kBatchFailed after a failed
  // one) and the four points the shape tools remember (kNoRememberedPoint: none).
  int32_t batch_progress;
  int32_t remembered_points[4][2];
  // The pen-transition dialog (none while closed) and what its "Draw" hands over: the first and
  // last colour words, the first alpha or palette strength, the interpolation mode (0 evenly,
  // 1 ease in, 2 ease out, 3 ease in/out) and the first and last pen size and pressure.
  void* pen_transition_dialog;
  void* new_picture_dialog;  // the Create new picture dialog, none while closed
  uint32_t transition_first_colour, transition_last_colour;
  uint8_t transition_first_alpha, transition_mode;
  uint8_t transition_first_size, transition_last_size, transition_first_pressure, transition_last_pressure;
  // The colours the colour slots' palette references resolve to, and the swatch colour that
  // colour buttons show for a palette reference.
  uint32_t resolved_colours[5];
  uint32_t swatch_colour;
  VdigiClient* capture_client;
  PegFrame* peg_frames;  // the configured frame and the current picture's own
  CaptureState* capture;  // parameters, tables and inputs of the capture pipeline

  // View geometry: the four movable layers' placements and the copy of the dragged one taken
  // when the drag started; the pivot (canvas pixels, none while x < 0) and free-scaling switch,
  // [0] for the capture variant and [1] shared by the others; the drag over the canvas (pointer
  // and the sum of its moves, canvas pixels); the framebuffer view's gadget (flag 0x10 while it
  // is dragged).
  LayerPlacement layer_placements[4];
  LayerPlacement drag_start_placement;
  int32_t pivot_x[2], pivot_y[2];
  uint8_t free_scaling[2];
  int32_t drag_x, drag_y;
  int32_t drag_vector_x, drag_vector_y;
  const GadgetRecord* canvas_view_gadget;

  // Picture references and the onion skin. The level window's current item is item_name and
  // level_item_id; the item on the canvas is current_item_id.
  PictureReference references[2];  // "Over:", "Under:"
  uint32_t onion_ids[kOnionSlots];
  uint32_t onion_cache_valid[2];   // validity words of the two cached onion compositions
  uint8_t xsheet_mode;             // follow the exposure sheet
  uint8_t onion_switch;            // two bits, on when either is set
  uint8_t onion_before, onion_after;  // 0 ... 3
  uint8_t onion_current;           // show the current picture in the onion skin
  uint8_t key_pictures_only, type_marked_only;
  int32_t followed_frame, handled_frame;
  uint32_t level_item_id;
  uint32_t variant_flags;
  int32_t numbering_context;       // the capture variant's numbering of relative names
  uint8_t last_drawn_mark;         // mark byte of the picture rendered last

  // Palette unification: its record (made on first use), the flags of the list row it ran
  // from, the window's open file request and its list of messages shown once.
  PaletteUnifyRecord* unify_record;
  uint32_t unify_row_flags;
  FileRequest* pending_file_request;
  MessageRequest* messages;
  TimelapsePanel* timelapse;  // the timelapse recording panel's record, or none
};
