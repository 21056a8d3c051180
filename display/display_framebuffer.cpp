// The display framebuffer (see display_framebuffer.h).
#include "display/display_framebuffer.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>
#include <cstring>

#include "display/display_options.h"
#include "display/display_state.h"
#include "display/draw_target.h"
#include "display/input_events.h"
#include "display/pixel_converters.h"
#include "display/window_identity.h"
#include "display/x11_entries.h"
#include "foundation/log.h"
#include "image/frame_packer.h"
#include "image/palette_cube.h"

// Shows rendered frames through an X image, either inside a program window or on an output window
// that covers the screen. display_fb_init copies options and geometry into g_fb and must run
// before display_fb_open, which creates the image, in shared memory if possible, and chooses the
// converter for the screen's format. From then on the work goes through display_fb_put: render
// converts a frame into the image, put sends the image to the server, close releases it. The
// output window is held in g_fb, one at a time, and belongs to the device that made it.
FramePacker g_fb_packer;

namespace {

// Tells what a palette table was last built for, so that a later open can use it again without
// building.
enum class TableKind { kNone, kPlain, kDithered, kGrey };

struct PaletteTable {
  uint8_t* bytes;
  TableKind kind;
};

// State shared by all devices. Options and geometry are a copy taken by display_fb_init, so later
// changes to the display options have no effect here until it runs again. The output window and
// its context are set and cleared together.
struct FbModule {
  uint32_t options;
  int32_t pixel_width, pixel_height;
  int32_t percent, shape, left, top, distortion;
  Window output_window;
  DisplayContext* output_context;
  Cursor cursor_normal, cursor_busy;
  Display* cursor_display;
  PaletteTable tables[2];  // main display, second display
  // An X error handler gets no argument from the code that installed it. The phase is left here
  // for it to copy into attach_error, where 0 means that no error came.
  int32_t attach_phase;
  int32_t attach_error;
};
FbModule g_fb;

// Both hooks may stay null; they are tested before each call.
FramebufferDeviceHooks g_device_hooks = {};

constexpr uint32_t kOutputWindowEvents = 0x22807f;

DrawTarget* target_of(FramebufferDevice* device) {
  return static_cast<DrawTarget*>(device->draw_target);
}

// Keeps the first error only and returns, where the default handler would end the program.
int attach_error_handler(Display*, XErrorEvent*) {
  if (!g_fb.attach_error) g_fb.attach_error = g_fb.attach_phase;
  return 0;
}

// Moves the caller's context to the second display when there is one and the device is not tied to
// the main display. If no window can be made, the device is marked as windowed, and
// display_fb_open goes on without an output window.
void output_window_make(FramebufferDevice* device, DisplayContext*& context) {
  if (g_display.second && !(device->flags & kFbMainDisplay)) {
    context = g_display.second;
  } else {
    device->flags |= kFbMainDisplay;
  }
  Display* display = context->display;
  int screen = context->screen;
  int32_t sw = DisplayWidth(display, screen), sh = DisplayHeight(display, screen);
  XSetWindowAttributes attributes{};
  attributes.background_pixel = BlackPixel(display, screen);
  attributes.bit_gravity = StaticGravity;
  // The window manager neither decorates nor places this window, so it can cover the whole screen.
  attributes.override_redirect = True;
  Window window = x11_call(XCreateWindow)(
      display, RootWindow(display, screen), 0, 0, unsigned(sw), unsigned(sh), 0, CopyFromParent,
      CopyFromParent, CopyFromParent, CWBackPixel | CWBitGravity | CWOverrideRedirect,
      &attributes);
  if (!window) {
    device->flags |= kFbWindowed;
    return;
  }
  device->flags |= kFbOutputWindowMade;
  // The image gets the size of the fitted picture, not of the screen; the size the device asked
  // for is overwritten here.
  FbOutputPlacement size = display_fb_output_size(sw, sh, device->aspect, device->size_percent);
  device->head.width = size.width;
  device->head.height = size.height;
  g_fb.output_window = window;
  g_fb.output_context = context;
  // Events are selected before the window is mapped, since the server reports only what was
  // selected when it happens.
  x11_call(XSelectInput)(display, window, kOutputWindowEvents);
  XSizeHints hints{};
  hints.flags = USPosition | USSize;
  hints.width = sw;
  hints.height = sh;
  x11_call(XSetStandardProperties)(display, window, nullptr, nullptr, None, nullptr, 0, &hints);
  window_identity_set(display, window);
  if (context->flags & DISPLAY_CONTEXT_OWN_COLORMAP)
    x11_call(XSetWindowColormap)(display, window, context->colormap);
  x11_call(XMapRaised)(display, window);
  window_wait_mapped(display, window);
}

// Prepares the palette table the device's format reads; false when it cannot be had.
bool palette_prepare(FramebufferDevice* device) {
  bool main = (device->flags & (kFbMainDisplay | kFbWindowed)) || !g_display.second;
  PaletteTable& table = g_fb.tables[main ? 0 : 1];
  DisplayContext* context = main ? target_of(device)->context : g_display.second;
  if (!context || !context->palette_colours || context->palette_size < 1) return false;
  if (!table.bytes) {
    table.bytes = static_cast<uint8_t*>(std::calloc(kPaletteTableSize, 1));
    if (!table.bytes) return false;
    table.kind = TableKind::kNone;
  }
  const uint8_t* colours = context->palette_colours;
  const uint8_t* pixels = context->palette_pixels;
  int32_t n = context->palette_size;
  if (device->flags & kFbGrey) {
    if (table.kind != TableKind::kGrey) palette_grey_ramp_build(table.bytes, colours, pixels, n);
    table.kind = TableKind::kGrey;
  } else if (device->flags & kFbDither) {
    if (table.kind != TableKind::kDithered)
      palette_cube_build_dithered(table.bytes, colours, pixels, n);
    // A dithered table also serves the plain format: opening a plain device after a dithered one
    // builds nothing, while the opposite order builds the table again.
    table.kind = TableKind::kDithered;
  } else if (table.kind != TableKind::kPlain && table.kind != TableKind::kDithered) {
    build_inverse_colour_cube(table.bytes, colours, pixels, n);
    table.kind = TableKind::kPlain;
  }
  // Borrowed by the device, which must not free it.
  device->spare_pointer = table.bytes;
  return true;
}

// The shared-memory image; false leaves nothing behind.
bool shared_image_make(FramebufferDevice* device, Display* display, int32_t depth, int& format,
                       FramebufferImage*& out) {
  // Format is the caller's variable. The server's preferred layout may replace it unless the
  // options force one, and the change stays even when false is returned, so the ordinary image
  // made afterwards uses it too.
  uint32_t o = g_fb.options;
  if ((o & DISPLAY_NOSHARED) || !g_xext_library.handle ||
      !xext_call(XShmQueryExtension)(display))
    return false;
  if (!(o & (DISPLAY_XYIMAGE | DISPLAY_ZIMAGE))) {
    int answer = xext_call(XShmPixmapFormat)(display);
    if (answer == XYPixmap || answer == ZPixmap) format = answer;
  }
  auto* state = static_cast<FramebufferImage*>(std::calloc(1, sizeof(FramebufferImage)));
  if (!state) return false;
  state->display = display;
  if (device->flags & kFbOutputWindowMade) state->flags |= FB_IMAGE_OWNS_OUTPUT;
  XShmSegmentInfo& segment = state->segment;
  XImage* image = xext_call(XShmCreateImage)(display, nullptr, unsigned(depth), format, nullptr,
                                             &segment, unsigned(device->head.width),
                                             unsigned(device->head.height));
  bool made = false, attached = false;
  if (image) {
    // An XYPixmap stores one bitmap per bit of depth, and bytes_per_line covers a single one. At
    // 640 by 480 a plane takes 80 * 480 = 38400 bytes, so depth 4 needs 153600.
    uint64_t size = uint64_t(image->bytes_per_line) * uint64_t(image->height);
    if (format == XYPixmap) size *= uint64_t(depth);
    // The segment is the user's own: only this user's processes (the X server among them on a
    // local display) may attach it.
    segment.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    made = segment.shmid >= 0;
    if (made) {
      void* address = shmat(segment.shmid, nullptr, 0);
      attached = address != reinterpret_cast<void*>(-1);
      if (attached) {
        segment.shmaddr = image->data = static_cast<char*>(address);
        segment.readOnly = False;
      }
    }
  }
  if (attached) {
    g_fb.attach_phase = 2;
    g_fb.attach_error = 0;
    // The server attaches the segment on its own side and refuses by an X error, for instance when
    // it runs on another machine. The error arrives asynchronously, so XSync must bring it in
    // while this handler is still installed.
    auto previous = x11_call(XSetErrorHandler)(attach_error_handler);
    xext_call(XShmAttach)(display, &segment);
    x11_call(XSync)(display, False);
    // Marked for removal as soon as the server has had its turn to attach. The memory lives on
    // until the last process detaches, and the system reclaims it even if the program is killed.
    shmctl(segment.shmid, IPC_RMID, nullptr);
    g_fb.attach_phase = 1;
    x11_call(XSetErrorHandler)(previous);
    x11_call(XSync)(display, False);
    if (!g_fb.attach_error) {
      state->image = image;
      state->flags |= FB_IMAGE_SHARED;
      out = state;
      return true;
    }
    if (g_fb.attach_error == 1) xext_call(XShmDetach)(display, &segment);
  }
  if (image) {
    // The pixels belong to the segment, which is released below, so the image gives them up before
    // it is destroyed.
    image->data = nullptr;
    XDestroyImage(image);
  }
  if (attached) shmdt(segment.shmaddr);
  if (made) shmctl(segment.shmid, IPC_RMID, nullptr);
  std::free(state);
  return false;
}

// Stores source x and y, target x and y, width and height in the order in which put_operation
// hands them to put_image. The fit is the same calculation that gave the device its size in
// output_window_make.
void output_placement(FramebufferDevice* device, FramebufferImage* state, Display* display,
                      int screen) {
  FbOutputPlacement p = display_fb_output_size(DisplayWidth(display, screen),
                                               DisplayHeight(display, screen), device->aspect,
                                               device->size_percent);
  int32_t* placement = state->placement;
  placement[0] = placement[1] = 0;
  placement[2] = p.x;
  placement[3] = p.y;
  placement[4] = device->head.width;
  placement[5] = device->head.height;
}

// Cursor ids are valid only on the connection that made them, so a change of display frees the old
// pair there and creates a new one.
void cursors_ready(Display* display) {
  if (g_fb.cursor_display && g_fb.cursor_display != display) {
    x11_call(XFreeCursor)(g_fb.cursor_display, g_fb.cursor_normal);
    x11_call(XFreeCursor)(g_fb.cursor_display, g_fb.cursor_busy);
    g_fb.cursor_display = nullptr;
  }
  if (!g_fb.cursor_display) {
    g_fb.cursor_normal = x11_call(XCreateFontCursor)(display, XC_draft_small);
    g_fb.cursor_busy = x11_call(XCreateFontCursor)(display, XC_watch);
    g_fb.cursor_display = display;
  }
}

// The chunky format for the depth; false for a depth without a converter.
bool chunky_format(FramebufferDevice* device, FramebufferImage* state, DisplayContext* context,
                   int32_t depth) {
  Display* display = context->display;
  XImage* image = state->image;
  bool high15 = false;
  switch (depth) {
    case 8:
      // Grey wins over dither, but needs more than 16 palette colours; with fewer the next cases
      // decide.
      if ((g_fb.options & DISPLAY_GRAY) && context->palette_size > 16) {
        device->flags |= kFbGrey;
        device->convert = fb_convert_chunky8_gray;
        device->format_name = "Chunky8 Grayscale";
      } else if (device->flags & kFbDither) {
        device->convert = fb_convert_chunky8_dither;
        device->format_name = "Chunky8 Dither";
      } else {
        device->convert = fb_convert_chunky8;
        device->format_name = "Chunky8";
      }
      state->bytes_per_pixel = 1;
      return true;
    case 15:
      high15 = true;
      break;
    case 16:
      // Some servers report depth 16 though only 15 bits carry colour. White then is 0x7FFF at
      // most, whereas with all 16 bits in use it is 0xFFFF.
      high15 = WhitePixel(display, context->screen) <= 0x7FFF;
      break;
    case 24:
    case 32:
      break;
    default:
      return false;
  }
  if (depth == 15 || depth == 16) {
    device->convert = high15 ? fb_convert_highcolor15 : fb_convert_highcolor16;
    device->format_name = high15 ? "Highcolor15" : "Highcolor16";
    state->bytes_per_pixel = 2;
  } else if (image->bits_per_pixel == 24) {
    device->convert = fb_convert_truecolor24;
    device->format_name = "Truecolor24";
    state->bytes_per_pixel = 3;
  } else {
    device->convert = fb_convert_truecolor32;
    device->format_name = "Truecolor32";
    state->bytes_per_pixel = 4;
  }
  Visual* visual = DefaultVisual(display, context->screen);
  state->red_mask = uint32_t(visual->red_mask);
  state->green_mask = uint32_t(visual->green_mask);
  state->blue_mask = uint32_t(visual->blue_mask);
  state->standard_layout =
      fb_layout_standard(state->bytes_per_pixel, state->red_mask, state->green_mask,
                         state->blue_mask, state->flags & FB_IMAGE_MSB_BYTES, high15);
  return true;
}

// Grey and dithered converters are chosen for 32-bit units only; display_fb_open sets kFbGrey just
// for these and clears kFbDither for the others. Any unit but 8, 16 or 32 fails.
bool planar_format(FramebufferDevice* device, FramebufferImage* state) {
  int32_t unit = state->unit_bits;
  bool one = state->planes == 1;
  switch (unit) {
    case 8:
      device->convert = one ? fb_convert_planar1bpp_8 : fb_convert_planar_8;
      break;
    case 16:
      device->convert = one ? fb_convert_planar1bpp_16 : fb_convert_planar_16;
      break;
    case 32:
      if (device->flags & kFbGrey) {
        device->convert = fb_convert_planar_32_gray;
        device->format_name = "Planar32 Grayscale";
        return true;
      }
      if (device->flags & kFbDither) {
        device->convert = one ? fb_convert_planar1bpp_32_dither : fb_convert_planar_32_dither;
        device->format_name = "Planar32 Dither";
        return true;
      }
      device->convert = one ? fb_convert_planar1bpp_32 : fb_convert_planar_32;
      break;
    default:
      return false;
  }
  device->format_name = one ? "Planar1bpp" : "Planar";
  return true;
}

// Releases whatever the open has made so far. It reaches the state through the device, so
// device_data must be set before the first call.
Status fail_closed(FramebufferDevice* device, Status status) {
  display_fb_put(device, kFbClose, 0);
  return status;
}

void put_image(FramebufferImage* state, Display* display, Drawable drawable, GC gc, int32_t sx,
               int32_t sy, int32_t dx, int32_t dy, int32_t w, int32_t h) {
  if (state->flags & FB_IMAGE_SHARED) {
    xext_call(XShmPutImage)(display, drawable, gc, state->image, sx, sy, dx, dy, unsigned(w),
                            unsigned(h), False);
    // With shared memory the server reads the pixels when it handles the request. Waiting here
    // keeps the next frame from being written into an image still being read; XPutImage needs no
    // wait, as it copies the pixels into the request.
    x11_call(XSync)(display, False);
  } else {
    x11_call(XPutImage)(display, drawable, gc, state->image, sx, sy, dx, dy, unsigned(w),
                        unsigned(h));
  }
}

Status put_operation(FramebufferDevice* device, FramebufferImage* state) {
  // The output window gets the whole picture at its fixed placement, whatever update_rect says. If
  // the window is already gone, the put succeeds without drawing.
  if (state->flags & FB_IMAGE_OWNS_OUTPUT) {
    if (!g_fb.output_window || !g_fb.output_context) return STATUS_OK;
    const int32_t* p = state->placement;
    put_image(state, g_fb.output_context->display, g_fb.output_window, g_fb.output_context->gc,
              p[0], p[1], p[2], p[3], p[4], p[5]);
    return STATUS_OK;
  }
  DrawTarget* target = target_of(device);
  FbRect r = device->update_rect;
  // The rectangle is cut to the image: no pixels from outside it are read.
  if (r.left < 0) r.left = 0;
  if (r.top < 0) r.top = 0;
  if (r.right > state->image->width) r.right = state->image->width;
  if (r.bottom > state->image->height) r.bottom = state->image->height;
  // Right and bottom are exclusive. A rectangle from -10 to 50 is cut to 0 to 50 and is 50 wide;
  // one that is empty after the cut is a success with nothing drawn.
  int32_t w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0 || !target || !target->context) return STATUS_OK;
  // The origin shifts the target only: with origin x 100, column 10 of the image lands at 110 in
  // the window.
  put_image(state, target->context->display, target->drawable, target->context->gc, r.left, r.top,
            r.left + device->output_origin.x, r.top + device->output_origin.y, w, h);
  return STATUS_OK;
}

