// Start and end of the graphics and engine modules, and the GUI rebuild.
#include "gui/engine_module.h"

#include <cstdio>

#include "display/display_state.h"
#include "display/engine_hooks.h"
#include "display/polygon.h"
#include "display/theme_fonts.h"
#include "foundation/class_registry.h"
#include "foundation/fault_signals.h"
#include "foundation/handle_memory.h"
#include "foundation/log.h"
#include "foundation/names_module.h"
#include "foundation/text_sets.h"
#include "foundation/text_tables.h"
#include "gui/backing_store.h"
#include "gui/butt_module.h"
#include "gui/calendar.h"
#include "gui/engine_state.h"
#include "gui/graf_settings.h"
#include "gui/input_task.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "gui/timer.h"
#include "gui/window_paint.h"

namespace {

// Brings the graphics and engine modules up and down by counted starts, and rebuilds the windows
// after a theme or language change. Each successful init needs its own exit; only the first start
// and the last exit do real work. The engine holds a start of the graphics module, so that one
// outlives it. Configuration goes through the hooks in g_config, which loads at the first graphics
// start and again on a rebuild with reload. A rebuild marks windows with a flag and delivers
// messages until no mark is left.
int g_graf_starts = 0;
int g_eng_starts = 0;
// Registered and unregistered by address, so the records have to outlive the functions that fill
// them.
ClassRecord g_graf_class;
ClassRecord g_eng_class;
const char kEmptyName[] = "";
const char kGrafDescriptor[] = "";

// The stand-in configuration load: the display with the built-in English texts (and language
// files of the preferred languages) and the theme as the display starts it.
Status stand_in_load(int reload) {
  Status status = display_open(reload);
  if (status != STATUS_OK) return status;
  // Texts already in the base set are kept. A reload gets new ones only because gui_reload_release
  // has emptied the set beforehand.
  if (!text_set_base()->texts) {
    const TextTableEntry* table = texts_english_table() ? texts_english_table() : kBaseTextTable;
    status = texts_load(text_set_base(), kBaseKeyTable, table, make_tag("BASE"));
    if (status != STATUS_OK) return status;
  }
  return display_start(reload);
}

// Empty but needed: init_graf and exit_graf call the hook without testing for null.
void stand_in_devices_forget() {}

void stand_in_texts_reload() {
  date_patterns_forget();
  butt_texts_forget();
}

const GuiConfigHooks kStandIn = {stand_in_load, stand_in_devices_forget, stand_in_texts_reload};
const GuiConfigHooks* g_config = &kStandIn;

void graf_parameters_log() {
  DisplayGeometry g{};
  display_geometry_get(&g);
  char text[512];
  std::snprintf(text, sizeof text,
                "GUI parameters:\n  Screen width        : %d\n  Screen height       : %d\n"
                "  Pixel aspect ratio  : %d/%d\n  Geometry correction : %d%%\n"
                "  Fullscreen geo.corr.: %d%%\n  Print geo.corr.     : %d%%\n"
                "  Sound speed corr.   : %d%%\n",
                g.width, g.height, g.pixel_width, g.pixel_height, g.distortion,
                g.play_distortion, g.printer_distortion, g.speed);
  log_remark(text);
}

// The engine-end work that both a failed start and the last exit do on the platform side.
void engine_platform_end() {
  backing_store_release_all();
  display_hooks_reset();
}

// Marks every window of both lists; in the release pass an open window showing an overlay has
// it removed first.
void rebuild_mark(bool release) {
  for (WindowRecord* head : g_engine.lists)
    for (WindowRecord* w = head; w; w = w->next) {
      if (release && (w->flags & WINDOW_OPEN) && (w->flags & WINDOW_OVERLAY))
        window_overlay_remove(w);
      w->flags |= WINDOW_REBUILD;
    }
}

// Searches from the head each time instead of keeping a place in the list, since handling a
// message may change the list.
WindowRecord* first_marked(WindowRecord* head) {
  for (WindowRecord* w = head; w; w = w->next)
    if (w->flags & WINDOW_REBUILD) return w;
  return nullptr;
}

void rebuild_send(uint32_t pass_flags) {
  // Each round takes one marked window from each list, and a round that sends nothing ends the
  // pass. With 3 and 1 marked windows the rounds send 2, 1, 1 and 0 messages.
  for (;;) {
    bool sent = false;
    for (WindowRecord* head : g_engine.lists) {
      WindowRecord* w = first_marked(head);
      if (!w) continue;
      // Cleared before delivery: otherwise the same window would be found again without end, and
      // the record need not be touched once its handler has run.
      w->flags &= ~WINDOW_REBUILD;
      MessageRecord message{};
      message.target = w;
      message.code = MSG_REBUILD;
      message.flags = pass_flags;
      deliver_message(&message);
      sent = true;
    }
    if (!sent) return;
  }
}

}  // namespace

