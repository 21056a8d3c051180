// The camera view's watchers on its compositor context: notices of the shown x-sheet's scene and
// changes of its levels reach the window here. They do the least that keeps the view right (a
// display change of a shown level re-reads only that layer, a change of cells beyond the frame on
// show costs nothing, structural changes have the context built again) and ask the level window
// for an idle pass, on which the view is attached and drawn again.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct CameraWindowState;
struct CompositorContext;
struct LevelWatcher;
struct SceneWatcher;

// The context is to be built again at the next attach; the view is no longer current and the
// window polls.
void camera_context_invalidate(CameraWindowState* state);
// The slots installed on the context before its layers are built, so that every layer and the
// entry report to the window.
void camera_watchers_install(CameraWindowState* state);

// A numbered notice of the entry's scene: flags (0x40 with the kind in the low three bits), the
// notice's code and sub-code.
Status camera_entry_notice(SceneWatcher* watcher, int32_t flags, void* object, uint8_t code,
                           uint8_t sub_code);
// A change of the level of a shown layer, of a hidden one, and the end of a layer's level.
void camera_layer_changed(LevelWatcher* watcher);
void camera_hidden_layer_changed(LevelWatcher* watcher);
void camera_layer_gone(LevelWatcher* watcher);
