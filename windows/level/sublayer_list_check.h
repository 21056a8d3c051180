// Whether the sublayer list of a level window's picture content shows rows that are no longer
// current. The sublayers are built by the capture module, which lies above this folder; it
// installs its check here. Until it does, no list is stale.
#pragma once

struct LevelWindow;

struct SublayerCheckHooks {
  bool (*list_stale)(LevelWindow* level);
};
void sublayer_check_hooks_install(const SublayerCheckHooks* hooks);
bool sublayer_list_stale(LevelWindow* level);
