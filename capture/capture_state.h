// The capture part of the picture window's record: the live parameters and their tables, the
// parameter memory, the masks, paper reference, chroma keys, noise map and frame average that
// the frame processing reads, the mask shape being drawn, the crop and handle positions of the
// field geometry, and the placement of the picture view in its window. The picture window
// reaches it through PictureWindowState::capture and owns every buffer it points to.
#pragma once
#include <cstdint>

#include "capture/capture_parameters.h"
#include "foundation/rect.h"
#include "image/bitmask.h"
#include "image/image_descriptor.h"
#include "image/pixel_map.h"

// The look-up tables that the frame processing applies; rebuilt by capture_tables_build.
struct CaptureTables {
  uint8_t alpha[256];
  uint8_t red[256];
  uint8_t green[256];
  uint8_t blue[256];
  uint8_t alpha_ramp[256];  // the chroma keys' softness curve
  uint8_t paper[256];       // the paper subtraction's strength per paper value
  int32_t filter[511];      // indexed from -255 to 255 (filter[255 + d])
};

struct ChromaKey {
  uint32_t colour;
  uint8_t threshold, luma_min, luma_max, softness, removal;
};

// Flag bits 0 to 3: keys 1 to 4 enabled; bit 7: chroma keying on.
struct ChromaKeySettings {
  uint8_t flags;
  ChromaKey keys[4];
};
constexpr uint8_t kChromaKeysOn = 0x80;

inline bool chroma_keys_active(const ChromaKeySettings& settings) {
  return (settings.flags & kChromaKeysOn) && (settings.flags & 0x0F);
}

// The mask shape being drawn: kind 0 rectangle, 1 ellipse, 2 polygon. Polygon points come in
// blocks of up to 512 points of three values (x and y first).
struct MaskShapeBlock {
  MaskShapeBlock* next;
  int32_t points[512][3];
};
struct MaskShape {
  int32_t kind;
  Rect bounds;  // of the rectangle or ellipse; the polygon's bounding rectangle
  int32_t point_count;
  MaskShapeBlock* points;
};
constexpr int32_t kMaskShapeRectangle = 0;
constexpr int32_t kMaskShapeEllipse = 1;
constexpr int32_t kMaskShapePolygon = 2;

// Rotation choices of the capture page.
constexpr int32_t kRotationConfigurePegs = 4;
constexpr int32_t kRotationTestRecognition = 5;
constexpr int32_t kRotationOriginal = 9;

// Display modes 5 and 6 show linear light.
inline bool display_mode_linear(int32_t mode) { return mode == 5 || mode == 6; }

// Further bits of PictureWindowState::flags the capture reads.
constexpr uint32_t kPictureFlagInputStates = 0x218;  // pointer pressed (0x8) and two more states
constexpr uint32_t kPictureFlagCropOverField = 0x2100000;  // both set while the crop is edited
constexpr uint32_t kPictureFlagMaskDrag = 0x10000000;      // a mask shape is being dragged
constexpr uint32_t kPictureFlagSecondMask = 0x4000000;     // the second byte map limits outlines

// Handle points of the field frame: the pegs' midpoint, the pegs, the centre, four edge
// middles, four crop points and the rotation handle.
constexpr int32_t kFieldHandleMax = 14;

struct TintControls;
struct CapturePage;
struct PicturePanel;

struct CaptureState {
  CaptureParameters parameters;
  CaptureTables tables;
  CaptureParameterMemory memory;
  Tag device_tag;            // the active digitizer's class tag
  uint8_t feedback;          // capturing from the level's own items
  int32_t input_count;       // inputs the attached device reports
  int32_t stored_field_aspect;  // the field aspect kept with the window's settings

  int32_t rotation;      // 0 ... 9
  int32_t display_mode;  // 0 ... 6
  int32_t sublayer;      // the sublayer choice, 0 ... 7

  // The raw live frame (absent: none) and the inputs of the frame processing.
  const uint32_t* live_frame;
  int32_t live_width, live_height;
  Bitmask clip_mask;          // the picture size, or empty
  StoredMask clip_stored;     // the clip mask's undo key
  Bitmask shape_mask;         // rebuilt from the mask shape
  Bitmask chroma_limit_mask;  // or empty
  // The region the pegs are searched in ("Recognize pegs"), its size and undo key. While the
  // field guides are on the clip mask holds that region and the peg mask keeps what the clip
  // mask held before (clip_store_state 2); leaving the guides files the kept mask for undo and
  // the region becomes the peg mask again.
  Bitmask peg_mask;
  StoredMask peg_stored;
  int32_t peg_mask_width, peg_mask_height;
  int32_t clip_store_state;
  // The byte-mask picture of the holes of the last recognition (none: empty).
  uint8_t* peg_image;
  int64_t peg_image_size;
  uint8_t chroma_limit_to_mask;
  PixelMap paper;  // a raw frame of the blank paper, the picture size; no buffer when absent
  int32_t paper_width, paper_height;
  ChromaKeySettings chroma;
  uint8_t* noise_map;
  int64_t noise_capacity;
  PixelMap average;  // the frame-average accumulator
  PixelMap average_work;
  int32_t average_width, average_height;
  int32_t average_count;
  int32_t blend_weight;
  MaskShape mask_shape;

  // Field geometry.
  int32_t last_field_aspect, last_picture_aspect;
  uint16_t crop[4];  // left, top, right, bottom in 1/16384
  uint32_t held_picture;  // the picture object whose use the geometry holds (0 none)
  double placed_pegs[4];  // "Original": the picture's stored pegs placed through the field frame
  FbPoint handles[kFieldHandleMax];
  int32_t handle_count;

  // The picture view inside its window: rectangle relative to the origin, the origin, the
  // scroll offset, and the marker inset in eighths of a pixel. Its size in pixels, its pixels
  // and the visible part of the picture are PictureWindowState's view fields.
  Rect view_rect;
  FbPoint view_origin;
  FbPoint view_offset;
  FbPoint marker_inset;
  uint8_t outline_phase;  // 0 ... 7

  // Rendering and flipping: the byte before the last rendered item's type letter, the picture
  // shown instead of the current one (0 none) with its distance in items, and the picture whose
  // use the flip holds (0 none).
  uint8_t render_owner;
  uint32_t flip_id;
  int32_t flip_distance;
  uint32_t flip_held;

  TintControls* tints;  // the display settings' tint rows, or none
  CapturePage* page;    // the side panel's capture page, or none
  PicturePanel* panel;  // the side panel's helpers' records, or none
};

// Defaults: parameters, memory, crop (0, 0, 16384, 16384), empty masks and maps.
void capture_state_init(CaptureState* state);
// Frees the masks, maps and noise map.
void capture_state_release(CaptureState* state);
