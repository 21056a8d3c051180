// Print cell marks: the characters that stand for one cell of a column of the printed x-sheet
// when a page is written as text (rules, separators, level bars of sound, cell letters,
// percentages and key letters).
#pragma once
#include <cstdint>

// Writes the marks of one cell of the given kind at position of the line. width_or_value is
// the field's width for rules and bars; values holds what the kind shows (a level, a letter,
// a percentage from 0 to 255, a cell code; two levels for the stereo bar). Answers 1 for kind
// 7, else 0.
int32_t print_cell_marks(char* line, int32_t kind, int32_t position, int32_t width_or_value,
                         const int64_t* values);
