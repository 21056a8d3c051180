// The value records gadgets show and change, and the texts of a value: the labels, check boxes,
// buttons and lists take their texts from a source held in one of several forms (chains of
// choice entries, arrays of text pointers, one text), converted for display where the form asks.
#pragma once
#include <cstdint>

#include "foundation/rect.h"

struct ChoiceEntry {
  ChoiceEntry* next;
  uintptr_t list_words[3];  // used by the lists
  const char* text;         // none: the entry has no text but still counts
};

// Source kinds of a GadgetValue.
constexpr uint8_t VALUE_ENTRIES = 0;          // chain of ChoiceEntry, converted for display
constexpr uint8_t VALUE_ENTRIES_RAW = 1;      // chain of ChoiceEntry, drawn as they are
constexpr uint8_t VALUE_PLAIN = 2;            // no texts
constexpr uint8_t VALUE_ARRAY = 4;            // null-ended array of texts, converted
constexpr uint8_t VALUE_ARRAY_RAW = 5;        // null-ended array of texts, as they are
constexpr uint8_t VALUE_TEXT = 6;             // one text, converted
constexpr uint8_t VALUE_TEXT_RAW = 7;         // one text, as it is
constexpr uint8_t VALUE_TEXT_EXTERNAL = 8;    // one text in the external encoding

struct GadgetValue {
  uint32_t value;   // sent with every change notice
  uint32_t choice;  // the shown text, the check state, or the kind's second value
  uint8_t source_kind;
  const void* source;
};

struct RangeValue {
  uint32_t value;
  uint32_t position;
  uint32_t total;
  uint32_t visible;
};

struct SizerValue {
  uint32_t value;
  int32_t y;
  int32_t look;  // 0 corner grip, 2 plain small handle, other a framed box
  int32_t x;
};

// The union of the ink extents of all texts of the value in the current font, each measured at
// the origin; answers the number of choices walked.
int32_t value_texts_extent(const GadgetValue* value, Rect* out);
// Text n in display form (converted ones live in the scratch buffer until its next use); none
// when there is no such text.
const char* value_text(const GadgetValue* value, uint32_t n);
// Text n in the internal text form.
const char* value_text_internal(const GadgetValue* value, uint32_t n);
// Entries of a list source (at most limit; 0 counts all); other kinds count one choice.
uint32_t value_choice_count(const GadgetValue* value, uint32_t limit);

// Grows a rect to hold another; an axis whose bounds are still equal takes the other's whole.
void extent_union(const Rect* add, Rect* into);
