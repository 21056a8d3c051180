// Image descriptors, framebuffer devices and the choice of the default output and capture
// devices.
#include "image/image_descriptor.h"

#include <cstddef>

#include "image/preferred_devices.h"

namespace {
// Puts image descriptors, output devices and capture clients into a starting state and holds one
// default info block for displays and one for digitizers. The two select functions accept the
// first class record whose name fits the preference and refuse later candidates. A display default
// stays for good once set, while the digitizer default can be cleared and chosen again.
// vdigi_client_init attaches to whichever digitizer is the default at that moment, so the
// selection has to run before it.
const FbDeviceInfo* g_default_device = nullptr;
const VdigiInfo* g_default_digitizer = nullptr;

// Whether a class's name fits the preferred name: every byte of the class's name matches (a
// class named by a leading part of the preferred name fits); no preferred name fits all.
bool name_fits(const char* name, const char* preferred) {
  if (!preferred) return true;
  if (!name) return false;
  // A class named "Cam" fits the preferred "Camera", but "Camera2" does not: at index 6 the
  // preferred name has its terminator, which differs from '2'. That mismatch also stops the loop
  // from reading past the end of the preferred name.
  for (std::size_t i = 0; name[i]; ++i)
    if (preferred[i] != name[i]) return false;
  return true;
}
}  // namespace

Status fb_handler_none(void*, int32_t, int64_t) { return STATUS_OK; }

void fb_callback_none(FramebufferDevice*, MessageRecord*) {}

// Leaves width, height, word_count and the picture slot as they were; both initialisers below
// clear the slot in a separate call.
void image_desc_init(ImageDescriptor* descriptor) {
  descriptor->pixels = nullptr;
  descriptor->spare_word1 = 0;
  descriptor->control = fb_handler_none;
  descriptor->spare_word2 = 0;
  descriptor->target = nullptr;
  descriptor->producer_value = 0;
  descriptor->spare_pointer = nullptr;
  descriptor->kind = 0;
}

void image_desc_clear(PictureSlot* picture) { *picture = PictureSlot{0, nullptr, 0, 0}; }

void fb_device_init(FramebufferDevice* device) {
  image_desc_init(&device->head);
  image_desc_clear(&device->head.picture);
  // Has to follow image_desc_init, which sets kind to 0.
  device->head.kind = 1;
  device->draw_target = nullptr;
  device->flags = 0;
  device->aspect = kFrameAspectDefault;
  device->size_percent = 100;
  device->convert = nullptr;
  device->message = fb_callback_none;
  device->format_name = "?";
}

int64_t frame_aspect_fraction(int32_t width, int32_t height) {
  int64_t w = width < 2 ? 1 : width;
  int64_t h = height < 1 ? 1 : height;
  // Adding w + h - 1 before the division rounds up. For 640 x 480 this is 41944159 / 1120 = 37450,
  // less one 37449, the same as kFrameAspectDefault.
  return (65536 * w + w + h - 1) / (w + h) - 1;
}

Status fb_default_device_select(const ClassRecord* record) {
  if (!record) return STATUS_OK;
  auto info = static_cast<const FbDeviceInfo*>(record->descriptor);
  if (g_default_device || !info) return STATUS_REFUSED;
  if (!name_fits(info->name, preferred_display_device(nullptr))) return STATUS_REFUSED;
  g_default_device = info;
  return STATUS_OK;
}

const FbDeviceInfo* fb_default_device() { return g_default_device; }

Status vdigi_default_select(const ClassRecord* record) {
  if (!record) return STATUS_OK;
  auto info = static_cast<const VdigiInfo*>(record->descriptor);
  if (g_default_digitizer || !info) return STATUS_REFUSED;
  if (!name_fits(info->name, preferred_capture_device(nullptr, 0))) return STATUS_REFUSED;
  g_default_digitizer = info;
  return STATUS_OK;
}

void vdigi_default_clear() { g_default_digitizer = nullptr; }

const VdigiInfo* vdigi_default() { return g_default_digitizer; }

Status vdigi_message_none(VdigiClient*, int32_t) { return STATUS_OK; }

const VdigiInfo* vdigi_client_init(VdigiClient* client, void* owner) {
  if (!client) return g_default_digitizer;
  image_desc_init(&client->head);
  image_desc_clear(&client->head.picture);
  client->device = g_default_digitizer;
  client->message = vdigi_message_none;
  client->owner = owner;
  for (FbSize& size : client->frame_sizes) size = FbSize{640, 480};
  client->flags = 0;
  client->format = 0;
  client->input = client->highest_input = 0;
  client->zoom = 255;
  client->position_x = client->position_y = client->pixel_aspect = 128;
  client->input_names = nullptr;
  client->slot = nullptr;
  if (!g_default_digitizer) return nullptr;
  // Attach runs last so that the device finds every default in place and may overwrite it. If it
  // fails, device goes back to null, the same state as when no default digitizer exists.
  if (g_default_digitizer->attach(client, g_default_digitizer) != STATUS_OK) {
    client->device = nullptr;
    return nullptr;
  }
  return g_default_digitizer;
}
