// Detection, registration, attach, grab and closing of the still cameras.
#include "capture/still_camera.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "capture/camera_settings.h"
#include "capture/camera_settings_dialog.h"
#include "capture/io_module.h"
#include "codecs/jpeg_memory.h"
#include "codecs/jpeg_state.h"
#include "display/display_options.h"
#include "foundation/log.h"
#include "foundation/tag.h"
#include "foundation/text_string.h"

namespace {

// State shared by the whole module. The context survives gphoto2_close_all and serves the next
// detection, while the two lists are rebuilt by each lists_load. A running detection thread writes
// context, abilities and ports without a lock, so opening, closing and finishing join it first.
struct Gphoto2Module {
  GpContext* context;
  GpAbilitiesList* abilities;
  GpPortInfoList* ports;
  StillCamera* cameras;
};
Gphoto2Module g_gp{};

// A detection run apart from the main thread: the cameras whose test open succeeded, and the
// log lines of the run, which the main thread writes when it takes the result.
struct DetectedCamera {
  std::string model, port;
};
struct DetectionNote {
  bool error;
  std::string text;
};
struct Detection {
  pthread_t thread;
  bool wanted;  // the start asked for a detection that has not begun yet
  // Stays true after the thread's function has returned, until detection_wait has joined it.
  bool running;
  bool searched;  // the camera list was asked for (a missing library or list asks nothing)
  std::vector<DetectedCamera> found;
  std::vector<DetectionNote> notes;
};
Detection g_detection{};
// Set on the detection thread only: where its log lines go.
thread_local std::vector<DetectionNote>* t_notes = nullptr;

// On the detection thread the line is queued in the run's notes. On other threads t_notes is null
// and it goes straight to the log, so callers need not know where they run.
void note(bool error, const char* text) {
  if (t_notes) {
    t_notes->push_back({error, text});
  } else if (error) {
    log_error(text);
  } else {
    log_remark(text);
  }
}

// Must run after the join and on a thread whose t_notes is null; otherwise note would append to
// the very vector this loop walks.
void notes_flush() {
  for (const DetectionNote& n : g_detection.notes) note(n.error, n.text.c_str());
  g_detection.notes.clear();
}

// libgphoto2 calls the hooks on whichever thread is inside the library, so they go through note
// and do not write to the log themselves.
void error_hook(GpContext*, const char* text, void*) {
  if (!text) return;
  note(true, "GPhoto2 error:");
  note(true, text);
}

void message_hook(GpContext*, const char* text, void*) {
  if (!text) return;
  note(false, "GPhoto2 status:");
  note(false, text);
}

void log_hook(int, const char*, const char* text, void*) {
  if (!text) return;
  note(false, "GPhoto2 log:");
  note(false, text);
}

// Nulling the pointers makes a second call harmless and makes gphoto2_camera_open refuse until the
// lists are loaded again.
void lists_free(const Gphoto2Entries* gp) {
  if (g_gp.abilities) gp->abilities_list_free(g_gp.abilities);
  if (g_gp.ports) gp->port_info_list_free(g_gp.ports);
  g_gp.abilities = nullptr;
  g_gp.ports = nullptr;
}

// On false a half-loaded list may stay in g_gp; the next lists_free releases it. Zero ports still
// count as success, only a negative count fails.
bool lists_load(const Gphoto2Entries* gp) {
  lists_free(gp);
  if (gp->abilities_list_new(&g_gp.abilities) < 0) g_gp.abilities = nullptr;
  if (!g_gp.abilities || gp->abilities_list_load(g_gp.abilities, g_gp.context) < 0) return false;
  if (gp->port_info_list_new(&g_gp.ports) < 0) g_gp.ports = nullptr;
  if (!g_gp.ports || gp->port_info_list_load(g_gp.ports) < 0) return false;
  return gp->port_info_list_count(g_gp.ports) >= 0;
}

StillCamera* record_of(const VdigiInfo* info) {
  return info ? static_cast<StillCamera*>(info->device) : nullptr;
}

// Registers one detected camera (its test open succeeded); false stops the registration.
bool camera_register(const char* model, const char* port, int32_t number, int32_t dialog_flag,
                     int32_t* registered) {
  // Zeroed memory matters: the null next ends the list walk, and the null camera tells
  // gphoto2_attach that nothing is open yet.
  auto* c = static_cast<StillCamera*>(std::calloc(1, sizeof(StillCamera)));
  if (!c) {
    log_remark("GPhoto2: not enough memory");
    return false;
  }
  c->device.frame_size = FbSize{320, 240};
  vdigi_device_reset(&c->device);
  // Only a starting value: a first picture of another size, say 640 by 480, differs from it and
  // makes gphoto2_capture lay out anew.
  c->decoded_size = FbSize{320, 240};
  std::snprintf(c->class_name, sizeof c->class_name, "GPhoto2-%d: %s", int(number), model);
  char line[600];
  std::snprintf(line, sizeof line, "GPhoto2 camera %s (%s)", model, port);
  log_remark(line);
  text_unescape(c->class_name, c->display_name, sizeof c->display_name, nullptr);
  // Camera 0 keeps the plain tag; later ones get their digit in the low byte, so camera 3 has 0x33
  // ('3') there.
  const uint32_t tag = number == 0 ? make_tag("GP2 ") : (make_tag("GP2 ") & ~0xFFu) | uint32_t('0' + number);
  c->info = VdigiInfo{gphoto2_attach, c->class_name, tag, c, number, c->display_name};
  const size_t m = std::strlen(model), p = std::strlen(port);
  // One block holds both strings with their terminators: a model of 5 characters and a port of 4
  // take 11 bytes, with the port at offset 6. Freeing model therefore frees port too.
  c->model = static_cast<char*>(std::malloc(m + p + 2));
  if (!c->model) {
    std::free(c);
    // True without counting: this camera is left out, and the next one is tried under the same
    // number.
    return true;
  }
  std::memcpy(c->model, model, m + 1);
  std::memcpy(c->model + m + 1, port, p + 1);
  c->port = c->model + m + 1;
  c->record.tag = tag;
  c->record.base = make_tag("VDIG");
  c->record.descriptor = &c->info;
  if (class_register(nullptr, &c->record) != STATUS_OK) {
    std::free(c->model);
    std::free(c);
    return true;
  }
  if (vdigi_default_select(&c->record) == STATUS_OK && dialog_flag)
    c->device.flags |= kCameraDialogAtAttach;
  // Linked only once the class is registered, and at the tail, so the list keeps the order of
  // detection.
  StillCamera** tail = &g_gp.cameras;
  while (*tail) tail = &(*tail)->next;
  *tail = c;
  ++*registered;
  return true;
}

// Releases a grab's camera file: a full picture's is freed, a preview's unreferenced.
Status file_release(const Gphoto2Entries* gp, GpFile* file, bool full, Status status) {
  if (full) gp->file_free(file);
  else gp->file_unref(file);
  return status;
}

}  // namespace

