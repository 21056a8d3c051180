// The run-time table of libgphoto2's entry points.
#include "capture/gphoto2_library.h"

#include <dlfcn.h>

#include <cstring>

#include "display/library_loader.h"

namespace {

// Resolves libgphoto2's functions at run time and hands them out as one record of typed pointers.
// A load lets the library loader fill the address column of the name table, then copies the
// addresses by position into the record. Callers reach the record through gphoto2_entries, which
// answers null unless the library handle is set. An unload clears the record again, and replaced
// file names count from the next load that really opens the library.
Gphoto2Entries g_entries;

// Row i supplies field i of Gphoto2Entries, so a new entry point needs its row and its field at
// the same position. The assertion below compares only the counts: two swapped rows would still
// compile and call the wrong function. The null row ends the copying loop.
LibraryEntry g_table[] = {
    {"gp_context_new", nullptr},
    {"gp_context_set_error_func", nullptr},
    {"gp_context_set_message_func", nullptr},
    {"gp_log_add_func", nullptr},
    {"gp_abilities_list_new", nullptr},
    {"gp_abilities_list_load", nullptr},
    {"gp_abilities_list_lookup_model", nullptr},
    {"gp_abilities_list_get_abilities", nullptr},
    {"gp_abilities_list_free", nullptr},
    {"gp_port_info_list_new", nullptr},
    {"gp_port_info_list_load", nullptr},
    {"gp_port_info_list_count", nullptr},
    {"gp_port_info_list_lookup_path", nullptr},
    {"gp_port_info_list_get_info", nullptr},
    {"gp_port_info_list_free", nullptr},
    {"gp_list_new", nullptr},
    {"gp_list_reset", nullptr},
    {"gp_list_get_name", nullptr},
    {"gp_list_get_value", nullptr},
    {"gp_list_free", nullptr},
    {"gp_camera_autodetect", nullptr},
    {"gp_camera_new", nullptr},
    {"gp_camera_set_abilities", nullptr},
    {"gp_camera_set_port_info", nullptr},
    {"gp_camera_init", nullptr},
    {"gp_camera_exit", nullptr},
    {"gp_camera_free", nullptr},
    {"gp_camera_capture", nullptr},
    {"gp_camera_capture_preview", nullptr},
    {"gp_camera_file_get", nullptr},
    {"gp_camera_file_delete", nullptr},
    {"gp_file_new", nullptr},
    {"gp_file_get_data_and_size", nullptr},
    {"gp_file_unref", nullptr},
    {"gp_file_free", nullptr},
    {"gp_camera_get_config", nullptr},
    {"gp_camera_set_config", nullptr},
    {"gp_widget_count_children", nullptr},
    {"gp_widget_get_child", nullptr},
    {"gp_widget_get_type", nullptr},
    {"gp_widget_get_readonly", nullptr},
    {"gp_widget_get_name", nullptr},
    {"gp_widget_get_label", nullptr},
    {"gp_widget_get_value", nullptr},
    {"gp_widget_set_value", nullptr},
    {"gp_widget_get_range", nullptr},
    {"gp_widget_count_choices", nullptr},
    {"gp_widget_get_choice", nullptr},
    {"gp_widget_free", nullptr},
    {nullptr, nullptr},
};

// The table's order is the order of the record's fields, every one a function pointer.
static_assert(sizeof g_entries == (sizeof g_table / sizeof g_table[0] - 1) * sizeof(void*));

LibraryRecord g_library{nullptr, g_table, nullptr};

const char* const kDefaultNames[] = {"libgphoto2.so.6", "libgphoto2.so"};
const char* const* g_names = kDefaultNames;
int g_name_count = 2;

}  // namespace

const Gphoto2Entries* gphoto2_entries() { return g_library.handle ? &g_entries : nullptr; }

Status gphoto2_library_load() {
  if (g_library.handle) return STATUS_OK;
  // A failed load returns here, before any field of the record is written.
  Status status = library_load_candidates(&g_library, g_names, g_name_count, LIBRARY_OPTIONAL);
  if (status != STATUS_OK) return status;
  // Once loaded the library stays mapped to the end of the run, also after it is unloaded:
  // memory it never frees (its context, what its camera drivers keep) stays attributed to it.
  for (int i = 0; i < g_name_count; ++i)
    if (dlopen(g_names[i], RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) break;
  // The record is written as an array of untyped pointers, which works only while it holds nothing
  // but function pointers.
  void** fields = reinterpret_cast<void**>(&g_entries);
  for (int i = 0; g_table[i].name; ++i) fields[i] = g_table[i].address;
  return STATUS_OK;
}

void gphoto2_library_unload() {
  if (!g_library.handle) return;
  library_unload(&g_library);
  std::memset(&g_entries, 0, sizeof g_entries);
}

// Only the pointer is kept, so the array must outlive every later load. A null list ignores the
// count given.
void gphoto2_library_names_set(const char* const* names, int count) {
  g_names = names ? names : kDefaultNames;
  g_name_count = names ? count : 2;
}
