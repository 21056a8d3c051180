// The output frame size of a context, its stereo doubling and fitting, the pixel-aspect
// correction, the view that follows it, and an entry's background colour.
#include "compositor/frame_size.h"

#include <algorithm>

#include "compositor/compositor_flags.h"
#include "compositor/frame_prepare.h"
#include "display/display_framebuffer.h"
#include "foundation/byte_order.h"
#include "foundation/handle_memory.h"
#include "scene/attribute_chain.h"
#include "scene/object_store.h"
#include "scene/xsheet_format.h"

namespace {

// Works out how large a context's frames are and brings the output device and the optional view
// into line with it. For an entry, scene_size picks the picture size, the aspect settles the
// width, then a requested size or stereo doubling applies and fit adds bars. The result is kept on
// the entry and reused while kEntryExplicitSize stays set. An aspect a is the share of the width
// in width plus height, in 65536ths, so a height is width * (65536 - a) / a.
constexpr int32_t kFallbackWidth = 320, kFallbackHeight = 256;
constexpr uint32_t kViewChecker = 0x2;    // the view shows a checkerboard
constexpr uint32_t kViewRefresh = 0x8000;
constexpr uint32_t kCacheMap = 2;         // work map that holds cached pictures

enum class Stereo { Plain, SideBySide, OverUnder };

Stereo stereo_class(int32_t mode) {
  if (mode >= 10 && mode <= 12) return Stereo::SideBySide;
  if (mode == 13) return Stereo::OverUnder;
  return Stereo::Plain;
}

// Goes to the device beside the aspect, which stereo doubling leaves describing one eye: 50 pairs
// with the doubled width, 200 with the doubled height.
uint32_t size_percent(int32_t mode) {
  switch (stereo_class(mode)) {
    case Stereo::SideBySide: return 50;
    case Stereo::OverUnder: return 200;
    default: return 100;
  }
}

// Keeps out 0 and 65536, since both a and 65536 - a serve as divisors; 0 also means that no aspect
// is known.
bool aspect_valid(uint32_t a) { return a > 0 && a < 65536; }

// Readers take the width from bytes 0-1, the height from 2-3 and red, green, blue from 4-6, hence
// the minimum of 7; a shorter attribute counts as none.
const uint8_t* picture_size_attribute(XsheetRecord* xsheet) {
  auto* data = static_cast<uint8_t*>(xsheet_attribute_find(xsheet, 'P', 100));
  return data && attribute_header(data)->size >= 7 ? data : nullptr;
}

uint32_t background_of(const uint8_t* data) {
  return 0xFF000000u | uint32_t(data[4]) << 16 | uint32_t(data[5]) << 8 | data[6];
}

struct Size {
  int64_t width, height;
  uint32_t aspect;  // the format aspect A, 0 when none
};

// Steps 4 and 5: the format and the picture size the scene gives.
Size scene_size(CompositorContext* context, CompositorEntry* entry) {
  XsheetRecord* xsheet = entry->xsheet;
  // The format is kept on the context and read only while its aspect is 0. A scene whose format
  // has no valid aspect is therefore asked again for each entry sized.
  if (context->format_aspect == 0) {
    FrameFormat format;
    const int32_t given = xsheet_format_get(xsheet, &format);
    // Without a movie the playback defaults are no format of the scene's own: only what the
    // x-sheet's attribute gives counts, and the picture decides the rest.
    if (!xsheet->scene || !xsheet->scene->movie) {
      if (!(given & kFormatWidth)) format.width = 0;
      if (!(given & kFormatHeight)) format.height = 0;
      if (!(given & kFormatAspect)) format.aspect = 0;
    }
    context->format_aspect = aspect_valid(format.aspect) ? format.aspect : 0;
    context->format_width = int32_t(format.width);
    context->format_height = int32_t(format.height);
    context->frame_aspect = context->format_aspect;
  }
  Size size{0, 0, context->format_aspect};
  entry->background = kBackgroundWhite;
  if (const uint8_t* data = picture_size_attribute(xsheet)) {
    size.width = be16_read(data);
    size.height = be16_read(data + 2);
    entry->background = background_of(data);
    // An explicit size was asked for but neither dimension given, so the format's aspect is
    // dropped; the caller then derives the aspect from the attribute's own width and height.
    if ((context->flags & kContextExplicitSize) && context->output_device.head.width == 0 &&
        context->output_device.head.height == 0) {
      size.aspect = 0;
    }
  } else if (context->format_width > 0 && context->format_height > 0) {
    size.width = context->format_width;
    size.height = context->format_height;
  } else if (auto* header = static_cast<uint8_t*>(
                 object_attribute_find_kind(xsheet->scene, 'P', 'H', 0));
             header && attribute_header(header)->size >= 6) {
    size.width = be16_read(header);
    size.height = be16_read(header + 2);
    // The aspect stored in the header is used only when the format gave none.
    if (!size.aspect && aspect_valid(be16_read(header + 4))) size.aspect = be16_read(header + 4);
  }
  // Also catches an attribute with a zero dimension; the background read from it is kept even
  // though its size is not.
  if (size.width <= 0 || size.height <= 0) {
    size.width = kFallbackWidth;
    size.height = kFallbackHeight;
  }
  return size;
}

// Step 7 with an explicitly requested output size.
void requested_size(const CompositorContext* context, Size* size, Stereo stereo) {
  // With a = 36408 (320 x 256) and only w = 640 requested, the height becomes 512 when plain, 256
  // side by side (each eye 320 wide) and 1024 over-under. When both dimensions are given they are
  // taken as the whole frame, without doubling.
  const int64_t w = context->output_device.head.width;
  const int64_t h = context->output_device.head.height;
  const int64_t a = size->aspect, rest = 65536 - a;
  if (w > 0) {
    size->width = w;
    if (h > 0) size->height = h;
    else if (stereo == Stereo::Plain) size->height = w * rest / a;
    else if (stereo == Stereo::SideBySide) size->height = rest * ((w + 1) / 2) / a;
    else size->height = w * rest / a * 2;
  } else if (h > 0) {
    // Only the height: the width follows the aspect of each eye's picture.
    if (stereo == Stereo::OverUnder) {
      size->width = (h / 2) * a / rest;
    } else {
      size->width = h * a / rest;
      if (stereo == Stereo::SideBySide) size->width *= 2;
    }
    size->height = h;
  } else if (stereo == Stereo::SideBySide) {
    size->width *= 2;
  } else if (stereo == Stereo::OverUnder) {
    size->height *= 2;
  }
}

// Keeps the picture's aspect inside a requested size of another shape. For a = 36408 in 640 x 480,
// v is 599, so bars go beside with bar_size 640 - 599 + 1 = 42. In 640 x 600, v is 749, so bars go
// above with bar_size 600 - 512 + 1 = 89 and a view value of 640 / 749.
void fit(CompositorContext* context, Size* size) {
  const uint32_t u = size_aspect(int32_t(size->width), int32_t(size->height));
  const int64_t a = size->aspect;
  if (u == a) return;
  context->frame_aspect = uint32_t(a);
  const int64_t v = a * size->height / (65536 - a);
  if (size->width < v) {
    context->view_values = {0, 0, 0, double(size->width) / double(v)};
    context->flags |= kContextViewValues | kContextBarsAbove;
    context->bar_size = uint32_t(size->height - size->width * (65536 - a) / a + 1);
  } else {
    context->bar_size = uint32_t(size->width - v + 1);
    context->flags |= kContextBarsBeside;
  }
  // The aspect, view values and bar flags belong to the context, so the layers of all its entries
  // are set up again, after those values are in place.
  for (CompositorEntry* e = context->entries; e; e = e->next) column_layers_geometry_setup(context, e);
  size->aspect = u;
}

// Only ever enlarges one dimension, and only when it grows by more than a 32nd. At 10:11 a width
// of 704 becomes 774; at 100:101 a width of 640 would gain 6, not over 20, and stays.
void pixel_aspect_correct(const CompositorContext* context, int64_t* w, int64_t* h) {
  const int64_t x = context->pixel_aspect_x, y = context->pixel_aspect_y;
  if (x <= 0 || y <= 0) return;
  if (y > x) {
    const int64_t wider = *w * y / x;
    if (wider - *w > *w / 32) *w = wider;
  } else {
    const int64_t taller = *h * x / y;
    if (taller - *h > *h / 32) *h = taller;
  }
}

// The callback runs first, while the cached frames still exist.
void cache_drop(CompositorContext* context) {
  if (context->cache_drop_callback) context->cache_drop_callback(context);
  context->frame_cache_node = nullptr;
  mem4_chain_free(&context->frame_cache);
  pixmap_release(&context->work_maps[kCacheMap]);
}

// Chooses a checker cell that looks square once the pixel shape is counted in. With px = 12 and py
// = 11 the cell is 61 x 66, as 61 * 12 and 66 * 11 nearly agree.
void checker_cells(CompositorContext* context, const FramebufferDevice* view) {
  const int64_t px = context->pixel_aspect_x > 0 ? context->pixel_aspect_x : 1;
  const int64_t py = context->pixel_aspect_y > 0 ? context->pixel_aspect_y : 1;
  if (view->flags & kViewChecker) {
    if (py < px) {
      context->checker_cell_x = int32_t(720 / px + 1);
      context->checker_cell_y = int32_t(px * (720 / px + 1) / py);
    } else {
      context->checker_cell_y = int32_t(720 / py + 1);
      context->checker_cell_x = int32_t(py * (720 / py + 1) / px);
    }
    return;
  }
  // Without the checker flag the cell follows the view size: the shorter side gives its edge, and
  // the other edge is scaled by how far the view departs from its aspect. At a = 36408, 640 x 512
  // gives 13 x 13, while a view widened to 704 gives 14 x 13. An unusable size or aspect leaves
  // the old cells.
  const int64_t vw = view->head.width, vh = view->head.height, a = view->aspect;
  if (vw <= 0 || vh <= 0 || !aspect_valid(uint32_t(a))) return;
  if (vw < vh) {
    context->checker_cell_x = int32_t(vw / 64 + 5);
    const int64_t across = vw * (65536 - a) / a;
    if (across > 0) context->checker_cell_y = int32_t(vh * context->checker_cell_x / across);
  } else {
    context->checker_cell_y = int32_t(vh / 64 + 5);
    const int64_t across = a * vh / (65536 - a);
    if (across > 0) context->checker_cell_x = int32_t(vw * context->checker_cell_y / across);
  }
}

// Steps 11 to 13: the view follows the size.
void view_follow(CompositorContext* context, int32_t width, int32_t height, uint32_t aspect) {
  FramebufferDevice* view = context->view;
  FramebufferDevice* device = context->output;
  view->head.width = width;
  view->head.height = height;
  view->aspect = aspect;
  // Zeroing the device size makes the comparison below see a change, so a reset also drops cached
  // frames.
  if (context->flags & kContextViewReset) {
    context->flags &= ~kContextViewReset;
    view->flags &= ~0xC0u;
    if ((context->flags & (kContextViewNoChecker | kContextViewFlag6)) == kContextViewFlag6) {
      view->flags |= 0x40;
    }
    device->head.width = device->head.height = 0;
  }
  if (context->flags & kContextViewNoChecker) view->flags &= ~kViewChecker;
  else view->flags |= kViewChecker;
  view->flags |= kViewRefresh;
  // The device still holds the previous size here; it must not be overwritten before this test, or
  // a size change would go unnoticed.
  if ((view->head.width != device->head.width || view->head.height != device->head.height) &&
      context->frame_cache) {
    cache_drop(context);
  }
  // Reads kViewChecker, so it has to come after that flag was settled above.
  checker_cells(context, view);
  device->head.width = view->head.width;
  device->head.height = view->head.height;
}

}  // namespace

