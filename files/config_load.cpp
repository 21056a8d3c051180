// The start-up configuration load, and the cache settings.
#include "files/config_load.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "display/display_state.h"
#include "display/engine_hooks.h"
#include "display/theme_colours.h"
#include "display/theme_fonts.h"
#include "files/config_text.h"
#include "files/graphics_options.h"
#include "files/gui_config.h"
#include "files/rights_file.h"
#include "files/user_config.h"
#include "foundation/charmap.h"
#include "foundation/data_tree.h"
#include "foundation/language_list.h"
#include "foundation/log.h"
#include "foundation/loop_threads.h"
#include "foundation/path_buffer.h"
#include "foundation/text_sets.h"
#include "foundation/text_tables.h"
#include "gui/butt_module.h"
#include "gui/calendar.h"
#include "gui/engine_module.h"
#include "gui/graf_settings.h"
#include "gui/theme.h"
#include "image/preferred_devices.h"

namespace {

constexpr uint32_t kWorkSize = kConfigWorkSize;

// A size of a GUI configuration cache line: a number in the base its prefix gives and an
// optional unit letter; at least 1,000 bytes.
uint32_t size_read(const char*& p) {
  while (*p == ' ' || *p == '\t') ++p;
  char* end = nullptr;
  unsigned long long v = std::strtoull(p, &end, 0);
  if (end == p) v = 0;
  p = end ? end : p;
  if (*p == 'k' || *p == 'K') {
    v *= 1024;
    ++p;
  } else if (*p == 'm' || *p == 'M') {
    v *= 1048576;
    ++p;
  }
  if (v > 0xFFFFFFFFull) v = 0xFFFFFFFFull;
  return v < 1000 ? 1000 : uint32_t(v);
}

// The cache folder check: an existing folder the program may write into.
bool cache_folder_usable(const char* folder) {
  return folder[0] && access(folder, W_OK | X_OK) == 0;
}

// Whether the temporary folder is the folder (it may only carry one more '/' or '\').
bool folder_is_temporary(const char* folder) {
  char temporary[kPathSize];
  if (tag_dir_get(temporary, make_tag("TEMP")) != STATUS_OK) return false;
  size_t n = std::strlen(folder);
  if (std::strncmp(temporary, folder, n) != 0) return false;
  const char* rest = temporary + n;
  return !*rest || ((*rest == '/' || *rest == '\\') && !rest[1]);
}

void folder_differs_update(const char* folder) {
  GraphicsOptionBytes& g = graphics_options();
  if (!(g.cache_flags & kCacheOwnFolder) || !folder_is_temporary(folder)) {
    g.cache_flags |= kCacheFolderDiffers;
  } else {
    g.cache_flags &= ~kCacheFolderDiffers;
  }
}

// At start-up an accepted cache folder becomes the temporary folder.
void cache_folder_take(const char* folder) {
  if (!cache_folder_usable(folder)) {
    log_remark("cache: invalid directory");
    log_remark(folder);
    return;
  }
  extra_root_set(folder, 0);
  graphics_options().cache_flags |= kCacheOwnFolder;
}

void user_config_apply(uint32_t flags, const char* folder, uint32_t size1, uint32_t size2,
                       int reload) {
  GraphicsOptionBytes& g = graphics_options();
  openmp_cores_log(int32_t((flags & kUserCoresMask) >> kUserCoresShift));
  uint32_t mode = (flags & kUserCacheMask) >> kUserCacheShift;
  if (folder[0]) g.cache_flags |= kCacheUserFolder;
  if (mode == 1) g.cache_flags |= kCacheUserMode1;
  if (mode == 2) {
    g.cache_flags |= kCacheUserMode2;
    g.sizes_in_effect[0] = cache_size_bytes(size1);
    g.sizes_in_effect[1] = cache_size_bytes(size2);
    if (!reload) {
      cache_folder_take(folder);
    } else {
      folder_differs_update(folder);
    }
  }
  // A choice left at its default starts from 0; the GUI configuration's line then sets it.
  uint32_t pegbar = (flags & kUserPegbarDefault) ? 0 : (flags & kUserPegbarMask) >> kUserPegbarShift;
  uint32_t order = (flags & kUserXsheetOrderDefault) ? 0 : (flags & kUserXsheetOrder) ? 1 : 0;
  g.pegbar = uint8_t((g.pegbar & ~3) | pegbar);
  g.xsheet_order = uint8_t((g.xsheet_order & ~1) | order);
}

// A theme name is one file name in the theme folder: no folder steps, no control characters.
bool theme_name_acceptable(const char* name) {
  if (!name[0] || std::strchr(name, '/') || std::strstr(name, "..")) return false;
  for (const char* p = name; *p; ++p)
    if (uint8_t(*p) < 0x20 || *p == 0x7F) return false;
  return true;
}

// Reads the GUI configuration and the theme; 0 or the reader's error.
Status gui_config_apply(uint32_t mode, const char* theme, char* work, int reload) {
  char path[kPathSize];
  int file = -1;
  if (tagged_file_path(path, make_tag("DEFA"), make_tag("GCNF")) == STATUS_OK) {
    char variant[kPathSize];
    std::strcpy(variant, path);
    if (config_variant_suffix(variant, 0) == STATUS_OK)
      file = open(variant, O_RDONLY | O_CLOEXEC);
    if (file < 0) file = open(path, O_RDONLY | O_CLOEXEC);
    // No configuration: the installation's default is written, then read. On the first run
    // nothing is made before the user agrees to it: the default is read from memory.
    if (file < 0 && errno == ENOENT && !reload) {
      if (first_run_get()) {
        file = memfd_create("gcnf", MFD_CLOEXEC);
        if (file >= 0 && (default_gui_config_write(file) != STATUS_OK || lseek(file, 0, SEEK_SET) != 0)) {
          close(file);
          file = -1;
        }
      } else {
        log_remark("gcnf: writing the default configuration");
        char buffer[kPathSize];
        // A shipped file that could not be copied leaves the configuration written all the same.
        data_tree_create(buffer, 0);
        file = open(path, O_RDONLY | O_CLOEXEC);
      }
    }
  }
  uint32_t theme_mode = mode & (kGuiModeTheme | kGuiModeFonts);
  if (file >= 0) {
    Status status = read_gui_config(file, mode & ~(kGuiModeTheme | kGuiModeFonts), work, reload);
    if (status == STATUS_OK && (mode & kUserNoTheme)) {
      lseek(file, 0, SEEK_SET);
      status = read_gui_config(file, theme_mode, work, reload);
    }
    close(file);
    if (status != STATUS_OK) return status;
  }
  if (!(mode & kUserNoTheme) && !theme_name_acceptable(theme)) {
    log_error("ucnf: theme name refused");
  } else if (!(mode & kUserNoTheme) && theme_file_path(path, theme) == STATUS_OK) {
    int theme_file = open(path, O_RDONLY | O_CLOEXEC);
    if (theme_file >= 0) {
      read_gui_config(theme_file, (theme_mode & kGuiModeFonts) | kGuiModeTheme, work, reload);
      close(theme_file);
    }
  }
  return STATUS_OK;
}

void theme_complete() {
  uint8_t code0 = theme_set_flags(0);
  if (!(code0 & kThemeSetFrame)) theme_frame_set(0, 1);
  if (!(code0 & kThemeSetStyle)) theme_style_set(0, 1);
  if (!(code0 & kThemeSetComplexity)) theme_complexity_set(0, 1);
  uint8_t code1 = theme_set_flags(1);
  if (!(code1 & kThemeSetFrame)) theme_frame_set(1, theme_frame(0));
  if (!(code1 & kThemeSetStyle)) theme_style_set(1, theme_style(0));
  if (!(code1 & kThemeSetComplexity)) theme_complexity_set(1, theme_complexity(0));
  theme_set_flags_or(0, kThemeSetFrame | kThemeSetStyle | kThemeSetComplexity);
  theme_set_flags_or(1, kThemeSetFrame | kThemeSetStyle | kThemeSetComplexity);
  for (uint32_t code = 0; code < THEME_CODE_COUNT; ++code) {
    uint8_t set = theme_set_flags(code);
    if (!(set & kThemeSetFrame)) theme_frame_set(code, theme_frame(theme_fallback(code, kThemeSetFrame)));
    if (!(set & kThemeSetStyle)) theme_style_set(code, theme_style(theme_fallback(code, kThemeSetStyle)));
    if (!(set & kThemeSetComplexity))
      theme_complexity_set(code, theme_complexity(theme_fallback(code, kThemeSetComplexity)));
    if (!(set & kThemeSetFont) && theme_font_set(code, nullptr) == STATUS_OK)
      theme_set_flags_or(code, kThemeSetFont);
    if (!(set & kThemeSetColour) &&
        theme_colour_set(code, nullptr, theme_fallback(code, kThemeSetColour)) == STATUS_OK)
      theme_set_flags_or(code, kThemeSetColour);
  }
}

// Frame-size words (negative values) to pixels, then the GUI scale.
void frames_convert() {
  DisplayGeometry geometry{};
  display_geometry_get(&geometry);
  int32_t unit = geometry.pixel_width > 0 ? 16384 / geometry.pixel_width + 170 : 256;
  int32_t scale = geometry.guiscale > 0 ? geometry.guiscale : 100;
  for (uint32_t code = 0; code < THEME_CODE_COUNT; ++code) {
    int32_t frame = theme_frame(code);
    if (frame < 0) frame = int32_t((int64_t(-frame) * unit) >> 8);
    if (scale != 100) frame = int32_t((int64_t(frame) * scale + 99) / 100);
    theme_frame_set(code, frame);
  }
}

Status texts_start() {
  charmap_load();
  if (!text_set_base()->texts) {
    const TextTableEntry* table = texts_english_table() ? texts_english_table() : kBaseTextTable;
    Status status = texts_load(text_set_base(), kBaseKeyTable, table, make_tag("BASE"));
    if (status != STATUS_OK) return status;
  }
  if (texts_load(text_set_help(), kHelpKeyTable, nullptr, make_tag("HELP")) != STATUS_OK)
    log_remark("Cannot load help texts");
  return STATUS_OK;
}

// The display derives a missing colour or font from the code the theme fallback names.
uint32_t theme_inherit(uint32_t code, uint32_t property) {
  return theme_fallback(code, uint8_t(property));
}

Status load(int reload) {
  std::unique_ptr<char[]> work(new (std::nothrow) char[kWorkSize]);
  if (!work) return STATUS_NO_MEMORY;
  text_set_release(text_set_help());
  theme_set_flags_clear();
  theme_reset();
  GraphicsOptionBytes& g = graphics_options();
  g.gui_sizes[0] = g.gui_sizes[1] = 0;
  g.sizes_in_effect[0] = 1000;
  g.sizes_in_effect[1] = 0;
  if (!reload) {
    g.cache_flags = 0;
    g.xsheet_order = 0;
    g.pegbar = 0;
    std::memset(gui_options(), 0xFF, kGuiOptionBytes);
  } else {
    g.cache_flags &= kCacheOwnFolder;
  }
  Status status = display_open(reload);
  if (status != STATUS_OK) return status;
  g_display_hooks.preferred_display_device = preferred_display_device;
  g_display_hooks.theme_inherit = theme_inherit;

  char path[kPathSize];
  char theme[kThemeNameSize] = "";
  char folder[kCacheFolderSize] = "";
  uint32_t size1 = 0, size2 = 0;
  int32_t reminder = -1;
  // Without a user configuration the choices are those of an empty one: everything from the GUI
  // configuration, and the cores at their default, all processors.
  uint32_t flags = kUserConfigStart | kUserNoLanguage;
  uint32_t mode = flags;
  // The preferences are read anew from the configurations below: a language chosen since the
  // last load comes first, not behind the earlier choice.
  language_preferences_clear();
  int file = config_file_open(path, make_tag("DEFA"), make_tag("UCNF"));
  if (file >= 0) {
    flags = read_user_config(file, theme, nullptr, &reminder, folder, &size1, &size2, work.get());
    close(file);
    mode = flags;
    if (reminder >= 0) reminder_interval_set(reminder);
  }
  user_config_apply(flags, folder, size1, size2, reload);
  status = gui_config_apply(mode, theme, work.get(), reload);
  if (status != STATUS_OK) return status;
  if ((g.cache_flags & (kCacheOwnFolder | kCacheUserMode1)) != kCacheOwnFolder)
    g.sizes_in_effect[1] = 0;
  graphics_options_publish();
  theme_complete();
  if (texts_start() != STATUS_OK) {
    log_error("Cannot load texts");
    display_close(reload);
    return STATUS_FAILED;
  }
  frames_convert();
  status = display_start(reload);
  if (status != STATUS_OK) {
    display_close(reload);
    return status;
  }
  // The display's input method is set up now: the charmap follows its UTF-8 choice.
  charmap_load();
  return STATUS_OK;
}

void devices_forget() { preferred_devices_forget(); }

void (*g_modules_texts_reload)() = nullptr;

void texts_reload() {
  if (g_modules_texts_reload) {
    g_modules_texts_reload();
    return;
  }
  date_patterns_forget();
  butt_texts_forget();
}

const GuiConfigHooks kConfigHooks = {load, devices_forget, texts_reload};

}  // namespace

