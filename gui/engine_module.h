// The graphics module (class 'GRAF': configuration, theme and display resources) and the engine
// module (class 'ENGI': window and task lists, backing store, timer and input tasks), both
// reference counted, and the GUI rebuild that sends every window a release and then a build
// message so that a language or theme change reaches open windows without closing them.
#pragma once
#include <cstdint>

#include "foundation/status.h"

Status init_graf();
void exit_graf();
Status init_eng();
void exit_eng();

// Release pass, optional reload of configuration and texts (reload nonzero), build pass.
void engine_rebuild(int reload);
// Frees the display resources, the help texts and (with reload) the base texts, and closes the
// display, before the configuration is loaded again.
void gui_reload_release(int reload);

// What the configuration files service provides the graphics module: loading the
// configuration (display open, user and GUI configuration, theme, charmaps, texts, display
// start; reload 0 at start, -1 on a rebuild), forgetting the preferred device names, and the
// modules' text reload after a language change. Until that service installs its own, a
// stand-in opens the display with the built-in texts and default theme.
struct GuiConfigHooks {
  Status (*load)(int reload);
  void (*devices_forget)();
  void (*texts_reload)();
};
void gui_config_hooks_set(const GuiConfigHooks* hooks);
// Installs the hooks only while the stand-in is in place (hooks a test or caller set stay), and
// takes them back only when they are the ones in place.
void gui_config_hooks_offer(const GuiConfigHooks* hooks);
void gui_config_hooks_withdraw(const GuiConfigHooks* hooks);

// The pass flag of release messages (MSG_REBUILD with it: release, without: build).
constexpr uint32_t REBUILD_RELEASE = 0x10000;
