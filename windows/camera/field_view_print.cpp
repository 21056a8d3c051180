// The field-view print dialog, its hand-over to the printer settings dialog and the printed
// page. The view is fitted to the page only while the page is composed; its zoom, pan and
// marker unit are put back afterwards.
#include "windows/camera/field_view_print.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "capture/camera_window_geometry.h"
#include "compositor/compositor_flags.h"
#include "compositor/frame_prepare.h"
#include "display/draw_target.h"
#include "display/top_window.h"
#include "files/message_request.h"
#include "files/message_texts.h"
#include "files/printer_requests.h"
#include "foundation/class_registry.h"
#include "foundation/key_map.h"
#include "foundation/number_text.h"
#include "foundation/tag.h"
#include "gui/gadget_measure.h"
#include "gui/gadget_services.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "gui/theme.h"
#include "gui/window_list.h"
#include "gui/window_paint.h"
#include "player/print_heading.h"
#include "windows/camera/mover_mode_commands.h"
#include "windows/dialog_parts.h"

namespace {

// Asks for the print's size in a small dialog, lets the printer settings dialog follow and prints
// the camera view when that one is confirmed. field_view_print_start copies the choices into the
// window's state before the dialog is freed, and printer_settings_open names field_view_print as
// the completion that prints the page. A print_scale of 0 in the state means the page's own size,
// which is also the way taken when the dialog cannot be had. While a page is made, kCamPrinting
// marks that the view's transform is a borrowed one and has to be put back.
constexpr uint32_t kTextTitle = 11425, kTextFixed = 11427, kTextScale = 11429, kTextPrint = 11431,
                   kTextCancel = 9;
constexpr uint32_t kActionOk = 1, kActionCancel = 2, kActionPrint = 263;
constexpr uint32_t kTextNoBitmapPrinter = 1048664;
constexpr uint8_t kKeyPrint = 111;
constexpr uint32_t kScaleMax = 99999;
constexpr int32_t kGap = 4;

bool is_open(const FieldPrintDialog* d) { return d && (d->window.flags & WINDOW_OPEN); }

// An input whose edit the Return key ended (the field keeps editing; a focus change ends the
// edit, Escape cancels it), when Return is one of the Print button's keys ("ok", "print").
bool ended_by_print_key(const InputGadget& input) {
  if (!input_handed_in(&input)) return false;
  // The key map is asked instead of taking Return for granted, so a Return bound to something else
  // merely ends the edit.
  const uint32_t act = keymap_lookup(KeyInput{kKeyReturn, 0, 0, 0}, 256);
  return act == kActionOk || act == kActionPrint;
}

// Print follows once the input's own handling of the key is over.
void print_after(FieldPrintDialog* d, const InputGadget& input) {
  if (!ended_by_print_key(input)) return;
  // Printing at once would free the dialog, and with it the input that is still handling the key.
  // The mark is picked up by field_view_print_pending.
  d->print_pending = true;
  level_window_poll_start(d->owner->level);
}

void width_show(FieldPrintDialog* d) {
  // The width is held in 1/256 field units, so 1024 stands for 4 units.
  fixed_to_text(d->field_width, 8, d->width_text);
}

void gadgets_build(FieldPrintDialog* d, bool fixed) {
  WindowRecord* w = &d->window;
  d->fixed_value = dialog_text_value(kPrintFixedSize, kTextFixed);
  // The assignment above replaced the whole value, the choice included. That is why callers pass
  // the old choice in as an argument.
  d->fixed_value.choice = fixed ? 1 : 0;
  control_init(&d->fixed_size, &d->fixed_value, w);
  d->width_value = TextValue{kPrintFieldWidth, 0, d->width_text, sizeof d->width_text, 14};
  input_init(&d->width_input, &d->width_value, w);
  d->scale_label_value = dialog_text_value(0, kTextScale);
  label_init(&d->scale_label, &d->scale_label_value, w);
  // scale_value is not set here: it must already hold its number, from values_exchange when the
  // dialog is new or from before the release when the gadgets are rebuilt.
  input_init(&d->scale_input, &d->scale_value, w);
  d->scale_input.input_flags |= INPUT_NUMERIC;
  d->print_value = dialog_text_value(kPrintGo, kTextPrint);
  button_exit_init(&d->print, &d->print_value, w);
  d->cancel_value = dialog_text_value(kPrintCancel, kTextCancel);
  button_cancel_init(&d->cancel, &d->cancel_value, w);
  for (GadgetRecord* g : {&d->fixed_size.gadget, &d->width_input.gadget, &d->scale_label.gadget,
                          &d->scale_input.gadget, &d->print.gadget, &d->cancel.gadget}) {
    dialog_attach(w, g);
  }
  d->built = true;
}

void gadgets_release(FieldPrintDialog* d) {
  // Makes a second release harmless, for instance when the dialog is closed between the two halves
  // of a rebuild.
  if (!d->built) return;
  button_release(&d->cancel);
  button_release(&d->print);
  input_release(&d->scale_input);
  label_release(&d->scale_label);
  input_release(&d->width_input);
  control_release(&d->fixed_size);
  // The gadgets are part of the dialog record and were chained into the window. Both pointers are
  // dropped so that the window, which outlives them during a rebuild, does not reach released
  // gadgets.
  d->window.gadgets = nullptr;
  d->window.focus_gadget = nullptr;
  d->built = false;
}

void values_exchange(FieldPrintDialog* d, int32_t mode) {
  // The record is filled from the dialog in both directions. When restoring, it therefore goes in
  // with the defaults the builder has just set.
  FieldViewPrintValues v{&d->window, d->field_width, d->fixed_value.choice != 0,
                         d->scale_value.magnitude};
  camera_window_geometry_exchange(&v, mode);
  if (mode == kGeometryRestore) {
    // Restored numbers are brought into range because they do not pass through the input checks of
    // the handler.
    d->field_width = std::clamp<uint32_t>(v.field_width, 1, kPrintWidthMax);
    d->fixed_value.choice = v.option ? 1 : 0;
    d->scale_value = NumberValue{kPrintScale, std::min(v.resolution, kScaleMax), kScaleMax, 0};
  }
}

void dialog_free(CameraWindowState* s, int32_t remember) {
  FieldPrintDialog* d = s->print_dialog;
  if (!d) return;
  // Values are exchanged only while the window is open, so a dialog that never opened stores
  // nothing. Cancelling passes kGeometryStoreSize, printing kGeometryStoreAll.
  if (is_open(d)) values_exchange(d, remember);
  gadgets_release(d);
  s->print_dialog = nullptr;
  if (d->window.flags & WINDOW_OPEN) window_remove(&d->window);
  std::free(d);
}

const FbDeviceInfo* printer_device() {
  ClassRecord* record = nullptr;
  return static_cast<const FbDeviceInfo*>(
      class_handler_find(make_tag("PRFB"), make_tag("HWFB"), &record));
}

FieldPrintJob* job_of(CameraWindowState* s) {
  // One zeroed job is made on first use and kept for later prints until field_view_print_release.
  // Without memory the answer is null and printer_settings_open gives up quietly.
  if (!s->print_job) {
    s->print_job = static_cast<FieldPrintJob*>(std::calloc(1, sizeof(FieldPrintJob)));
  }
  return s->print_job;
}

void printer_settings_open(CameraWindowState* s) {
  FieldPrintJob* job = job_of(s);
  if (!job) return;
  // A settings dialog still up from an earlier request is cancelled before the request is filled
  // again. The owner is set only afterwards, since field_view_print clears it whenever it runs.
  if (job->request.dialog) printer_dialog_cancel(&job->request);
  job->owner = s;
  job->request.data = job;
  job->request.parent = &s->level->window;
  job->request.completion = field_view_print;
  printer_dialog_request(&job->request, kPrinterDialogPicture);
}

int32_t text_id_width(uint32_t id) {
  Rect e{};
  text_id_extent(id, &e);
  return e.x2 - e.x1;
}

int32_t dialog_row_height(const FieldPrintDialog* d) {
  // All rows of the dialog share this height, the tallest of the gadgets' minimum heights but at
  // least 14. The gadgets must be built before it is asked for.
  return std::max({14, d->width_input.gadget.box.min_height, d->print.gadget.box.min_height,
                   d->fixed_size.gadget.box.min_height});
}

// The labels' column: the check box with its text, or the scale label, one line unit wider;
// measured in the window's font.
int32_t dialog_left_width(WindowRecord* window, int32_t row) {
  int32_t widest = 0;
  // A window that is not open cannot be measured and yields just the two gaps. The builder
  // therefore passes the level window, as its own is not open yet.
  if (window->flags & WINDOW_OPEN) {
    DrawStackEntry entry;
    draw_push(&entry, &window->target);
    widest = std::max(text_id_width(kTextFixed) + row, text_id_width(kTextScale));
    draw_pop();
  }
  return widest + 2 * kGap;
}

// The view after its page: its own transform, the context's camera and the drawing again.
void page_view_restore(CameraWindowState* s) {
  s->flags &= ~kCamPrinting;
  const ViewTransform& saved = s->print_view_saved;
  s->view_transform = saved;
  CompositorContext* c = &s->compositor;
  // The compositor keeps its own copy of the view's camera. Restoring the window's transform alone
  // would leave the layers placed for the page, so their geometry is set up again from this copy.
  c->view_values = Similarity{saved.tx, saved.ty, saved.sin_part, saved.cos_part};
  if (c->entries) column_layers_geometry_setup(c, c->entries);
  s->flags &= ~kCamViewCurrent;
  camera_redraw_request(s);
}

// A fault cut the print short: a view fitted to the page is put back, and drawn again. A fault
// inside the page's composition left the context composing onto the page's device, which is
// gone, halfway through a frame: it gets its own device back and is built again for the view.
void page_cut_short(void* data) {
  auto* s = static_cast<CameraWindowState*>(data);
  // The flag is up only between the saving of the transform and its restoring. A fault before
  // that, such as during the opening of the printer, leaves nothing to undo.
  if (!(s->flags & kCamPrinting)) return;
  CompositorContext* c = &s->compositor;
  c->output = &c->output_device;
  c->state = kStateInvalid;
  page_view_restore(s);
}

}  // namespace