StillCamera* gphoto2_cameras() { return g_gp.cameras; }
GpContext* gphoto2_context() { return g_gp.context; }

namespace {

// The libgphoto2 part of a detection: the library, the context, the two lists, the camera list
// and a test open of each camera found. It touches no registry, so it may run on the detection
// thread; the main thread registers what it found.
void cameras_detect() {
  g_detection.found.clear();
  g_detection.searched = false;
  if (gphoto2_library_load() != STATUS_OK) {
    note(false, "GPhoto2 capture: no libgphoto2");
    return;
  }
  const Gphoto2Entries* gp = gphoto2_entries();
  // The context is made once and the hooks are installed with it, so a repeated detection does not
  // add the log function a second time.
  if (!g_gp.context) {
    g_gp.context = gp->context_new();
    if (!g_gp.context) {
      note(false, "GPhoto2 capture: cannot create context");
      return;
    }
    gp->context_set_error_func(g_gp.context, error_hook, nullptr);
    gp->context_set_message_func(g_gp.context, message_hook, nullptr);
    gp->log_add_func(kGpLogError, log_hook, nullptr);
  }
  g_detection.searched = true;
  // The lists must be loaded before the test opens, because gphoto2_camera_open looks up model and
  // port in them.
  if (!lists_load(gp)) return;
  GpList* list = nullptr;
  if (gp->list_new(&list) < 0 || !list) return;
  gp->list_reset(list);
  // A negative count, an error, skips the loop just as an empty list does.
  const int count = gp->camera_autodetect(list, g_gp.context);
  for (int i = 0; i < count; ++i) {
    const char* model = nullptr;
    const char* port = nullptr;
    if (gp->list_get_name(list, i, &model) < 0 || gp->list_get_value(list, i, &port) < 0 ||
        !model || !port)
      continue;
    // The test only shows that the model has abilities and the port can be bound. The handle is
    // freed at once; gphoto2_attach opens its own later.
    GpCamera* opened = gphoto2_camera_open(model, port);
    if (!opened) continue;
    gp->camera_free(opened);
    g_detection.found.push_back({model, port});
  }
  gp->list_free(list);
}

void* detection_thread(void*) {
  t_notes = &g_detection.notes;
  cameras_detect();
  return nullptr;
}

// Registers the cameras the last detection found, in their order.
void detected_register(int32_t dialog_flag) {
  int32_t registered = 0;
  // The count of successes is also the next camera's number, so numbers have no gaps: if the
  // second of three fails to register, the third becomes number 1.
  for (const DetectedCamera& d : g_detection.found) {
    if (!camera_register(d.model.c_str(), d.port.c_str(), registered, dialog_flag, &registered))
      break;
  }
  g_detection.found.clear();
  if (g_detection.searched && registered == 0) log_remark("GPhoto2: no camera found");
  g_detection.searched = false;
}

// Waits for a detection running apart and writes its log lines; what it found stays to be
// registered.
void detection_wait() {
  if (!g_detection.running) return;
  // After the join the thread's writes to g_detection and g_gp are visible here, which is why
  // neither needs a lock.
  pthread_join(g_detection.thread, nullptr);
  g_detection.running = false;
  notes_flush();
}

}  // namespace

