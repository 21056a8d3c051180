// The printer settings dialog: building, layout, the handler and ending.
#include "formats/printer_dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "display/display_state.h"
#include "display/draw_target.h"
#include "display/theme_fonts.h"
#include "display/top_window.h"
#include "foundation/charmap.h"
#include "foundation/key_map.h"
#include "foundation/text_sets.h"
#include "gui/engine_module.h"
#include "gui/gadget_services.h"
#include "gui/key_release.h"
#include "gui/message_codes.h"
#include "gui/theme.h"
#include "gui/window_list.h"
#include "gui/window_paint.h"

namespace {

constexpr uint32_t kDialogFont = 0x102 | THEME_LOOK_DIALOG;
// The highest number that either page input is given as its maximum.
constexpr uint32_t kPageLimit = 30000;
constexpr TextId kPrintCommandText = 0x100B46;  // "Print cmd", the output menu's first entry
constexpr TextId kPostScriptText = 0x100B98;    // "PostScript Level2"
// "Letter", "Legal", "A4", "A4 (LS)", "A3": the paper menu's entries in the order of the papers.
constexpr TextId kPaperTexts[] = {0x100B9A, 0x100B9C, 0x100B9E, 0x100BA0, 0x100BA2};

// The cast holds only while window stays the first member of PrinterDialog.
PrinterDialog* dialog_of(WindowRecord* window) { return reinterpret_cast<PrinterDialog*>(window); }

// A missing text becomes an empty one, so callers can measure it or hand it to a gadget without a
// test.
const char* text_or_empty(TextId id) {
  const char* text = base_text_by_id(id);
  return text ? text : "";
}

// These two tests decide which optional gadgets exist. Building, layout and release all ask them,
// and the flags they read stay the same for the dialog's life, so a gadget is laid out or released
// only if it was built.
bool range_offered(const PrinterDialog* d) { return (d->flags & kPrinterDialogRange) != 0; }
bool plain_offered(const PrinterDialog* d) { return !(d->flags & kPrinterDialogPicture); }

void attach(PrinterDialog* d, GadgetRecord* g) {
  g->next = nullptr;
  g->flags |= GADGET_ACTIVE;
  gadgets_attach(g, &d->window);
}

// Before the window is open there is nothing to paint; a change made by then shows with the first
// full drawing.
void redraw(PrinterDialog* d, GadgetRecord* g) {
  if (d->window.flags & WINDOW_OPEN) window_redraw_rect(&d->window, &g->box.rect);
}

// Shows a text of the request (the outside encoding) in the input, in the internal form.
void input_show(PrinterDialog* d, const char* external) {
  // The text is stored even while no gadgets exist, since the input gadget reads this same buffer
  // when it is built.
  text_decode(external, d->input_text, sizeof d->input_text, nullptr);
  if (!d->built) return;
  input_update(&d->input);
  redraw(d, &d->input.gadget);
}

void number_show(PrinterDialog* d, InputGadget* input) {
  input_update(input);
  redraw(d, &input->gadget);
}

// Used both for a new dialog and after a language change. It needs titles_set to have run, because
// the output menu shows print_command_label, and any earlier gadgets to have been released. What
// the user chose lives in the value records and not in the gadgets, so it survives a rebuild.
void gadgets_build(PrinterDialog* d) {
  WindowRecord* w = &d->window;
  PrintRequest* q = d->request;
  d->output_texts[0] = d->print_command_label;
  d->output_texts[1] = text_or_empty(16653);
  d->output_texts[2] = nullptr;
  // The fields are set one by one so that choice keeps the entry the user picked; the menus and
  // check boxes below are filled the same way.
  d->output_value.value = kPrinterGadgetOutput;
  d->output_value.source_kind = VALUE_ARRAY_RAW;
  d->output_value.source = d->output_texts;
  attach(d, &button_menu_init(&d->output_menu, &d->output_value, w)->gadget);

  // The typed text itself stays in input_text; only the record describing the buffer is made anew.
  d->input_value = TextValue{kPrinterGadgetInput, 0, d->input_text, sizeof d->input_text, kPrintTextSize - 1};
  input_init(&d->input, &d->input_value, w);
  attach(d, &d->input.gadget);

  d->scale_value = GadgetValue{0, 0, VALUE_TEXT_RAW, text_or_empty(11325)};
  label_init(&d->scale_label, &d->scale_value, w);
  d->scale_label.align = LABEL_LEFT | LABEL_VCENTRE;
  attach(d, &d->scale_label.gadget);

  d->paper_value.value = kPrinterGadgetPaper;
  d->paper_value.source_kind = VALUE_ARRAY_RAW;
  for (size_t i = 0; i < std::size(kPaperTexts); ++i) d->paper_texts[i] = text_or_empty(kPaperTexts[i]);
  // The null goes into the sixth place, after the five papers, and ends the menu.
  d->paper_texts[std::size(kPaperTexts)] = nullptr;
  d->paper_value.source = d->paper_texts;
  attach(d, &button_menu_init(&d->paper_menu, &d->paper_value, w)->gadget);

  if (range_offered(d)) {
    d->range_value.value = kPrinterGadgetRange;
    d->range_value.source_kind = VALUE_TEXT_RAW;
    d->range_value.source = text_or_empty(24607);
    control_init(&d->range_box, &d->range_value, w);
    attach(d, &d->range_box.gadget);
    d->first_value.value = kPrinterGadgetFirst;
    d->first_value.maximum = kPageLimit;
    input_init(&d->first_input, &d->first_value, w);
    d->first_input.input_flags |= INPUT_NUMERIC;
    attach(d, &d->first_input.gadget);
    d->end_value = GadgetValue{0, 0, VALUE_TEXT_RAW, text_or_empty(24609)};
    label_init(&d->end_label, &d->end_value, w);
    d->end_label.align = LABEL_LEFT | LABEL_VCENTRE;
    attach(d, &d->end_label.gadget);
    d->last_value.value = kPrinterGadgetLast;
    d->last_value.maximum = kPageLimit;
    input_init(&d->last_input, &d->last_value, w);
    d->last_input.input_flags |= INPUT_NUMERIC;
    attach(d, &d->last_input.gadget);
  }

  d->rows_value.value = kPrinterGadgetRows;
  d->rows_value.source_kind = VALUE_TEXT_RAW;
  d->rows_value.source = text_or_empty(4299);
  control_init(&d->rows_box, &d->rows_value, w);
  attach(d, &d->rows_box.gadget);

  if (plain_offered(d)) {
    d->postscript_value.value = kPrinterGadgetPostScript;
    d->postscript_value.source_kind = VALUE_TEXT_RAW;
    d->postscript_value.source = text_or_empty(kPostScriptText);
    control_init(&d->postscript_box, &d->postscript_value, w);
    attach(d, &d->postscript_box.gadget);
  }

  // Buttons and plain labels carry no choice, so their value records can be replaced whole.
  d->print_value = GadgetValue{kPrinterGadgetPrint, 0, VALUE_TEXT_RAW, text_or_empty(12293)};
  attach(d, &button_exit_init(&d->print_button, &d->print_value, w)->gadget);
  d->cancel_value = GadgetValue{kPrinterGadgetCancel, 0, VALUE_TEXT, text_or_empty(9)};
  attach(d, &button_cancel_init(&d->cancel_button, &d->cancel_value, w)->gadget);
  d->built = true;
  // The request prints the pages the numbers show: 1 and 1 when the dialog opens, the typed
  // ones when it is built again after a language change.
  q->first_page = d->first_value.magnitude;
  q->last_page = d->last_value.magnitude;
  // Takes over the menu's paper even if the user never touches the menu, which would otherwise
  // send no change.
  q->paper = d->paper_value.choice;
}

// The first values of a new dialog: the remembered command (or "lpr") and path, the
// remembered paper, the range 1 to 1 unticked, the rows and PostScript boxes by the flags.
void values_init(PrinterDialog* d) {
  PrintRequest* q = d->request;
  const char* command = printer_remembered_command();
  if (!command[0]) command = "lpr";
  text_decode(command, d->command_copy, sizeof d->command_copy, nullptr);
  text_decode(printer_remembered_path(), d->path_copy, sizeof d->path_copy, nullptr);
  // The request keeps the command in the outside encoding, while command_copy and input_text hold
  // the decoded form that the input edits.
  std::snprintf(q->command, sizeof q->command, "%s", command);
  // All request flags start cleared, which matches output entry 0 (the command) and an unticked
  // range; the large-pages bit is added below, after this reset.
  q->flags = 0;
  d->result = kPrinterDialogPrint;
  d->output_value.choice = 0;
  text_decode(q->command, d->input_text, sizeof d->input_text, nullptr);
  // A remembered paper beyond the menu is held to 4, the last of the five entries.
  d->paper_value.choice = std::min<uint32_t>(printer_remembered_paper(), 4);
  d->range_value.choice = 0;
  d->first_value.magnitude = d->last_value.magnitude = 1;
  d->rows_value.choice = (d->flags & kPrinterDialogLarge) ? 1 : 0;
  if (d->rows_value.choice) q->flags |= kPrintLargePages;
  // A ticked box corresponds to the plain-text bit being clear, as it is after the reset above.
  d->postscript_value.choice = plain_offered(d) ? 1 : 0;
}

// Encodes the title and the menu label into buffers of the dialog, where the window and the output
// menu can keep pointing at them.
void titles_set(PrinterDialog* d) {
  text_encode(text_or_empty(2097208), d->title, sizeof d->title);
  text_encode(text_or_empty(kPrintCommandText), d->print_command_label, sizeof d->print_command_label);
  d->window.title = d->title;
}

// Step 2 of the opening: the window's size from the width of "PostScript Level2" in the
// dialog's font, centred on the screen.
void window_size(PrinterDialog* d) {
  // An empty target serves only for measuring: the font is set on it, and the pop restores the
  // drawing state before the size is worked out.
  DrawTarget measure{};
  pixmap_target_create(0, 0, &measure, &d->window);
  DrawStackEntry entry;
  draw_push(&entry, &measure);
  draw_set_font(kDialogFont);
  Rect r{};
  const char* measured = text_or_empty(kPostScriptText);
  text_extent(measured, uint32_t(std::strlen(measured)), &r);
  draw_pop();
  // For a text 120 wide and 16 high, tw + 30 is 150 and e is 26: the window becomes 300 by 182, or
  // 375 by 234 when the extra row of the page range is offered.
  const int32_t tw = r.x2 - r.x1, e = r.y2 - r.y1 + 10;
  WindowRecord* w = &d->window;
  w->width = range_offered(d) ? 5 * (tw + 30) / 2 : 2 * (tw + 30);
  w->height = range_offered(d) ? 9 * e : 7 * e;
  DisplayGeometry geometry{};
  display_geometry_get(&geometry);
  w->x = (geometry.width - w->width) / 2;
  w->y = (geometry.height - w->height) / 2;
}

// The result is stored first because the release hands it to the completion callback. The record
// is freed when this returns, so a caller must not touch the dialog afterwards.
void dialog_end(PrinterDialog* d, int32_t result) {
  d->result = result;
  printer_dialog_release(d, 0);
}

// A page number edited: the request takes each number typed; once the typing has ended, 0 shows
// as 1 and the other end of the range follows so that first <= last. A number emptied on the way
// to a new one is not put back to 1 under the caret, where the digits typed next would land in
// front of it.
void page_edited(PrinterDialog* d, bool first) {
  PrintRequest* q = d->request;
  NumberValue& own = first ? d->first_value : d->last_value;
  NumberValue& other = first ? d->last_value : d->first_value;
  InputGadget* own_input = first ? &d->first_input : &d->last_input;
  InputGadget* other_input = first ? &d->last_input : &d->first_input;
  if (!(own_input->input_flags & INPUT_ENDED)) {
    // While the typing goes on, the other end of the range is left alone: on the way to 12 the
    // field shows 1, which must not pull the last page down.
    if (own.magnitude != 0) (first ? q->first_page : q->last_page) = own.magnitude;
    return;
  }
  // Taken off so that the end of one edit is handled once.
  own_input->input_flags &= ~INPUT_ENDED;
  if (own.magnitude == 0) {
    own.magnitude = 1;
    number_show(d, own_input);
  }
  // The end just edited wins: with a last page of 5, entering 12 as the first page makes it 12 to
  // 12; with a first page of 7, entering 3 as the last makes it 3 to 3.
  if (first ? other.magnitude < own.magnitude : other.magnitude > own.magnitude) {
    other.magnitude = own.magnitude;
    number_show(d, other_input);
    (first ? q->last_page : q->first_page) = own.magnitude;
  }
  (first ? q->first_page : q->last_page) = own.magnitude;
}

// Switches the one input between command and path. The text being left is saved in its copy and
// the other copy goes to the request, so switching to the file and back brings an edited command
// back as it was typed.
void output_changed(PrinterDialog* d) {
  PrintRequest* q = d->request;
  const bool to_file = (q->flags & kPrintToFile) != 0;
  const uint32_t choice = d->output_value.choice;
  if (choice == 0 && to_file) {
    std::memcpy(d->path_copy, d->input_text, sizeof d->path_copy);
    text_encode(d->command_copy, q->command, sizeof q->command);
  } else if (choice == 1 && !to_file) {
    std::memcpy(d->command_copy, d->input_text, sizeof d->command_copy);
    text_encode(d->path_copy, q->command, sizeof q->command);
  } else {
    // Choosing the entry already in force must not swap, or the copy saved earlier would overwrite
    // the text now in the input.
    return;
  }
  // Each branch above was entered with the bit opposite to the choice, so a flip is enough to
  // bring them together.
  q->flags ^= kPrintToFile;
  input_show(d, q->command);
}

// Every change of a gadget ends here, and Return and the keys come here with a button's number, so
// that each way of printing passes the same checks. After the print or cancel case the dialog may
// be freed; nothing reads it past that point.
void changed(PrinterDialog* d, uint32_t id) {
  PrintRequest* q = d->request;
  auto flag = [q](uint32_t bit, bool set) { q->flags = set ? q->flags | bit : q->flags & ~bit; };
  switch (id) {
    case kPrinterGadgetOutput:
      output_changed(d);
      break;
    case kPrinterGadgetInput:
      text_encode(d->input_text, q->command, sizeof q->command);
      // Return in the command or path prints, as it does anywhere else in the dialog.
      if ((d->input.input_flags & INPUT_ENDED) && input_handed_in(&d->input)) {
        // Cleared before the call, since a successful print frees the dialog, and with an empty
        // command the dialog stays open and must not see the same Return again.
        d->input.input_flags &= ~INPUT_ENDED;
        changed(d, kPrinterGadgetPrint);
      }
      break;
    case kPrinterGadgetRows:
      flag(kPrintLargePages, d->rows_value.choice != 0);
      break;
    case kPrinterGadgetPostScript:
      // The box offers PostScript while the flag asks for plain text, hence the inverted test.
      flag(kPrintPlainText, d->postscript_value.choice == 0);
      break;
    case kPrinterGadgetRange:
      flag(kPrintPageRange, d->range_value.choice != 0);
      break;
    case kPrinterGadgetFirst:
    case kPrinterGadgetLast:
      // Without the range the two inputs were never built, and page_edited would update and redraw
      // them.
      if (range_offered(d)) page_edited(d, id == kPrinterGadgetFirst);
      break;
    case kPrinterGadgetPrint:
      // With an empty command or path the button does nothing and the dialog stays open.
      if (!q->command[0]) break;
      // The rows follow from the large-pages bit and are filled in only at this point, when the
      // choice is final.
      q->rows = (q->flags & kPrintLargePages) ? 100 : 50;
      dialog_end(d, kPrinterDialogPrint);
      break;
    case kPrinterGadgetCancel:
      dialog_end(d, kPrinterDialogCancelled);
      break;
    case kPrinterGadgetPaper:
      q->paper = d->paper_value.choice;
      break;
    default:
      break;
  }
}

// "ok" prints and "cancel" or "close" cancels, as the buttons do, on the key's release after its
// press in this dialog (key_release.h).
void key_taken(PrinterDialog* d, MessageRecord* m) {
  KeyPayload* k = key_payload(m);
  const uint32_t action = keymap_lookup(KeyInput{k->key_code, k->ascii, 0, m->flags}, 0);
  const bool ok = action == action_by_name("ok");
  // A key bound to another action leaves key_armed as it is.
  if (!ok && action != action_by_name("cancel") && action != action_by_name("close")) return;
  if (key_release_armed(m, &d->key_armed)) changed(d, ok ? kPrinterGadgetPrint : kPrinterGadgetCancel);
}

// Places a gadget in a row: x1 to x2, vertically centred in the band top..top + height.
void place(GadgetRecord* g, int32_t x1, int32_t x2, int32_t top, int32_t height) {
  // A gadget taller than its row is cut to the row. One of height 20 in a band of 30 from 10 lies
  // at 15 to 35. A right edge left of x1 gives an empty width, not a negative one.
  const int32_t h = std::min(g->box.min_height, height);
  const int32_t y = top + (height - h) / 2;
  g->box.rect = {x1, y, std::max(x1, x2), y + h};
}

}  // namespace

