// The localized text file: the texts of the present language (base set or help set) written as
// a language file a translator can edit and the language-file reader reads back — a comment box
// that identifies it, then one "key = "text"" entry per text wrapped at about 72 columns,
// optionally each followed by the English text as a comment.
#pragma once
#include <cstdint>

#include "foundation/status.h"

// Flag bit: follow every entry by the English text as a comment.
constexpr uint32_t kLocalizedEnglishComments = 0x2;

// The path's last 12 characters name the language and set ("germbase.lng"); a path of 11
// characters or fewer writes the base set as 'ENGL' with the set id XXXX. The file is written
// beside and renamed into place once whole: one that cannot be created or written whole leaves
// an earlier file as it was. Answers 0, or 8 when the file could not be created or written whole.
Status write_localized_text_file(const char* path, uint32_t flags);
