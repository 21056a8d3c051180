// libgphoto2 opened at run time: the entry points the still cameras and their settings use,
// resolved by name, with the few record shapes and constants of the library's interface that
// cross it by value. The program links against no part of libgphoto2.
#pragma once
#include <cstdint>

#include "foundation/status.h"

// The library's own records are opaque to the program.
struct GpContext;
struct GpAbilitiesList;
struct GpPortInfoList;
struct GpPortInfoRecord;
struct GpList;
struct GpCamera;
struct GpFile;
struct GpWidget;

// The camera abilities record travels by value: only its size matters here.
struct GpAbilities {
  alignas(4) uint8_t bytes[2504];
};

// A file's place on the camera, as a capture reports it.
struct GpFilePath {
  char name[128];
  char folder[1024];
};

constexpr int kGpCaptureImage = 0;
constexpr int kGpFileNormal = 1;
constexpr int kGpLogError = 0;
// Widget kinds.
constexpr int kGpWidgetSection = 1;
constexpr int kGpWidgetRange = 3;
constexpr int kGpWidgetToggle = 4;
constexpr int kGpWidgetRadio = 5;
constexpr int kGpWidgetMenu = 6;

using GpContextTextFn = void (*)(GpContext* context, const char* text, void* data);
using GpLogFn = void (*)(int level, const char* domain, const char* text, void* data);

struct Gphoto2Entries {
  GpContext* (*context_new)();
  void (*context_set_error_func)(GpContext*, GpContextTextFn, void*);
  void (*context_set_message_func)(GpContext*, GpContextTextFn, void*);
  int (*log_add_func)(int, GpLogFn, void*);
  int (*abilities_list_new)(GpAbilitiesList**);
  int (*abilities_list_load)(GpAbilitiesList*, GpContext*);
  int (*abilities_list_lookup_model)(GpAbilitiesList*, const char*);
  int (*abilities_list_get_abilities)(GpAbilitiesList*, int, GpAbilities*);
  int (*abilities_list_free)(GpAbilitiesList*);
  int (*port_info_list_new)(GpPortInfoList**);
  int (*port_info_list_load)(GpPortInfoList*);
  int (*port_info_list_count)(GpPortInfoList*);
  int (*port_info_list_lookup_path)(GpPortInfoList*, const char*);
  int (*port_info_list_get_info)(GpPortInfoList*, int, GpPortInfoRecord**);
  int (*port_info_list_free)(GpPortInfoList*);
  int (*list_new)(GpList**);
  int (*list_reset)(GpList*);
  int (*list_get_name)(GpList*, int, const char**);
  int (*list_get_value)(GpList*, int, const char**);
  int (*list_free)(GpList*);
  int (*camera_autodetect)(GpList*, GpContext*);
  int (*camera_new)(GpCamera**);
  int (*camera_set_abilities)(GpCamera*, GpAbilities);
  int (*camera_set_port_info)(GpCamera*, GpPortInfoRecord*);
  int (*camera_init)(GpCamera*, GpContext*);
  int (*camera_exit)(GpCamera*, GpContext*);
  int (*camera_free)(GpCamera*);
  int (*camera_capture)(GpCamera*, int, GpFilePath*, GpContext*);
  int (*camera_capture_preview)(GpCamera*, GpFile*, GpContext*);
  int (*camera_file_get)(GpCamera*, const char*, const char*, int, GpFile*, GpContext*);
  int (*camera_file_delete)(GpCamera*, const char*, const char*, GpContext*);
  int (*file_new)(GpFile**);
  int (*file_get_data_and_size)(GpFile*, const char**, unsigned long*);
  int (*file_unref)(GpFile*);
  int (*file_free)(GpFile*);
  int (*camera_get_config)(GpCamera*, GpWidget**, GpContext*);
  int (*camera_set_config)(GpCamera*, GpWidget*, GpContext*);
  int (*widget_count_children)(GpWidget*);
  int (*widget_get_child)(GpWidget*, int, GpWidget**);
  int (*widget_get_type)(GpWidget*, int*);
  int (*widget_get_readonly)(GpWidget*, int*);
  int (*widget_get_name)(GpWidget*, const char**);
  int (*widget_get_label)(GpWidget*, const char**);
  int (*widget_get_value)(GpWidget*, void*);
  int (*widget_set_value)(GpWidget*, const void*);
  int (*widget_get_range)(GpWidget*, float*, float*, float*);
  int (*widget_count_choices)(GpWidget*);
  int (*widget_get_choice)(GpWidget*, int, const char**);
  int (*widget_free)(GpWidget*);
};

// The entries while the library is loaded, else null.
const Gphoto2Entries* gphoto2_entries();
// Loads the library as an optional one under its candidate names; 0 when it loaded (or was
// loaded already) with every entry resolved.
Status gphoto2_library_load();
void gphoto2_library_unload();
// The file names tried, in order ("libgphoto2.so.6", then "libgphoto2.so"); a test puts the
// path of a stand-in library first. Null restores the default names.
void gphoto2_library_names_set(const char* const* names, int count);
