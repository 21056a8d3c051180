// The stand-in libgphoto2 of the capture tests.
#include "tests/capture/stand_in/gphoto2_stand_in.h"

#include <cstdio>
#include <cstring>

namespace {

// Answers the gp_* calls from memory, using one global control record that a test fills beforehand
// and reads afterwards. Cameras are found by their index in that record, opened through a
// heap-allocated Camera, and deliver pictures by copying the record's bytes into a File. Settings
// are read from and written to the test's own widget tree, and each accepted write is also logged
// as text. Calls with a counter raise it before they look at a failure flag, so failed attempts
// are counted too.
StandInControl g_control;

// Callers just need a pointer that is not null, so one static object serves every request and
// nothing has to be freed.
struct Context {
  int unused;
};
Context g_context;

// Serves as the camera list, with model and port pairs, and as the abilities list, which stays
// empty because lookups go to the control record.
struct List {
  std::vector<std::pair<std::string, std::string>> entries;
};

// gp_camera_set_abilities takes this by value, so its size must agree with the caller's struct;
// the filler after the model brings it to 2504 bytes.
struct Abilities {
  char model[128];
  unsigned char rest[2504 - 128];
};
static_assert(sizeof(Abilities) == 2504);

// Starts with one reference, held by whoever called gp_file_new.
struct File {
  std::vector<unsigned char> data;
  int refs = 1;
};

struct Camera {
  std::string model, port;
  bool port_set = false;
};

// The caller provides the memory and reads the fields itself, so their order and sizes are part of
// the interface.
struct Path {
  char name[128];
  char folder[1024];
};

struct PortList {
  int unused;
};

}  // namespace

