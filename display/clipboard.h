// Clipboard and selections: texts exchanged with other programs through the X selections
// PRIMARY (the text selected last) and CLIPBOARD (the text copied). The program keeps a copy of
// what it offers, claims the selection for the clipboard window, answers other programs' requests
// while the event translation meets them, and fetches the other program's text on paste. Texts
// are held in the internal form and converted to the display's encoding at the border.
#pragma once
#include <cstdint>

#include "display/window_record.h"

constexpr int32_t CLIPBOARD_PRIMARY = 0;
constexpr int32_t CLIPBOARD_CLIPBOARD = 1;

// Offers the text as the selection (which 1 CLIPBOARD, 0 PRIMARY). An empty text is kept but does
// not claim the selection. Text from password fields must never be handed here.
void clipboard_set(const char* text, int32_t length, int32_t which);
// The text to paste, or none; valid until the next set or paste of the same selection.
const char* clipboard_paste(int32_t which);
void clipboard_buffers_free();
// The engine window that owns the selections and receives their traffic.
void clipboard_window_set(WindowRecord* window);

// Interns the selection atoms once (a window opens).
void clipboard_atoms_intern(Display* display);
// Forgets the buffers and the atoms (engine start).
void clipboard_state_reset();
// Answers another program's SelectionRequest.
void clipboard_request_answer(const XSelectionRequestEvent* request, InputRecord* record);
// Another program took a selection.
void clipboard_selection_lost(const XSelectionClearEvent* clear, InputRecord* record);
