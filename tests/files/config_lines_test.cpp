// The configuration line lookups over a chain filled the way the file module keeps it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "files/config_lines.h"
#include "files/file_module.h"
#include "files_test_support.h"
#include "foundation/handle_memory.h"
#include "tests/support/fresh_process.h"

namespace {

// Links a line at the head of the chain: the next block's handle, then the line.
void line_add(const char* line) {
  FileModuleState* state = file_state();
  MemHandle handle = 0;
  auto* block = static_cast<char*>(mem4_alloc(sizeof(MemHandle) + std::strlen(line) + 1, &handle));
  std::memcpy(block, &state->config_lines, sizeof(MemHandle));
  std::strcpy(block + sizeof(MemHandle), line);
  state->config_lines = handle;
}

}  // namespace

TEST(ConfigLines, TextsAndNumbersAfterTheirKeys) {
  run_in_fresh_process([] {
    Problems p;
    data_tree_use();
    p.expect(config_line_text("DEPTH", "none") == std::string("none"), "before the start");
    p.expect(init_file() == STATUS_OK, "start");
    p.expect(config_line_text("DEPTH", "none") == std::string("none"), "empty chain");
    line_add("HUGE 99999999999");
    line_add("MASK 0x1F");
    line_add("DEPTH \t 24 bits");
    line_add("NAME");
    struct Case {
      const char* key;
      int32_t number;
      const char* text;
    } cases[] = {
        {"DEPTH", 24, "24 bits"},
        {"MASK", 31, "0x1F"},
        {"NAME", -1, ""},          // no value: no number
        {"HUGE", -1, "99999999999"},  // does not fit 32 bits
        {"OTHER", -1, "fallback"},
    };
    for (const Case& c : cases) {
      p.expect(config_line_number(c.key, -1) == c.number, std::string(c.key) + " number");
      p.expect(config_line_text(c.key, "fallback") == std::string(c.text),
               std::string(c.key) + " text");
    }
    exit_file();
    return p.text;
  });
}