void print_marker_unit(int32_t width, int32_t height, uint32_t aspect, double* mu_x, double* mu_y) {
  // The unit is a 25th of the page's width, and the height is matched to it through the page's
  // aspect. A page of 2000 by 1000 pixels with aspect 0 counts as square: across is 2000, so the
  // unit is 80 wide and 80 * 1000 / 2000 = 40 high. Neither side falls below 16.
  const int32_t x = std::max(width / 25, 16);
  const uint32_t a = std::clamp<uint32_t>(aspect ? aspect : 32768, 1, 65535);
  const int64_t across = int64_t(width) * (65536 - a) / a;
  *mu_x = x;
  *mu_y = std::max<int64_t>(across > 0 ? int64_t(x) * height / across : 16, 16);
}

uint32_t print_field_width_read(const char* text, uint32_t old_width) {
  uint32_t value = 0;
  // Unreadable text keeps the old width, while a readable 0 becomes 1, the smallest width.
  if (text_to_fixed(text, &value) != STATUS_OK) return old_width;
  return std::clamp<uint32_t>(value, 1, kPrintWidthMax);
}

void field_view_print_dialog(CameraWindowState* s) {
  if (s->print_dialog) dialog_free(s, kGeometryStoreSize);
  WindowRecord* w = &s->level->window;
  // The position is fetched afresh so that the dialog is centred on where the level window is now.
  // The builder takes the centre, not the corner.
  if (w->flags & WINDOW_OPEN) x11_window_position_get(w);
  field_view_print_dialog_build(s, w->x + w->width / 2, w->y + w->height / 2, false);
}

