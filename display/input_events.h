// Input events: reads X events and turns each into one engine input message (MessageRecord) for
// the engine window it belongs to, folding runs of pointer motion, exposures, size changes,
// wheel clicks and wheel keys into one message. On the way it feeds the input methods, answers
// selection traffic, repaints exposed areas through the engine, keeps the program's own resize
// drag going and reads tablet pressure. The key codes it produces are those the key map
// (foundation/key_map.h) is indexed by.
#pragma once
#include <cstdint>

#include "display/window_record.h"

// Reads the next event into the input record's event buffer and marks it waiting; while engine
// timers run it returns after a 2 ms pause when nothing is queued.
void event_next();
// Fills the message from the next events: 0 when it holds an event for a window, 8 when no event
// is left (a nonzero stop always answers 8).
Status event_translate(MessageRecord* message, InputRecord* record, int32_t stop);
// The display framebuffer's full-screen window, the X window of the engine window it plays for
// and the display it lies on (all none when it goes).
void event_output_window_set(Window output_window, Window owner_window, Display* display);
// Makes the record the one the translation works on and clears its platform part, the last wheel
// time, the current tablet, the selection buffers and atoms.
void event_state_reset(InputRecord* record);
// Empties the ring of texts typed with the last keys.
void key_ring_clear();

// The input record events are read into (the engine's, once event_state_reset has run).
InputRecord* input_record();
