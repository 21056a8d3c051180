// The camera module "cam": its class 'CAME' with the settings chunk of the window-layout file,
// and the camera state that other parts of the program share (the painting engine's work area,
// remembered data-file locations, the camera window's size and field-view print values, and the
// result slot of the mover key value function).
#pragma once
#include <cstdint>

#include "foundation/status.h"

constexpr uint32_t kCameraWorkAreaSize = 50816;
constexpr uint32_t kCameraWorkBlockSize = 1296;
constexpr int kCameraPathSize = 256;

struct FileLocation {
  uint32_t option_word;
  char directory[kCameraPathSize];
  char path[kCameraPathSize];
};

struct CameraState {
  // Shared by the main thread's users; its first 16,000 bytes hold the region walk's ring.
  alignas(16) uint8_t work_area[kCameraWorkAreaSize];
  void* free_blocks;  // chain of work blocks, each beginning with the next one's address
  FileLocation data_files;
  FileLocation capture_settings;
  int16_t window_width;  // 0 or below: none stored
  int16_t window_height;
  uint32_t print_word;  // bits 0-27 value, bit 28 option, bits 29-31 kept
  uint32_t print_value2;
  uint8_t result_slot[4];
};

Status init_cam();
void exit_cam();
// The module's state while it is up, else null.
CameraState* camera_state();
// The result slot of the camera state (a module-held slot while the module is down).
uint8_t* cam_result_slot();
void cam_texts_refresh();
// The display names of the camera-move and morph file formats, as last fetched.
const char* cam_handler_name(int which);

// With no chunk, builds the module's chunk in the scratch buffer and answers it; with a chunk
// (tag, length byte L, L + 1 bytes), reads it and answers it. Factors are in eighths.
uint8_t* camera_settings_chunk(uint8_t* chunk, int32_t horizontal, int32_t vertical);

// The completion of the object warning window: frees the request's data record.
struct WarningRequest {
  void* data;
};
void object_warning_free(WarningRequest* request);