Status field_view_print_dialog_build(CameraWindowState* s, int32_t x, int32_t y, bool rebuild) {
  FieldPrintDialog* d = s->print_dialog;
  // A rebuild keeps the record, its values and its window and makes only the gadgets and texts
  // again; x and y are not used.
  if (rebuild) {
    if (!d) return STATUS_FAILED;
    d->window.title = message_text_or_empty(kTextTitle);
    gadgets_build(d, d->fixed_value.choice != 0);
    width_show(d);
    field_view_print_dialog_layout(d);
    return STATUS_OK;
  }
  d = static_cast<FieldPrintDialog*>(std::calloc(1, sizeof(FieldPrintDialog)));
  if (!d) {
    s->print_scale = 0;
    printer_settings_open(s);
    return STATUS_NO_MEMORY;
  }
  window_init(&d->window);
  d->owner = s;
  s->print_dialog = d;
  d->field_width = 1024;
  d->scale_value = NumberValue{kPrintScale, 150, kScaleMax, 0};
  // Comes after the defaults and before the gadgets, which are built from the restored values. The
  // window's size is raised to its minimum further down.
  values_exchange(d, kGeometryRestore);
  d->window.style = THEME_LOOK_DIALOG;
  d->window.owner = &s->level->window;
  d->window.flags |= WINDOW_SIZE_MESSAGES | 0x10;
  d->window.handler = field_view_print_handler;
  d->window.title = message_text_or_empty(kTextTitle);
  width_show(d);
  gadgets_build(d, d->fixed_value.choice != 0);
  // At least the room the gadgets need: the labels, inputs four rows wide, three rows.
  const int32_t row = dialog_row_height(d);
  d->window.width =
      std::max(d->window.width, dialog_left_width(&s->level->window, row) + 8 * row + 3 * kGap);
  // With rows of 14 this asks for 4 * 14 + 24 = 80 pixels, one row more than the three rows and
  // six gaps the layout fills.
  d->window.height = std::max(d->window.height, 4 * row + 6 * kGap);
  d->window.x = x - d->window.width / 2;
  d->window.y = y - d->window.height / 2;
  window_add(&d->window);
  if (window_open(&d->window) != STATUS_OK) {
    gadgets_release(d);
    window_remove(&d->window);
    s->print_dialog = nullptr;
    std::free(d);
    // Without the dialog the page is printed at its own size.
    s->print_scale = 0;
    printer_settings_open(s);
    return STATUS_FAILED;
  }
  field_view_print_dialog_layout(d);
  return STATUS_OK;
}