// Works in two passes: first the height of each of the six rows and the gap between them, then the
// places across each row. It runs after a build and on every resize; a resize that arrives between
// the window's opening and the build finds built unset and does nothing.
void printer_dialog_layout(PrinterDialog* d) {
  if (!d->built) return;
  WindowRecord* w = &d->window;
  const int32_t W = w->width, H = w->height;
  // The margin follows the font through the check box: a box 24 high gives 8, and it never falls
  // below 4.
  const int32_t m = std::max(4, d->rows_box.gadget.box.min_height / 3);
  auto tallest = [](std::initializer_list<const GadgetRecord*> gadgets) {
    int32_t h = 0;
    for (const GadgetRecord* g : gadgets) h = std::max(h, g->box.min_height);
    return h;
  };
  // One height for each row from top to bottom; 0 marks a row that is not offered, which then
  // takes neither space nor a gap.
  int32_t heights[6] = {
      tallest({&d->output_menu.gadget, &d->input.gadget}),
      tallest({&d->scale_label.gadget, &d->paper_menu.gadget}),
      range_offered(d) ? tallest({&d->range_box.gadget, &d->first_input.gadget, &d->end_label.gadget,
                                  &d->last_input.gadget})
                       : 0,
      d->rows_box.gadget.box.min_height,
      plain_offered(d) ? d->postscript_box.gadget.box.min_height : 0,
      tallest({&d->print_button.gadget, &d->cancel_button.gadget}) + 4,
  };
  int32_t used = 2 * m, rows = 0;
  for (int32_t h : heights) {
    used += h;
    rows += h > 0;
  }
  // The spare height is shared between the rows: at H = 234 with 164 used by six rows, the gap is
  // 70 / 5 = 14. A window too short still gets 2, and a single row avoids a division by zero.
  const int32_t gap = rows > 1 ? std::max(2, (H - used) / (rows - 1)) : 0;
  int32_t top[6], y = m;
  for (int i = 0; i < 6; ++i) {
    top[i] = y;
    if (heights[i] > 0) y += heights[i] + gap;
  }
  const int32_t right = W - m;
  int32_t x = m + d->output_menu.gadget.box.min_width + 4;
  place(&d->output_menu.gadget, m, x, top[0], heights[0]);
  place(&d->input.gadget, x + m, right, top[0], heights[0]);
  x = m + d->scale_label.gadget.box.min_width;
  place(&d->scale_label.gadget, m, x, top[1], heights[1]);
  place(&d->paper_menu.gadget, x + m, x + m + d->paper_menu.gadget.box.min_width + 4, top[1], heights[1]);
  if (range_offered(d)) {
    // A page number gets a sixth of the inner width, or its minimum if that is more.
    const int32_t number_width = std::max(d->first_input.gadget.box.min_width, (W - 2 * m) / 6);
    x = m + d->range_box.gadget.box.min_width;
    place(&d->range_box.gadget, m, x, top[2], heights[2]);
    place(&d->first_input.gadget, x + m, x + m + number_width, top[2], heights[2]);
    // From the range box's end this skips a margin, the first number and two more margins. With m
    // = 8, the box ending at 88 and numbers 59 wide, the first number spans 96 to 155 and the
    // label starts at 171.
    x += 3 * m + number_width;
    place(&d->end_label.gadget, x, x + d->end_label.gadget.box.min_width, top[2], heights[2]);
    x += d->end_label.gadget.box.min_width + m;
    place(&d->last_input.gadget, x, x + number_width, top[2], heights[2]);
  }
  place(&d->rows_box.gadget, m, right, top[3], heights[3]);
  if (plain_offered(d)) place(&d->postscript_box.gadget, m, right, top[4], heights[4]);
  // Both buttons share the width of the wider one plus 8, so they stay equal in every language.
  const int32_t button_width =
      std::max(d->print_button.gadget.box.min_width, d->cancel_button.gadget.box.min_width) + 8;
  // The button row is measured from the window's bottom, not from top[5], so it stays inside a
  // window too short for the other rows.
  const int32_t bottom = H - m - heights[5];
  place(&d->cancel_button.gadget, right - button_width, right, bottom, heights[5]);
  place(&d->print_button.gadget, right - 2 * button_width - m, right - button_width - m, bottom, heights[5]);

  // The gadgets are updated only after all rectangles are set, and the window is painted once at
  // the end.
  button_update(&d->output_menu);
  input_update(&d->input);
  label_update(&d->scale_label);
  button_update(&d->paper_menu);
  if (range_offered(d)) {
    control_update(&d->range_box);
    input_update(&d->first_input);
    label_update(&d->end_label);
    input_update(&d->last_input);
  }
  control_update(&d->rows_box);
  if (plain_offered(d)) control_update(&d->postscript_box);
  button_update(&d->print_button);
  button_update(&d->cancel_button);
  if (w->flags & WINDOW_OPEN) {
    const Rect all{0, 0, W, H};
    window_redraw_rect(w, &all);
  }
}

