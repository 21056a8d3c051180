// Still cameras through libgphoto2 as video digitizers: every camera the library detects is
// registered as one digitizer ('GP2 ', 'GP21', ...); a grab takes the camera's live preview, or
// a full picture when the client asks for one, as JPEG data decoded with the program's codec, and
// cuts the client's window out of it. A full picture is deleted on the camera only once it was
// downloaded. The camera's settings live in the settings dialog's entries (camera_settings.h).
#pragma once
#include <cstdint>

#include "capture/gphoto2_library.h"
#include "capture/vdigi_device.h"
#include "foundation/class_registry.h"
#include "foundation/status.h"

struct CameraSettingsEntry;
struct CameraSettingsDialog;
struct JpegState;

// Camera flags beside the layout bits of vdigi_device.h.
constexpr uint32_t kCameraFullPicture = 0x4;
constexpr uint32_t kCameraFollowedLargest = 0x10;
constexpr uint32_t kCameraDialogAtAttach = 0x20;

// A camera's reference value of one setting: the value it had when its dialog first opened.
struct CameraReference {
  int32_t value;  // -1 ends the table
  char name[12];
};

struct StillCamera {
  StillCamera* next;
  VdigiDeviceState device;  // flags, slots, sizes, layout and output buffer
  GpCamera* camera;         // open while clients are attached
  FbSize decoded_size;      // of the last decoded picture
  JpegState* jpeg;
  ClassRecord record;
  VdigiInfo info;
  char class_name[44];
  char display_name[52];
  char* model;        // one allocation: the model, then the port path
  const char* port;
  CameraReference* references;
  CameraSettingsDialog* dialog;
  CameraSettingsEntry* entries;
  GpWidget* config;
};

// Detects the cameras and registers one digitizer each (dialog flag: the camera that becomes the
// active device opens its settings dialog at its first attach).
void gphoto2_open(int32_t dialog_flag);
void gphoto2_close_all();
void gphoto2_reprobe(int32_t dialog_flag);
// The program's start (init_io): a detection is asked for; it begins with
// gphoto2_detection_start, or at the first need.
void gphoto2_init();
// Begins the detection the start asked for on a thread of its own (libgphoto2 takes a good part
// of a second to load its camera drivers and ports): the program goes on without it.
void gphoto2_detection_start();
// When capture is first needed: waits for the detection the start asked for (begun now when it
// had not yet) and registers the cameras it found. Nothing when there is none to take.
void gphoto2_detection_finish();
void gphoto2_exit();
void gphoto2_texts_reload();
// The cameras registered, in detection order.
StillCamera* gphoto2_cameras();
// The libgphoto2 context, null before the first detection.
GpContext* gphoto2_context();

GpCamera* gphoto2_camera_open(const char* model, const char* port);
Status gphoto2_attach(VdigiClient* client, const VdigiInfo* info);
Status gphoto2_client_message(VdigiClient* client, int32_t message);
Status gphoto2_capture(StillCamera* camera, VdigiClient* client);
