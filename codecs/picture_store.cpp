// Storing a reader's picture into a picture item, and the buffer fill and conversions before it.
#include "codecs/picture_store.h"

#include <cstring>

#include "files/file_handler.h"
#include "foundation/byte_order.h"
#include "image/palette_chunk.h"
#include "image/picture_data.h"
#include "image/pixel_word.h"
#include "scene/attribute_chain.h"
#include "scene/picture_header.h"

namespace {

// The other results of convert_word carry 0xFF in bits 16-23 or in the top byte, so none of them
// can equal this word.
constexpr uint32_t kTransparent = 0x0000FFFF;

// The mask drops the palette flag, which the shift moves to bit 4: subtag 0x92 gives 0x12, then
// layer 2.
uint8_t layer_number(uint8_t subtag) { return (subtag >> kLayerNumberShift) & 7; }

// The place for a new layer of the given subtag after the header: the link that names the first
// 'F' record whose layer number is not above the new one's, or the chain's end. Null when a link
// names no record.
MemHandle* layer_slot(AttributeRecord* header, uint8_t subtag) {
  // Walking the links rather than the records lets the caller insert at the front, in the middle
  // or at the end in the same way.
  MemHandle* slot = &header->next;
  while (*slot) {
    AttributeRecord* record = attribute_record(*slot);
    if (!record) return nullptr;
    // Layers stand in falling order, and a new one goes before an older one of equal number: 3 put
    // into 5, 3, 1 gives 5, new 3, 3, 1. Records of other tags are stepped over, so a palette
    // stays behind its layer.
    if (record->tag == 'F' && layer_number(record->subtag) <= layer_number(subtag)) break;
    slot = &record->next;
  }
  return slot;
}

// The item's header record, walking the chain; broken is set when a link names nothing.
AttributeRecord* header_find(AttributeRecord* item, bool* broken) {
  *broken = false;
  for (MemHandle h = item->next; h;) {
    AttributeRecord* record = attribute_record(h);
    // A null answer also means that the chain has no header, so broken tells the two cases apart.
    if (!record) {
      *broken = true;
      return nullptr;
    }
    if (record->tag == 'H') return record;
    h = record->next;
  }
  return nullptr;
}

// Hold-and-modify: rows of width codes, each row starting from colour register 0. A modify code
// replaces the high 4 (HAM6) or 6 (HAM8) bits of its channel and keeps the held colour's low
// bits, as the 8-bit display hardware does (and netpbm's reader).
void ham_convert(StoreImage* image, int bits) {
  // For 4 bits: mask 15, shift 4, low 15. For 6 bits: mask 63, shift 2, low 3.
  const uint32_t registers = 1u << bits;
  const uint32_t mask = registers - 1;
  const int shift = 8 - bits;
  const uint32_t low = (1u << shift) - 1;
  const int32_t width = image->width;
  // Guards the division below.
  if (width <= 0) return;
  const int64_t rows = image->pixel_count / width;
  const uint32_t* reg = image->colour_registers;
  for (int64_t y = 0; y < rows; ++y) {
    uint32_t* row = image->pixels + y * width;
    uint32_t held = reg ? reg[0] : 0;
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t v = row[x];
      const uint32_t value = (v & mask) << shift;
      switch (v >> bits) {
        // The control bits are 0 here, so v is below the register count and indexes the table
        // directly.
        case 0: held = reg ? reg[v] : 0; break;
        // Control 1 changes blue, 2 red and 3 green. With 4 bits, v 0x1A on held 0xFF123456 clears
        // 0xF0 and sets 0xA0, giving 0xFF1234A6.
        case 1: held = (held & ~(0xFFu & ~low)) | value; break;
        case 2: held = (held & ~((0xFFu & ~low) << 16)) | value << 16; break;
        default: held = (held & ~((0xFFu & ~low) << 8)) | value << 8; break;
      }
      row[x] = held;
    }
  }
}

// Palette kinds keep the index in the low byte: index 5 becomes 0x00FF0105 for page 1 and
// 0x00FF0005 for page 0. Masked kinds test bit 31 before anything is merged in.
uint32_t convert_word(uint32_t w, uint32_t kind) {
  switch (kind) {
    case kSourcePage1: return w | 0xFF0100;
    case kSourcePage0: return w | 0xFF0000;
    // Copies each high nibble into the low one, which must be zero on entry: 0x00A0B0C0 becomes
    // 0xFFAABBCC.
    case kSourceRgb4: return w | w >> 4 | 0xFF000000;
    case kSourceRgb8: return w | 0xFF000000;
    case kSourcePage1Masked: return w & 0x80000000 ? kTransparent : w | 0xFF0100;
    case kSourceRgb4Masked: return w & 0x80000000 ? kTransparent : w | 0xFF000000 | w >> 4;
    case kSourceRgb8Masked: return w & 0x80000000 ? kTransparent : w | 0xFF000000;
    // Here index 0 itself is the transparent one.
    default: return w == 0 ? kTransparent : w | 0xFF0000;
  }
}

bool kind_is_colour(uint32_t kind) {
  switch (kind) {
    case kSourceHam6:
    case kSourceHam8:
    case kSourceRgb4:
    case kSourceRgb8:
    case kSourceRgb4Masked:
    case kSourceRgb8Masked: return true;
    default: return false;
  }
}

}  // namespace

uint32_t square_aspect(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0) return 0;
  // Width's share of width + height, scaled to 16 bits: 640 x 480 gives 41944159 / 1120 - 1 =
  // 37449. For positive sides the result stays within 0 to 65535, so it fits the header's 16-bit
  // field.
  return uint32_t((width * 65537 + height - 1) / (width + height) - 1);
}

