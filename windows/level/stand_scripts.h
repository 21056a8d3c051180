// Camera-stand scripts: small text files in the scripts folder (names beginning "OVS" in any
// letter case) that drive a capture rig frame by frame during a timelapse recording. The
// compiler turns a script into a byte program of at most 1,000 bytes, reading the file as
// hostile; the panel then runs it one step per idle poll, from the start again after each pass.
// stand_script_control lists the scripts, compiles one, starts, steps and releases it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/status.h"

struct LevelWindow;
struct MessageRequest;
struct TimelapsePanel;

constexpr uint32_t kStandProgramMax = 1000;  // bytes of a program, its terminating 0 included

// Program codes.
enum StandCode : uint8_t {
  kStandEnd = 0,
  kStandWait = 1,
  kStandKey = 2,
  kStandLeft = 3,
  kStandRight = 4,
  kStandNoEye = 5,
  kStandGrab = 6,
  kStandRun = 7,
  kStandStop = 8,
  kStandShootFirst = 9,
  kStandShootAgain = 10,
  kStandAccumulate = 11,
  kStandGoLeft = 12,
  kStandGoRight = 13,
  kStandMotor = 14,
  kStandAffix = 15,
  kStandRelease = 16,
  kStandOriginal = 17,
  kStandInfo = 18,
  kStandNoLeft = 19,
  kStandNoRight = 20,
  kStandNoPicture = 21,
  kStandSet = 22,
  kStandAdd = 23,
  kStandFractionBase = 77,  // a fraction byte is 77 plus the hundredths (27 to 127)
  kStandDelayBase = 128,    // a delay byte is 128 plus the seconds
};

constexpr uint8_t kStandSuffixMark = 0x80;  // added to an affix length for the suffix

// A compile error: its text (one of the fixed texts), its status and the line it was found on.
struct StandScriptError {
  const char* text;
  Status status;
  int32_t line;
};

// Where the compiler takes the script's characters from: get answers the next byte, or -1 at
// the end, or -2 when reading failed.
struct StandSource {
  int (*get)(StandSource* source);
  void* data;
};

// Compiles the characters into program (kStandProgramMax bytes); the length, terminator
// excluded, goes to length_out. 0, else the error's status with the error filled in.
Status stand_script_compile(StandSource* source, uint8_t* program, uint32_t* length_out,
                            StandScriptError* error);
// The same over a buffer of text.
Status stand_script_compile_text(const char* text, size_t length, uint8_t* program,
                                 uint32_t* length_out, StandScriptError* error);

// Whether a folder entry is a stand script, and its display name (256 bytes; empty when none).
bool stand_script_name(const char* file_name, char* display_name);

// The script list shared by all panels: "None", the display names sorted, then null.
const char* const* stand_script_names();
int32_t stand_script_count();

// Requests of stand_script_control: 0 releases the panel's script, a positive one compiles that
// script of the list.
constexpr int32_t kStandModuleStart = -1, kStandModuleEnd = -2, kStandListTake = -3,
                  kStandListDrop = -4, kStandListRebuild = -5, kStandRunStart = -6,
                  kStandRunStep = -7;
Status stand_script_control(LevelWindow* level, int32_t request);

// The completion of the compile error message: frees its data block.
void script_error_data_free(MessageRequest* request, int32_t answer);
// The script error message: the file's path, the error's text and the line it was found on.
void script_error_show(const char* path, const char* text, int32_t line);

// The info text with its placeholders filled in: '%W' or '%w' the capture width, '%H' or '%h'
// its height, '%R' or '%r' the field aspect's name, at most six; any other '%' pair gives '%'.
// The result is cut to fit the 80-byte line.
constexpr uint32_t kStandInfoLine = 80;
void stand_info_expand(const char* info, uint32_t length, int32_t width, int32_t height,
                       uint32_t aspect, char* line);
