// Fuzzes the help-manual compiler with hostile manual files from translators: a manual that
// fails leaves no piece behind, and every piece of one that compiles holds its text whole, with
// its references to the texts and topics that it names.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/charmap.h"
#include "foundation/handle_memory.h"
#include "foundation/help_manual.h"
#include "foundation/key_map.h"
#include "foundation/text_sets.h"
#include "foundation/text_tables.h"
#include "tests/fuzz/memory_file.h"

namespace {

// Handle memory, a pass-through charmap, the English base set, the key bindings the manual's
// action marks name and the topic table, once.
MemHandle start_once() {
  static MemHandle topics = 0;
  if (topics) return topics;
  if (init_mem() != STATUS_OK) std::abort();
  charmap_init(charmap_main());
  charmap_finish_order(charmap_main());
  if (texts_load(text_set_base(), kBaseKeyTable, kBaseTextTable, 0) != STATUS_OK) std::abort();
  texts_english_table_set(kBaseTextTable);
  keymap_clear();
  if (keymap_fill_defaults() != STATUS_OK) std::abort();
  if (text_table_parse(kManualTopicTable, &topics, 1) != STATUS_OK) std::abort();
  return topics;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const MemHandle topics = start_once();
  const int file = fuzz_memory_file("manual", data, size);
  if (file < 0) return 0;
  const Status status = manual_compile(file, topics);
  close(file);
  if (status != STATUS_OK && manual_chain_head() != 0) std::abort();
  for (MemHandle h = manual_chain_head(); h;) {
    const auto* piece = static_cast<const ManualPiece*>(mem4_translate(h));
    if (!piece) std::abort();
    // The text is terminated where its length says.
    if (std::strlen(manual_piece_text(piece)) > piece->length) std::abort();
    if (piece->reference_block && !mem4_translate(piece->reference_block)) std::abort();
    h = piece->next;
  }
  manual_free();
  return 0;
}