void close_device(FramebufferDevice* device, FramebufferImage* state) {
  // Cleared first, so that a second close finds no state and is denied.
  device->device_data = nullptr;
  std::free(state->pack_buffer);
  std::free(state->previous_buffer);
  frame_packer_free(&g_fb_packer);
  XImage* image = state->image;
  if (state->flags & FB_IMAGE_SHARED) {
    Display* display = (state->flags & FB_IMAGE_OWNS_OUTPUT) && g_fb.output_context
                           ? g_fb.output_context->display
                           : state->display;
    // The server lets go of the segment before the program does. This has to precede
    // display_fb_close, which clears the output context that supplied the display.
    xext_call(XShmDetach)(display, &state->segment);
    image->data = nullptr;
    XDestroyImage(image);
    shmdt(state->segment.shmaddr);
  } else if (image) {
    std::free(image->data);
    // XDestroyImage also frees what data points to, so leaving the pointer in place would free the
    // pixels twice.
    image->data = nullptr;
    XDestroyImage(image);
  }
  if (state->flags & FB_IMAGE_OWNS_OUTPUT) display_fb_close();
  std::free(state->row_buffer);
  std::free(state->value_buffer);
  std::free(state);
}

void cursor_operation(FramebufferDevice* device, bool busy) {
  if ((device->flags & kFbWindowed) || !g_fb.output_window || !g_fb.output_context) return;
  Display* display = g_fb.output_context->display;
  if (display != g_fb.cursor_display) return;
  x11_call(XDefineCursor)(display, g_fb.output_window,
                          busy ? g_fb.cursor_busy : g_fb.cursor_normal);
  // Busy work may follow without another X call, and the request would wait in Xlib's buffer; the
  // flush makes the cursor show at once.
  if (busy) x11_call(XFlush)(display);
}

}  // namespace

