// Phoneme scripts: text files "PHN..." in the scripts folder whose lines map marker texts (the
// labels) to a replacement (the phoneme), read as strict UTF-8, checked and compiled into a
// compact form, then applied to the text phonemes of a sound's block.
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/status.h"
#include "windows/camera/sound/sound_mode_state.h"

// The compiled form: per entry 0x02, the phoneme, each label (zero-terminated texts), 0x00;
// after the last entry 0x01. It never passes this many bytes.
constexpr uint32_t kCompiledScriptMax = 6142;
constexpr uint32_t kScriptTokenMax = 31;
constexpr uint32_t kScriptReadBlock = 2048;
constexpr uint32_t kScriptListTitle = 10792;

// The scanner that reads a script byte by byte into the compiled form.
struct PhonemeScriptScanner {
  uint8_t* out;  // kCompiledScriptMax bytes
  uint32_t used;
  uint32_t line;
  uint8_t state, return_state;
  uint8_t utf8_left;      // continuation bytes still owed
  uint8_t utf8_low, utf8_high;  // the range of the next continuation byte
  uint8_t pending;        // an accent or backslash waiting for the next byte
  uint8_t token_kind;     // 0 none, 1 phoneme, 2 label
  bool quoted;
  bool equals_seen;       // the '=' before the first label was passed over
  uint32_t labels;
  uint32_t token_length;
  char token[kScriptTokenMax + 3];
  const char* error;      // the error text, none while the script is sound
};

void phoneme_script_scan_begin(PhonemeScriptScanner* scanner, uint8_t* out);
// 0 while the script is sound; else the error's status (1004 or 41487) with its text and line.
Status phoneme_script_scan(PhonemeScriptScanner* scanner, const uint8_t* bytes, size_t count);
// The end of the file: stores the final byte. 0, or the error's status.
Status phoneme_script_scan_end(PhonemeScriptScanner* scanner);

// Whether a file name names a script, and the name the menu shows for it (empty when none).
bool phoneme_script_file_name(const char* name);
void phoneme_script_shown_name(const char* name, char* shown, uint32_t capacity);

// Applies a compiled script to the text phonemes of the block (or the whole sound): 0, 8 with
// no sound shown, 1000 when memory ran out during a change.
Status phoneme_script_convert(SoundModeState* state, const uint8_t* compiled);

// The Convert menu's list: built from the scripts folder on the first fetch.
// Builds (when not built) and answers the menu texts: title, the shown names sorted, then none.
const char* const* phoneme_script_list();
// The count of listed scripts.
uint32_t phoneme_script_count();
// -2 frees the list (module exit), -1 forgets it (module init), -4 lowers the use count.
Status phoneme_scripts_reload(SoundModeState* state, int32_t code);
// Reads, checks and compiles script n (0-based in the menu's order) and converts: 0, 8 no
// such script or file or sound, 1008 read failure, 1004 or 41487 script error, 1000 no memory.
Status phoneme_script_read(SoundModeState* state, uint32_t index);
