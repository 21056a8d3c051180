// Settings records: the small settings files a user saves and loads through the file selector.
// Each begins with a 12-byte head ("ZEMB", the kind tag, a big-endian number). The file services
// write two kinds themselves: the monitor settings 'MGMA' (the colour-correction curves of the
// display settings window, loaded into its movie) and the format presets 'FDEF' (the option
// values of a file selector for a file format). Encoders and decoders work on byte buffers and
// check every length; the completion callbacks of the file requests that read and write the
// files belong to the windows that open them (windows/settings_record_files.h).
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/file_request.h"
#include "foundation/status.h"
#include "foundation/tag.h"
#include "image/gamma_record.h"

constexpr uint32_t kSettingsHeadSize = 12;
constexpr uint32_t kMonitorBodySize = 41;
constexpr uint32_t kPresetsBodyMin = 16;
constexpr uint32_t kPresetsBodyMax = 1000;
constexpr uint32_t kPresetsFlagsTaken = 0xEE80F800;
constexpr uint32_t kPresetsExtensionMax = 10;
constexpr uint32_t kPresetsPatternMax = 500;

// Writes the family head: "ZEMB", the kind, the number.
void settings_head_put(uint8_t* head, Tag kind, uint32_t number);
// The head's number when it begins with "ZEMB" and the kind; 1004 otherwise.
Status settings_head_check(const uint8_t* head, size_t length, Tag kind, uint32_t* number);

// The 41-byte monitor settings body of a colour-correction record: the flag byte, then point k
// of curve c at 1 + 4 * (9 - k) + c.
void monitor_body_put(const GammaRecord* gamma, uint8_t* body);
// Takes the flag byte (except 0x20, which stays the record's) and the 40 curve points.
void monitor_body_take(const uint8_t* body, GammaRecord* gamma);

// The values of a format presets record.
struct FormatPresets {
  uint32_t flags;        // the low 32 bits of the request's flags
  uint8_t quality;
  uint8_t gamma_mode;    // 0 none, else 1-4
  uint16_t width, height;
  uint32_t rate;
  char extension[kPresetsExtensionMax + 1];
  bool has_pattern;
  char pattern[kPresetsPatternMax + 1];
  bool has_modes;        // the packed modes byte was present
  uint8_t overlay_mode;  // 0-7 as stored
  uint8_t stereo_mode;   // 0-15 as stored
  uint8_t render_mode;   // 0-3 as stored
};

// The body of a presets record; answers its length (at most kPresetsBodyMax, at least
// kPresetsBodyMin: short bodies are padded with zeros after the pattern's terminator only when
// no modes follow). The modes byte keeps the stored layout (bits 0-2 overlay counter, 3-6
// stereoscopic, 6-7 render, bit 6 written from both); one byte after it carries the
// stereoscopic mode (bits 0-3) and render mode (bits 4-5) whole, so that neither mode is read
// back changed by the other.
uint32_t format_presets_encode(const FormatPresets& presets, uint8_t* body);
// Reads a body of kPresetsBodyMin to kPresetsBodyMax bytes; 1004 for any other length or a
// body that is not terminated where its texts must be.
Status format_presets_decode(const uint8_t* body, uint32_t length, FormatPresets* presets);

// The presets of a request (the stored extension is the chosen format's first one).
void format_presets_from_request(const FileRequest* request, FormatPresets* presets);
// Puts loaded presets into a request: flags, quality, gamma, sizes or rate, the chosen format
// by its extension, the name pattern and, with the movie options shown, the modes.
void format_presets_to_request(const FormatPresets& presets, FileRequest* request,
                               bool fourth_render_choice);

// The sample rate that shares the frame height field of a request.
uint32_t file_request_rate(const FileRequest* request);
void file_request_rate_set(FileRequest* request, uint32_t rate);
