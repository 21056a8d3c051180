// The compiled shader script: command nodes with their argument groups in blocks of 50 nodes,
// the word blocks that hold the groups' words in handle memory, the palette tag tables that
// translate colour tags into colour indexes, and the run state the interpreter keeps between
// runs (work pictures, map, level slot records). The compiler fills it, the interpreter reads it.
#pragma once
#include <cstdint>

#include "foundation/handle_memory.h"
#include "foundation/status.h"
#include "image/palette_chunk.h"
#include "image/pixel_map.h"

struct AttributeRecord;
struct ShaderLevelWindow;

// Low bits of a compiled word.
constexpr uint32_t kShaderLevelWord = 2;
constexpr uint32_t kShaderOptionWord = 3;
constexpr uint32_t kShaderWordKindMask = 3;

// Option word value parts.
constexpr uint32_t kOptionSlider = 0x4000;
constexpr uint32_t kOptionNegative = 0x8000;

// Translator word bits.
constexpr uint32_t kRuleWord = 1;
constexpr uint32_t kRuleTransparent = 0x20;
constexpr uint32_t kRuleKeep = 0x40;
constexpr uint32_t kRuleEqual = 0x60;
constexpr uint32_t kRulePage = 0x08;
constexpr uint32_t kRulePageIncrease = 0x10;
constexpr uint32_t kRuleCurrentPage = 0x80;
constexpr uint32_t kRuleValue = 0x20000000;
constexpr uint32_t kRuleIncrease = 0x40000000;
constexpr uint32_t kRuleDecrease = 0x80000000;

// Slider ids.
enum ShaderSlider : uint8_t {
  kSliderNone = 0, kSliderAlpha = 1, kSliderRed = 2, kSliderGreen = 3, kSliderBlue = 4,
  kSliderPenSize = 5, kSliderPenMode = 6, kSliderPenShape = 7, kSliderPenPressure = 8,
  kSliderPalettePage = 9,
};

// Run flags.
constexpr uint32_t kShaderTargetRuns = 1;
constexpr uint32_t kShaderOverlayRuns = 2;
constexpr uint32_t kShaderObjectReplaced = 8;

constexpr uint8_t kShaderNoSlot = 255;
constexpr int kShaderNodesPerBlock = 50;

// A command node or an argument group (see the field comments for both uses).
struct ShaderNode {
  ShaderNode* next;    // command: the next command node; group: its continuation
  ShaderNode* second;  // command: its first group; group: the alternative group
  uint32_t* words;     // group: its word list (options, levels or rules)
  union {
    uint64_t command;  // command: line << 12 | id << 4
    uint32_t* key;     // group: its term list, or null
  };
};

struct ShaderNodeBlock {
  ShaderNodeBlock* previous;
  ShaderNode nodes[kShaderNodesPerBlock];
};

inline uint32_t shader_command_id(const ShaderNode* node) {
  return uint32_t(node->command >> 4) & 0xFF;
}
inline uint32_t shader_command_line(const ShaderNode* node) {
  return uint32_t(node->command >> 12);
}

// Colour tags of one palette: tag word per colour (8 | 64 << letter for every tag letter the
// colour's name carries), the value of each letter per colour, and the colour index of each
// (letter, value).
struct PaletteTagTable {
  PaletteTagTable* link;
  uint32_t tag[256];
  uint8_t value[26][256];
  uint8_t index[26][256];
};

struct ShaderProgram {
  PaletteTagTable* compile_tables[256];
  PaletteTagTable* overlay_tables[256];
  PaletteTagTable* target_tables[256];
  PaletteTagTable** overlay_in_use;
  PaletteTagTable** target_in_use;
  PaletteTagTable* compile_pool;
  PaletteTagTable* overlay_pool;
  PaletteTagTable* target_pool;
  PaletteTagTable default_table;
  MemHandle word_blocks;
  ShaderNodeBlock* node_block;
  int32_t nodes_used;
  ShaderNode* first_command;
  ShaderNode** append_point;
  ShaderNode* pending;
  ShaderNode* tail;
  const ColourPageTable* window_colours;
  const ColourPageTable* level_colours;
  const char* names[257];
  uint8_t sliders[10];
  uint8_t error_char;
  const char* error_text;
  uint32_t line;
  uint32_t overlay_slot;
  uint32_t target_slot;
  int32_t width, height;
  int32_t aspect;
  int64_t pixel_count;
  void* work_buffer;
  uint64_t work_size;  // bytes of the work buffer
  uint32_t run_flags;
  PixelMap overlay;
  PixelMap target;
  PixelMap map;
  ShaderLevelWindow* run_window;  // the level window of the run in progress
  uint32_t start_object;
  uint32_t current_object;
  AttributeRecord* slot_records[10];
  MemHandle pending_records[20];
  void* vector_blocks;
  void* vector_list;
  char path[512];
};

// Appends a command node with the command word; 1000 without memory.
Status shader_command_add(ShaderProgram* program, uint64_t command_word);
// Appends the end node at the append point (command id 0, the line) and drops the pending node.
Status shader_end_add(ShaderProgram* program, uint32_t line);
// Appends an argument group: words[0 .. word_count) (their zero included), and when
// option_count is not 0 the same without their last word followed by the options and a zero.
// The key is the block's start when index is not 0; the word list starts at index.
Status shader_group_add(ShaderProgram* program, const uint32_t* words, const uint32_t* options,
                        uint32_t index, uint32_t word_count, uint32_t option_count, int share);
// A zeroed program with its compile state initialised (null without memory).
ShaderProgram* shader_program_new();
void shader_program_free(ShaderProgram** program);
// Releases the run state (work pictures, map, slot records, pending records).
void shader_run_state_release(ShaderProgram* program);

void palette_tag_table_empty(PaletteTagTable* table);
// Fills the table from the colour names of a 'P' 101 palette attribute's data.
void palette_tag_table_build(const AttributeRecord* palette, PaletteTagTable* table,
                             const char** names);