void field_view_print_dialog_layout(FieldPrintDialog* d) {
  if (!d->built) return;
  const int32_t W = d->window.width, H = d->window.height, m = kGap;
  const int32_t row = dialog_row_height(d);
  const int32_t left = dialog_left_width(&d->window, row);
  const int32_t input_w = std::max(W - left - 3 * m, 4 * row);
  // Height left over is shared out: a quarter above the first row, an eighth between the rows, the
  // rest above the buttons, which hang from the bottom edge. With rows of 14 and a height of 146
  // the spare is 80, so the rows start at 24 and 52 and the buttons at 128.
  const int32_t spare = std::max(0, H - 3 * row - 6 * m);
  int32_t y = m + spare / 4;
  d->fixed_size.gadget.box.rect = {m, y, m + left, y + row};
  d->width_input.gadget.box.rect = {2 * m + left, y, std::min(W - m, 2 * m + left + input_w), y + row};
  y += row + m + spare / 8;
  d->scale_label.gadget.box.rect = {m, y, m + left, y + row};
  d->scale_input.gadget.box.rect = {2 * m + left, y, std::min(W - m, 2 * m + left + input_w), y + row};
  const int32_t button_w = (W - 3 * m) / 2;
  d->print.gadget.box.rect = {m, H - m - row, m + button_w, H - m};
  d->cancel.gadget.box.rect = {W - m - button_w, H - m - row, W - m, H - m};
  control_update(&d->fixed_size);
  input_update(&d->width_input);
  label_update(&d->scale_label);
  input_update(&d->scale_input);
  button_update(&d->print);
  button_update(&d->cancel);
  if (is_open(d)) {
    // Moved gadgets would leave their old images behind, so the whole window is cleared before
    // they are drawn.
    window_clear(&d->window, nullptr);
    dialog_redraw(&d->window);
  }
}

