// The printer's one state record, shared by the output and the page drawing.
#pragma once
#include <climits>
#include <cstdint>
#include <cstdio>

#include "files/printer_output.h"

constexpr uint32_t kPrintPrologDone = 0x4;
constexpr uint32_t kPrintRotated = 0x8;  // the image page is turned by a quarter
constexpr int kPrintStopLimit = 160;
constexpr int kPrintDeviceListSize = 256;

struct PrinterState {
  FILE* out;  // null: no job open
  bool temporary;
  char temp_path[64];
  // An output file is written beside its place ("<name>.tmp<pid>") and renamed over it at the
  // end, so that a good file there stays whole until the job is. The place is the file a
  // symbolic link at the typed path leads to.
  char file_path[PATH_MAX];
  char file_temp_path[PATH_MAX + 32];
  char command[kPrintTextSize];
  char output_path[kPrintTextSize];
  uint32_t remembered_paper;
  uint32_t mode;  // request flags and kPrintPrologDone
  uint32_t paper;
  int32_t columns, rows;
  int32_t width, height;  // printable area in points
  int32_t page_counter;
  uint32_t first_page, last_page;
  bool in_range;
  int32_t document_page;
  int32_t page_total;
  int32_t row;  // row position: 0 while no page is begun
  uint16_t stops[kPrintStopLimit];
  int32_t stop_count;
  int32_t line_width;
  int32_t image_width, image_height;  // of an image page, in pixels of half a point
  int32_t fill_aspect;                // of the last page-filling image page
  int32_t distortion;                 // percent, from the configuration
  char devices[kPrintDeviceListSize]; // printer devices of plain text, separated by ':'
};

PrinterState* printer_state();
inline bool printer_postscript(const PrinterState* s) { return s->out && !(s->mode & kPrintPlainText); }
// Begins a page: the prolog once a job, the page set-up for a page in range.
Status ps_prolog();
// Writes the end of a begun page.
void ps_page_end();
inline bool printer_page_in_range(const PrinterState* s) {
  return uint32_t(s->page_counter) >= s->first_page && uint32_t(s->page_counter) <= s->last_page;
}