// Fits a picture into the part of the screen meant for playing. Shape and aspect are the width's
// share of width plus height, in 65536ths, so height is width * (65536 - a) / a, corrected by the
// pixel ratio. For 1920 by 1080 with square pixels, aspect 37449, the full area and no other
// adjustment, the height would be 1440; that exceeds 1080, so the height becomes 1080, the width
// 1439 and x 240.
FbOutputPlacement display_fb_output_size(int32_t screen_width, int32_t screen_height,
                                         int64_t aspect, uint32_t height_percent) {
  int64_t pw = g_fb.pixel_width > 0 ? g_fb.pixel_width : 1;
  int64_t ph = g_fb.pixel_height > 0 ? g_fb.pixel_height : 1;
  int64_t aw = int64_t(screen_width) * g_fb.percent / 100;
  int64_t ah = int64_t(screen_height) * g_fb.percent / 100;
  int64_t s = g_fb.shape;
  if (s > 0 && s < 65536 && aw + ah > 0) {
    // The area's own shape in the same units, 41943 for 1920 by 1080. If the wanted shape differs,
    // one side of the area shrinks and the other stays, so the area does not outgrow its
    // percentage.
    int64_t own = (65537 * aw + ah - 1) / (aw + ah) - 1;
    if (own != s) {
      int64_t h = aw * (65536 - s) / s * pw / ph;
      if (ah > h)
        ah = h;
      else
        aw = ah * s / (65536 - s) * ph / pw;
    }
  }
  // An aspect outside 1 to 65535 would make a divisor zero or negative, so this default, about 4
  // to 3, replaces it.
  int64_t a = aspect > 0 && aspect < 65536 ? aspect : 37449;
  int64_t d = g_fb.distortion;
  int64_t scale = height_percent;
  bool distorted = d != 0 && d != 100;
  bool scaled = scale != 0 && scale != 100;
  int64_t height = aw * (65536 - a) / a * pw / ph;
  if (distorted) height = height * d / 100;
  if (scaled) height = height * scale / 100;
  int64_t width;
  if (ah >= height) {
    width = aw;
  } else {
    // The height is the limit here, so the sum runs backwards and distortion and scale are divided
    // out of the width instead of multiplied into the height.
    width = ah * a / (65536 - a) * ph / pw;
    if (distorted) width = width * 100 / d;
    if (scaled) width = width * 100 / scale;
    height = ah;
  }
  if (width < 2) width = 2;
  if (height < 2) height = 2;
  // Centres the picture in the area, then shifts it by a percentage of the screen left over: an
  // area 960 wide on 1920 with left 50 starts at 480. Clearing the lowest bit makes the position
  // even.
  int64_t x = (((aw - width) >> 1) + (int64_t(screen_width) - aw) * g_fb.left / 100) & ~int64_t(1);
  int64_t y = (((ah - height) >> 1) + (int64_t(screen_height) - ah) * g_fb.top / 100) & ~int64_t(1);
  return FbOutputPlacement{int32_t(width), int32_t(height), int32_t(x), int32_t(y)};
}

