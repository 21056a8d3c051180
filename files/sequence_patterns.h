// Sequence name patterns: the file name of one frame of a numbered sequence, made from a
// pattern such as "<F>.<0000>.<X>" whose fields stand between '<' and '>' (base, second and
// third name, group, extension and a number field), and the reading of such a number field.
#pragma once
#include <cstdint>

// The longest expansion, without its terminator.
constexpr uint32_t kPatternResultSize = 488;

// Writes the frame's file name into output (kPatternResultSize + 1 bytes). second, third and
// group may be null; rate is in 1/256 frames per second. Answers the length written.
uint32_t pattern_expand(char* output, const char* pattern, const char* base, const char* second,
                        const char* third, const char* group, const char* extension,
                        int32_t frame, int32_t rate);

// The value in frames of the first field of the text that begins with a digit (0 when there is
// none). digits_out, when given, receives the field's form: -1 a single number, 6 numbers with
// separators, n after '%' and a number n, 0 after '%' alone.
int32_t pattern_number_field(const char* text, int32_t rate, int32_t* digits_out);
