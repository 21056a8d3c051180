// Creating, laying out and closing top-level view windows.
#include "windows/view_window.h"

#include "display/display_state.h"
#include "display/framebuffer_state.h"
#include "display/top_window.h"
#include "display/view_colour.h"
#include "foundation/byte_order.h"
#include "gui/message_codes.h"
#include "gui/window_list.h"
#include "scene/attribute_chain.h"
#include "scene/scene_record.h"

namespace {

// Placement slots are bits 0 to 13 of the word below; place() sets a bit and view_window_close()
// clears it again.
constexpr int32_t kSlotCount = 14;
uint32_t g_slots = 0;

// Runs before place() and gadget_rect_set(), which read the aspect and the margins stored here.
// Pixel aspects that are zero or negative become 1.
void view_setup(ViewWindow* vw, MovieRecord* movie, int32_t top, int32_t bottom,
                const DisplayGeometry& geometry) {
  view_init(&vw->view, nullptr, &vw->window);
  vw->movie = movie;
  vw->view.device.aspect = movie_frame_aspect(movie);
  vw->view.pixel_aspect[0] = geometry.pixel_width > 0 ? geometry.pixel_width : 1;
  vw->view.pixel_aspect[1] = geometry.pixel_height > 0 ? geometry.pixel_height : 1;
  vw->top_margin = top;
  vw->bottom_margin = bottom;
}

// Empties the window's gadget list first, so that after a reuse or a rebuild the view is again its
// only gadget.
void attach_alone(ViewWindow* vw) {
  vw->window.gadgets = nullptr;
  vw->window.focus_gadget = nullptr;
  gadgets_attach(&vw->view.gadget, &vw->window);
}

void place(ViewWindow* vw, const DisplayGeometry& geometry) {
  ViewGeometry* remembered = fb_view_geometry();
  WindowRecord& w = vw->window;
  // A remembered geometry serves one window: the width of -1 marks it as taken. Its slot 99 lies
  // outside 0 to 13, so closing this window frees no bit.
  if (remembered->width >= 0) {
    w.x = remembered->x;
    w.y = remembered->y;
    w.width = remembered->width;
    w.height = remembered->height;
    remembered->width = -1;
    vw->placement_slot = kViewSlotRemembered;
    return;
  }
  // Takes the lowest free slot. The search stops at 13, so that slot is shared once the others are
  // taken.
  int32_t s = 0;
  while (s < kSlotCount - 1 && (g_slots >> s & 1)) ++s;
  g_slots |= 1u << s;
  vw->placement_slot = s;
  const int64_t S = geometry.width, V = geometry.height;
  const int64_t p = geometry.window_factor > 0 ? geometry.window_factor : 70;
  const int64_t n = geometry.pixel_width > 0 ? geometry.pixel_width : 1;
  const int64_t d = geometry.pixel_height > 0 ? geometry.pixel_height : 1;
  // F is the width's share of width plus height in 65536ths, 37449 for 4:3. With S 1600, p 70 and
  // square pixels the width is 1120 and the height 1120 * 28087 / 37449 = 840.
  const int64_t F = vw->view.device.aspect;
  int64_t width = S * p / 100;
  int64_t height = n * (width * (65536 - F) / F) / d;
  // Too tall for its share of the screen: the height is fixed and the width follows. With V 900
  // the limit is 630, so 1120 by 840 becomes 839 by 630.
  if (p * V / 100 < height) {
    height = p * V / 100;
    width = d * (F * height / (65536 - F)) / n;
  }
  w.width = int32_t(width < 2 ? 2 : width);
  // The margins are added after the fit, so the picture area between them keeps the aspect.
  w.height = int32_t(height < 2 ? 2 : height) + vw->top_margin + vw->bottom_margin;
  // Bit 0 of the slot picks left or right, bit 1 top or bottom, and each further group of four
  // shifts by 1/64 of the screen. Slot 5 with S 1600 is at the left: 50 + 25 = 75.
  w.x = int32_t((s & 1) ? S / 32 : S - S / 16 - w.width);
  w.y = int32_t((s & 2) ? V / 32 : V - V / 16 - w.height);
  w.x += int32_t((s / 4) * (S / 64));
  w.y += int32_t((s / 4) * (V / 64));
}

// Sets the gadget rectangle from the window's inner size and lays the view out; answers
// false when the view is empty.
bool gadget_rect_set(ViewWindow* vw) {
  Rect& r = vw->view.gadget.box.rect;
  r = {0, vw->top_margin, vw->window.width, vw->window.height - vw->bottom_margin};
  // Margins can use up a small window: height 40 with margins 30 and 20 gives y from 30 to 20.
  if (r.x1 >= r.x2 || r.y1 >= r.y2) {
    view_clear_shown(&vw->view);
    return false;
  }
  vw->view.gadget.flags |= kViewShown;
  return true;
}

// The framebuffer's status is not looked at here, which is why view_create answers OK without a
// device; view_window_layout passes it on.
void view_show(ViewWindow* vw) {
  if (!gadget_rect_set(vw)) return;
  view_framebuffer(&vw->view);
  view_draw_border(&vw->view, nullptr);
  view_marker_sizes(&vw->view);
  view_draw_markers(&vw->view, nullptr, -1);
}

void view_end(ViewWindow* vw) {
  MessageRecord message{};
  message.code = MSG_CLOSE_REQUEST;
  message.flags = MF_NOTICE;
  FramebufferDevice& d = vw->view.device;
  d.message(&d, &message);
  // Clearing the flag keeps a second call from closing the framebuffer again.
  if (d.flags & kFbOpen) {
    d.head.control(d.head.target, kFbClose, 0);
    d.flags &= ~kFbOpen;
  }
  gadget_forget(&vw->view.gadget);
}

}  // namespace