void field_view_print_dialog_close(CameraWindowState* s) { dialog_free(s, kGeometryStoreSize); }

void field_view_print_start(CameraWindowState* s) {
  FieldPrintDialog* d = s->print_dialog;
  if (d) {
    if (d->fixed_value.choice) {
      s->print_field_width = d->field_width;
      // At least 1, because 0 would be taken as printing at the page's size.
      s->print_scale = std::max(d->scale_value.magnitude, 1u);
    } else {
      s->print_scale = 0;
    }
    dialog_free(s, kGeometryStoreAll);
  }
  // Without a dialog the size last stored in the state stays in force.
  printer_settings_open(s);
}

void field_view_print_pending(CameraWindowState* s) {
  // The mark lives in the dialog record, so closing the dialog first also drops the pending print.
  if (s->print_dialog && s->print_dialog->print_pending) field_view_print_start(s);
}

int field_view_print_handler(MessageRecord* m) {
  auto* d = reinterpret_cast<FieldPrintDialog*>(m->target);
  if (!d) return 0;
  CameraWindowState* s = d->owner;
  switch (m->code) {
    case MSG_KEY: {
      KeyPayload* k = key_payload(m);
      const KeyInput input{k->key_code, k->ascii, 0, m->flags};
      uint32_t act = k->key_code == kKeyPrint ? kActionPrint : keymap_lookup(input, 0);
      // A cancel found by the first lookup stands. Otherwise the second one decides, the same
      // lookup ended_by_print_key makes for Return.
      if (act != kActionCancel && k->key_code != kKeyPrint) act = keymap_lookup(input, 256);
      if (act != kActionOk && act != kActionCancel && act != kActionPrint) return 0;
      // The key's press only arms the dialog and its release acts. The release of a key that was
      // pressed before the dialog had the focus is thus ignored.
      if (!(m->flags & MF_OFF)) {
        d->armed = true;
        return 0;
      }
      if (!d->armed) return 0;
      // Has to be cleared before the calls below, as both of them free the dialog; d must not be
      // touched after them.
      d->armed = false;
      if (act == kActionCancel) field_view_print_dialog_close(s);
      else field_view_print_start(s);
      return 0;
    }
    case MESSAGE_RESIZED:
      field_view_print_dialog_layout(d);
      return 0;
    case MSG_CLOSE_REQUEST:
    case MSG_CLOSE:
      field_view_print_dialog_close(s);
      return 0;
    case MSG_REBUILD:
      // A rebuild comes as two messages: with MF_OFF the gadgets go, without it they are made
      // again from the values the dialog has kept.
      if (m->flags & MF_OFF) gadgets_release(d);
      else field_view_print_dialog_build(s, 0, 0, true);
      return 0;
    case MSG_CHANGED:
      switch (payload_u32(m, 0)) {
        case kPrintFieldWidth:
          // Changes while typing are passed over; only an ended edit is read. The mark is cleared
          // by hand so that each end counts once.
          if (!(d->width_input.input_flags & INPUT_ENDED)) return 0;
          d->width_input.input_flags &= ~INPUT_ENDED;
          d->field_width = print_field_width_read(d->width_text, d->field_width);
          // Writes the accepted width back, so a text that could not be read or was out of range
          // is replaced by the number in use.
          width_show(d);
          input_update(&d->width_input);
          print_after(d, d->width_input);
          return 0;
        case kPrintScale:
          if (!(d->scale_input.input_flags & INPUT_ENDED)) return 0;
          d->scale_input.input_flags &= ~INPUT_ENDED;
          if (d->scale_value.magnitude == 0) d->scale_value.magnitude = 1;
          input_update(&d->scale_input);
          print_after(d, d->scale_input);
          return 0;
        case kPrintGo:
          field_view_print_start(s);
          return 0;
        case kPrintCancel:
          field_view_print_dialog_close(s);
          return 0;
        default:
          return 0;
      }
    default:
      return window_default_handler(m);
  }
}

