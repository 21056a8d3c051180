// What the readers that fill a scene (earlier scene files, subtitles) share at their start and
// end: the request's scene and x-sheet, the refusal while other transfers work on the scene, and
// the scene's transfer mark with its loading flag, held from create to destroy.
#pragma once
#include <cstdint>

#include "files/file_handler.h"
#include "foundation/status.h"

struct SceneRecord;
struct XsheetRecord;

// The scene a load fills and the x-sheet it names (null for a scene request): 14 for a request
// that is not a scene load, 1004 without an item or scene, 9 (after showing busy_text) while
// other transfers work on the scene.
Status scene_load_target(const FileTransfer* transfer, uint32_t busy_text, SceneRecord** scene,
                         XsheetRecord** xsheet);
// Raises the scene's transfer count, sets its loading flag and retains it.
void scene_load_mark(SceneRecord* scene);
// Undoes scene_load_mark; the scene may be freed.
void scene_load_unmark(SceneRecord* scene);
