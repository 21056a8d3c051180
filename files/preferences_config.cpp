// Writing the preferences window's choices to the user configuration and applying its cache
// folder.
#include "files/preferences_config.h"


#include <cstdio>
#include <cstring>

#include "files/rights_file.h"
#include "foundation/data_tree.h"
#include "foundation/dir_access.h"
#include "foundation/log.h"
#include "foundation/path_buffer.h"
#include "foundation/replace_file.h"
#include "gui/engine_module.h"

namespace {

constexpr uint32_t kCannotWrite = 0x10000A;
constexpr uint32_t kWriteError = 0x10000E;
constexpr uint32_t kGuiRestart = 0x200008;

struct UserConfigOutput {
  const PreferencesChoices* choices;
  bool opened;  // the file beside could be made: a later failure is a write error
};

Status user_config_content(int file, void* context) {
  auto* out = static_cast<UserConfigOutput*>(context);
  const PreferencesChoices* c = out->choices;
  out->opened = true;
  Tag languages[2] = {c->language ? c->language : Tag(-1), 0};
  return write_user_config(file, c->theme, languages, c->reminder, c->cache_folder,
                           c->cache_sizes[0], c->cache_sizes[1], preferences_config_flags(c));
}

// Writes the choices beside the file, syncs and renames it into place, so that a failed save
// never leaves a cut configuration. Failures are shown with the path and end the save.
bool user_config_write(const PreferencesChoices* c, const char* path) {
  UserConfigOutput out{c, false};
  if (file_replace(path, user_config_content, &out) == STATUS_OK) return true;
  if (!out.opened) {
    message_show_name(kCannotWrite, path);
    return false;
  }
  log_error("ucnf: write error");
  message_show_name(kWriteError, path);
  return false;
}

}  // namespace

uint32_t preferences_config_flags(const PreferencesChoices* c) {
  uint32_t flags = kUserConfigStart;
  if (c->fonts_off) flags &= ~kUserFonts;
  uint32_t cores = c->cores_on_off ? (c->cores ? 2 : 0) : (c->cores & 3);
  flags = (flags & ~kUserCoresMask) | (cores << kUserCoresShift);
  flags = (flags & ~kUserCacheMask) | ((c->cache_mode > 2 ? 0 : c->cache_mode) << kUserCacheShift);
  flags &= ~(kUserPegbarMask | kUserPegbarDefault);
  if (c->pegbar == 0) {
    flags |= kUserPegbarDefault;
  } else {
    flags |= ((c->pegbar - 1) & 3) << kUserPegbarShift;
  }
  flags &= ~(kUserXsheetOrder | kUserXsheetOrderDefault);
  if (c->xsheet_order == 0) {
    flags |= kUserXsheetOrderDefault;
  } else if (c->xsheet_order == 2) {
    flags |= kUserXsheetOrder;
  }
  return flags;
}

void preferences_save_user_config(PreferencesChoices* c, int flag) {
  // Saved where reading looks first, so that what is saved is what is read back.
  char paths[2][kPathSize];
  const int count = config_save_paths(paths, make_tag("DEFA"), make_tag("UCNF"));
  for (int i = 0; i < count; ++i) {
    if (!user_config_write(c, paths[i])) return;
  }
  if (flag == 0 && c->gui_changed && c->restart_handling)
    message_show_restart(c->restart_handling, kGuiRestart);
}

Status preferences_apply_config(PreferencesChoices* c) {
  char folder[kPathSize];
  std::snprintf(folder, sizeof folder, "%s", c->cache_folder);
  DirAccess access{};
  Status status = dir_op(&access, kDirOpen, folder);
  if (status != STATUS_OK && status != kDirIsFolder) {
    expand_home(folder);
    status = dir_op(&access, kDirOpen, folder);
  }
  if (status != STATUS_OK) {
    if (std::strcmp(c->cache_folder, c->cache_folder_accepted) != 0)
      std::strcpy(c->cache_folder, c->cache_folder_accepted);
    return status;
  }
  dir_op(&access, kDirClose, folder);
  std::snprintf(c->cache_folder, sizeof c->cache_folder, "%s", folder);
  std::strcpy(c->cache_folder_accepted, c->cache_folder);
  preferences_save_user_config(c, 1);
  engine_rebuild(1);
  return STATUS_OK;
}