Status printer_dialog(PrintRequest* request, uint32_t flags) {
  if (!request) return STATUS_OK;
  if (flags & kPrinterDialogRebuild) {
    auto* d = static_cast<PrinterDialog*>(request->dialog);
    if (!d) return STATUS_OK;
    // The titles come before the gadgets because the rebuilt output menu points at the new label.
    titles_set(d);
    if (d->window.flags & WINDOW_OPEN) x11_window_title_set(&d->window);
    printer_dialog_release(d, 1);
    gadgets_build(d);
    printer_dialog_layout(d);
    return STATUS_OK;
  }
  // A dialog still open on this request is ended as cancelled first, so its completion callback
  // runs before the new one is made.
  if (request->dialog) printer_dialog_close(request);
  // A missing clipboard window counts as a failure to open, just as missing memory does. The
  // zeroed record matters: built starts false and the value records start empty.
  auto* d = clipboard_window_get() ? static_cast<PrinterDialog*>(std::calloc(1, sizeof(PrinterDialog))) : nullptr;
  if (!d) {
    if (request->completion) request->completion(request, kPrinterDialogFailed);
    return STATUS_OK;
  }
  d->request = request;
  // Only the bits that shape the dialog are kept; the rebuild bit is an order for a single call.
  d->flags = flags & (kPrinterDialogPicture | kPrinterDialogLarge | kPrinterDialogRange);
  WindowRecord* w = &d->window;
  window_init(w);
  w->style = THEME_LOOK_DIALOG;
  w->handler = printer_dialog_handler;
  w->owner = static_cast<WindowRecord*>(request->parent);
  w->flags |= WINDOW_SIZE_MESSAGES;
  // The size and position must be known before window_open, and the gadgets are built only after
  // it has succeeded.
  window_size(d);
  values_init(d);
  titles_set(d);
  request->dialog = d;
  window_add(w);
  if (window_open(w) != STATUS_OK) {
    // No gadgets exist yet, so taking the window off the list and freeing the record undoes
    // everything. The request's pointer is cleared before the callback, which then finds no
    // dialog.
    window_remove(w);
    std::free(d);
    request->dialog = nullptr;
    if (request->completion) request->completion(request, kPrinterDialogFailed);
    return STATUS_OK;
  }
  gadgets_build(d);
  printer_dialog_layout(d);
  return STATUS_OK;
}

