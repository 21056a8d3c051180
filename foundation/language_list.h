// The language preference list: up to 10 language ids (four upper-case letters, e.g. 'GERM') in
// order of preference, and one forced language (0 when none). The list decides which language
// files replace the built-in English texts and which ISO 8859 part suits the display.
#pragma once
#include <cstdint>

#include "foundation/tag.h"

constexpr int kLanguageListSize = 10;
constexpr Tag kLanguageEnglish = make_tag("ENGL");

void language_add(Tag language);
void language_list_clear();
// Empties the preference list and keeps the forced language, which comes from the command line
// once per process: every configuration load fills the list anew from the user's choice.
void language_preferences_clear();
void language_force(Tag language);

int language_count();
Tag language_at(int index);
Tag language_forced();

// 5 Cyrillic, 2 Central European, 4 Baltic, 7 Greek, 9 Turkish, 1 otherwise: for the forced
// language first, then the listed ones in order.
int language_charset_part();
