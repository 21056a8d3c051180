// The preference list and the script group of each language.
#include "foundation/language_list.h"

namespace {
Tag g_languages[kLanguageListSize];
int g_count = 0;
Tag g_forced = 0;

int charset_of(Tag language) {
  struct Group {
    int part;
    Tag languages[7];
  };
  static const Group kGroups[] = {
      {5, {make_tag("BULG"), make_tag("MONG"), make_tag("RUSS"), make_tag("SERB"),
           make_tag("UKRA")}},
      {2, {make_tag("CROA"), make_tag("CZEC"), make_tag("HUNG"), make_tag("POLS"),
           make_tag("ROMN"), make_tag("SLVE"), make_tag("SLVK")}},
      {4, {make_tag("ESTO"), make_tag("LATV"), make_tag("LITH")}},
      {7, {make_tag("GREE")}},
      {9, {make_tag("TURK")}},
  };
  // Groups with fewer than seven languages are padded with zero tags, so without this test a 0 for
  // no forced language would match the first group and answer 5.
  if (language == 0) return 0;
  for (const Group& group : kGroups) {
    for (Tag t : group.languages) {
      if (t == language) return group.part;
    }
  }
  return 0;
}
}  // namespace

void language_add(Tag language) {
  // A language added when the list is full is dropped silently, and duplicates are kept.
  if (g_count < kLanguageListSize) g_languages[g_count++] = language;
}

void language_list_clear() {
  g_count = 0;
  g_forced = 0;
}

void language_preferences_clear() { g_count = 0; }

void language_force(Tag language) { g_forced = language; }

int language_count() { return g_count; }
Tag language_at(int index) { return index >= 0 && index < g_count ? g_languages[index] : 0; }
Tag language_forced() { return g_forced; }

// A language outside the groups does not end the search: with GERM forced and RUSS listed,
// charset_of gives 0 for the first and 5 for the second, so the answer is 5.
int language_charset_part() {
  if (int part = charset_of(g_forced)) return part;
  for (int i = 0; i < g_count; ++i) {
    if (int part = charset_of(g_languages[i])) return part;
  }
  return 1;
}
