// The picture window's record as the painting engine, the vector editor and the capture pipeline
// see it: canvas, pen, byte planes, stroke state, selection, colour options and the flag word.
// It holds no window code; the picture window embeds it and owns every buffer it points to.
// Records of later modules are reached through pointers to their own types.
#pragma once
#include <cstdint>

#include "foundation/rect.h"

struct ShaderProgram;
struct VxWorkingSet;
struct VdigiClient;
struct PegFrame;
struct CaptureState;

// Bits of PictureWindowState::flags.
constexpr uint32_t kPictureFlagPointerPressed = 0x8;
constexpr uint32_t kPictureFlagAxisLock = 0x10;
constexpr uint32_t kPictureFlagShaderReplaced = 0x800;  // set when a shader run replaced the item
constexpr uint32_t kPictureFlagPieceReplace = 0x1000;
constexpr uint32_t kPictureFlagRawPreview = 0x8000;
constexpr uint32_t kPictureFlagOwnPegFrame = 0x10000;  // the picture's own peg frame is valid
constexpr uint32_t kPictureFlagPieceLifted = 0x80000;
constexpr uint32_t kPictureFlagCropEdit = 0x100000;
constexpr uint32_t kPictureFlagPegsPlaced = 0x1000000;
constexpr uint32_t kPictureFlagCropFrameShown = 0x2000000;
constexpr uint32_t kPictureFlagSelectionActive = 0x8000000;
constexpr uint32_t kPictureFlagVectorEditor = 0x20000000;
constexpr uint32_t kPictureFlagColourSamplePending = 0x40000000;
// Cleared at the end of a shader run that replaced the picture object.
constexpr uint32_t kPictureFlagsShaderClears = 0x4 | 0x4000000;

// One entry of the sublayer list.
struct SublayerEntry {
  uint32_t kind;            // value 8 in bits 3-4: a picture sublayer
  const void* stored_data;  // the stored picture record
};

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

struct PictureWindowState {
  uint32_t flags;

  // Canvas and picture.
  int32_t canvas_width, canvas_height;  // also the row stride of the byte planes
  int32_t picture_aspect;               // w / (w + h) * 65536; 37449 for 4:3
  int32_t picture_width, picture_height, picture_aspect_fraction;
  uint32_t current_item_chain;  // attribute chain handle of the current picture item
  uint32_t current_item_id;
  void* scene;
  void* level_window;    // the level window the picture window lives in, none outside one
  int32_t container_id;  // an object id with bit 31 set, or not negative for the root list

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
  uint8_t* flood_mask;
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

  // Sublayers.
  SublayerEntry* sublayers;
  int32_t sublayer_count, sublayer_index;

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
  VdigiClient* capture_client;
  PegFrame* peg_frames;  // the configured frame and the current picture's own
  CaptureState* capture;  // parameters, tables and inputs of the capture pipeline
};
