// Stand-in modules of the start-up chain (see module_placeholders.h).
#include "app/module_placeholders.h"

#include <cstdio>

#include "foundation/log.h"
#include "windows/xsheet/table/xsheet_table.h"

namespace {

// One stand-in: the modules it needs, in order, and its reference count.
struct StandIn {
  const char* name;
  // Paired with ends by index; the first null entry ends the list.
  Status (*needs[3])();
  void (*ends[3])();
  int count;
};

Status stand_in_init(StandIn& module) {
  // Later calls only add a reference, so each successful init needs its own exit.
  if (module.count++ > 0) return STATUS_OK;
  int started = 0;
  for (; started < 3 && module.needs[started]; ++started) {
    // If needs[1] fails, started is 1 and the loop calls ends[0] alone, so the failing need is not
    // ended.
    if (Status status = module.needs[started]()) {
      while (started-- > 0) module.ends[started]();
      // Back to 0, so the next init tries the needs again.
      --module.count;
      return status;
    }
  }
  char line[64];
  std::snprintf(line, sizeof line, "init_%s: not built yet, starts nothing", module.name);
  log_remark(line);
  return STATUS_OK;
}

void stand_in_exit(StandIn& module) {
  if (module.count <= 0 || --module.count > 0) return;
  char line[64];
  std::snprintf(line, sizeof line, "exit_%s", module.name);
  log_remark(line);
  // Ends the needs in reverse order of their start; unused slots are null.
  for (int i = 2; i >= 0; --i)
    if (module.ends[i]) module.ends[i]();
}

StandIn g_shgui{"shgui", {init_paint, xsheet_table_class_init},
                {exit_paint, xsheet_table_class_exit}, 0};

}  // namespace

Status init_shgui() { return stand_in_init(g_shgui); }
void exit_shgui() { stand_in_exit(g_shgui); }