// Equals the exact share rounded up, minus one, so a positive width with height 0 gives 65535 and
// never reaches 65536. 320 x 256 gives 36408, a square 32767.
uint32_t size_aspect(int32_t width, int32_t height) {
  const int64_t w = width, h = height;
  if (w + h <= 0) return 0;
  return uint32_t((w * 65537 + h - 1) / (w + h) - 1);
}

void compositor_frame_size(CompositorContext* context, CompositorEntry* entry) {
  FramebufferDevice* device = context->output;
  int64_t width, height;
  uint32_t aspect;
  // Without an entry the size comes from the context's stamp, width in the high 16 bits and height
  // in the low 16, and the device keeps the aspect it has.
  if (!entry) {
    width = context->size_stamp >> 16;
    height = context->size_stamp & 0xFFFF;
    aspect = uint32_t(device->aspect);
    device->flags |= kFbFixedSize;
  } else {
    if (!(entry->flags & kEntryExplicitSize)) {
      if (!entry->xsheet) return;
      Size size = scene_size(context, entry);
      if (size.aspect) {
        // Recomputes the width only when the shape really differs, because the division truncates:
        // 320 x 256 at 36408 would otherwise shrink to 319.
        if (size_aspect(int32_t(size.width), int32_t(size.height)) != size.aspect) {
          size.width = size.height * size.aspect / (65536 - size.aspect);
        }
      } else {
        size.aspect = size_aspect(int32_t(size.width), int32_t(size.height));
      }
      const Stereo stereo = stereo_class(context->stereo_mode);
      if (context->flags & kContextExplicitSize) {
        requested_size(context, &size, stereo);
        if (context->flags & kContextFit) fit(context, &size);
      } else if (stereo == Stereo::SideBySide) {
        size.width *= 2;
      } else if (stereo == Stereo::OverUnder) {
        size.height *= 2;
      }
      entry->width = int32_t(size.width);
      entry->height = int32_t(size.height);
      entry->aspect = size.aspect;
      entry->flags |= kEntryExplicitSize | kEntryBackgroundKnown;
    }
    width = entry->width;
    height = entry->height;
    aspect = uint32_t(entry->aspect);
    device->aspect = aspect;
    device->size_percent = size_percent(context->stereo_mode);
    // Works on the local copies, so the entry keeps its uncorrected size and a later call does not
    // apply the correction twice.
    if (!(context->flags & kContextPlainSize)) pixel_aspect_correct(context, &width, &height);
  }
  context->render_width = int32_t(width);
  context->render_height = int32_t(height);
  if (!context->view) {
    device->head.width = int32_t(width);
    device->head.height = int32_t(height);
    return;
  }
  view_follow(context, int32_t(width), int32_t(height), aspect);
}

// Makes the background known without sizing the entry: kEntryExplicitSize is not touched, so
// compositor_frame_size still does its full work later.
void entry_background_get(CompositorEntry* entry) {
  if (!entry->xsheet) return;
  const uint8_t* data = picture_size_attribute(entry->xsheet);
  entry->background = data ? background_of(data) : kBackgroundWhite;
  entry->flags |= kEntryBackgroundKnown;
}

int64_t device_frame_words(CompositorContext* context, int32_t w, int32_t h) {
  constexpr Status kDeviceSizeAnswer = 10;  // the device wrote the words it needs
  const int64_t pixels = int64_t(std::max(w, 1)) * std::max(h, 1);
  FramebufferDevice* device = context->output;
  if (!device || !device->head.control) return pixels;
  // One exchange word carries the question and the answer; 640 x 480 is sent as 0x028001E0. The
  // reply is read as unsigned, so a large count does not turn negative.
  fb_exchange(device) = int32_t(uint32_t(w) << 16 | (uint32_t(h) & 0xFFFF));
  if (device->head.control(device->head.target, kFbCacheLargest, 0) != kDeviceSizeAnswer) return pixels;
  return std::max<int64_t>(pixels, uint32_t(fb_exchange(device)));
}
