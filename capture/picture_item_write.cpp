// Picture items written from raw pictures or a single colour.
#include "capture/picture_item_write.h"

#include <cstring>

#include "camera/pegbar.h"
#include "capture/picture_registration.h"
#include "capture/view_geometry.h"
#include "foundation/byte_order.h"
#include "image/picture_data.h"
#include "image/run_coded_image.h"
#include "scene/attribute_chain.h"
#include "scene/fixed17.h"
#include "scene/object_store.h"
#include "scene/picture_header.h"
#include "scene/picture_swap.h"
#include "scene/scene_notify.h"

namespace {

// Writes a picture's stored form behind an existing head record: a header, then up to three image
// records. Raw images are first coded in the caller's own buffers, or a one-colour picture is
// built from a few words, and only then are records added. The header's flag bytes come last, once
// the stored layers are known. The object is then unloaded and its watchers told, even when memory
// ran out.
constexpr uint32_t kHeaderShort = 8, kHeaderWithLine = 24, kHeaderWithRecord = 160;
constexpr uint32_t kCameraRecordBytes = 136;
constexpr uint32_t kUniformColourMin = 0x10000;
constexpr uint8_t kModeBits = 0x03, kLayerBits = 0x38;
// For heights 2 to 32000 the sum runs from 0x8000 to 0xFCFE, above the largest width word (31999)
// and below kUniformColourMin, so the three kinds of word keep separate ranges.
constexpr uint32_t kRowRepeatBase = 0x7FFE;

bool pegbar_counts(const Pegbar* p) {
  if (!p) return false;
  const double n = p->placement.a * p->placement.a + p->placement.b * p->placement.b;
  return n != 0 && !(p->x0 == p->x1 && p->y0 == p->y1);
}

// The peg line in the picture's own field units, ordered against the reference pegbar.
void peg_line(const Pegbar& pegbar, const Pegbar* reference, double line[4]) {
  pegbar_unplace(pegbar, pegbar.x0, pegbar.y0, &line[0], &line[1]);
  pegbar_unplace(pegbar, pegbar.x1, pegbar.y1, &line[2], &line[3]);
  if (!reference) return;
  const double r = pegbar.placement.b, s = pegbar.placement.a;
  const double u0 = reference->x0 - reference->placement.tx, v0 = reference->y0 - reference->placement.ty;
  const double u1 = reference->x1 - reference->placement.tx, v1 = reference->y1 - reference->placement.ty;
  const double x0 = s * u0 - r * v0, y0 = r * u0 + s * v0;
  const double x1 = s * u1 - r * v1, y1 = r * u1 + s * v1;
  // The sign tells which way the reference pegs run under this pegbar's rotation. With a = 1, b =
  // 0 and offsets (1, -1) and (-1, -1) it is -1 - 1 = -2, so the line's ends are exchanged; the
  // opposite order gives 2 and keeps them.
  if (x0 * y1 - y0 * x1 >= 0) return;
  const double first[2] = {line[0], line[1]};
  line[0] = line[2], line[1] = line[3];
  line[2] = first[0], line[3] = first[1];
}

// The data flags byte of the image n layers below the first.
uint8_t layer_flags(uint8_t flags, int32_t below) {
  // Adding 8 keeps the unsigned difference from going below 0, and the mask wraps layer 0 round to
  // 7. Flags 0x11 (layer 2, mode 1) one layer below give 0x09.
  const uint32_t layer = ((uint32_t(flags & kLayerBits) >> 3) + 8 - uint32_t(below)) & 7;
  return uint8_t((flags & ~kLayerBits) | (layer << 3));
}

// An 'F' record after the given one holding n stored words; null without memory.
AttributeRecord* data_record_add(AttributeRecord* after, const uint32_t* words, int64_t n, uint8_t subtag) {
  AttributeRecord* record = attribute_add(&after->next, uint32_t(n * 4));
  if (!record) return nullptr;
  record->tag = 'F';
  record->subtag = subtag;
  std::memcpy(attribute_data(record), words, size_t(n) * 4);
  return record;
}

// Run-codes, packs and encodes a raw picture in place; answers its stored word count.
int64_t store_in_place(uint32_t* words, int32_t width, int32_t height) {
  compress_runs(words, width, height);
  // Each step works on the result of the one before, so the order is fixed and the raw pixels are
  // lost.
  return picture_encode(words, picture_pack(words, width, height));
}

}  // namespace

