// The effect words of effect cells with their one- and two-letter abbreviations, and the text
// of an effect code (used by cell_text_format).
#pragma once
#include <cstdint>

struct SceneRecord;

// Appends the text of an effect code of the given form type to text (a 500-byte buffer);
// false when the form has no text for it (an abbreviation the effect does not have).
bool effect_text_append(SceneRecord* scene, uint32_t code, int type, char* text);
