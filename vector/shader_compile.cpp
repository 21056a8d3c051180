// shader_compile: the menu list of the shader folder, the compile of a menu entry's script with
// its palette tag tables, the error report, and the dispatch of the other codes.
#include "vector/shader_compile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "files/message_request.h"
#include "foundation/data_tree.h"
#include "foundation/dir_access.h"
#include "foundation/name_collation.h"
#include "foundation/text_format.h"
#include "foundation/text_sets.h"
#include "foundation/text_string.h"
#include "paint/picture_window_state.h"
#include "scene/attribute_chain.h"
#include "scene/exposure_column.h"
#include "scene/movie_record.h"
#include "scene/scene_record.h"
#include "vector/shader_program.h"
#include "vector/shader_run.h"
#include "vector/shader_script.h"

namespace {

// Keeps one menu of script files for all picture windows and turns a chosen entry into the
// window's compiled program. The scan stores each file as a handle block holding display text and
// file name, and a sorted pointer array over those blocks gives the menu its order, so an entry's
// number is also the index used to compile it. Compiling replaces the state's program, parses the
// script, then adds palettes and slider values. A list request has to come before a compile by
// number, since without the array every number fails.
constexpr uint32_t kNotFoundText = 0x100008;
constexpr uint32_t kLoadFailedText = 0x10000C;
constexpr uint32_t kNoMemoryText = 0x100010;
constexpr uint32_t kReportFlags = 0x300000;
constexpr uint32_t kDisplayCapacity = 256;

ShaderMenuList g_list;

// Keeps the texts in the same block as the format items made from them, so that one allocation and
// one free cover everything a message needs.
struct ErrorArguments {
  FormatItem items[4];
  char path[304];
  char text[104];
  char character[2];
};

void arguments_fill(const ShaderProgram* program, ErrorArguments* a) {
  text_unescape(program->path, a->path, 300, nullptr);
  text_unescape(program->error_text ? program->error_text : "", a->text, 100, nullptr);
  a->character[0] = char(program->error_char);
  a->character[1] = 0;
  // The character is an optional fourth argument: with a zero error_char the flag goes to the line
  // number instead, matching the shorter message text that the callers then pick.
  const bool at = program->error_char != 0;
  a->items[0] = format_text(a->path);
  a->items[1] = format_text(a->text);
  a->items[2] = format_int(int32_t(program->line), !at);
  a->items[3] = format_text(a->character, true);
}

// Whether the name's three-letter extension begins with the two upper-case letters, in any case.
bool extension_starts(const char* name, size_t length, const char* two) {
  // The length test keeps the indexing inside the name. Clearing bit 0x20 turns a lower-case
  // letter into upper case, so 'b' (0x62) matches 'B' (0x42); the third letter is not looked at.
  if (length < 4 || name[length - 4] != '.') return false;
  return (name[length - 3] & ~0x20) == two[0] && (name[length - 2] & ~0x20) == two[1];
}

// The pointers in items lead into the entry blocks, so both go together, and the reset puts users
// back to 0, which makes the next list request scan the folder again.
void list_free() {
  std::free(g_list.items);
  mem4_chain_free(&g_list.entries);
  g_list = ShaderMenuList{};
}

void list_build() {
  g_list = ShaderMenuList{};
  char folder[kPathSize];
  // Any file name would do here: the path is built only to be cut after its last slash, leaving
  // the folder. If it fails, users stays 0 and a later list request tries again.
  if (shader_file_path(folder, "test") != STATUS_OK) return;
  if (char* slash = std::strrchr(folder, '/')) slash[1] = 0;
  DirAccess dir{};
  if (dir_op(&dir, kDirOpen, folder) == STATUS_OK) {
    char name[kPathSize];
    while (dir_op(&dir, kDirNext, name) == STATUS_OK) {
      const size_t length = std::strlen(name);
      if (length == 0 || name[length - 1] == '~' || extension_starts(name, length, "BA")) continue;
      char full[2 * kPathSize];
      // Leaves out names whose full path would not fit kPathSize with its terminator.
      if (std::strlen(folder) + length >= kPathSize) continue;
      std::strcpy(full, folder);
      std::strcat(full, name);
      DirAccess probe{};
      if (dir_op(&probe, kDirDescribe, full) != STATUS_OK) continue;
      char part[kPathSize];
      // A script extension is hidden from the menu but kept in the stored file name. A name of
      // nothing but the extension gives an empty display text and is skipped below.
      const size_t shown = extension_starts(name, length, "TK") ? length - 4 : length;
      std::memcpy(part, name, shown);
      part[shown] = 0;
      char display[kDisplayCapacity + 4];
      if (text_unescape(part, display, kDisplayCapacity, nullptr) != STATUS_OK || !display[0]) {
        continue;
      }
      const size_t d = std::strlen(display);
      MemHandle handle = 0;
      // The block is a 4-byte link, the display text with its zero, then the file name with its
      // zero. compile_entry finds the file name by stepping over the display text, so this order
      // must stay.
      auto* entry = static_cast<uint8_t*>(mem4_alloc(4 + d + 1 + length + 1, &handle));
      if (!entry) continue;
      std::memcpy(entry, &g_list.entries, 4);
      std::memcpy(entry + 4, display, d + 1);
      std::memcpy(entry + 4 + d + 1, name, length + 1);
      g_list.entries = handle;
      ++g_list.count;
    }
    dir_op(&dir, kDirClose, nullptr);
  }
  // One for the list itself and one for the window asking for it. It is set even when no script
  // was found, so an empty folder is not scanned again on each request.
  g_list.users = 2;
  if (g_list.count == 0) return;
  // Two slots more than the entries: the title in front and the closing null, which calloc has
  // already written.
  g_list.items = static_cast<const char**>(std::calloc(g_list.count + 2, sizeof(char*)));
  if (!g_list.items) {
    mem4_chain_free(&g_list.entries);
    g_list.count = 0;
    return;
  }
  g_list.items[0] = text_by_id(nullptr, kShaderMenuTitle, nullptr);
  uint32_t n = 0;
  for (MemHandle h = g_list.entries; h;) {
    auto* entry = static_cast<const char*>(mem4_translate(h));
    if (!entry) break;
    const char* display = entry + 4;
    uint32_t at = 1;
    while (at <= n && name_compare(g_list.items[at], display, 0) == kNameBefore) ++at;
    std::memmove(&g_list.items[at + 1], &g_list.items[at], (n + 1 - at) * sizeof(char*));
    g_list.items[at] = display;
    ++n;
    std::memcpy(&h, entry, 4);
  }
  // Counts the slots really filled, which is fewer than the entries if a handle could not be
  // translated, so that no accepted number reaches an empty slot.
  g_list.count = n;
}

// The 'P' 101 palettes of one chain into the compile-time tables.
void chain_palettes(ShaderProgram* program, MemHandle chain) {
  for (AttributeRecord* r = attribute_record(chain); r; r = attribute_record(r->next)) {
    if (r->tag != 'P' || r->subtag != 101 || r->size < 2) continue;
    const uint8_t id = attribute_data(r)[0];
    // A reference, so that the assignment below also redirects the program's slot for this id. The
    // first palette of an id gets a table of its own, and later ones with that id build into the
    // same table; the shared default table is never written here.
    PaletteTagTable*& table = program->compile_tables[id];
    if (table == &program->default_table) {
      auto* made = static_cast<PaletteTagTable*>(std::malloc(sizeof(PaletteTagTable)));
      if (!made) continue;
      // The pool link keeps the table reachable from the program. If the allocation fails, the id
      // stays on the default table and this palette is left out.
      made->link = program->compile_pool;
      program->compile_pool = made;
      table = made;
    }
    palette_tag_table_build(r, table, program->names);
  }
}

// Goes from the widest owner to the narrowest: movie, scene, x-sheet, column, level. The order
// matters because palettes with equal ids are built into one table in turn. Without an x-sheet the
// level's palettes are not read either.
Status palettes_gather(ShaderLevelWindow* window, ShaderProgram* program) {
  program->window_colours = window->palette_colours;
  SceneRecord* scene = window->scene;
  if (!scene) return STATUS_DENIED;
  if (scene->movie) chain_palettes(program, scene->movie->attributes);
  chain_palettes(program, scene->attributes);
  if (window->xsheet) chain_palettes(program, window->xsheet->attributes);
  if (window->xsheet && window->level) {
    if (window->level->column) chain_palettes(program, window->level->column->attributes);
    chain_palettes(program, window->level->attributes);
  }
  return STATUS_OK;
}

void sliders_set(ShaderProgram* program, const PictureWindowState* state) {
  uint32_t colour = state->pen_colour;
  // A pen colour of 0 counts as unset and gives way to the selected slot, if the index is 0 to 4.
  // The colour is then split from the top byte down: 0x80FF4020 gives alpha 0x80, red 0xFF, green
  // 0x40 and blue 0x20.
  if (!colour && state->colour_slot_index >= 0 && state->colour_slot_index < 5) {
    colour = state->colour_slots[state->colour_slot_index];
  }
  program->sliders[0] = 0;
  program->sliders[kSliderAlpha] = uint8_t(colour >> 24);
  program->sliders[kSliderRed] = uint8_t(colour >> 16);
  program->sliders[kSliderGreen] = uint8_t(colour >> 8);
  program->sliders[kSliderBlue] = uint8_t(colour);
  program->sliders[kSliderPenMode] = uint8_t(state->pen_mode);
  program->sliders[kSliderPenShape] = state->pen_shape;
  program->sliders[kSliderPalettePage] = state->palette_page;
}

Status compile_entry(ShaderLevelWindow* window, PictureWindowState* state, int32_t code) {
  shader_program_free(&state->shader_program);
  // The caller passes only codes from 1 up, so the title in slot 0 cannot be taken for a script.
  // The old program is already gone when this fails.
  if (!g_list.items || uint32_t(code) > g_list.count) return STATUS_FAILED;
  const char* display = g_list.items[code];
  const char* file = display + std::strlen(display) + 1;
  char path[kPathSize];
  if (shader_file_path(path, file) != STATUS_OK) {
    message_show_name(kNotFoundText, file);
    return STATUS_FAILED;
  }
  // Only a regular file is read; opening does not wait on a pipe or device.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    if (fd >= 0) close(fd);
    message_show_name(kNotFoundText, path);
    return STATUS_FAILED;
  }
  int descriptor = fd;
  ShaderScriptSource source{&descriptor, [](void* context, uint8_t* buffer, uint32_t size) {
                              const int d = *static_cast<int*>(context);
                              uint32_t got = 0;
                              // read may deliver less than asked, so it is repeated until the
                              // buffer is full; a short count therefore means the end of the file,
                              // and -1 a read error.
                              while (got < size) {
                                const ssize_t n = read(d, buffer + got, size - got);
                                if (n < 0) return int64_t(-1);
                                if (n == 0) break;
                                got += uint32_t(n);
                              }
                              return int64_t(got);
                            }};
  const Status status = shader_compile_source(window, state, &source, path);
  close(fd);
  return status;
}

}  // namespace

