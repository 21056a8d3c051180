// The value records the widget kinds show and change. Every record begins with the 32-bit value
// word that the gadget sends with its change notices.
#pragma once
#include <cstdint>

// A text of a chain source; the three words are the lists' (previous link, mark byte, spare).
struct ChoiceEntry {
  ChoiceEntry* next;
  uintptr_t words[3];
  const char* text;
};

// The value of text-showing gadgets: the texts are held as the source kind says (0 and 1 chains
// of ChoiceEntry, 4 and 5 null-ended arrays of texts, 6, 7 and 8 one text, 2 a plain value).
// Kinds 0, 4 and 6 are in the internal form and converted for display; 1, 5 and 7 as stored.
struct GadgetValue {
  uint32_t value_word;
  uint32_t choice;
  uint32_t source_kind;  // the low byte is the kind; the lists read bits 0x100 and 0x200 too
  const void* source;
};

// The range record of scrollbars, sliders and gauges: the position runs 0 .. total - visible.
struct RangeValue {
  uint32_t value_word;
  uint32_t position;
  uint32_t total;
  uint32_t visible;
};
