// The names module's start and end.
#include "foundation/names_module.h"

#include "foundation/charmap.h"
#include "foundation/class_registry.h"
#include "foundation/handle_memory.h"
#include "foundation/help_manual.h"
#include "foundation/lang_check.h"
#include "foundation/language_list.h"
#include "foundation/log.h"
#include "foundation/number_text.h"
#include "foundation/service_hooks.h"
#include "foundation/text_sets.h"

namespace {
int g_starts = 0;

const char kNoDescriptor[] = "";
ClassRecord g_class = {};

// Empties both charmaps. Until a charmap file is read again, names still collate by the
// default order: an unfinished order table ranks every letter alike, so distinct names of one
// length would compare equal and name lookups would find the wrong object.
void charmaps_clear() {
  charmap_clear(charmap_main());
  charmap_clear(charmap_utf8());
  charmap_finish_order(charmap_main());
  charmap_finish_order(charmap_utf8());
}
}  // namespace

Status init_names() {
  if (g_starts > 0) {
    ++g_starts;
    return STATUS_OK;
  }
  log_remark("init_names");
  charmaps_clear();
  Status status = hook_file_services_start();
  if (status != STATUS_OK) return status;
  // The texts live in handle memory. The file services start it first; without them the names
  // module starts it itself.
  status = init_mem();
  if (status != STATUS_OK) {
    hook_file_services_end();
    return status;
  }
  decimal_separator_forget();
  language_preferences_clear();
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
    hook_file_services_end();
    exit_mem();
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
  hook_file_services_end();
  exit_mem();
  charmaps_clear();
}
