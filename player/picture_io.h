// The picture conversion the picture writers use: a context prepared once, then the stored layers
// of a picture item decoded, laid over each other and fitted to the context's size, left in the
// context's buffer raw or run-coded. So far the conversion knows no colour pages (palette
// references become the blank page's word 0), no mask layers, no affine maps and no change of
// aspect into a preset destination; it reports each once in the log.
#pragma once
#include <cstdint>

#include "foundation/status.h"
#include "image/pixel_map.h"

struct AttributeRecord;
struct ColumnEntry;
struct XsheetRecord;
struct SceneRecord;

// Context flags.
constexpr uint32_t kPictureIoRunCoded = 0x8;  // deliver the output run-coded
constexpr uint32_t kPictureIoKeptFlags = 0x810;
constexpr uint32_t kPictureIoAllLayers = 0x7F8;  // layer options: indexes 0-7 visible
constexpr uint32_t kPictureIoWriterSetting = 2040;
constexpr uint8_t kPictureIoNoMask = 0x88;
constexpr uint32_t kPictureIoNoBackground = 0x0000FFFF;

struct PictureIoContext {
  uint32_t* buffer;       // the output picture
  int32_t width, height;  // output size; 0 derives it from the picture
  int64_t pixel_count;
  uint32_t layer_options;  // bits 3-10: visible layer indexes
  uint32_t setting;        // the writers' setting word (2040)
  uint32_t* destination;   // where the output goes; preset, it keeps width and height
  uint32_t flags;
  PixelMap pixmap;         // the context's own buffer
};

Status picture_io_context_init(PictureIoContext* context, ColumnEntry* level,
                               XsheetRecord* xsheet, SceneRecord* scene);
void picture_io_context_free(PictureIoContext* context);

// Renders the picture item into the context: with a preset destination at the context's size,
// else into map (or the context's own map when map is null) at the picture's display size.
// aspect, when given, holds the requested aspect fraction (0 the picture's own) and receives the
// picture's own. background 0xFFFF is none. Answers 0, 14 (no header or no layer), 1000.
Status picture_to_pixmap(PictureIoContext* context, PixelMap* map, AttributeRecord* item,
                         uint32_t* aspect, uint32_t background, uint8_t mask);

// A picture item rendered for a writer: raw words in map, at the requested size (both non-zero)
// or the picture's display size, over the background (0xFFFF none).
struct RenderedPicture {
  uint32_t* pixels;
  int32_t width, height;
  uint32_t aspect;  // the picture's own aspect fraction
};
Status picture_render_for_writer(PixelMap* map, AttributeRecord* item, void* target,
                                 int32_t frame_size_word, uint32_t background,
                                 RenderedPicture* out);