ShaderMenuList* shader_menu_list() { return &g_list; }

void shader_error_free(MessageRequest* request, int32_t) {
  // Frees the block that request->arguments also points into, so the arguments must not be used
  // afterwards.
  std::free(request->data);
  request->data = nullptr;
}

Status shader_error_text(const ShaderProgram* program, char* destination, uint32_t capacity) {
  ErrorArguments a{};
  arguments_fill(program, &a);
  const char* format =
      text_by_id(nullptr, program->error_char ? kShaderErrorAtText : kShaderErrorText, nullptr);
  return text_format(format ? format : "", a.items, destination, capacity, 0);
}

void shader_error_report(ShaderProgram* program) {
  MessageRequest* request = message_request_new();
  if (!request) return;
  // On the heap because the message window can outlast this call; the completion set below
  // releases it.
  auto* a = static_cast<ErrorArguments*>(std::calloc(1, sizeof(ErrorArguments)));
  if (!a) {
    message_window_close(request, 0);
    return;
  }
  arguments_fill(program, a);
  request->flags = kReportFlags;
  request->text_id = program->error_char ? kShaderErrorAtText : kShaderErrorText;
  request->data = a;
  request->arguments = a->items;
  request->completion = shader_error_free;
  if (message_open(request, 0) != STATUS_OK) message_window_close(request, 0);
}

