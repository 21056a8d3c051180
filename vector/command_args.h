// The argument groups of a shader command as the commands read them: the levels and options of
// the first group, the key group (the first later group without rules) and the translator (the
// first group that holds rules).
#pragma once
#include <cstdint>

#include "vector/shader_map.h"
#include "vector/shader_program.h"

inline bool shader_is_level(uint32_t word) {
  return (word & kShaderWordKindMask) == kShaderLevelWord;
}

struct CommandArgs {
  const uint32_t* words = nullptr;      // levels, then options; null when none
  bool has_key_group = false;
  const uint32_t* key = nullptr;        // null: every flags word matches
  const ShaderNode* translator = nullptr;
};

inline CommandArgs command_args(const ShaderNode* group) {
  CommandArgs a;
  if (!group) return a;
  a.words = group->words;
  for (const ShaderNode* g = group->second; g; g = g->second) {
    if (shader_group_has_rules(g)) {
      if (!a.translator) a.translator = g;
    } else if (!a.has_key_group) {
      a.has_key_group = true;
      a.key = g->key;
    }
  }
  return a;
}

// The level word at position n of the word list (levels come first), or 0.
inline uint32_t command_level(const uint32_t* words, int n) {
  if (!words) return 0;
  for (int i = 0; i <= n; ++i) {
    if (!shader_is_level(words[i])) return 0;
  }
  return words[n];
}
