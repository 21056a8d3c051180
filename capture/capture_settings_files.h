// The picture window's three capture-related settings files, each "ZEMB", a kind tag and the
// big-endian length of the rest: the clip mask 'VDMK' (picture width and height, then the mask
// rows as held in memory), the capture settings 'VDEF' (a fixed part of 78 bytes with the
// remembered parameters, flags, field values, field frame and pegs, then sections 'L'
// deinterlacing, 'K' chroma keys, 'T' time-lapse, 'P' trigger host and port, 'C' crop) and the
// drawing states 'VPRS' (one or six records of 28 bytes, 60 with their extension). The codecs
// here read only from the bytes they are given and check every length; the completions of the
// file requests read and write through them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "capture/capture_state.h"
#include "compositor/display_settings.h"
#include "foundation/file_request.h"
#include "foundation/status.h"

struct PictureWindowState;
struct WindowRecord;

constexpr uint32_t kSettingsHeadSize = 12;
constexpr uint32_t kCaptureSettingsFixed = 78;
constexpr uint32_t kCaptureSettingsReadMax = 8192;  // data bytes a load reads at most
// Sections a writer writes and a reader applies, by the controls the capture page offers.
constexpr uint8_t kSectionsChromaTimelapse = 0x1;  // 'K', 'T' and, with the trigger on, 'P'
constexpr uint8_t kSectionsCrop = 0x2;             // 'C'
constexpr uint32_t kCaptureSettingsMax = kSettingsHeadSize + 82 + 48 + 104 + 12;

// Everything a 'VDEF' file carries.
struct CaptureSettingsValues {
  uint16_t parameters[kCaptureRememberedCount];  // of the device's first bank
  uint8_t transparency;
  uint8_t flags;     // kVdef* bits
  uint8_t sublayer;  // 0 to 7
  uint16_t field[4];  // resolution, field width, field height, field aspect (parameters 18-21)
  double centre_x, centre_y, half_x, half_y;
  double peg1_x, peg1_y, peg2_x, peg2_y;
  uint8_t deinterlace;  // 0 to 3
  uint8_t found;        // sections read: 1 'K', 2 'T', 4 'P', 8 'C'
  ChromaKeySettings chroma;
  uint8_t timelapse_options;
  uint32_t delay;  // seconds, at most 120 when read
  char host[kTriggerTextMax];
  char port[kTriggerTextMax];
  uint8_t crop_options;
  uint8_t border;  // 0 to 63
  uint16_t crop[4];  // left, top, right, bottom in 1/16384
};
constexpr uint8_t kVdefWhitePaper = 0x01, kVdefColour = 0x04, kVdefNegative = 0x08,
                  kVdefAverage = 0x10, kVdefMirrorX = 0x20, kVdefDisplayFlag = 0x40,
                  kVdefMirrorY = 0x80;
constexpr uint8_t kFoundChroma = 1, kFoundTimelapse = 2, kFoundTrigger = 4, kFoundCrop = 8;

// Writes the whole file into out (kCaptureSettingsMax bytes of room) and answers its size.
uint32_t capture_settings_encode(const CaptureSettingsValues* values, uint8_t sections, uint8_t* out);
// Reads a whole file (head included; at most 8,192 data bytes are looked at). 1004 for a wrong
// head, a length of 77 or less, or fewer bytes than the length (up to 8,192). Sections not
// offered are skipped; the values of the fixed part are given as they stand.
Status capture_settings_decode(const uint8_t* bytes, size_t size, uint8_t sections,
                               CaptureSettingsValues* values);

// The clip mask file of a mask of width x height (a heap block of *size bytes, or null
// without memory).
uint8_t* clip_mask_encode(const Bitmask* mask, int32_t width, int32_t height, size_t* size);
// Reads a clip mask file into a mask already allocated for width x height (cleared first): the
// rows and bytes both have, the bits past the width cleared. 1004 for a wrong head, a length of
// 3 or less, a negative size or fewer mask bytes than the file's rows need.
Status clip_mask_decode(const uint8_t* bytes, size_t size, Bitmask* mask, int32_t width,
                        int32_t height);

// A clip mask file's bytes loaded as the window's clip mask (its picture size): read whole into a
// mask of its own first, which replaces the old mask (kept as an undo step) only when the file
// was good. A bad file leaves the old mask as it was. 0, 1004 for a bad file, 1000 no memory.
Status clip_mask_load_bytes(PictureWindowState* state, const uint8_t* bytes, size_t size);

// The largest field aspect (less 100) a settings file may set.
constexpr int32_t kFieldAspectStoredMax = 65335;

// Drawing states: six slots of 56 bytes (16 bytes, two 32-bit values, 32 extension bytes).
constexpr int32_t kDrawingStateSize = 56;
constexpr int32_t kDrawingStateSlots = 6;
using DrawingStateSlots = uint8_t[kDrawingStateSlots][kDrawingStateSize];
// The 'VPRS' file of slots first to first + count - 1 (count 1 or 6) into out (12 + 6 x 60
// bytes of room); answers its size.
uint32_t drawing_states_encode(const DrawingStateSlots slots, int32_t first, int32_t count,
                               uint8_t* out);
// Reads one record into the slot (the file's record of that number when it holds several) or
// all six; 1004 for a wrong head, too few bytes or a record beyond the data.
Status drawing_state_read_one(const uint8_t* data, size_t size, DrawingStateSlots slots,
                              int32_t slot);
Status drawing_states_read_all(const uint8_t* data, size_t size, DrawingStateSlots slots);

// What the clip mask and capture settings requests act on: the picture window's state (its
// picture size is the clip mask's) and the window's own part of the settings, with the call that
// brings the gadgets and the live frame up to date after a load (values null for a mask).
struct CaptureSettingsWindow {
  PictureWindowState* state;
  uint8_t sections;                        // the controls the capture page offers
  uint8_t sublayer;
  uint8_t deinterlace;
  uint8_t crop_options, border;
  uint8_t timelapse_options;
  uint32_t delay;
  void (*loaded)(CaptureSettingsWindow* window, const CaptureSettingsValues* values);
};

// Completions of the file requests whose data is a CaptureSettingsWindow.
void vdigi_mask_save(FileRequest* request, int32_t cancelled);
void vdigi_mask_load(FileRequest* request, int32_t cancelled);
void vdigi_defaults_save(FileRequest* request, int32_t cancelled);
void vdigi_defaults_load(FileRequest* request, int32_t cancelled);

// The drawing states of the side panel as their file requests see them: the six slots, the
// current one, the one a single load goes into, and the panel's apply of a slot.
struct DrawingStatesOwner {
  DrawingStateSlots slots;
  int32_t current;
  int32_t chosen;
  bool has_controls;  // loads do nothing while the window shows no drawing-state controls
  void (*apply)(DrawingStatesOwner* owner, int32_t slot);
  WindowRecord* window;
};
// Saves slot (all: every slot) through the raw data save, or starts the raw data load whose
// completion is drawing_state_load_one or drawing_states_load_all. 0, or the request's failure.
Status drawing_states_save(DrawingStatesOwner* owner, int32_t slot, bool all, FileRequest* request);
Status drawing_states_load(DrawingStatesOwner* owner, int32_t slot, bool all, FileRequest* request);
// Completions of the raw data load (the request's data is the owner, its result the count and
// bytes read).
void drawing_state_load_one(FileRequest* request, int32_t status);
void drawing_states_load_all(FileRequest* request, int32_t status);