void printer_dialog_release(PrinterDialog* d, int keep) {
  // The test lets a release follow a release: a rebuild in two messages drops the gadgets with the
  // first, and the second passes through here again before building.
  if (d->built) {
    button_release(&d->output_menu);
    input_release(&d->input);
    label_release(&d->scale_label);
    button_release(&d->paper_menu);
    if (range_offered(d)) {
      control_release(&d->range_box);
      input_release(&d->first_input);
      label_release(&d->end_label);
      input_release(&d->last_input);
    }
    control_release(&d->rows_box);
    if (plain_offered(d)) control_release(&d->postscript_box);
    button_release(&d->print_button);
    button_release(&d->cancel_button);
    // The window must not keep pointers to gadgets that have just been released.
    d->window.gadgets = nullptr;
    d->window.focus_gadget = nullptr;
    d->built = false;
  }
  if (keep) return;
  // Both are copied out because the record is freed before the callback runs. The callback comes
  // last, with the request already free of its dialog, so it may open a new one.
  PrintRequest* request = d->request;
  const int32_t result = d->result;
  window_remove(&d->window);
  std::free(d);
  request->dialog = nullptr;
  if (request->completion) request->completion(request, result);
}

void printer_dialog_close(PrintRequest* request) {
  if (!request) return;
  auto* d = static_cast<PrinterDialog*>(request->dialog);
  if (!d) {
    if (request->completion) request->completion(request, kPrinterDialogCancelled);
    return;
  }
  dialog_end(d, kPrinterDialogCancelled);
}

int printer_dialog_handler(MessageRecord* m) {
  PrinterDialog* d = dialog_of(m->target);
  switch (m->code) {
    case MSG_CHANGED: {
      uint32_t id;
      // The payload is copied as bytes, so the number needs no particular alignment there.
      std::memcpy(&id, m->payload, sizeof id);
      changed(d, id);
      return 0;
    }
    case MSG_KEY:
      key_taken(d, m);
      return 0;
    case MESSAGE_RESIZED:
      printer_dialog_layout(d);
      return 0;
    case MSG_CLOSE_REQUEST:
    case MSG_CLOSE:
      dialog_end(d, kPrinterDialogCancelled);
      return 0;
    case MSG_REBUILD:
      // A rebuild comes in two kinds: with the release bit the gadgets are only dropped, otherwise
      // they are built again with the texts now in force.
      if (m->flags & REBUILD_RELEASE)
        printer_dialog_release(d, 1);
      else
        printer_dialog(d->request, d->flags | kPrinterDialogRebuild);
      return 0;
    default:
      return 0;
  }
}