int64_t movie_frame_aspect(MovieRecord* movie) {
  if (!movie) return kFrameAspectDefault;
  const auto* size = static_cast<const uint8_t*>(attribute_find_simple(movie->attributes, 'P', 100, nullptr));
  // The attribute must hold two big-endian 16-bit numbers, width then height; a shorter one or a
  // zero side gives the default.
  if (!size || attribute_header(const_cast<uint8_t*>(size))->size < 4) return kFrameAspectDefault;
  const int32_t w = be16_read(size), h = be16_read(size + 2);
  if (w == 0 || h == 0) return kFrameAspectDefault;
  return frame_aspect_fraction(w, h);
}

int64_t view_set_movie(ViewWindow* vw, MovieRecord* movie) {
  vw->movie = movie;
  vw->view.device.aspect = movie_frame_aspect(movie);
  return vw->view.device.aspect;
}

uint32_t view_slots_in_use() { return g_slots; }

Status view_create(ViewWindow* vw, MovieRecord* movie, WindowRecord* owner, int32_t top,
                   int32_t bottom, bool reuse) {
  DisplayGeometry geometry{};
  display_geometry_get(&geometry);
  WindowRecord& w = vw->window;
  // A reused window keeps its place, its slot and, with a null owner, its earlier owner.
  if (!reuse) window_init(&w);
  if (owner) w.owner = owner;
  w.flags |= WINDOW_SIZE_MESSAGES;
  w.handler = view_window_handler;
  view_setup(vw, movie, top, bottom, geometry);
  vw->window_hook = nullptr;
  if (reuse) {
    attach_alone(vw);
  } else {
    place(vw, geometry);
    attach_alone(vw);
    window_add(&w);
    if (window_open(&w) != STATUS_OK) {
      // The slot was already taken by place(), so a failed open goes through the close, which
      // frees it.
      view_window_close(vw, false);
      return STATUS_DENIED;
    }
  }
  view_show(vw);
  return STATUS_OK;
}

void view_window_close(ViewWindow* vw, bool keep) {
  WindowRecord& w = vw->window;
  if (w.flags & WINDOW_OPEN) view_end(vw);
  // With keep only the view ends; window and slot stay for a later view_create with reuse.
  if (keep) return;
  if (vw->placement_slot >= 0 && vw->placement_slot < kSlotCount)
    g_slots &= ~(1u << vw->placement_slot);
  // Without this a second close could free a slot that another window has taken since.
  vw->placement_slot = -1;
  if (w.flags & WINDOW_OPEN) {
    // The position is fetched while the window still exists; a zero size leaves the earlier memory
    // alone.
    x11_window_position_get(&w);
    if (w.width && w.height) *fb_view_geometry() = {w.x, w.y, w.width, w.height};
  }
  window_close_if_open(&w);
  window_remove(&w);
}

Status view_window_layout(ViewWindow* vw) {
  if (!gadget_rect_set(vw)) return STATUS_OK;
  const Status status = view_framebuffer(&vw->view);
  if (status != STATUS_OK) return status;
  view_draw_border(&vw->view, nullptr);
  view_marker_sizes(&vw->view);
  if (vw->view.markers || vw->view.marker_draw) view_draw_markers(&vw->view, nullptr, -1);
  return STATUS_OK;
}

int view_window_handler(MessageRecord* message) {
  // The cast relies on the window being the first member of ViewWindow.
  auto* vw = reinterpret_cast<ViewWindow*>(message->target);
  if (!vw) return 0;
  if (vw->window_hook)
    if (int answer = vw->window_hook(message)) return answer;
  switch (message->code) {
    case MESSAGE_RESIZED:
      view_show(vw);
      return 0;
    case MSG_CLOSE_REQUEST:
    case MSG_CLOSE:
      if (vw->window.flags & WINDOW_OPEN) view_window_close(vw, false);
      return 0;
    case MSG_REBUILD:
      // Flag 1 ends the view; without it the view is built anew with no movie, no margins and no
      // hook.
      if (message->flags & 1) {
        view_end(vw);
      } else {
        DisplayGeometry geometry{};
        display_geometry_get(&geometry);
        view_colour_tables(nullptr, kColourTablesSet, nullptr);
        view_setup(vw, nullptr, 0, 0, geometry);
        vw->window_hook = nullptr;
        attach_alone(vw);
        view_show(vw);
      }
      return 0;
    default:
      return 0;
  }
}