void field_view_print(PrintRequest* request, int32_t result) {
  auto* job = static_cast<FieldPrintJob*>(request->data);
  CameraWindowState* s = job ? job->owner : nullptr;
  // Taking the owner out makes the request good for one print; a further completion does nothing
  // until printer_settings_open sets it again.
  if (job) job->owner = nullptr;
  if (!s || result != kPrinterDialogPrint) return;
  // The note carries page_cut_short with the window's state, so a fault during the page can put
  // the view back.
  MessageRequest* note = printing_note_open(&s->level->window, s, page_cut_short);
  const Status printed = field_view_print_page(s, request);
  printing_note_close(note);
  if (printed == STATUS_FAILED) message_show(kTextNoBitmapPrinter);
  else if (printed != STATUS_OK) print_output_failed(request, printed);
}

Status field_view_print_page(CameraWindowState* s, PrintRequest* request) {
  const FbDeviceInfo* info = printer_device();
  if (!info) return STATUS_FAILED;
  FramebufferDevice device;
  fb_device_init(&device);
  device.aspect = 0;
  device.flags &= ~kPrinterFbWide;
  printer_fb_request_set(&device, request);
  const Status opened = info->open(&device, info, 0);
  // Returning here is still free of clean-up, since the view has not been changed yet.
  if (opened != STATUS_OK) return opened;
  const int32_t W = device.head.width, H = device.head.height;
  char heading[kPrintTextSize];
  print_heading_make(s->compositor.entries, s->current_frame, request, heading, sizeof heading);
  if (heading[0]) {
    // The device only points at this local buffer, which lasts until the job has been closed
    // below.
    device.text = heading;
    device.head.control(device.head.target, kFbPrintText, 0);
  }
  // The view fitted to the page while it is composed and the job closed.
  s->print_view_saved = s->view_transform;
  // Raised after the transform is saved: page_cut_short restores the saved one as soon as it sees
  // the flag.
  s->flags |= kCamPrinting;
  CameraPrintPage page{};
  page.device = &device;
  print_marker_unit(W, H, uint32_t(device.aspect), &page.marker_x, &page.marker_y);
  if (s->print_scale) {
    const uint32_t a = s->frame_aspect ? s->frame_aspect : kCamFrameAspectDefault;
    const double field_pixels = std::floor(double(H) * a / (65536 - a));
    // The zoom that gives the wanted pixels across. At 150 dots per inch and a width of 1024 that
    // is 150 * 4 = 600 pixels; on a page 1000 high with the default aspect field_pixels is 1333,
    // so the zoom is about 0.45. The lower limit keeps it above zero.
    const double zoom = std::max(double(s->print_scale) * s->print_field_width / (field_pixels * 256), 0.0001);
    ViewTransform& t = s->view_transform;
    const double now = std::sqrt(t.sin_part * t.sin_part + t.cos_part * t.cos_part);
    // The length of the sine and cosine pair is the present zoom. Scaling all four parts by one
    // factor keeps the rotation and moves the pan along: from 1.5 to 0.45 the factor is 0.3. A
    // zoom of zero is not divided by.
    const double k = now > 0 ? zoom / now : zoom;
    t.tx *= k;
    t.ty *= k;
    t.sin_part *= k;
    t.cos_part *= k;
  }
  camera_view_print_compose(s, &page);
  const Status closed = device.head.control(device.head.target, kFbClose, 0);
  // The view is put back whatever the close answered, and that answer becomes the result of the
  // print.
  page_view_restore(s);
  return closed;
}

void field_view_print_release(CameraWindowState* s) {
  dialog_free(s, kGeometryStoreSize);
  if (FieldPrintJob* job = s->print_job) {
    // An open settings dialog works on the request inside the job, so it is cancelled before the
    // job's memory goes.
    if (job->request.dialog) printer_dialog_cancel(&job->request);
    std::free(job);
    s->print_job = nullptr;
  }
}
