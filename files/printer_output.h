// The one printer output of the program: a print job written as a PostScript Level 2 document
// (or, in plain-text mode, as lines of text) on a grid of character columns and text rows, into
// a temporary file handed to the user's print command when the job ends, or into a file the
// user names. Callers build each row in a buffer of one byte a column, place decorations
// (ps_page.h) and print the row. One job at a time; main thread only. The print command runs
// beside the program, which goes on answering while it prints.
#pragma once
#include <cstdint>

#include "foundation/status.h"

// Request flags
constexpr uint32_t kPrintToFile = 0x1;
constexpr uint32_t kPrintPlainText = 0x2;
constexpr uint32_t kPrintLargePages = 0x10;  // 100 rows
constexpr uint32_t kPrintPageRange = 0x20;
// Open mode: a file output is appended to.
constexpr uint32_t kPrintAppend = 0x2;
constexpr uint32_t kPaperA4Landscape = 3;
constexpr int kPrintTextSize = 256;

struct PrintRequest {
  void (*completion)(PrintRequest* request, int32_t result);
  void* data;
  void* parent;
  int32_t columns;  // set by printer_open
  int32_t rows;     // text rows of a page (50 or 100)
  void* dialog;
  char command[kPrintTextSize];  // the print command, or the output path when printing to a file
  uint32_t flags;
  uint32_t first_page, last_page;
  uint32_t paper;  // 0 Letter, 1 Legal, 2 A4, 3 A4 landscape, 4 A3
};

// Opens the output for a job and sets the request's columns and rows. A symbolic link at the
// output path is written through (the file it leads to is replaced, the link stays). 0; 9 while
// a job is open; 14 when the file cannot be opened or something other than a regular file is at
// its path or at the end of its links;
// 1008 when the temporary file cannot be made. Without a request: plain text, 70 columns and 50
// rows, to the first printer device that opens (14 when none does).
Status printer_open(PrintRequest* request, uint32_t mode);
// Prints one text row (bytes already in the printer's character set). Nothing without a job.
void printer_text_line(const char* text);
void printer_end_page();
// Finishes the document and closes the output; for the print command, starts it on the
// temporary file (as its one argument, never parsed by the shell) without waiting for it: the
// file is deleted when the command ends, and its status is taken when the printer is next used.
// 0, or 1008 when the job could not be written whole (a full disk): it is logged, a file output
// keeps what it held before and the temporary file is deleted unprinted. A print command that
// fails is only logged.
Status printer_close();
// Ends a job its caller was cut short in (a fault caught while it printed, also inside the job's
// close): the output is closed unprinted, the job's temporary file or the file beside the output
// file deleted, so that the printer takes the next job. Nothing without a job.
void printer_abandon();
// Converts a text of the program into the printer's character set (ISO Latin-1 with the accent
// escapes resolved in PostScript mode). 0, or 41487 when the output was filled.
Status printer_text_convert(const char* text, char* destination, uint32_t capacity);
// The print command of the last job ("" when none, or after one the shell could not run, once
// it has ended), the output path as typed and the paper of the last job: what the next settings
// dialog offers.
const char* printer_remembered_command();
const char* printer_remembered_path();
uint32_t printer_remembered_paper();
// The printer devices plain text without a request goes to, in order, separated by ':'; an
// empty list restores the default "/dev/usb/lp0:/dev/lp0".
void printer_devices_set(const char* list);
// The printer distortion percent of the configuration (stretches image pages vertically).
void printer_distortion_set(int32_t percent);
