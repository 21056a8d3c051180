// The built-in English text tables: the 'BASE' texts with their key names, and the 'HELP' key
// names (the English help texts come from the English help file). Each feature adds its texts.
#pragma once
#include "foundation/text_sets.h"

enum BaseTextId : TextId {
  kTextClose = 1,
  kTextDecimalPoint = 38,
  kTextNoMemoryForOperation = 1048592,  // "Not enough memory for this operation."
};

extern const TextTableEntry kBaseTextTable[];
extern const TextTableEntry kBaseKeyTable[];
extern const TextTableEntry kHelpKeyTable[];