Status picture_store_image(StoreImage* image, AttributeRecord* item, const uint32_t* colours,
                           int32_t colour_count, uint8_t subtag, uint32_t aspect,
                           int64_t stored_size) {
  // Larger pictures could be stored raw but never converted or read again.
  if (!item || image->width <= 0 || image->height <= 0 || image->width > kPictureMaxSide ||
      image->height > kPictureMaxSide) {
    return STATUS_DAMAGED;
  }
  AttributeRecord* header = nullptr;
  // An item without a chain may still have another tag; it becomes a picture below.
  if (item->next != 0) {
    if (item->tag != 'P') return STATUS_DAMAGED;
    bool broken = false;
    header = header_find(item, &broken);
    if (broken) return STATUS_DAMAGED;
  }
  MemHandle* slot = nullptr;
  if (header) {
    const uint8_t* h = attribute_data(header);
    // The size test comes first so that a short header is not read. All layers share the header's
    // dimensions.
    if (header->size < 4 || be16_read(h) != image->width || be16_read(h + 2) != image->height) {
      return STATUS_DAMAGED;
    }
    slot = layer_slot(header, subtag);
    if (!slot) return STATUS_DAMAGED;
  } else {
    item->tag = 'P';
    header = picture_header_new(&item->next);
    if (!header) return STATUS_NO_MEMORY;
    uint8_t* h = attribute_data(header);
    be16_write(h, uint16_t(image->width));
    be16_write(h + 2, uint16_t(image->height));
    be16_write(h + 4, uint16_t(aspect));
    h[7] = 0;
    slot = &header->next;
  }

  // Both steps work in the caller's buffer, so the plain pixels are gone afterwards and
  // stored_size counts encoded words.
  if (stored_size == 0) {
    const int64_t packed = picture_pack(image->pixels, image->width, image->height);
    stored_size = picture_encode(image->pixels, packed);
  }
  // Also catches a failed encoding, and keeps the byte count within the 32 bits passed on.
  if (stored_size <= 0 || stored_size * 4 > 0xFFFFFFF0ll) return STATUS_DAMAGED;
  AttributeRecord* layer = attribute_add(slot, uint32_t(stored_size * 4));
  if (!layer) return STATUS_NO_MEMORY;
  layer->tag = 'F';
  layer->subtag = subtag;
  std::memcpy(attribute_data(layer), image->pixels, size_t(stored_size) * 4);

  if (subtag & kLayerPaletteFollows) {
    MemHandle palette_handle = 0;
    auto* palette = colours ? reinterpret_cast<AttributeRecord*>(palette_chunk_build(
                                  colours, nullptr, nullptr, nullptr, &palette_handle, 1,
                                  colour_count))
                            : nullptr;
    if (!palette) {
      // The layer is already in the chain, so its flag is cleared to keep it from announcing a
      // palette that is not there.
      layer->subtag &= uint8_t(~kLayerPaletteFollows);
      return STATUS_NO_MEMORY;
    }
    // The palette takes over the layer's old successor before the layer is linked to it; the
    // reverse order would lose the rest of the chain.
    palette->next = layer->next;
    layer->next = palette_handle;
  }
  if (subtag & kLayerKindMask) {
    uint8_t* h = attribute_data(header);
    h[6] |= kHeaderHasLayers;
    // One bit for each layer number: layer 2 sets 0x04.
    h[7] |= uint8_t(1u << layer_number(subtag));
  }
  return STATUS_OK;
}

void picture_buffer_fill(StoreImage* image, uint32_t value) {
  for (int64_t i = 0; i < image->pixel_count; ++i) image->pixels[i] = value;
}

void picture_buffer_convert(StoreImage* image, uint32_t kind) {
  kind &= 0xFF;
  // HAM pixels depend on the pixel to their left, so they need the row walk; the other kinds
  // convert word by word.
  if (kind == kSourceHam6) {
    ham_convert(image, 4);
  } else if (kind == kSourceHam8) {
    ham_convert(image, 6);
  } else {
    for (int64_t i = 0; i < image->pixel_count; ++i) {
      image->pixels[i] = convert_word(image->pixels[i], kind);
    }
  }
  image->true_colour = kind_is_colour(kind) ? 1 : 0;
}

uint32_t level_background(void* target, uint32_t fallback) {
  const auto* settings =
      target ? static_cast<const uint8_t*>(
                   level_attribute_find(static_cast<ColumnEntry*>(target), 'P', 'd'))
             : nullptr;
  // Seven bytes are needed because byte 6 is read below.
  if (!settings || attribute_header(const_cast<uint8_t*>(settings))->size < 7) return fallback;
  return 0xFF000000u | uint32_t(settings[4]) << 16 | uint32_t(settings[5]) << 8 | settings[6];
}

Status picture_transfer_check(const FileTransfer* t, AttributeRecord** item) {
  if (!(t->flags & (kFileLevelItem | kFilePicture))) return STATUS_DENIED;
  *item = static_cast<AttributeRecord*>(t->object);
  if (!*item) return STATUS_DAMAGED;
  const bool load = t->flags & kFileReads;
  // An untagged item passes on a load because picture_store_image tags it 'P'; a save needs an
  // existing picture.
  if ((*item)->tag != 'P' && !(load && (*item)->tag == 0)) return STATUS_DENIED;
  return STATUS_OK;
}