Status picture_item_write(AttributeRecord* head, uint32_t* image1, uint32_t* image2, uint32_t* image3,
                          SceneRecord* scene, int32_t width, int32_t height, int32_t fraction, uint8_t flags,
                          const Pegbar* pegbar, const Pegbar* reference, const uint8_t* extra, int32_t,
                          uint32_t* id) {
  if (!head) return STATUS_DENIED;
  // The object's id is the head's size field without its low 12 bits.
  const uint32_t object = head->size & ~0xFFFu;
  const uint8_t kind = head->subtag;

  uint32_t* images[3] = {image1, image1 ? image2 : nullptr, image1 ? image3 : nullptr};
  int64_t counts[3] = {0, 0, 0};
  uint32_t uniform[3];
  if (image1) {
    for (int32_t i = 0; i < 3; ++i)
      if (images[i]) counts[i] = store_in_place(images[i], width, height);
  } else {
    if (width == 0) width = 1;
    if (height == 0) height = 1;
    // The colour must be read before *id is overwritten with the object's id below. A 4 x 3
    // picture gives the words 3, colour, 0x8001; a 1 x 1 picture gives the colour alone. Without a
    // colour only the header is written.
    if (id && *id >= kUniformColourMin) {
      if (width > kUniformPictureMaxSize || height > kUniformPictureMaxSize) return STATUS_DENIED;
      int64_t n = 0;
      if (width > 1) be32_write(reinterpret_cast<uint8_t*>(&uniform[n++]), uint32_t(width - 1));
      be32_write(reinterpret_cast<uint8_t*>(&uniform[n++]), *id);
      if (height > 1) be32_write(reinterpret_cast<uint8_t*>(&uniform[n++]), uint32_t(height) + kRowRepeatBase);
      images[0] = uniform;
      counts[0] = n;
    }
  }
  // A fraction of 0 asks for the picture's own shape; the header always holds a real one, which
  // every reader divides by.
  if (fraction <= 0 || fraction >= 65536) fraction = square_pixel_fraction(width, height);
  if (id) *id = object;

  Status status = STATUS_OK;
  const bool line = pegbar_counts(pegbar);
  // The camera record starts at byte 24, so its header has room for a peg line even when there is
  // none; those 16 bytes then stay zero.
  const uint32_t size = extra ? kHeaderWithRecord : line ? kHeaderWithLine : kHeaderShort;
  AttributeRecord* header = attribute_add(&head->next, size);
  if (!header) {
    status = STATUS_NO_MEMORY;
  } else {
    header->tag = 'H';
    uint8_t* data = attribute_data(header);
    std::memset(data, 0, size);
    be16_write(data, uint16_t(width));
    be16_write(data + 2, uint16_t(height));
    be16_write(data + 4, uint16_t(fraction));
    if (extra) std::memcpy(data + 24, extra, kCameraRecordBytes);
    if (line) {
      double points[4];
      peg_line(*pegbar, reference, points);
      for (int32_t i = 0; i < 4; ++i) fixed17_write(data + 8 + 4 * i, points[i]);
    }
    uint8_t layers = 0;
    AttributeRecord* after = header;
    for (int32_t i = 0; i < 3 && images[i]; ++i) {
      const uint8_t subtag = layer_flags(flags, i);
      after = data_record_add(after, images[i], counts[i], subtag);
      if (!after) {
        status = STATUS_NO_MEMORY;
        break;
      }
      // Reached only once the record exists, so after a failure the header names just the layers
      // stored. Layer 2 with mode 1 adds 0x04; mode 0 adds nothing.
      if (subtag & kModeBits) layers |= uint8_t(1u << ((subtag & kLayerBits) >> 3));
    }
    data[6] = picture_header_flag_byte(extra != nullptr, line, layers);
    data[7] = layers;
  }

  if (scene) {
    picture_unload(scene, object);
    if (kind == 1) scene_notify_contents(scene, object);
    else scene_notify_object_and_container(scene, object);
  }
  return status;
}
