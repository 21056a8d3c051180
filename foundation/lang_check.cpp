// The language-file check and the text dump.
#include "foundation/lang_check.h"

#include <cstdio>
#include <new>
#include <vector>

#include "foundation/charmap.h"
#include "foundation/tag.h"
#include "foundation/text_sets.h"

namespace {
// Parses language files into one chain of text blocks and prints them side by side with a
// reference set. The calls go in the order lang_check_begin, lang_check_file for each file,
// texts_dump. The begin call registers a collector, which the parser fills with identifiers it
// cannot resolve; the dump closes it, uses its chain to name those texts and releases everything.
// Without a live collector the file and dump calls return at once, and a file that fails to parse
// ends the collector.
MemHandle g_check_chain = 0;
MemHandle g_collected_keys = 0;
TextBlockBuilder* g_collector = nullptr;
uint32_t g_counter = 0;
uint32_t g_file_counter = 0;

// Finishes the collector's entries into its chain, which becomes the collected keys, and
// releases the collector.
void collector_end() {
  if (!g_collector) return;
  if (g_collector->flags & kTextFlagValueOpen) text_entry_add(g_collector, 1);
  text_block_finish(g_collector);
  g_collected_keys = g_collector->head;
  // Unregistered before the delete, so that the parser cannot pick up a dangling collector.
  text_key_collector_set(nullptr, nullptr);
  delete g_collector;
  g_collector = nullptr;
}

const char* key_name(MemHandle chain, uint32_t number) {
  // Key names are kept in text chains as well, so the ordinary text search turns a number back
  // into its name.
  if (!chain) return nullptr;
  TextSet keys{chain, 0};
  return text_find(&keys, number, nullptr);
}

template <typename Visit>
void for_each_entry(const TextBlock* block, Visit visit) {
  const auto* index = static_cast<const TextIndexEntry*>(mem4_translate(block->index));
  if (!index) return;
  for (uint32_t i = 0; i < block->index_length / sizeof(TextIndexEntry); ++i) visit(index[i]);
}

// The lines of one reference text: each language file's text of the number, or its absence.
void report_files(uint32_t number, Tag reference_id) {
  const HandleTable* root = mem4_root(nullptr);
  int set_number = 0;
  Tag set_id = 0;
  bool found = false;
  auto end_set = [&]() {
    if (set_number > 0 && set_id != reference_id && !found) {
      std::printf("$   %d <missing>\n", set_number);
    }
  };
  for (MemHandle h = g_check_chain; h;) {
    const auto* block = static_cast<const TextBlock*>(mem4_translate(h));
    if (!block) break;
    // A change of set id starts the next file, so the blocks of one set must lie together in the
    // chain. The test for 0 opens the first set even when its id equals the initial set_id.
    if (set_number == 0 || block->set_id != set_id) {
      end_set();
      ++set_number;
      set_id = block->set_id;
      found = false;
    }
    // The number range of a block spares a walk through an index that cannot hold the text.
    if (set_id != reference_id && number >= block->lowest && number <= block->highest) {
      for_each_entry(block, [&](const TextIndexEntry& entry) {
        if (entry.number != number) return;
        found = true;
        std::printf("    %d:\n", set_number);
        text_dump(number, entry.data, entry.offset, root);
      });
    }
    h = block->next;
  }
  // No further block follows to close the last set.
  end_set();
}
}  // namespace

void lang_check_release() {
  // This must come first, as it moves the collector's chain into g_collected_keys, which is
  // released below.
  collector_end();
  text_blocks_release(g_check_chain, 0);
  text_blocks_release(g_collected_keys, 0);
  g_check_chain = 0;
  g_collected_keys = 0;
}

void lang_check_begin() {
  lang_check_release();
  g_collector = new (std::nothrow) TextBlockBuilder{};
  if (!g_collector) return;
  g_collector->set_id = 1;
  // The parser adds one before it uses the counter, so the first new key gets 0x80000001.
  g_counter = kNewKeyCounterStart;
  text_key_collector_set(g_collector, &g_counter);
  g_file_counter = 0;
}

void lang_check_file(int descriptor, int mode, MemHandle key_chain, const char* path) {
  if (!g_collector) return;
  Tag set_id;
  if (key_chain == 0) {
    // The keys collected so far go into the collector's chain, so that every file of the check
    // gives an unknown key the same number.
    if (mode == 1) {
      key_chain = text_set_base()->keys;
    } else {
      text_block_finish(g_collector);
      key_chain = g_collector->head;
    }
    set_id = ++g_file_counter;
  } else {
    set_id = Tag(mode);
  }
  if (text_file_parse(descriptor, set_id, key_chain, &g_check_chain, path) != STATUS_OK) {
    // Later files and the dump then do nothing until the next lang_check_begin.
    collector_end();
  }
}

const char* lang_check_text(uint32_t number) {
  TextSet check{g_check_chain, 0};
  return text_find(&check, number, nullptr);
}

void texts_dump(int mode) {
  if (!g_collector) return;
  collector_end();
  MemHandle reference_chain = mode == 1 ? text_set_base()->texts : g_check_chain;
  Tag reference_id = mode == 1 ? make_tag("ENGL") : 1;
  std::vector<const TextBlock*> blocks;
  for (MemHandle h = reference_chain; h && blocks.size() < kLangCheckMaxBlocks;) {
    const auto* block = static_cast<const TextBlock*>(mem4_translate(h));
    if (!block) break;
    if (block->set_id == reference_id) blocks.push_back(block);
    h = block->next;
  }
  const HandleTable* root = mem4_root(nullptr);
  int count = 1;
  // The parser puts new blocks at the head of the chain, so walking backwards lists the older
  // blocks first.
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
    for_each_entry(*it, [&](const TextIndexEntry& entry) {
      uint32_t n = entry.number;
      // Base key names come first, then the collected ones; a number in neither is printed in hex
      // as bad.
      if (const char* key = key_name(text_set_base()->keys, n)) {
        std::printf("\n   %d. %c %s:\n", count, (n & 1) ? 'M' : 'S', key);
      } else if (const char* collected = key_name(g_collected_keys, n)) {
        std::printf("\n  @ %d. %s:\n", count, collected);
      } else {
        std::printf("\n @@ %d. <bad %08X>:\n", count, n);
      }
      std::printf("    base :\n");
      text_dump(n, entry.data, entry.offset, root);
      report_files(n, reference_id);
      ++count;
    });
  }
  std::fflush(stdout);
  lang_check_release();
}
