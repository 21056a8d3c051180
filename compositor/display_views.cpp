// The shared picture display views: choosing, opening and showing through them.
#include "compositor/display_views.h"

#include <algorithm>
#include <cstdlib>

#include "display/display_framebuffer.h"
#include "display/draw_target.h"
#include "display/view_colour.h"
#include "display/window_record.h"
#include "image/pixel_map.h"

namespace {

// Puts finished pictures on screen through three reusable framebuffer views; g_bound at the same
// index names the window each view was last set up for. A show first looks for an open view of
// that window and picture size; failing that, it picks one, closes it and opens it again at the
// new size. It then hands over the picture's words, sets the colour correction and sends the
// render and put commands. Loose words and fill callbacks are wrapped in a descriptor and take the
// same path. display_views_init must run before the first show.
FramebufferDevice g_views[kDisplayViews];
WindowRecord* g_bound[kDisplayViews];

bool is_open(const FramebufferDevice& view) { return view.flags & kFbOpen; }

void view_close(FramebufferDevice& view) {
  if (!is_open(view)) return;
  view.head.control(view.head.target, kFbClose, 0);
  view.flags &= ~kFbOpen;
}

// Half the distance in size between the picture and an open view.
int32_t size_distance(const FramebufferDevice& view, const ImageDescriptor* picture) {
  return (std::abs(picture->height - view.head.height) >> 1) +
         (std::abs(picture->width - view.head.width) >> 1);
}

// A closed view, else one bound elsewhere; with all three bound to this window, the one nearest
// in size (the lower number on equal distances).
int view_choose(WindowRecord* window, const ImageDescriptor* picture) {
  // After init or display_views_close, views 1 and 2 need no such test: their binding is null,
  // which differs from the window, so the loop below picks them.
  if (!is_open(g_views[0])) return 0;
  for (int i = 0; i < kDisplayViews; ++i)
    if (g_bound[i] != window) return i;
  int best = 0;
  int32_t best_distance = size_distance(g_views[0], picture);
  // The cap means a later view wins only with a distance below 32767; if none has one, view 0
  // stays.
  if (best_distance > 0x7FFF) best_distance = 0x7FFF;
  for (int i = 1; i < kDisplayViews; ++i) {
    int32_t d = size_distance(g_views[i], picture);
    if (d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  return best;
}

}  // namespace

void display_views_init() {
  for (int i = 0; i < kDisplayViews; ++i) {
    fb_device_init(&g_views[i]);
    g_bound[i] = nullptr;
  }
}

void picture_display_show(WindowRecord* window, const ImageDescriptor* picture, MovieRecord* movie,
                          int32_t x, int32_t y) {
  if (!window || !picture) return;
  // While the window is being drawn through an off-screen buffer of its own, the picture goes
  // into that buffer (the position is the buffer's), so that showing the buffer keeps it.
  DrawTarget* target = draw_current();
  if (!target || target->owner != window || target->kind != DRAW_TARGET_PIXMAP) target = &window->target;
  const int32_t limit_width = target == &window->target ? window->width : target->width;
  const int32_t limit_height = target == &window->target ? window->height : target->height;
  // Only the right and bottom edges shorten the size: in a window 300 wide, a picture 100 wide at
  // x 250 keeps 50 columns, while at x -20 it still counts 100.
  const int32_t visible_width = std::min(limit_width, x + picture->width) - x;
  const int32_t visible_height = std::min(limit_height, y + picture->height) - y;
  if (visible_width < 1 || visible_height < 1) return;
  int chosen = -1;
  // The open test matters because a view whose opening failed keeps its binding and size.
  for (int i = 0; i < kDisplayViews && chosen < 0; ++i)
    if (is_open(g_views[i]) && g_bound[i] == window && g_views[i].head.width == picture->width &&
        g_views[i].head.height == picture->height)
      chosen = i;
  if (chosen < 0) {
    chosen = view_choose(window, picture);
    FramebufferDevice& view = g_views[chosen];
    g_bound[chosen] = window;
    view_close(view);
    view.head.width = picture->width;
    view.head.height = picture->height;
    view.head.word_count = picture->word_count;
    view.flags |= kFbFixedSize | kFbWindowed;
    // Opened against the window's own target even when this picture goes to an off-screen buffer,
    // which is set below for this show alone.
    view.draw_target = &window->target;
    if (display_fb_open(&view) != STATUS_OK) return;
    view.flags |= kFbOpen;
  }
  FramebufferDevice& view = g_views[chosen];
  view.draw_target = target;
  // The view borrows the pointer, so the caller's words must last until the put has returned.
  view.head.picture.words = picture->picture.words;
  view.head.picture.form = picture->picture.form;
  view.flags |= kFbDirty;
  view_colour_apply(&view, movie, kDisplayTypeAuto);
  view.head.control(view.head.target, kFbRender, 0);
  view.update_rect = {0, 0, visible_width, visible_height};
  view.output_origin = {x, y};
  if (view.flags & kFbBeginEachPut) view.head.control(view.head.target, kFbBeginUpdate, 0);
  view.head.control(view.head.target, kFbPut, 0);
  // Restored so that the view does not keep pointing at an off-screen buffer after the show.
  view.draw_target = &window->target;
}

void display_views_close() {
  for (int i = 0; i < kDisplayViews; ++i) {
    view_close(g_views[i]);
    g_bound[i] = nullptr;
  }
}

const FramebufferDevice* display_view(int index) {
  return index >= 0 && index < kDisplayViews ? &g_views[index] : nullptr;
}

const WindowRecord* display_view_window(int index) {
  return index >= 0 && index < kDisplayViews ? g_bound[index] : nullptr;
}

void picture_display_fill(WindowRecord* window, int32_t x, int32_t y, int32_t width, int32_t height,
                          PictureFill fill, const void* data) {
  if (width <= 0 || height <= 0) return;
  PixelMap map;
  pixmap_init(&map);
  // Widened before multiplying, since 50000 x 50000 does not fit in 32 signed bits.
  map.requested = int64_t(width) * height;
  uint32_t* pixels = pixmap_reserve(&map);
  if (!pixels) return;
  picture_words_show(window, pixels, fill(pixels, width, height, data), width, height, nullptr, x, y);
  pixmap_release(&map);
}

void picture_words_show(WindowRecord* window, uint32_t* words, uint32_t form, int32_t width, int32_t height,
                        MovieRecord* movie, int32_t x, int32_t y) {
  ImageDescriptor picture;
  image_desc_init(&picture);
  picture.width = width, picture.height = height, picture.word_count = width * height;
  picture.picture.words = words;
  picture.picture.form = form;
  picture_display_show(window, &picture, movie, x, y);
}