void gphoto2_open(int32_t dialog_flag) {
  if (g_display_options.capture_flags & CAPTURE_NOGPHOTO2) return;
  detection_wait();
  // The list head is dropped without freeing records, so earlier cameras must have been closed
  // before, as gphoto2_reprobe does.
  g_gp.cameras = nullptr;
  cameras_detect();
  detected_register(dialog_flag);
}

void gphoto2_close_all() {
  g_detection.wanted = false;
  detection_wait();
  g_detection.found.clear();
  g_detection.searched = false;
  const Gphoto2Entries* gp = gphoto2_entries();
  while (StillCamera* c = g_gp.cameras) {
    // Each record is unlinked first, then taken out of the default choice and the class registry,
    // and freed last, because record and info lie inside the block being freed.
    g_gp.cameras = c->next;
    camera_settings_free(c);
    if (vdigi_default() == &c->info) vdigi_default_clear();
    class_unregister(&c->record);
    camera_settings_close_if_open(c);
    if (c->camera && gp) gp->camera_free(c->camera);
    std::free(c->model);
    jpeg_decode_memory(nullptr, 0, nullptr, 0, 0, 0, 0, &c->jpeg);
    vdigi_output_free(&c->device);
    std::free(c->references);
    std::free(c);
  }
  if (gp) lists_free(gp);
}

void gphoto2_reprobe(int32_t dialog_flag) {
  if (capture_hardware_off()) return;
  gphoto2_close_all();
  gphoto2_open(dialog_flag);
}

// Only notes the request; the work begins in gphoto2_detection_start, or at the latest in
// gphoto2_detection_finish.
void gphoto2_init() {
  if (capture_hardware_skipped()) return;
  if (g_display_options.capture_flags & CAPTURE_NOGPHOTO2) return;
  g_detection.wanted = true;
}

void gphoto2_detection_start() {
  if (!g_detection.wanted) return;
  g_detection.wanted = false;
  g_gp.cameras = nullptr;
  g_detection.running = pthread_create(&g_detection.thread, nullptr, detection_thread, nullptr) == 0;
  // Without a thread the detection runs here and now. Its lines go directly to the log, and the
  // result waits for gphoto2_detection_finish all the same.
  if (!g_detection.running) cameras_detect();
}

void gphoto2_detection_finish() {
  // Serves a request that was not started yet; if it was, wanted is already false and the call
  // does nothing.
  gphoto2_detection_start();
  // Nothing ran, or its result was already taken.
  if (!g_detection.running && g_detection.found.empty() && !g_detection.searched) return;
  detection_wait();
  detected_register(0);
}

void gphoto2_exit() {
  g_detection.wanted = false;
  detection_wait();
  g_detection.found.clear();
  if (capture_hardware_skipped()) return;
  // The cameras and lists are released through the library's entries, so this must come before the
  // unload. The context pointer is dropped afterwards so that a later detection makes a new one.
  gphoto2_close_all();
  gphoto2_library_unload();
  g_gp.context = nullptr;
}

void gphoto2_texts_reload() {}

