// Test support for the shader scripts: compiling a script text held in memory and reading back
// the compiled nodes, groups and words.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/base_texts.h"
#include "vector/shader_program.h"
#include "vector/shader_script.h"

// Feeds a script text held in memory through the parser and flattens the linked nodes and
// zero-ended word arrays it builds into vectors that a test can compare. The reader hands out the
// text in pieces of at most the asked size, then 0 at the end, or -1 when told to fail. ScriptTest
// owns the program and frees it at the next compile and at teardown, so node pointers from
// commands() last until then.
struct MemorySource {
  std::string text;
  size_t position = 0;
  bool fail = false;

  static int64_t read(void* context, uint8_t* buffer, uint32_t size) {
    auto* s = static_cast<MemorySource*>(context);
    if (s->fail) return -1;
    const size_t n = std::min<size_t>(size, s->text.size() - s->position);
    std::memcpy(buffer, s->text.data() + s->position, n);
    s->position += n;
    return int64_t(n);
  }
};

// One group as lists: its key terms (empty when none) and its word list up to the first 0.
struct GroupWords {
  bool has_key = false;
  std::vector<uint32_t> key;
  std::vector<uint32_t> words;
};

class ScriptTest : public BaseTextsTest {
 protected:
  void TearDown() override {
    shader_program_free(&program);
    BaseTextsTest::TearDown();
  }

  Status compile(const std::string& text) {
    shader_program_free(&program);
    program = shader_program_new();
    MemorySource source{text};
    ShaderScriptSource s{&source, MemorySource::read};
    Status status = shader_script_parse(&s, program);
    // The end step goes in only after a clean parse; after a failure the program is kept, so
    // error() can still read its message.
    if (status == STATUS_OK) status = shader_end_add(program, program->line);
    return status;
  }

  std::string error() const { return program->error_text ? program->error_text : ""; }

  std::vector<ShaderNode*> commands() const {
    std::vector<ShaderNode*> out;
    for (ShaderNode* n = program->first_command; n; n = n->next) out.push_back(n);
    return out;
  }

  static std::vector<GroupWords> groups(const ShaderNode* command) {
    std::vector<GroupWords> out;
    // Commands are chained by next, the groups of one command by second.
    for (const ShaderNode* g = command->second; g; g = g->second) {
      GroupWords gw;
      if (g->key) {
        gw.has_key = true;
        // A key is a list of word pairs, and only a zero in the first place of a pair ends it.
        for (const uint32_t* k = g->key; k[0]; k += 2) {
          gw.key.push_back(k[0]);
          gw.key.push_back(k[1]);
        }
      }
      if (g->words) {
        for (const uint32_t* w = g->words; *w; ++w) gw.words.push_back(*w);
      }
      out.push_back(gw);
    }
    return out;
  }

  ShaderProgram* program = nullptr;
};

constexpr uint32_t level_word(uint32_t slot) { return slot << 8 | 2; }
// For example, letter B with value 5 gives 0x0100002B; a value of 2^21 or more would run into the
// letter's bits.
constexpr uint32_t option_word(char letter, uint32_t value) {
  return uint32_t(letter - 'A') << 24 | value << 3 | 3;
}
constexpr uint32_t key_bit(char letter) { return 64u << (letter - 'A'); }
constexpr uint32_t tag_word(char letter) { return uint32_t(letter - 'A') << 24 | 1; }
