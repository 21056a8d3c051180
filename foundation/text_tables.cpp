// The built-in English texts and key names, by number.
#include "foundation/text_tables.h"

const TextTableEntry kBaseTextTable[] = {
    {kTextClose, 0, "Close"},
    {kTextDecimalPoint, 0, "."},
    {0, 0, nullptr},
};

const TextTableEntry kBaseKeyTable[] = {
    {kTextClose, 0, "close"},
    {kTextDecimalPoint, 0, "decimalpoint"},
    {0, 0, nullptr},
};

const TextTableEntry kHelpKeyTable[] = {
    {0, 0, nullptr},
};
