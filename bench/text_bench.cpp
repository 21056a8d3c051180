// Charmap encoding and decoding of a line of GUI text, and text lookups by number: both run for
// every text the program draws.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "foundation/charmap.h"
#include "foundation/handle_memory.h"
#include "foundation/text_sets.h"
#include "tests/support/source_paths.h"

// The charmap is read before the loop, so only the encoding is timed. The byte rate counts the
// source text without its closing zero, not the bytes written to out.
static void BM_CharmapEncodeLatin1(benchmark::State& state) {
  init_mem();
  Charmap map;
  charmap_init(&map);
  charmap_read_file(&map, source_path("data/var/charmaps/8859-1.cst").c_str());
  const char* text = "Sc\\:ene 12 \\'etape: caf\\'e cr\\`eme, 24 images/seconde";
  char out[256];
  for (auto _ : state) {
    charmap_encode_with(&map, text, out, sizeof out, nullptr);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(state.iterations() * int64_t(std::string(text).size()));
  charmap_clear(&map);
  exit_mem();
}
BENCHMARK(BM_CharmapEncodeLatin1);

// The four accented letters take two bytes each here, so the byte rate counts four more bytes a
// pass than the line has letters.
static void BM_CharmapDecodeUtf8(benchmark::State& state) {
  init_mem();
  Charmap map;
  charmap_init(&map);
  charmap_read_file(&map, source_path("data/var/charmaps/utf-8.cst").c_str());
  const char* text = "Sc\xC3\xA8ne 12 \xC3\xA9tape: caf\xC3\xA9 cr\xC3\xA8me, 24 images/seconde";
  char out[256];
  for (auto _ : state) {
    charmap_decode_with(&map, text, out, sizeof out, nullptr, true);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(state.iterations() * int64_t(std::string(text).size()));
  charmap_clear(&map);
  exit_mem();
}
BENCHMARK(BM_CharmapDecodeUtf8);

static void BM_TextById(benchmark::State& state) {
  init_mem();
  charmap_init(charmap_main());
  std::vector<std::string> texts;
  std::vector<TextTableEntry> table;
  for (uint32_t n = 0; n < 2000; ++n) texts.push_back("text number " + std::to_string(n));
  // The table borrows pointers into texts, so texts must be complete first: a later push_back
  // could move the strings and leave these pointers dangling.
  for (uint32_t n = 0; n < 2000; ++n) table.push_back({2 + 2 * n, 0, texts[n].c_str()});
  table.push_back({0, 0, nullptr});
  TextSet set = {0, 0};
  text_table_parse(table.data(), &set.texts, 0);
  uint32_t n = 0;
  for (auto _ : state) {
    // The lookups step through ids 2, 4 and so on to 4000, then wrap to 2 (n = 1999 gives 4000, n
    // = 2000 gives 2), so every id asked for is in the table.
    benchmark::DoNotOptimize(text_by_id(&set, 2 + 2 * (n++ % 2000), nullptr));
  }
  text_set_release(&set);
  exit_mem();
}
BENCHMARK(BM_TextById);
