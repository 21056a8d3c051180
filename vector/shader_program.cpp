// Building and freeing the compiled shader program: node blocks, word blocks, the palette tag
// tables and the run state the interpreter leaves in the program.
#include "vector/shader_program.h"

#include <cstdlib>
#include <cstring>

#include "foundation/text_string.h"
#include "scene/attribute_chain.h"
#include "vector/outline_vectors.h"

namespace {

// Nodes are handed out from blocks that do not move, so append_point and the links between nodes
// stay valid as the program grows. Single nodes are not given back; shader_program_free frees
// whole blocks.
ShaderNode* node_take(ShaderProgram* program) {
  if (!program->node_block || program->nodes_used >= kShaderNodesPerBlock) {
    auto* block = static_cast<ShaderNodeBlock*>(std::calloc(1, sizeof(ShaderNodeBlock)));
    if (!block) return nullptr;
    block->previous = program->node_block;
    program->node_block = block;
    program->nodes_used = 0;
  }
  ShaderNode* node = &program->node_block->nodes[program->nodes_used++];
  std::memset(node, 0, sizeof(*node));
  return node;
}

// The dropped node may still be the next of the last groups. With its links cleared and no words
// it serves as the empty group that ends a walk.
void pending_drop(ShaderProgram* program) {
  if (program->pending) {
    program->pending->next = nullptr;
    program->pending->second = nullptr;
  }
  program->pending = nullptr;
}

// The tail becomes the command itself, so the first group added afterwards is hung on its second
// link.
Status command_link(ShaderProgram* program, uint64_t command_word) {
  ShaderNode* node = node_take(program);
  if (!node) return STATUS_NO_MEMORY;
  node->command = command_word;
  *program->append_point = node;
  program->append_point = &node->next;
  program->tail = node;
  pending_drop(program);
  return STATUS_OK;
}

void table_chain_free(PaletteTagTable** chain) {
  while (PaletteTagTable* table = *chain) {
    *chain = table->link;
    std::free(table);
  }
}

}  // namespace

Status shader_command_add(ShaderProgram* program, uint64_t command_word) {
  if (Status s = command_link(program, command_word)) return s;
  // Taken after the linking, which drops the pending node of the command before.
  program->pending = node_take(program);
  return program->pending ? STATUS_OK : STATUS_NO_MEMORY;
}

Status shader_end_add(ShaderProgram* program, uint32_t line) {
  return command_link(program, uint64_t(line) << 12);
}

// The pending node is the place where groups already added will continue. A shared group takes a
// fresh node and continues at the same pending node as the group before it. Otherwise the pending
// node itself becomes the group and a new one is made for its continuation. Either way the group
// also becomes the second of the tail.
Status shader_group_add(ShaderProgram* program, const uint32_t* words, const uint32_t* options,
                        uint32_t index, uint32_t word_count, uint32_t option_count, int share) {
  if (!program->tail || (!share && !program->pending)) return STATUS_DAMAGED;
  ShaderNode* group;
  if (share) {
    group = node_take(program);
    if (!group) return STATUS_NO_MEMORY;
    group->next = program->pending;
  } else {
    group = program->pending;
    program->pending = node_take(program);
    if (!program->pending) return STATUS_NO_MEMORY;
    group->next = program->pending;
  }
  program->tail->second = group;
  group->second = nullptr;
  program->tail = group;
  group->words = nullptr;
  group->key = nullptr;
  if (word_count == 0 && option_count == 0) return STATUS_OK;
  // The closing zero of the words gives way to the options, which bring their own. Two words and
  // three options keep 1 and make a total of 1 + 3 + 1 = 5.
  const uint32_t kept = option_count ? (word_count ? word_count - 1 : 0) : word_count;
  const uint32_t total = kept + (option_count ? option_count + 1 : 0);
  MemHandle handle = 0;
  auto* block = static_cast<uint32_t*>(mem4_alloc(uint64_t(total + 2) * 4, &handle));
  if (!block) return STATUS_NO_MEMORY;
  // Two words precede the body: the block's size in bytes and the handle of the block made before
  // it, which shader_program_free follows.
  block[0] = (total + 2) * 4;
  block[1] = program->word_blocks;
  program->word_blocks = handle;
  uint32_t* body = block + 2;
  std::memcpy(body, words, size_t(kept) * 4);
  if (option_count) {
    std::memcpy(body + kept, options, size_t(option_count) * 4);
    body[kept + option_count] = 0;
  }
  group->words = body + index;
  group->key = index ? body : nullptr;
  return STATUS_OK;
}