Status shader_compile_source(ShaderLevelWindow* window, PictureWindowState* state,
                             ShaderScriptSource* source, const char* path) {
  // The old program goes first, so path must not point into it: it is copied only after this.
  shader_program_free(&state->shader_program);
  ShaderProgram* program = shader_program_new();
  if (!program) return STATUS_NO_MEMORY;
  text_copy_chars(path, program->path, sizeof program->path);
  // Handed to the state before parsing, so each failure below can release the program through the
  // state and leave none behind.
  state->shader_program = program;
  Status status = shader_script_parse(source, program);
  if (status == STATUS_OK) status = shader_end_add(program, program->line);
  if (status != STATUS_OK) {
    // An error text means the script itself is at fault and gets the detailed report, which has to
    // be shown before the program holding the text is freed. Otherwise the status separates a read
    // failure from the rest, reported as lack of memory.
    if (program->error_text) {
      shader_error_report(program);
    } else if (status == STATUS_IO) {
      message_show_name(kLoadFailedText, path);
    } else {
      message_show(kNoMemoryText);
    }
    shader_program_free(&state->shader_program);
    return status;
  }
  status = palettes_gather(window, program);
  if (status != STATUS_OK) {
    shader_program_free(&state->shader_program);
    return status;
  }
  sliders_set(program, state);
  return STATUS_OK;
}

