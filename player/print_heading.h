// What the windows that print a composed frame share: the heading line of the page (the movie,
// scene, x-sheet and frame, or the movie and frame for several scenes) in the printer's
// characters, the "Printing..." note shown while the page is made (and what a fault that cuts
// the print short puts back), and the message that the printer's output could not be opened or
// its job not written.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct CompositorEntry;
struct MessageRequest;
struct PrintRequest;
struct WindowRecord;

// The heading of frame (counted from 0) for the entries' first x-sheet, at most a line of the
// request's page; empty when no entry has an x-sheet.
void print_heading_make(CompositorEntry* entries, uint32_t frame, const PrintRequest* request,
                        char* out, uint32_t capacity);
// "Printing..." in a message window without buttons (drawn at once: the printing holds the main
// loop); none when it cannot be opened, and printing goes on. It begins the print under way (one
// at a time): cut_short, when given, is called with data should a fault cut the print short, to
// put back what the window holds only while it prints.
MessageRequest* printing_note_open(WindowRecord* parent, void* data, void (*cut_short)(void* data) = nullptr);
// Ends the print under way: its note (none when it did not open) is closed.
void printing_note_close(MessageRequest* note);
// A fault cut the print under way short (the program caught it and goes on): its job is
// abandoned (printer_abandon), its note closed and its window's cut_short called. Nothing when
// no print is under way, beyond abandoning an open job.
void printing_cut_short();
// Tells the user that the request's output did not open or its job could not be written whole
// (status 1008, a full disk), so nothing was printed: for "To file", that the file (named as
// typed) could not be opened, or written; else that the print command's job could not be made.
void print_output_failed(const PrintRequest* request, Status status);
