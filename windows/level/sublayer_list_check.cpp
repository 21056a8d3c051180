// The sublayer-list check of the level window, as the capture module installs it; without it
// no sublayer list is stale.
#include "windows/level/sublayer_list_check.h"

namespace {
SublayerCheckHooks g_hooks{};
}

void sublayer_check_hooks_install(const SublayerCheckHooks* hooks) {
  g_hooks = hooks ? *hooks : SublayerCheckHooks{};
}

bool sublayer_list_stale(LevelWindow* level) {
  return g_hooks.list_stale ? g_hooks.list_stale(level) : false;
}
