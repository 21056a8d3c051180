// The names module's start and end.
#include "foundation/names_module.h"

#include "foundation/charmap.h"
#include "foundation/class_registry.h"
#include "foundation/handle_memory.h"
#include "foundation/help_manual.h"
#include "foundation/key_map.h"
#include "foundation/lang_check.h"
#include "foundation/language_list.h"
#include "foundation/log.h"
#include "foundation/number_text.h"
#include "foundation/text_sets.h"

namespace {
int g_starts = 0;

// Without the file services: handle memory and the default key map, which is what the names
// module needs of them.
Status file_module_stand_in_start() {
  Status status = init_mem();
  if (status != STATUS_OK) return status;
  log_remark("init_names: file services not installed, default key map only");
  keymap_clear();
  status = keymap_fill_defaults();
  if (status != STATUS_OK) {
    keymap_clear();
    exit_mem();
  }
  return status;
}

void file_module_stand_in_stop() {
  keymap_clear();
  exit_mem();
}

const FileModuleHooks kStandIn = {file_module_stand_in_start, file_module_stand_in_stop};
const FileModuleHooks* g_file_module = &kStandIn;

const char kNoDescriptor[] = "";
ClassRecord g_class = {};

void charmaps_clear() {
  charmap_clear(charmap_main());
  charmap_clear(charmap_utf8());
}
}  // namespace

void names_file_module_set(const FileModuleHooks* hooks) {
  g_file_module = hooks ? hooks : &kStandIn;
}

Status init_names() {
  if (g_starts > 0) {
    ++g_starts;
    return STATUS_OK;
  }
  log_remark("init_names");
  charmap_init(charmap_main());
  charmap_init(charmap_utf8());
  Status status = g_file_module->start();
  if (status != STATUS_OK) return status;
  decimal_separator_forget();
  language_list_clear();
  text_set_clear(text_set_base());
  lang_check_release();
  manual_free();
  g_class = ClassRecord{};
  g_class.tag = make_tag("NAMS");
  g_class.base = make_tag("BASE");
  g_class.descriptor = kNoDescriptor;
  status = class_register(nullptr, &g_class);
  if (status != STATUS_OK) {
    charmaps_clear();
    g_file_module->stop();
    return status;
  }
  log_remark("init_names ended.");
  g_starts = 1;
  return STATUS_OK;
}

void exit_names() {
  if (g_starts == 0 || --g_starts > 0) return;
  text_set_release(text_set_base());
  manual_free();
  lang_check_release();
  class_unregister(&g_class);
  language_force(0);
  g_file_module->stop();
  charmaps_clear();
}
