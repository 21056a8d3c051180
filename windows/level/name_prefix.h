// Names that share a prefix: the prefix of a name is its text up to its first number, and a
// name continues it when the same letters (compared as names are, escapes and letter case
// aside) are followed by a digit, a '-' or nothing. "Select same prefixes" of the scene list
// and of the level window's item strip use it.
#pragma once

// True when `name` continues the prefix of `reference`.
bool name_prefix_matches(const char* name, const char* reference);
