// The frame-number ruler: a gadget that shows one number slot a frame along one axis and
// scrolls with an x-sheet table. Labels thin out to every 2nd, 4th or 8th frame when they do not
// fit; dragging the ruler or turning the wheel over it scrolls the table through a value message
// to the owner; the table's cursor row and a marked frame range are shown in its slots.
#pragma once
#include <cstdint>

#include "foundation/rect.h"
#include "gui/gadget.h"

struct XsheetTable;

// The value record a ruler shares with its owner: word 0 the record's identifier, word 1 the
// first frame shown, word 3 the pixel offset of that frame.
struct RulerValue {
  uint32_t id;
  uint32_t first_frame;
  uint32_t reserved;
  int32_t offset;
};

struct FrameRuler {
  GadgetRecord gadget;
  void (*label_text)(FrameRuler* ruler, uint32_t frame, char* text);
  XsheetTable* table;
  uint32_t first_frame;
  int32_t number_offset;
  int32_t lead;
  int32_t first_offset;
  int32_t spacing;
  int32_t drag_last;
  int32_t frame, frame_scaled;
  uint32_t text_code;
  uint32_t ruler_flags;
  uint32_t label_mask;
  uint32_t block_start;
  uint32_t mark_first, mark_last;
  int32_t label_box[9][6];
};

constexpr uint32_t kRulerAlongX = 0x1, kRulerBoxesValid = 0x2, kRulerNoRoom = 0x8,
                   kRulerEdgeLeft = 0x10, kRulerEdgeTop = 0x20, kRulerEdgeRight = 0x40,
                   kRulerEdgeBottom = 0x80;

FrameRuler* frame_ruler_create(FrameRuler* ruler, RulerValue* value, WindowRecord* window);
void frame_ruler_detach(FrameRuler* ruler);
int frame_ruler_handler(MessageRecord* message, GadgetRecord* gadget);
void frame_ruler_update(FrameRuler* ruler, const Rect* rect);
Status frame_ruler_relayout(FrameRuler* ruler);
void frame_ruler_release(FrameRuler* ruler);
void frame_ruler_mark(FrameRuler* ruler, uint32_t first, uint32_t last);
void frame_ruler_fit_labels(FrameRuler* ruler, uint32_t block_start);
void frame_ruler_measure_label(FrameRuler* ruler, int32_t* box, uint32_t frame);
