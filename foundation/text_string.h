// The string library of the internal text form: lengths and byte copies, bounded copies that
// never cut a UTF-8 sequence or an escape, stepping and counting by character, upper-casing and
// conversion to plain 7-bit text. Sources come first, destinations second; every capacity counts
// the terminator; bounded operations answer 41487 when the destination was too small and still
// leave a terminated text of whole characters.
#pragma once
#include <cstdint>

#include "foundation/status.h"

uint32_t text_length(const char* text);
uint32_t text_length_u32(const char* text);
char* text_append(const char* source, char* destination);
void text_copy(const char* source, char* destination, uint32_t count);
void mem_copy_bytes(const void* source, void* destination, uint32_t count);
void text_move(char* place, int32_t shift, uint32_t count);

uint32_t text_fit_prefix(const char* text, uint32_t capacity);
uint32_t text_fit_length(const char* text, uint32_t capacity);
char* text_copy_chars(const char* source, char* destination, uint32_t capacity);

// Decodes the two-byte backslash escapes of an internal text into plain characters (accent
// escapes stay as they are); never cuts a character. 41487 when the text was cut; the written
// length goes to written_out when given.
Status text_unescape(const char* source, char* destination, uint32_t capacity,
                     uint32_t* written_out);

uint32_t text_next_char(const char* text, uint32_t position);
uint32_t text_prev_char(const char* text, uint32_t position);
uint32_t text_prev_char_raw(const char* text, uint32_t position);
uint32_t text_char_count(const char* text);

void text_to_upper(char* text);
Status text_to_ascii(const char* source, char* destination, uint32_t capacity);
Status text_escape_controls(const char* source, char* destination, uint32_t capacity,
                            uint32_t* written_out);
