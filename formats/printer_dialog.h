// The printer settings dialog: before each print job the printing window opens it on its
// PrintRequest. The user chooses the print command or an output file, edits the command or the
// path, picks the paper, the rows per page and, where offered, a page range and plain text, and
// confirms with "Print" or leaves with "Cancel". Every choice goes into the request at once;
// when the dialog ends, the request's completion callback gets 0 (print) or 10 (cancelled or
// closed), or 14 when the dialog could not open. An ordinary engine window; no loop of its own.
#pragma once
#include <cstdint>

#include "display/window_record.h"
#include "files/printer_output.h"
#include "files/printer_requests.h"
#include "gui/button.h"
#include "gui/check_box.h"
#include "gui/gadget_value.h"
#include "gui/label.h"
#include "gui/text_input.h"

// The dialog's flags and results are in files/printer_requests.h, for the windows that print.

// Gadget numbers, sent with every change of the gadget's value.
enum PrinterDialogGadget : uint32_t {
  kPrinterGadgetOutput = 1,
  kPrinterGadgetInput = 2,
  kPrinterGadgetRows = 3,
  kPrinterGadgetPostScript = 4,
  kPrinterGadgetRange = 5,
  kPrinterGadgetFirst = 6,
  kPrinterGadgetLast = 7,
  kPrinterGadgetPrint = 8,
  kPrinterGadgetCancel = 9,
  kPrinterGadgetPaper = 10,
};

struct PrinterDialog {
  WindowRecord window;  // first: the engine's window is the record
  ButtonGadget output_menu;
  GadgetValue output_value;
  InputGadget input;
  TextValue input_value;
  char input_text[kPrintTextSize];  // internal text form
  LabelGadget scale_label;
  GadgetValue scale_value;
  ButtonGadget paper_menu;
  GadgetValue paper_value;
  CheckBoxGadget range_box;
  GadgetValue range_value;
  InputGadget first_input;
  NumberValue first_value;
  LabelGadget end_label;
  GadgetValue end_value;
  InputGadget last_input;
  NumberValue last_value;
  CheckBoxGadget rows_box;
  GadgetValue rows_value;
  CheckBoxGadget postscript_box;
  GadgetValue postscript_value;
  ButtonGadget print_button;
  GadgetValue print_value;
  ButtonGadget cancel_button;
  GadgetValue cancel_value;
  // The command and the output path, swapped into the input when the output menu changes.
  char command_copy[kPrintTextSize];
  char path_copy[kPrintTextSize];
  char title[20];
  char print_command_label[20];
  const char* output_texts[3];
  const char* paper_texts[6];  // the paper menu's entries, null-ended
  uint32_t flags;  // the dialog flags it was opened with
  int32_t result;
  bool built;
  bool key_armed;  // "ok", "cancel" or "close" pressed in the dialog; its release acts
  PrintRequest* request;
};

// Opens the dialog on the request (flags kPrinterDialog*). Answers 0; a dialog that cannot
// open reports 14 through the completion callback.
Status printer_dialog(PrintRequest* request, uint32_t flags);
// Ends an open dialog as cancelled; without one, tells the completion callback 10 directly.
void printer_dialog_close(PrintRequest* request);
int printer_dialog_handler(MessageRecord* message);
// Releases the gadgets; unless keep, also closes the window, frees the record and calls the
// request's completion callback with the result.
void printer_dialog_release(PrinterDialog* dialog, int keep);
void printer_dialog_layout(PrinterDialog* dialog);
