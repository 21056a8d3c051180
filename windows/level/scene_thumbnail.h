// The scene list's small pictures of a scene: one record per x-sheet in the chain of the scene's
// entry, each the middle frame of the x-sheet's play range rendered at twice the stored size
// through the compositor, halved light-correctly and kept in the stored picture form. A record
// equal to the one already in place stays, so that rebuilding an unchanged scene does not mark
// its movie's contents cache as changed.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct SceneRecord;
struct WindowRecord;

// Rebuilds the chain of the scene's entry: 41487 when the chain or the entry's thumbnail and
// format-override flags changed, 0 when not or when the scene has no entry.
Status scene_thumbnail_build(SceneRecord* scene);
// The same for a registered scene of a movie; 0 for an external scene or one without a movie id.
Status scene_thumbnail_update(SceneRecord* scene);
// After a registered scene was saved: its thumbnails are rebuilt, and when they or the movie's
// contents changed the movie's scene list shows the scene's entry again.
void scene_saved_list_refresh(SceneRecord* scene);
// The saved scene's entry (its dates and thumbnails) written into the movie's contents when they
// changed, as a change of the database (scene/locked_change.h): meeting the lock another station
// holds, it waits for it in steps from the main loop, the scene held until then, instead of
// keeping every window's input waiting.
void scene_saved_entry_write(SceneRecord* scene);
// The same, with the thumbnails of a scene that shows big pictures rendered in steps on the file
// engine under a progress window over the window, so that the program answers while those
// pictures are decoded for them; until the steps end only that progress window takes input. Its
// Stop leaves the records of the x-sheets not yet rendered as they were. The thumbnails are those
// scene_thumbnail_build makes.
void scene_saved_list_refresh_stepped(SceneRecord* scene, WindowRecord* window);
// A scene's thumbnails rendered in steps, and the scenes rendered after it.
struct ThumbnailSteps;
// Rebuilds the thumbnails of a registered scene as scene_thumbnail_update does and answers as it
// does, except that the x-sheets from the first that shows a big picture on are left to steps
// appended to the chain: until those steps end, the scene's records stay as they were.
Status scene_thumbnail_prepare(SceneRecord* scene, ThumbnailSteps** chain);
// Starts the chain's steps on the file engine under a progress window (the chain is taken; null
// does nothing): its scenes are rendered in turn, and as each ends its records are placed and the
// movie's scene list shows its entry again. Until the last ends only that progress window takes
// input; its Stop leaves the records of the x-sheets not yet rendered as they were.
void thumbnail_steps_start(ThumbnailSteps* chain);
// The output device's control while a thumbnail renders (the target is the compositor context):
// a finished frame is copied into the thumbnail buffer; 1000 when the context is being
// cancelled.
Status thumbnail_frame_delivered(void* context, int32_t code, int64_t length);