// Returns a camera bound to its model and port, which the caller must release with camera_free, or
// null. It needs the context and both lists from a detection.
GpCamera* gphoto2_camera_open(const char* model, const char* port) {
  const Gphoto2Entries* gp = gphoto2_entries();
  if (!gp || !g_gp.context || !g_gp.abilities || !g_gp.ports) return nullptr;
  const int index = gp->abilities_list_lookup_model(g_gp.abilities, model);
  if (index < 0) return nullptr;
  GpAbilities abilities;
  if (gp->abilities_list_get_abilities(g_gp.abilities, index, &abilities) < 0) return nullptr;
  GpCamera* camera = nullptr;
  if (gp->camera_new(&camera) < 0 || !camera) return nullptr;
  GpPortInfoRecord* info = nullptr;
  int port_index = -1;
  // The order counts: port_index is set by the second test and used by the third, whose info the
  // fourth needs. The first failure ends the chain and frees the camera.
  if (gp->camera_set_abilities(camera, abilities) < 0 ||
      (port_index = gp->port_info_list_lookup_path(g_gp.ports, port)) < 0 ||
      gp->port_info_list_get_info(g_gp.ports, port_index, &info) < 0 ||
      gp->camera_set_port_info(camera, info) < 0) {
    gp->camera_free(camera);
    return nullptr;
  }
  return camera;
}

Status gphoto2_attach(VdigiClient* client, const VdigiInfo* info) {
  StillCamera* c = record_of(info);
  if (!c) return STATUS_DAMAGED;
  if (c->device.client_count >= kVdigiSlotCount) return STATUS_SLOTS_FULL;
  // The first client opens the camera and later ones share it, until the detach that leaves no
  // client closes it.
  if (!c->camera) {
    c->camera = gphoto2_camera_open(c->model, c->port);
    if (!c->camera) return STATUS_DAMAGED;
  }
  Status status = vdigi_device_attach(&c->device, client, gphoto2_client_message);
  if (status != STATUS_OK) return status;
  client->highest_input = 0;
  client->input_names = nullptr;
  if (c->device.flags & kCameraDialogAtAttach) {
    if (!c->dialog && c->camera && !(g_display_options.capture_flags & CAPTURE_GPHOTO2_NOGUI))
      camera_settings_open_for(c, static_cast<WindowRecord*>(client->owner));
    // Cleared even when no dialog was opened, so the request holds for one attach only.
    c->device.flags &= ~kCameraDialogAtAttach;
  }
  return STATUS_OK;
}

Status gphoto2_client_message(VdigiClient* client, int32_t message) {
  auto* slot = static_cast<VdigiSlot*>(client->slot);
  if (!slot) return STATUS_OK;
  StillCamera* c = record_of(client->device);
  if (!c) return STATUS_OK;
  if (message == kVdigiGrab) {
    if (!c->camera) return STATUS_OK;
    // The request moves from the client to the device, where it stays until a full picture has
    // been delivered.
    if (client->flags & kVdigiFullPicture) {
      c->device.flags |= kCameraFullPicture;
      client->flags &= ~kVdigiFullPicture;
    }
    if (client->flags & kVdigiRecompute) {
      vdigi_slot_aspect(slot);
      c->device.flags &= ~kVdigiLayoutBits;
      client->flags &= ~kVdigiRecompute;
    }
    return gphoto2_capture(c, client);
  }
  if (message == kVdigiDetach) {
    if (vdigi_device_detach(&c->device, client) == 0) {
      camera_settings_close_if_open(c);
      if (c->camera) {
        if (const Gphoto2Entries* gp = gphoto2_entries()) gp->camera_free(c->camera);
        c->camera = nullptr;
      }
    }
  }
  return STATUS_OK;
}

