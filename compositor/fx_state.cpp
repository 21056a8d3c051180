// The fx module's state record and its chain of page-buffer blocks.
#include "compositor/fx_state.h"

#include <cstdlib>
#include <cstring>

#include "compositor/compositor_context.h"

namespace {
FxState* g_state = nullptr;
MemHandle g_page_blocks = 0;

constexpr char kTriggerHost[] = "127.0.0.1";
constexpr char kTriggerPort[] = "5451";
}  // namespace

FxState* fx_state() { return g_state; }

MemHandle* fx_page_block_chain() { return &g_page_blocks; }

Status fx_state_create() {
  // Zeroed memory leaves the first page-buffer slot null, so the list starts out empty.
  auto* state = static_cast<FxState*>(std::calloc(1, sizeof(FxState)));
  if (!state) return STATUS_NO_MEMORY;
  for (uint32_t& word : state->default_page) word = kOpaqueBlack;
  std::memcpy(state->trigger_address, kTriggerHost, sizeof kTriggerHost);
  // sizeof counts the terminator, so the port text begins at byte 10, right after the host's zero,
  // where chunk_build looks for it.
  std::memcpy(state->trigger_address + sizeof kTriggerHost, kTriggerPort, sizeof kTriggerPort);
  g_page_blocks = 0;
  // Set only once the record is filled; when calloc fails, init_fx passes the error on and does
  // not count the start.
  g_state = state;
  return STATUS_OK;
}

void fx_state_free() {
  mem4_chain_free(&g_page_blocks);
  std::free(g_state);
  // Null again, so fx_settings_chunk builds no chunk after the last exit.
  g_state = nullptr;
}
