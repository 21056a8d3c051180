// The numbered texts message windows show: ids with bit 0x10000000 are GUI texts of the theme
// (the help set), every other id a text of the base set. Texts with an odd number come already
// in the display's encoding, even ones in the internal text form.
#pragma once
#include <cstdint>

constexpr uint32_t kMessageGuiText = 0x10000000;

// The text of an id in the active language, or null when no set holds it.
const char* message_text_by_id(uint32_t id);
// The same, with an empty text in place of a missing one.
const char* message_text_or_empty(uint32_t id);
// The text of an id (empty when missing) as a gadget that draws its text as it is shows it: in
// the display's encoding, where an accented letter of a translation is no longer an escape.
// Texts of the internal form are converted once and kept for the rest of the run, so that the
// gadgets may hold them until they are built again.
const char* message_text_shown(uint32_t id);
// The built-in English text of a number, for messages shown before the text sets are loaded;
// null when the table has none.
const char* message_builtin_text(uint32_t id);