void palette_tag_table_empty(PaletteTagTable* table) {
  for (uint32_t& t : table->tag) t = 8;
  std::memset(table->value, 0, sizeof(table->value));
  std::memset(table->index, 255, sizeof(table->index));
}

// append_point and the compile tables point into the program itself, so it must not be copied or
// moved.
ShaderProgram* shader_program_new() {
  auto* program = static_cast<ShaderProgram*>(std::calloc(1, sizeof(ShaderProgram)));
  if (!program) return nullptr;
  program->append_point = &program->first_command;
  program->overlay_slot = program->target_slot = kShaderNoSlot;
  palette_tag_table_empty(&program->default_table);
  program->line = 1;
  for (int i = 0; i < 256; ++i) program->compile_tables[i] = &program->default_table;
  program->overlay_in_use = program->target_in_use = program->compile_tables;
  pixmap_init(&program->overlay);
  pixmap_init(&program->target);
  pixmap_init(&program->map);
  return program;
}

void shader_run_state_release(ShaderProgram* program) {
  pixmap_release(&program->overlay);
  pixmap_release(&program->target);
  pixmap_release(&program->map);
  // These pointers are borrowed from the item's chain or from the pending records freed next, so
  // they are only cleared.
  for (AttributeRecord*& r : program->slot_records) r = nullptr;
  // A pending record links into the object's chain: only the record itself is freed.
  for (MemHandle& h : program->pending_records) {
    if (h) chain_free(&h, 1);
    h = 0;
  }
  program->overlay_slot = program->target_slot = kShaderNoSlot;
  program->run_flags &= ~(kShaderTargetRuns | kShaderOverlayRuns);
}

void shader_program_free(ShaderProgram** holder) {
  ShaderProgram* program = *holder;
  if (!program) return;
  outline_list_free(program);
  table_chain_free(&program->compile_pool);
  table_chain_free(&program->overlay_pool);
  table_chain_free(&program->target_pool);
  while (MemHandle h = program->word_blocks) {
    // The link to the next block lies inside this one and must be read before the handle is freed.
    auto* block = static_cast<uint32_t*>(mem4_translate(h));
    program->word_blocks = block ? block[1] : 0;
    mem4_free(h);
  }
  while (ShaderNodeBlock* block = program->node_block) {
    program->node_block = block->previous;
    std::free(block);
  }
  shader_run_state_release(program);
  std::free(program->work_buffer);
  std::free(program);
  *holder = nullptr;
}

void palette_tag_table_build(const AttributeRecord* palette, PaletteTagTable* table,
                             const char** names) {
  palette_tag_table_empty(table);
  const int32_t count =
      palette_chunk_read(reinterpret_cast<const uint8_t*>(palette), nullptr, nullptr, names);
  bool seen[26] = {};
  char text[121];
  // Going from the last colour down lets the lowest index win when colours share a tag. The first
  // colour met with a letter fills the letter's whole row, so values without a colour lead to it.
  // With colour 3 named %A1 and colour 9 named %A5, value 1 gives 3 and the rest give 9.
  for (int32_t i = count - 1; i >= 0; --i) {
    const char* name = names[i + 1];
    if (name[0] != '%') continue;
    // After a failed conversion the last byte is zeroed so that the scan ends inside the buffer.
    if (text_to_ascii(name + 1, text, sizeof(text)) != STATUS_OK) text[sizeof(text) - 1] = 0;
    text_to_upper(text);
    for (const char* p = text; *p >= 'A' && *p <= 'Z';) {
      const int letter = *p++ - 'A';
      uint32_t v = 0;
      while (*p >= '0' && *p <= '9') v = (v * 10 + uint32_t(*p++ - '0')) & 0xFF;
      table->tag[i] |= 8u | (64u << letter);
      table->value[letter][i] = uint8_t(v);
      if (!seen[letter]) {
        seen[letter] = true;
        std::memset(table->index[letter], i, 256);
      } else {
        table->index[letter][v] = uint8_t(i);
      }
    }
  }
}
