// The rules of the file selector's option panel that depend only on the request and the chosen
// format: which quality control the format asks for, which option gadgets its capability word
// allows, where each toggle keeps its state, and the standard-size entries of the width and
// height menus.
#pragma once
#include <cstdint>

#include "foundation/file_request.h"
#include "foundation/status.h"

struct HandlerOptions;

// Request flags of the option groups.
constexpr uint64_t kGroupQuality = 0x8, kGroupFrameSize = 0x10, kGroupRate = 0x20,
                   kGroupMovie = 0x40, kGroupRange = 0x100, kGroupGamma = 0x200,
                   kGroupPresets = 0x400, kGroupTransparent = 0x10000,
                   kGroupPattern = 0x20000;
constexpr uint64_t kRequestMovieWidth = 0x100000, kRequestMovieHeight = 0x200000;
constexpr uint64_t kRequestInterlaced = 0x2000, kRequestEvenFirst = 0x800000,
                   kRequestCounter = 0x8000;

// Quality group modes (window flag bits 14-15).
constexpr uint32_t kQualitySlider = 0, kQualityFormatSlider = 0x4000, kQualityBox = 0x8000,
                   kQualityMenu = 0xC000;

// The toggles of slots 0-8 and the quality slot.
constexpr int kToggleSlots = 9;
constexpr int kQualitySlot = 9;
constexpr int kLevelSlot = 10;

// What the chosen format's record makes of the quality group: its mode, the group's label (null:
// the panel's own "Quality:") and, for the menu, the level texts (null-ended, at most 4).
struct QualityChoice {
  uint32_t mode;
  const char* label;
  const char* levels[5];
  int32_t level_count;
};
QualityChoice quality_choice(const HandlerOptions* options);

// The chosen format's record and capability word (with no per-format words every bit but
// 0x40000 counts as set).
const HandlerOptions* chosen_options(const FileRequest* request);
uint32_t chosen_capabilities(const FileRequest* request);

// A slot's label from the format (first label, else second), or null.
const char* slot_label(const HandlerOptions* options, int slot);
// The option-word bit of a slot, or -1 when the format gives none.
int32_t slot_option_bit(const HandlerOptions* options, int slot);
// The request flag a toggle slot uses when the format gives it no option bit.
uint64_t slot_request_flag(int slot);
// The state of toggle slot 0-8 in the request, and setting it.
bool toggle_state(const FileRequest* request, int slot);
void toggle_set(FileRequest* request, int slot, bool on);

// The option gadgets by what the capability word decides.
enum OptionPart : uint32_t {
  kPartDither = 1u << 0,     // slot 8; bits 1-7 of this word follow slot numbers 0-7 shifted by 1
  kPartQuality = 1u << 9,
  kPartFrameSize = 1u << 10,
  kPartInterlace = 1u << 11,
  kPartCounter = 1u << 12,
  kPartRenderStereo = 1u << 13,
  kPartRate = 1u << 14,
  kPartPattern = 1u << 15,
  kPartRange = 1u << 16,
  kPartGamma = 1u << 17,
};
// The bit of toggle slot 0-7 in the mask.
constexpr uint32_t option_part_of_slot(int slot) { return slot == 8 ? kPartDither : 1u << (slot + 1); }
// Which option gadgets are active for the chosen format.
uint32_t option_parts_active(const FileRequest* request);

// Whether the quality of the format (index) counts as high for a '<' list: the format's quality
// check box when it keeps it in an option bit, else a quality byte above 126.
bool quality_high(const FileRequest* request, int32_t format);
// The quality after a change: the typed name's extension kept in step with a '<' list (high
// quality the second extension, else the first). True when the name changed.
bool quality_name_follow(FileRequest* request);
// Adds the chosen format's extension list's first extension to a name that has none; with the
// quality group shown a '<' list's extension then follows the quality as above, so that a DV
// name typed without extension while "Encode to AVI" is on becomes an AVI name.
Status request_extension_add(FileRequest* request, const char* list);

// Quality values as the three controls see them.
bool quality_box_state(const FileRequest* request);
void quality_box_set(FileRequest* request, bool on);
int32_t quality_level(const FileRequest* request, int32_t level_count);
void quality_level_set(FileRequest* request, int32_t level, int32_t level_count);
uint32_t quality_byte(const FileRequest* request);
void quality_byte_set(FileRequest* request, uint32_t quality);

// The menu entries after the five edit entries of the width (height set: of the height) field:
// the standard sizes, then the full and half sizes when the request gives a full size. Formatted
// entries go into the shared buffer at *used; an entry that does not fit ends the menu. Values
// receives the number of each entry. Answers the number of entries.
constexpr int kSizeMenuMax = 20;
int32_t size_menu_entries(const FileRequest* request, bool height, const char** texts,
                          int32_t* values, char* buffer, uint32_t capacity, uint32_t* used);
// The rate menu: the four fixed rates, then the source rate when the request gives one.
int32_t rate_menu_entries(const FileRequest* request, const char** texts, int32_t* values,
                          char* buffer, uint32_t capacity, uint32_t* used);

// The sample rate shares the frame-size fields.
uint32_t request_rate(const FileRequest* request);
void request_rate_set(FileRequest* request, uint32_t rate);

// The gamma menu's entry for the request's mode (1-4, else "Off" = 0) and its value for an entry.
int32_t gamma_entry(const FileRequest* request);
int32_t gamma_mode_of_entry(int32_t entry);
// The stereoscopic and render modes of the mode word (a stereo value above 13 shows as 0).
int32_t stereo_mode(const FileRequest* request);
void stereo_mode_set(FileRequest* request, int32_t mode);
int32_t render_mode(const FileRequest* request);
void render_mode_set(FileRequest* request, int32_t mode);
// The three states of "Frame-by-frame": 0 off, 1 on, 2 the option word's bit 31.
int32_t frame_by_frame_state(const FileRequest* request);
void frame_by_frame_set(FileRequest* request, int32_t state);
