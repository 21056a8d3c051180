// The shader script language: reading a script's text into the command nodes and argument
// groups of a ShaderProgram. The reader is a closed interpreter of the text it is handed: it
// opens nothing, runs nothing, and checks every length and number a script can give.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct ShaderProgram;

constexpr uint32_t kShaderReadChunk = 4160;
constexpr int kShaderCommandCount = 25;
constexpr uint32_t kShaderMaxGroupWords = 500;
constexpr uint32_t kShaderKeywordLength = 14;
constexpr uint32_t kShaderOptionLength = 24;
constexpr uint32_t kShaderNameLength = 24;
constexpr uint32_t kShaderNameBytes = 60;

// Command flags.
constexpr uint8_t kCmdLevels = 0x01;
constexpr uint8_t kCmdTranslator = 0x02;
constexpr uint8_t kCmdKey = 0x04;
constexpr uint8_t kCmdOptions = 0x08;
constexpr uint8_t kCmdSetMask = 0x10;
constexpr uint8_t kCmdKeyGroupFirst = 0x20;
constexpr uint8_t kCmdName = 0x40;

struct ShaderCommandInfo {
  uint8_t id;
  uint8_t flags;
  const char* keyword;
  const char* letters;  // the option letters the command accepts
};
extern const ShaderCommandInfo shader_command_table[kShaderCommandCount];
extern const char* const shader_slider_names[9];  // by slider id; entry 0 unused

// Where the script's bytes come from: read answers the bytes it placed (fewer than asked only at
// the end), or a negative number on a read error.
struct ShaderScriptSource {
  void* context;
  int64_t (*read)(void* context, uint8_t* buffer, uint32_t size);
};

// Reads the whole script and appends its nodes and groups (not the end node). 0, or the status
// of the first error with the error text, character and line recorded in the program; 1008 for
// a read error, 1000 without memory.
Status shader_script_parse(ShaderScriptSource* source, ShaderProgram* program);