// On failure everything made here is released again, the output window included, and the caller
// has nothing to close. STATUS_DAMAGED means that the screen's format has no converter or no
// palette table.
Status display_fb_open(FramebufferDevice* device) {
  device->device_data = nullptr;
  DrawTarget* target = target_of(device);
  if (!target || !target->context || !target->context->display) return STATUS_DENIED;
  device->head.target = device;
  device->head.control = display_fb_put;
  if (g_fb.options & DISPLAY_DITHER) device->flags |= kFbDither;
  device->flags &= ~(kFbBeginEachPut | kFbGrey);
  DisplayContext* context = target->context;
  bool output = false;
  // A device that opens while an output window exists does not get a second one; it draws to its
  // own target.
  if (!(device->flags & kFbWindowed) && !g_fb.output_window) {
    output_window_make(device, context);
    output = (device->flags & kFbOutputWindowMade) && g_fb.output_window;
  } else {
    if (g_display.second)
      device->flags &= ~kFbMainDisplay;
    else
      device->flags |= kFbMainDisplay;
  }
  // Drops a mark left from an earlier open, so that only the device that made the window will
  // close it.
  if (!output) device->flags &= ~kFbOutputWindowMade;
  Display* display = context->display;
  int screen = context->screen;
  int32_t depth = DefaultDepth(display, screen);
  int32_t pad = BitmapPad(display);
  uint32_t o = g_fb.options;
  // A forced XY layout beats a forced Z layout. With neither, depth 8 and above takes whole pixels
  // and lower depths take bit planes.
  int format = (!(o & DISPLAY_XYIMAGE) && ((o & DISPLAY_ZIMAGE) || depth >= 8)) ? ZPixmap
                                                                                  : XYPixmap;
  FramebufferImage* state = nullptr;
  if (!shared_image_make(device, display, depth, format, state)) {
    state = static_cast<FramebufferImage*>(std::calloc(1, sizeof(FramebufferImage)));
    if (!state) {
      if (output) display_fb_close();
      return STATUS_NO_MEMORY;
    }
    if (output) state->flags |= FB_IMAGE_OWNS_OUTPUT;
    // Stored early, because fail_closed needs it from here on.
    device->device_data = state;
    // Created without pixels: Xlib works out bytes_per_line from width and padding, and the
    // allocation below follows from it.
    XImage* image = x11_call(XCreateImage)(display, nullptr, unsigned(depth), format, 0, nullptr,
                                           unsigned(device->head.width),
                                           unsigned(device->head.height), pad, 0);
    state->image = image;
    if (!image) return fail_closed(device, STATUS_NO_MEMORY);
    uint64_t size = uint64_t(image->bytes_per_line) * uint64_t(image->height);
    if (format == XYPixmap) size *= uint64_t(depth);
    // Zeroed as the shared segment is: an image put before its first picture shows nothing
    // that was never written.
    image->data = static_cast<char*>(std::calloc(size ? size : 1, 1));
    if (!image->data) return fail_closed(device, STATUS_NO_MEMORY);
  }
  device->device_data = state;
  state->display = display;
  XImage* image = state->image;
  device->output = image->data;
  if (image->byte_order == MSBFirst) state->flags |= FB_IMAGE_MSB_BYTES;
  if (image->bitmap_bit_order == MSBFirst) state->flags |= FB_IMAGE_MSB_BITS;
  if (output) {
    output_placement(device, state, display, screen);
    event_output_window_set(g_fb.output_window, target->drawable, display);
    cursors_ready(display);
    x11_call(XDefineCursor)(display, g_fb.output_window, g_fb.cursor_normal);
  }
  if (image->format == ZPixmap) {
    device->row_stride = image->bytes_per_line;
    if (pad % 32 == 0 && !(o & DISPLAY_SLOW)) state->flags |= FB_IMAGE_PACKING;
    if (!chunky_format(device, state, context, depth)) return fail_closed(device, STATUS_DAMAGED);
    // Of the chunky formats only depth 8 goes through a palette; the call comes after
    // chunky_format, which may have set kFbGrey.
    if (depth == 8 && !palette_prepare(device)) return fail_closed(device, STATUS_DAMAGED);
    return STATUS_OK;
  }
  state->plane_row_bytes = image->bytes_per_line;
  state->planes = image->depth;
  state->unit_bits = image->bitmap_unit;
  int64_t plane_size = int64_t(image->bytes_per_line) * image->height;
  // An XYPixmap holds its highest plane first. Output therefore points at the last plane, the
  // lowest bit, and the negative stride steps up to the next bit. With four planes of 38400 bytes
  // the start is at 115200 and the stride is -38400.
  device->output = image->data + plane_size * (image->depth - 1);
  device->row_stride = -plane_size;
  if (state->unit_bits == 32) {
    if ((o & DISPLAY_GRAY) && context->palette_size > 16) device->flags |= kFbGrey;
  } else {
    device->flags &= ~kFbDither;
  }
  if (!palette_prepare(device)) return fail_closed(device, STATUS_DAMAGED);
  if (!planar_format(device, state)) return fail_closed(device, STATUS_DAMAGED);
  return STATUS_OK;
}