// Only the pointer is kept, so the structure must live as long as it is installed. Hooks set after
// the graphics module has started first load at the next rebuild with reload.
void gui_config_hooks_set(const GuiConfigHooks* hooks) { g_config = hooks ? hooks : &kStandIn; }

void gui_config_hooks_offer(const GuiConfigHooks* hooks) {
  if (g_config == &kStandIn) gui_config_hooks_set(hooks);
}

void gui_config_hooks_withdraw(const GuiConfigHooks* hooks) {
  if (g_config == hooks) g_config = &kStandIn;
}

Status init_graf() {
  if (g_graf_starts > 0) {
    ++g_graf_starts;
    return STATUS_OK;
  }
  log_remark("init_graf");
  Status status = init_names();
  if (status != STATUS_OK) return status;
  // Devices, placements and settings go back to their defaults before loading, so a start after a
  // full exit takes over nothing from the earlier run.
  g_config->devices_forget();
  window_placements_free();
  *gui_config_settings() = GuiConfigSettings{};
  status = g_config->load(0);
  if (status != STATUS_OK) return status;
  g_graf_class = ClassRecord{};
  g_graf_class.tag = make_tag("GRAF");
  g_graf_class.base = make_tag("BASE");
  g_graf_class.handler = reinterpret_cast<ClassHandler>(graf_chunk);
  g_graf_class.descriptor = kGrafDescriptor;
  status = class_register(nullptr, &g_graf_class);
  if (status != STATUS_OK) {
    exit_names();
    return status;
  }
  graf_parameters_log();
  log_remark("init_graf ended.");
  // Set only at the end, so after a failed start the next call goes through the whole start again.
  g_graf_starts = 1;
  return STATUS_OK;
}

void exit_graf() {
  // An exit without a start does nothing, and one that leaves other users only lowers the count.
  if (g_graf_starts == 0 || --g_graf_starts > 0) return;
  display_resources_free(0);
  text_set_release(text_set_help());
  display_close(0);
  g_config->devices_forget();
  window_placements_free();
  class_unregister(&g_graf_class);
  exit_names();
}

Status init_eng() {
  if (g_eng_starts > 0) {
    ++g_eng_starts;
    return STATUS_OK;
  }
  log_remark("init_eng");
  // Taken in addition to the start that init_graf makes for itself, which is why the failure paths
  // below call exit_names after exit_graf.
  Status status = init_names();
  if (status != STATUS_OK) return status;
  status = init_graf();
  if (status != STATUS_OK) {
    exit_names();
    return status;
  }
  status = init_poly();
  if (status != STATUS_OK) {
    exit_graf();
    exit_names();
    return status;
  }
  status = init_mem();
  if (status != STATUS_OK) {
    exit_poly();
    exit_graf();
    exit_names();
    return status;
  }
  engine_lists_reset();
  DisplayGeometry geometry{};
  display_geometry_get(&geometry);
  backing_store_limit_set(geometry.guiscale);
  timer_task_start();
  status = input_task_start();
  if (status == STATUS_OK) {
    g_eng_class = ClassRecord{};
    g_eng_class.tag = make_tag("ENGI");
    g_eng_class.base = make_tag("BASE");
    g_eng_class.descriptor = kEmptyName;
    status = class_register(nullptr, &g_eng_class);
    // The input task is stopped here because the shared failure path below is also reached when
    // that task did not start.
    if (status != STATUS_OK) input_task_stop();
  }
  if (status != STATUS_OK) {
    timer_task_stop();
    engine_platform_end();
    exit_mem();
    exit_poly();
    exit_graf();
    exit_names();
    return status;
  }
  fault_word_set(0);
  fault_name_clear();
  date_patterns_forget();
  log_remark("init_eng ended.");
  g_eng_starts = 1;
  return STATUS_OK;
}

void exit_eng() {
  if (g_eng_starts == 0 || --g_eng_starts > 0) return;
  // The tasks stop first, before the stores, memory and display they run beside are taken down.
  input_task_stop();
  timer_task_stop();
  engine_platform_end();
  class_unregister(&g_eng_class);
  exit_mem();
  exit_poly();
  exit_graf();
  exit_names();
}

void gui_reload_release(int reload) {
  display_resources_free(reload);
  text_set_release(text_set_help());
  if (reload) text_set_release(text_set_base());
  display_close(reload);
}

void engine_rebuild(int reload) {
  log_remark("rebuild: sending release messages");
  rebuild_mark(true);
  // All windows must have had their release message before the display resources are freed below.
  rebuild_send(REBUILD_RELEASE);
  if (reload) {
    log_remark("rebuild: GUI/language update");
    gui_reload_release(-1);
    Status status = g_config->load(-1);
    // A failed reload is only logged: the build pass still has to run, as the windows have already
    // been told to release.
    if (status != STATUS_OK) log_error("rebuild: configuration reload failed");
    g_config->texts_reload();
  }
  log_remark("rebuild: sending build messages");
  // The release pass has cleared the marks, so the windows are marked afresh for the build pass.
  rebuild_mark(false);
  rebuild_send(0);
}