extern "C" {

StandInControl* gp_stand_in_control() { return &g_control; }

void* gp_context_new() {
  ++g_control.context_news;
  return g_control.no_context ? nullptr : &g_context;
}
void gp_context_set_error_func(void*, void*, void*) {}
void gp_context_set_message_func(void*, void*, void*) {}
int gp_log_add_func(int, void*, void*) { return 0; }

int gp_abilities_list_new(void** list) {
  *list = new List;
  return 0;
}
int gp_abilities_list_load(void*, void*) { return 0; }
// Gives the index of the first openable camera of that model. One marked as not openable is passed
// over, so it can be detected and still yield -1 here.
int gp_abilities_list_lookup_model(void*, const char* model) {
  for (size_t i = 0; i < g_control.cameras.size(); ++i)
    if (g_control.cameras[i].model == model && g_control.cameras[i].openable) return int(i);
  return -1;
}
// The index must come from a successful lookup. Names longer than 127 characters are cut to fit.
int gp_abilities_list_get_abilities(void*, int index, Abilities* a) {
  std::memset(a, 0, sizeof *a);
  std::snprintf(a->model, sizeof a->model, "%s", g_control.cameras[size_t(index)].model.c_str());
  return 0;
}
int gp_abilities_list_free(void* list) {
  delete static_cast<List*>(list);
  return 0;
}

int gp_port_info_list_new(void** list) {
  *list = new PortList;
  return 0;
}
int gp_port_info_list_load(void*) { return 0; }
int gp_port_info_list_count(void*) { return int(g_control.cameras.size()); }
// Ports share the cameras' indices, and unlike the model lookup this one ignores openable.
int gp_port_info_list_lookup_path(void*, const char* path) {
  for (size_t i = 0; i < g_control.cameras.size(); ++i)
    if (g_control.cameras[i].port == path) return int(i);
  return -1;
}
// The port information is simply the port's text, lent from the control record;
// gp_camera_set_port_info copies it.
int gp_port_info_list_get_info(void*, int index, const char** info) {
  *info = g_control.cameras[size_t(index)].port.c_str();
  return 0;
}
int gp_port_info_list_free(void* list) {
  delete static_cast<PortList*>(list);
  return 0;
}

int gp_list_new(List** list) {
  *list = new List;
  return 0;
}
int gp_list_reset(List* list) {
  list->entries.clear();
  return 0;
}
// The text belongs to the list and is valid until the list is reset or freed.
int gp_list_get_name(List* list, int i, const char** name) {
  *name = list->entries[size_t(i)].first.c_str();
  return 0;
}
int gp_list_get_value(List* list, int i, const char** value) {
  *value = list->entries[size_t(i)].second.c_str();
  return 0;
}
int gp_list_free(List* list) {
  delete list;
  return 0;
}
// Appends to the list, so a caller that reuses one must reset it first or the old cameras stay in
// it.
int gp_camera_autodetect(List* list, void*) {
  g_control.detected_on = std::this_thread::get_id();
  // Runs before the cameras are read, so a test can change them or hold up the call at this point.
  if (g_control.on_autodetect) g_control.on_autodetect();
  for (const StandInCamera& c : g_control.cameras) list->entries.push_back({c.model, c.port});
  return int(list->entries.size());
}

int gp_camera_new(Camera** camera) {
  ++g_control.camera_news;
  *camera = new Camera;
  return 0;
}
int gp_camera_set_abilities(Camera* camera, Abilities abilities) {
  camera->model = abilities.model;
  return 0;
}
int gp_camera_set_port_info(Camera* camera, const char* info) {
  camera->port = info;
  camera->port_set = true;
  return 0;
}
int gp_camera_init(Camera*, void*) {
  ++g_control.inits;
  return g_control.init_fails ? -1 : 0;
}
int gp_camera_exit(Camera*, void*) {
  ++g_control.exits;
  return 0;
}
int gp_camera_free(Camera* camera) {
  ++g_control.camera_frees;
  delete camera;
  return 0;
}
// Reports the same file for every capture. On failure the path is left untouched.
int gp_camera_capture(Camera*, int, Path* path, void*) {
  ++g_control.captures;
  if (g_control.capture_fails) return -1;
  std::snprintf(path->folder, sizeof path->folder, "%s", "/store");
  std::snprintf(path->name, sizeof path->name, "%s", "IMG_0001.JPG");
  return 0;
}
// A failed preview leaves the file's earlier bytes in place.
int gp_camera_capture_preview(Camera*, File* file, void*) {
  ++g_control.previews;
  if (g_control.preview_fails) return -1;
  file->data = g_control.preview;
  return 0;
}
int gp_camera_file_get(Camera*, const char*, const char*, int, File* file, void*) {
  ++g_control.downloads;
  if (g_control.download_fails) return -1;
  file->data = g_control.full;
  return 0;
}
int gp_camera_file_delete(Camera*, const char* folder, const char* name, void*) {
  ++g_control.deletes;
  // After a capture whose path is passed back unchanged this reads "/store/IMG_0001.JPG".
  g_control.deleted = std::string(folder) + "/" + name;
  return 0;
}
int gp_file_new(File** file) {
  ++g_control.file_news;
  *file = new File;
  return 0;
}
// Lends the file's own bytes, valid until it is refilled or released. An empty file is answered
// with -1.
int gp_file_get_data_and_size(File* file, const char** data, unsigned long* size) {
  *data = reinterpret_cast<const char*>(file->data.data());
  *size = file->data.size();
  return file->data.empty() ? -1 : 0;
}
int gp_file_unref(File* file) {
  ++g_control.file_unrefs;
  if (--file->refs == 0) delete file;
  return 0;
}
// Deletes whatever the reference count is; gp_file_unref waits for zero. Separate counters show
// which of the two was called.
int gp_file_free(File* file) {
  ++g_control.file_frees;
  delete file;
  return 0;
}

// Hands out the test's tree itself, so values set through one root are still there at the next
// call.
int gp_camera_get_config(Camera*, StandInWidget** root, void*) {
  ++g_control.get_configs;
  if (g_control.config_fails || !g_control.config) return -1;
  *root = g_control.config;
  return 0;
}
// Has nothing to store, as gp_widget_set_value has already changed the tree.
int gp_camera_set_config(Camera*, StandInWidget*, void*) {
  ++g_control.set_configs;
  return 0;
}
int gp_widget_count_children(StandInWidget* w) { return int(w->children.size()); }
int gp_widget_get_child(StandInWidget* w, int i, StandInWidget** child) {
  if (i < 0 || size_t(i) >= w->children.size()) return -1;
  *child = w->children[size_t(i)];
  return 0;
}
int gp_widget_get_type(StandInWidget* w, int* type) {
  *type = w->type;
  return 0;
}
int gp_widget_get_readonly(StandInWidget* w, int* readonly) {
  *readonly = w->readonly;
  return 0;
}
int gp_widget_get_name(StandInWidget* w, const char** name) {
  *name = w->name.c_str();
  return 0;
}
int gp_widget_get_label(StandInWidget* w, const char** label) {
  *label = w->label.c_str();
  return 0;
}
// The widget type decides what value must point to: a float for a range, an int for a toggle, a
// text pointer for radio and menu. Other types give -1.
int gp_widget_get_value(StandInWidget* w, void* value) {
  switch (w->type) {
    case 3: *static_cast<float*>(value) = w->value; return 0;
    case 4: *static_cast<int*>(value) = w->toggle; return 0;
    case 5:
    case 6: *static_cast<const char**>(value) = w->text.c_str(); return 0;
    default: return -1;
  }
}
// Stores the value without comparing it with the choices or the range. A range named "zoom" set to
// 0.5 is logged as "zoom=0.5", and log lines are cut at 199 characters.
int gp_widget_set_value(StandInWidget* w, const void* value) {
  char line[200];
  switch (w->type) {
    case 3:
      w->value = *static_cast<const float*>(value);
      std::snprintf(line, sizeof line, "%s=%g", w->name.c_str(), double(w->value));
      break;
    case 4:
      w->toggle = *static_cast<const int*>(value);
      std::snprintf(line, sizeof line, "%s=%d", w->name.c_str(), w->toggle);
      break;
    case 5:
    case 6:
      w->text = static_cast<const char*>(value);
      std::snprintf(line, sizeof line, "%s=%s", w->name.c_str(), w->text.c_str());
      break;
    default:
      return -1;
  }
  g_control.writes.push_back(line);
  return 0;
}
int gp_widget_get_range(StandInWidget* w, float* minimum, float* maximum, float* step) {
  *minimum = w->minimum;
  *maximum = w->maximum;
  *step = w->step;
  return 0;
}
int gp_widget_count_choices(StandInWidget* w) { return int(w->choices.size()); }
int gp_widget_get_choice(StandInWidget* w, int i, const char** choice) {
  if (i < 0 || size_t(i) >= w->choices.size()) return -1;
  *choice = w->choices[size_t(i)].c_str();
  return 0;
}
// The widgets belong to the test's tree, so freeing a root must leave them alone for the next
// gp_camera_get_config.
int gp_widget_free(StandInWidget*) { return 0; }

}  // extern "C"
