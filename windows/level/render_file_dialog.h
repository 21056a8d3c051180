// The "Render file" dialog: the user picks a folder, one of three numbered picture-sequence
// types (BMP, TGA, JPEG) and whether a soundtrack goes with them, and "Save" starts the quick
// export of an x-sheet's frames. The x-sheet window opens it with the x-sheet to export and two
// values it passes on to the export unchanged (the first and the end frame), and closes it when
// it goes away. The choices of an export are remembered for the rest of the run.
#pragma once
#include <cstdint>

#include "display/window_record.h"
#include "foundation/status.h"
#include "gui/button.h"
#include "gui/check_box.h"
#include "gui/label.h"
#include "gui/text_input.h"

struct XsheetRecord;

constexpr int32_t kRenderFolderBytes = 256;
// Gadget commands.
constexpr uint32_t kRenderFolder = 1, kRenderType = 2, kRenderSound = 3, kRenderSave = 4, kRenderCancel = 5;
// The type byte: the type in the low 7 bits, 0x80 without soundtrack.
constexpr uint8_t kRenderNoSound = 0x80;

using RenderExportFn = void (*)(XsheetRecord* xsheet, const char* path, uint32_t format, uint32_t first_frame,
                                uint32_t end_frame);

struct RenderFileDialog {
  WindowRecord window;  // first: the engine's window is the record
  char folder[kRenderFolderBytes];
  XsheetRecord** xsheet;      // read when the export starts
  uint32_t value1, value2;    // passed on to the export
  bool export_pending;        // the export starts at closing
  bool built;
  bool key_armed;             // the press of an "ok" or "cancel" key was seen
  int32_t placement;          // the remembered placement code
  int32_t frame, gap;
  RenderExportFn export_frames;  // xsheet_export_frames
  const char* type_texts[4];
  LabelGadget folder_label, type_label;
  GadgetValue folder_label_value, type_label_value;
  InputGadget folder_input;
  TextValue folder_value;
  ButtonGadget type_choice;
  GadgetValue type_value;
  CheckBoxGadget sound_box;
  GadgetValue sound_value;
  ButtonGadget save_button, cancel_button;
  GadgetValue save_value, cancel_value;
};

// Builds and opens the dialog (rebuild 0), or rebuilds its gadgets with the present texts
// (rebuild 1): 0, or 14 when the window cannot be opened.
Status render_file_open(RenderFileDialog* dialog, XsheetRecord** xsheet, WindowRecord* owner, uint32_t value1,
                        uint32_t value2, int32_t rebuild);
int render_file_handler(MessageRecord* message);
// Closes the dialog when it is open: keep 0 takes the choices (and exports when asked), keep 1
// only releases the gadgets.
void render_file_close(RenderFileDialog* dialog, int32_t keep);
void render_file_finish(RenderFileDialog* dialog, int32_t keep);
void render_file_layout(RenderFileDialog* dialog);

// The type byte of the present choices.
uint8_t render_file_type_byte(const RenderFileDialog* dialog);
// Starts the export of the x-sheet into the folder with the type byte.
void render_file_export(const RenderFileDialog* dialog, uint8_t type_byte);
// The remembered choices: the type byte (0xFF at start: no type, no soundtrack) and the folder.
uint8_t render_file_remembered_type();
const char* render_file_remembered_folder();
// Forgets the remembered choices (the state at start).
void render_file_memory_reset();
