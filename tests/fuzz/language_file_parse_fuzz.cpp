// Fuzzes the language-file reader (text_file_parse) with hostile files from translators: a
// file that fails leaves the chain as it was, every text of a file that parses lies whole inside
// its block, and a file that the localized text file writer (-s) writes from the texts read is
// read back without an error.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/localized_text_file.h"
#include "foundation/charmap.h"
#include "foundation/handle_memory.h"
#include "foundation/log.h"
#include "foundation/text_sets.h"
#include "foundation/text_tables.h"
#include "tests/fuzz/memory_file.h"

namespace {

// Handle memory, a pass-through main charmap and the built-in English base set, once; and the
// folder the written language file goes to.
const std::string& start_once() {
  static std::string path;
  if (!path.empty()) return path;
  // A file that fails is logged as an error; the fuzzer's own output stays readable.
  log_setup(1, nullptr);
  if (init_mem() != STATUS_OK) std::abort();
  charmap_init(charmap_main());
  charmap_finish_order(charmap_main());
  if (texts_load(text_set_base(), kBaseKeyTable, kBaseTextTable, 0) != STATUS_OK) std::abort();
  char folder[] = "/tmp/tamlo_language_fuzz_XXXXXX";
  if (!mkdtemp(folder)) std::abort();
  path = std::string(folder) + "/germbase.lng";
  return path;
}

// Every text of the blocks from head up to the end lies inside its data block and ends there.
void check_blocks(MemHandle head, MemHandle end) {
  for (MemHandle h = head; h && h != end;) {
    const auto* block = static_cast<const TextBlock*>(mem4_translate(h));
    if (!block) std::abort();
    const auto* index = static_cast<const TextIndexEntry*>(mem4_translate(block->index));
    if (!index || block->index_length % sizeof(TextIndexEntry) != 0) std::abort();
    for (uint32_t i = 0; i < block->index_length / sizeof(TextIndexEntry); ++i) {
      const TextIndexEntry& e = index[i];
      const uint32_t length = e.data == block->data_a ? block->length_a
                              : e.data == block->data_b ? block->length_b
                                                        : 0;
      const auto* data = static_cast<const char*>(mem4_translate(e.data));
      if (!data || e.offset >= length || !std::memchr(data + e.offset, 0, length - e.offset))
        std::abort();
      if (e.number < block->lowest || e.number > block->highest) std::abort();
    }
    h = block->next;
  }
}

void release_to(MemHandle* head, MemHandle end) {
  while (*head && *head != end) *head = text_blocks_release(*head, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& written = start_once();
  const int file = fuzz_memory_file("language", data, size);
  if (file < 0) return 0;
  TextSet* base = text_set_base();
  const MemHandle english = base->texts;
  MemHandle head = english;
  const Status status = text_file_parse(file, make_tag("GERM"), base->keys, &head, "fuzz.lng");
  close(file);
  if (status != STATUS_OK) {
    if (head != english) std::abort();
    return 0;
  }
  check_blocks(head, english);
  // The translation in effect, written as a language file, reads back.
  base->texts = head;
  write_localized_text_file(written.c_str(), (size & 1) ? kLocalizedEnglishComments : 0);
  base->texts = english;
  const int again = open(written.c_str(), O_RDONLY | O_CLOEXEC);
  if (again >= 0) {
    MemHandle reread = 0;
    if (text_file_parse(again, make_tag("GERM"), base->keys, &reread, written.c_str()) != STATUS_OK)
      std::abort();
    close(again);
    check_blocks(reread, 0);
    release_to(&reread, 0);
  }
  release_to(&head, english);
  return 0;
}