Status display_fb_put(void* target, int32_t operation, int64_t) {
  auto* device = static_cast<FramebufferDevice*>(target);
  // The caller may pass another structure whose head leads to the real device, as display_fb_open
  // sets it up. A device without a state, closed or not yet opened, is denied.
  if (device && device->head.target) device = static_cast<FramebufferDevice*>(device->head.target);
  FramebufferImage* state = device ? fb_image(device) : nullptr;
  if (!state) return STATUS_DENIED;
  switch (operation) {
    case kFbRender:
      if (device->convert) device->convert(device);
      state->flags |= FB_IMAGE_CONVERTED;
      return STATUS_OK;
    case kFbClose:
      close_device(device, state);
      return STATUS_OK;
    case kFbPut:
      return put_operation(device, state);
    case kFbCacheStart:
    case kFbCacheEncode:
    case kFbCacheLink:
    case kFbCacheDecode:
    case kFbCacheFree:
    case kFbCacheLargest:
      return fb_packing_operation(device, operation);
    case kFbPointerNormal:
      cursor_operation(device, false);
      return STATUS_OK;
    case kFbPointerBusy:
      cursor_operation(device, true);
      return STATUS_OK;
  }
  // Operations not listed succeed without doing anything.
  return STATUS_OK;
}

// Does nothing without an output window, so it may be called repeatedly. The globals are cleared
// only after the window's destruction has been waited for.
void display_fb_close() {
  if (!g_fb.output_window || !g_fb.output_context) return;
  Display* display = g_fb.output_context->display;
  Window window = g_fb.output_window;
  x11_call(XUnmapWindow)(display, window);
  x11_call(XDestroyWindow)(display, window);
  window_wait_destroyed(display, window);
  g_fb.output_window = None;
  g_fb.output_context = nullptr;
  event_output_window_set(None, None, nullptr);
}

