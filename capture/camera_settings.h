// A still camera's settings: the writable range, toggle, radio and menu widgets of its libgphoto2
// configuration tree as a flat list of entries with short unique names, the table of reference
// values (the values the camera had when its dialog first opened), and the settings dialog's
// event callback that writes chosen values back to the camera.
#pragma once
#include <cstdint>

#include "capture/gphoto2_library.h"

struct StillCamera;
struct CameraSettingsDialog;

constexpr uint32_t kSettingsTextMax = 50;
constexpr int32_t kSettingsSectionDepth = 8;

struct CameraSettingsEntry {
  CameraSettingsEntry* next;
  CameraSettingsEntry* previous;
  CameraSettingsEntry** link;  // the link that points to this entry
  int32_t value;               // choice index, toggle value or range step number
  uint32_t count;              // choices, 3 for a toggle, range steps
  char label[kSettingsTextMax];
  void* self;  // the allocation
  GpWidget* widget;
  int32_t type;
  float minimum, step, maximum;  // a range's, with the step the entry counts in
  char short_name[12];
  const char** choices;  // null-terminated; the texts follow in the same allocation
};

// Settings dialog events.
enum CameraSettingsEvent : int32_t {
  kSettingsBuilt = 0,
  kSettingsClosed = 1,
  kSettingsRebuilt = 2,
  kSettingsReleased = 3,
  kSettingsSet = 4,
  kSettingsReset = 5,
  kSettingsApplyAll = 6,
  kSettingsResetAll = 7,
  kSettingsTip = 8,
  kSettingsReference = 9,
};

// Rebuilds the camera's entries from its configuration tree.
void gphoto2_config_read(StillCamera* camera);
// Frees the camera's entries and configuration tree.
void camera_settings_free(StillCamera* camera);
// The dialog's event callback (row: the settings list row; value: the chosen value).
void gphoto2_config_write(CameraSettingsDialog* dialog, int32_t row, int32_t value,
                          int32_t event);
// Fills the camera's reference table from its entries when it is still empty (0, or 1000).
int32_t camera_references_fill(StillCamera* camera);
// The entry at a row of the list, or null.
CameraSettingsEntry* camera_settings_entry_at(CameraSettingsEntry* first, int32_t row);