Status shader_compile(ShaderLevelWindow* window, PictureWindowState* state, int32_t code) {
  if (code >= 1) {
    if (!window || !state) return STATUS_DENIED;
    return compile_entry(window, state, code);
  }
  switch (code) {
    case kShaderFree:
      if (!state) return STATUS_DENIED;
      shader_program_free(&state->shader_program);
      return STATUS_OK;
    case kShaderForget:
      // Clears the record without releasing its blocks, unlike the drop codes.
      g_list = ShaderMenuList{};
      return STATUS_OK;
    case kShaderDrop:
      list_free();
      return STATUS_OK;
    case kShaderDropUnused:
      // A count of 1 means that the list exists but no window uses it.
      if (g_list.users == 1) list_free();
      return STATUS_OK;
    case kShaderList:
      if (!state) return STATUS_DENIED;
      if (g_list.users == 0) list_build();
      else ++g_list.users;
      state->shader_menu = g_list.items;
      return STATUS_OK;
    case kShaderUnlist:
      // Stops at 1, so the list stays ready for the next window until it is dropped. The count
      // goes down even when no state is given.
      if (g_list.users > 1) --g_list.users;
      if (!state) return STATUS_DENIED;
      shader_program_free(&state->shader_program);
      return STATUS_OK;
    case kShaderRetitle:
      if (g_list.items) g_list.items[0] = text_by_id(nullptr, kShaderMenuTitle, nullptr);
      if (state) state->shader_menu = g_list.items;
      return STATUS_OK;
    default:
      // kShaderRun lands here, as does any code below 1 without a case of its own.
      if (!state || !window) return STATUS_DENIED;
      return shader_run(window);
  }
}
