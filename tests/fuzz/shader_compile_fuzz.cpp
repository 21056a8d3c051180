// Fuzzes the shader script compiler with hostile script texts: it must answer without reading or
// writing outside its buffers, every error it answers carries an error text or is a memory or
// read status, and every program it accepts is a well-formed chain of command nodes whose
// groups' word lists end inside their word blocks.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/handle_memory.h"
#include "foundation/log.h"
#include "vector/shader_program.h"
#include "vector/shader_script.h"

namespace {

struct Start {
  Start() {
    init_mem();
    log_setup(0, nullptr);
  }
};

struct Bytes {
  const uint8_t* data;
  size_t size, position;
  static int64_t read(void* context, uint8_t* buffer, uint32_t capacity) {
    auto* b = static_cast<Bytes*>(context);
    const size_t n = b->size - b->position < capacity ? b->size - b->position : capacity;
    std::memcpy(buffer, b->data + b->position, n);
    b->position += n;
    return int64_t(n);
  }
};

// Reads every word the interpreter would read, so that AddressSanitizer sees a stray one.
volatile uint32_t g_sink;

void check_program(const ShaderProgram* program) {
  uint32_t last_id = 1;
  for (const ShaderNode* command = program->first_command; command; command = command->next) {
    last_id = shader_command_id(command);
    if (last_id > kShaderCommandCount) std::abort();
    for (const ShaderNode* group = command->second; group; group = group->second) {
      if (group->key) {
        for (const uint32_t* k = group->key; k[0]; k += 2) g_sink = k[1];
      }
      if (group->words && last_id != 21) {
        for (const uint32_t* w = group->words; *w; ++w) g_sink = *w;
      }
    }
  }
  if (last_id != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Start start;
  ShaderProgram* program = shader_program_new();
  if (!program) return 0;
  Bytes bytes{data, size, 0};
  ShaderScriptSource source{&bytes, Bytes::read};
  Status status = shader_script_parse(&source, program);
  if (status == STATUS_OK) status = shader_end_add(program, program->line);
  if (status == STATUS_OK) {
    check_program(program);
  } else if (!program->error_text && status != STATUS_NO_MEMORY && status != STATUS_IO) {
    std::abort();
  }
  shader_program_free(&program);
  return 0;
}
