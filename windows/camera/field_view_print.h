// Printing the camera field view: the small dialog that asks whether the field is printed at a
// fixed size (a field width and a scale in dots per inch), the printer settings dialog after it,
// and the page: the frame composed once at the page's resolution through the view's own
// compositor, with the field frame and the row's overlays, under a heading line.
#pragma once
#include <cstdint>

#include "display/window_record.h"
#include "files/printer_output.h"
#include "foundation/status.h"
#include "gui/button.h"
#include "gui/check_box.h"
#include "gui/label.h"
#include "gui/text_input.h"
#include "windows/camera/camera_window_state.h"

// Gadget commands of the dialog.
constexpr uint32_t kPrintFixedSize = 1, kPrintFieldWidth = 2, kPrintScale = 3, kPrintGo = 4,
                   kPrintCancel = 5;
// The field width in 1/256 field units: 1 to 99999.0.
constexpr uint32_t kPrintWidthMax = 25599744;

struct FieldPrintDialog {
  WindowRecord window;  // first: the engine's window is the record
  CameraWindowState* owner;
  CheckBoxGadget fixed_size;
  GadgetValue fixed_value;
  InputGadget width_input;
  TextValue width_value;
  char width_text[16];
  LabelGadget scale_label;
  GadgetValue scale_label_value;
  InputGadget scale_input;
  NumberValue scale_value;
  ButtonGadget print, cancel;
  GadgetValue print_value, cancel_value;
  uint32_t field_width;  // 1/256
  bool built, armed;
  bool print_pending;  // a value typed and ended with the Print key: printed on the next idle pass
};

// The pending print of the window: the printer request and its owner.
struct FieldPrintJob {
  PrintRequest request;
  CameraWindowState* owner;
};

// Opens the dialog centred on the camera window (an open one is closed first).
void field_view_print_dialog(CameraWindowState* state);
Status field_view_print_dialog_build(CameraWindowState* state, int32_t x, int32_t y, bool rebuild);
void field_view_print_dialog_layout(FieldPrintDialog* dialog);
int field_view_print_handler(MessageRecord* message);
// Closes the dialog, remembering its size (and its values when asked).
void field_view_print_dialog_close(CameraWindowState* state);
// The Print button: the values taken, the dialog closed and the printer settings dialog opened.
void field_view_print_start(CameraWindowState* state);
// On the window's idle pass: Print for a value that was ended with the Print button's key.
void field_view_print_pending(CameraWindowState* state);
// The completion of the printer settings dialog: prints the page unless cancelled.
void field_view_print(PrintRequest* request, int32_t result);
// The page itself on an open print request (no dialog): 0; 8 without the printer device; the
// printer's status when its output does not open or the job could not be written whole.
Status field_view_print_page(CameraWindowState* state, PrintRequest* request);
// The marker unit of the overlays on a page of width x height dots whose aspect fraction is
// aspect: a 25th of the width, at least 16, and across the same in the page's proportion.
void print_marker_unit(int32_t width, int32_t height, uint32_t aspect, double* mu_x, double* mu_y);
// Reading a typed field width: the old width when it does not parse, kept within 1..max.
uint32_t print_field_width_read(const char* text, uint32_t old_width);
// Frees what the window's printing holds (at the window's close).
void field_view_print_release(CameraWindowState* state);