FramebufferDeviceHooks* framebuffer_device_hooks() { return &g_device_hooks; }

Status display_fb_init() {
  DisplayGeometry geometry{};
  display_geometry_get(&geometry);
  g_fb.options = uint32_t(geometry.flags);
  g_fb.pixel_width = geometry.pixel_width;
  g_fb.pixel_height = geometry.pixel_height;
  // Zero stands for unset and means the full screen; taken literally it would shrink every picture
  // to the 2 by 2 minimum.
  g_fb.percent = geometry.play_percent ? geometry.play_percent : 100;
  g_fb.shape = geometry.play_shape;
  g_fb.left = geometry.play_left;
  g_fb.top = geometry.play_top;
  g_fb.distortion = geometry.play_distortion;
  g_fb.cursor_display = nullptr;
  frame_packer_init(&g_fb_packer);
  if (g_device_hooks.devices_register) {
    g_device_hooks.devices_register();
  } else {
    // Remembered across calls, so repeated starts write the remark once.
    static bool logged = false;
    if (!logged) log_remark("display: printer device not available");
    logged = true;
  }
  return STATUS_OK;
}

// Must run while the display connection is still open, because freeing the cursors and closing the
// output window are requests to the server.
void display_fb_exit() {
  if (g_device_hooks.devices_withdraw) g_device_hooks.devices_withdraw();
  for (PaletteTable& table : g_fb.tables) {
    std::free(table.bytes);
    table = PaletteTable{};
  }
  g_display.second = nullptr;
  if (g_fb.cursor_display) {
    x11_call(XFreeCursor)(g_fb.cursor_display, g_fb.cursor_normal);
    x11_call(XFreeCursor)(g_fb.cursor_display, g_fb.cursor_busy);
    g_fb.cursor_display = nullptr;
  }
  frame_packer_free(&g_fb_packer);
  display_fb_close();
}

