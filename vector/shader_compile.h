// The one entry of the shader scripts for the level and picture windows: listing the shader
// folder for the "Shader" menu, compiling the chosen script into the picture window's program,
// running it and releasing it, by a code.
#pragma once
#include <cstdint>

#include "foundation/handle_memory.h"
#include "foundation/status.h"

struct PictureWindowState;
struct SceneRecord;
struct XsheetRecord;
struct ColumnEntry;
struct SceneWatcher;
struct ColourPageTable;
struct ShaderProgram;
struct ShaderScriptSource;
struct MessageRequest;

// What the shader scripts read of a level window: its picture window state, the scene, x-sheet
// and level it shows (each may be absent), its palette colour table and its scene watcher.
struct ShaderLevelWindow {
  PictureWindowState* picture;
  SceneRecord* scene;
  XsheetRecord* xsheet;
  ColumnEntry* level;
  const ColourPageTable* palette_colours;
  SceneWatcher* watcher;
};

// The menu list shared by all picture windows.
struct ShaderMenuList {
  const char** items;  // title, the display texts in sorted order, null
  uint32_t count;
  MemHandle entries;   // newest entry: {previous entry's handle, display text, file name}
  uint32_t users;      // 0 without a list, else 1 + the picture windows using it
};

constexpr int32_t kShaderFree = 0;
constexpr int32_t kShaderForget = -1;
constexpr int32_t kShaderDrop = -2;
constexpr int32_t kShaderDropUnused = -3;
constexpr int32_t kShaderList = -4;
constexpr int32_t kShaderUnlist = -5;
constexpr int32_t kShaderRun = -6;
constexpr int32_t kShaderRetitle = -7;

constexpr uint32_t kShaderMenuTitle = 9596;
constexpr uint32_t kShaderErrorText = 0x100092;
constexpr uint32_t kShaderErrorAtText = 0x100094;

Status shader_compile(ShaderLevelWindow* window, PictureWindowState* state, int32_t code);
ShaderMenuList* shader_menu_list();

// Compiles a script from a source into a new program for the state (freeing its old one):
// reading, the end node, the palette tag tables and the sliders. On failure the report is
// shown and the state has no program.
Status shader_compile_source(ShaderLevelWindow* window, PictureWindowState* state,
                             ShaderScriptSource* source, const char* path);
// Opens the message window of the program's error; its completion shader_error_free frees the
// window's argument block.
void shader_error_report(ShaderProgram* program);
void shader_error_free(MessageRequest* request, int32_t answer);
// The report's text as the message window shows it (for logs and tests): 0, or 41487 when it
// does not fit.
Status shader_error_text(const ShaderProgram* program, char* destination, uint32_t capacity);