Status load_configuration(int reload) { return load(reload); }

uint32_t cache_size_bytes(uint32_t size) {
  uint64_t bytes = size & kCacheSizeNumber;
  if (size & kCacheSizeKilo) bytes *= 1024;
  if (size & kCacheSizeMega) bytes *= 1048576;
  if (bytes > 0xFFFFFFFFull) bytes = 0xFFFFFFFFull;
  return bytes < 1000 ? 1000 : uint32_t(bytes);
}

uint8_t cache_settings(const char* text, uint32_t* sizes_out, int in_effect, int reload) {
  GraphicsOptionBytes& g = graphics_options();
  if (text) {
    const char* p = text;
    g.gui_sizes[0] = size_read(p);
    g.gui_sizes[1] = size_read(p);
    while (*p == ' ' || *p == '\t') ++p;
    if (g.cache_flags & kCacheOn) {
      g.sizes_in_effect[0] = g.gui_sizes[0];
      g.sizes_in_effect[1] = g.gui_sizes[1];
      if (reload) {
        folder_differs_update(p);
      } else {
        cache_folder_take(p);
      }
    }
  }
  if (sizes_out) {
    const uint32_t* sizes = in_effect ? g.sizes_in_effect : g.gui_sizes;
    sizes_out[0] = sizes[0];
    sizes_out[1] = sizes[1];
  }
  return g.cache_flags;
}

void config_texts_reload_set(void (*reload)()) { g_modules_texts_reload = reload; }

void config_load_install() { gui_config_hooks_offer(&kConfigHooks); }
void config_load_withdraw() { gui_config_hooks_withdraw(&kConfigHooks); }
