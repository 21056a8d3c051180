// Name comparison in natural order (run for every name when directory and movie lists are
// built), building a sorted list from sorted input with a hint, and formatting a line of text.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "foundation/charmap.h"
#include "foundation/handle_memory.h"
#include "foundation/name_collation.h"
#include "foundation/text_format.h"

namespace {
// Times name comparison, list building and text formatting on small generated inputs. The names
// carry unpadded numbers, so they ascend in natural order but not in byte order: take9 comes
// before take10. Both name benchmarks call init_mem and finish the main character map's order
// before the first comparison, and call exit_mem at the end.
std::vector<std::string> frame_names(int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back("scene_take" + std::to_string(i) + ".tga");
  return names;
}
}  // namespace

static void BM_NameCompareNatural(benchmark::State& state) {
  init_mem();
  charmap_finish_order(charmap_main());
  std::vector<std::string> names = frame_names(1000);
  for (auto _ : state) {
    int sum = 0;
    // Compares neighbours only, so 1000 names give 999 comparisons, the count reported as items.
    for (size_t i = 1; i < names.size(); ++i) {
      sum += name_compare(names[i - 1].c_str(), names[i].c_str(), kNameNatural);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(names.size() - 1));
  exit_mem();
}
BENCHMARK(BM_NameCompareNatural);

static void BM_NameListSortedInsert(benchmark::State& state) {
  init_mem();
  charmap_finish_order(charmap_main());
  std::vector<std::string> names = frame_names(int(state.range(0)));
  std::vector<NameNode> nodes(names.size());
  for (auto _ : state) {
    NameNode* head = nullptr;
    NameNode* hint = nullptr;
    for (size_t i = 0; i < names.size(); ++i) {
      // Resets the links left by the previous iteration; the node borrows the text, so names must
      // stay unchanged while the list is in use.
      nodes[i] = NameNode{nullptr, nullptr, nullptr, nullptr, names[i].c_str()};
      name_list_insert(&nodes[i], &head, &hint, kNameNatural);
    }
    benchmark::DoNotOptimize(head);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  exit_mem();
}
BENCHMARK(BM_NameListSortedInsert)->Arg(1000)->Arg(10000);

static void BM_TextFormatLine(benchmark::State& state) {
  FormatItem items[] = {format_uint(0x1234), format_uint(0xBEEF), format_uint(42),
                        format_text("walk cycle", true)};
  char out[256];
  for (auto _ : state) {
    // The items are matched to the conversions by position, and sizeof gives the full 256 bytes
    // only while out is an array.
    benchmark::DoNotOptimize(text_format("0x%X 0x%X 0x%X %s\n", items, out, sizeof out, 0));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TextFormatLine);