// Fetches a JPEG from the camera, decodes it, adapts sizes and layout, and copies it into the
// client's window. STATUS_CONTINUE means no new picture this time; once the file exists, every
// exit goes through file_release.
Status gphoto2_capture(StillCamera* c, VdigiClient* client) {
  const Gphoto2Entries* gp = gphoto2_entries();
  auto* slot = static_cast<VdigiSlot*>(client->slot);
  if (!gp || !slot || !c->camera) return STATUS_CONTINUE;
  VdigiDeviceState& d = c->device;
  // Kept in a local because the flag is cleared before the last file_release, which must still
  // know how to release the file.
  const bool full = (d.flags & kCameraFullPicture) != 0;
  if (!full && slot->skip) {
    --slot->skip;
    return STATUS_CONTINUE;
  }
  // Spreads previews among the clients: with 3 clients this slot passes over its next three
  // preview calls and grabs on the fourth. It is set before the grab, so a failed one waits too.
  slot->skip = uint32_t(d.client_count);
  // The old layout holds only if this slot was also the last one served and the device still marks
  // it valid.
  bool layout = !(slot->index == d.last_slot && (d.flags & kVdigiLayoutValid));
  GpFile* file = nullptr;
  if (gp->file_new(&file) < 0 || !file) return STATUS_CONTINUE;
  if (full) {
    if (g_display_options.capture_flags & CAPTURE_GPHOTO2_RESET) {
      gp->camera_exit(c->camera, g_gp.context);
      if (gp->camera_init(c->camera, g_gp.context) < 0)
        return file_release(gp, file, full, STATUS_CONTINUE);
    }
    GpFilePath path{};
    if (gp->camera_capture(c->camera, kGpCaptureImage, &path, g_gp.context) < 0)
      return file_release(gp, file, full, STATUS_CONTINUE);
    // The picture stays on the camera until it is safely here.
    if (gp->camera_file_get(c->camera, path.folder, path.name, kGpFileNormal, file,
                            g_gp.context) < 0)
      return file_release(gp, file, full, STATUS_CONTINUE);
    gp->camera_file_delete(c->camera, path.folder, path.name, g_gp.context);
  } else if (gp->camera_capture_preview(c->camera, file, g_gp.context) < 0) {
    return file_release(gp, file, full, STATUS_CONTINUE);
  }
  const char* data = nullptr;
  unsigned long size = 0;
  if (gp->file_get_data_and_size(file, &data, &size) < 0 || !data)
    return file_release(gp, file, full, STATUS_CONTINUE);
  const auto* bytes = reinterpret_cast<const uint8_t*>(data);
  // A JPEG starts with the bytes FF D8. The size is tested first so that both bytes can be read.
  if (size < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8) {
    log_remark("GPhoto2: unknown image format");
    return file_release(gp, file, full, STATUS_CONTINUE);
  }
  uint32_t* pixels = nullptr;
  int32_t stride = 0, rows = 0;
  if (jpeg_decode_memory(bytes, int64_t(size), nullptr, 0, 0, 0, 0, &c->jpeg) != STATUS_OK ||
      jpeg_memory_result(&pixels, &stride, &rows, c->jpeg) != STATUS_OK || !pixels) {
    log_remark("GPhoto2: cannot decompress JPEG");
    return file_release(gp, file, full, STATUS_CONTINUE);
  }
  const FbSize decoded{c->jpeg->width, c->jpeg->height};
  if (decoded.width != c->decoded_size.width || decoded.height != c->decoded_size.height) {
    c->decoded_size = decoded;
    layout = true;
  }
  const bool follow = (client->flags & kVdigiFollowLargest) != 0;
  FbSize frame = decoded;
  // When following the largest, the frame only grows, each side by itself: 640 by 480 and a
  // picture of 1024 by 400 give 1024 by 480. Otherwise it takes the picture's size.
  if (follow)
    frame = FbSize{std::max(d.frame_size.width, decoded.width),
                   std::max(d.frame_size.height, decoded.height)};
  bool changed = frame.width != d.frame_size.width || frame.height != d.frame_size.height;
  d.frame_size = frame;
  for (int k = 1; k <= 2; ++k) {
    FbSize& copy = client->frame_sizes[k];
    if (copy.width != decoded.width || copy.height != decoded.height) changed = true;
    copy = decoded;
  }
  // The flag records the mode of the last layout, so switching the mode forces a new one even at
  // unchanged sizes.
  if (((d.flags & kCameraFollowedLargest) != 0) != follow) layout = true;
  if (changed) {
    vdigi_slot_aspect(slot);
    d.flags &= ~kVdigiLayoutBits;
    client->flags &= ~kVdigiRecompute;
    layout = true;
  }
  if (layout) {
    if (vdigi_layout(&d, slot, decoded.width, decoded.height) != STATUS_OK)
      return file_release(gp, file, full, STATUS_NO_MEMORY);
    d.flags = follow ? d.flags | kCameraFollowedLargest : d.flags & ~kCameraFollowedLargest;
  }
  vdigi_window_copy(&d, slot, pixels, stride, VdigiGrey::kFromColour);
  // Cleared only on success: after a failure the next grab tries the full picture again.
  if (full) d.flags &= ~kCameraFullPicture;
  return file_release(gp, file, full, STATUS_OK);
}
