// A scene's last save (or the save before it) read into a scene record of its own, for the
// commands that put parts of a scene back as they were saved.
#pragma once

struct SceneRecord;
struct WindowRecord;

// Reads the save of the scene into a new, retained record: a scene opened from a file of its
// own outside the movie database reads that file (which keeps no earlier save, so "previous"
// reads it too), any other scene the version of its movie and numbers. Null, after telling the
// user (no memory, or the scene notice of a failed load), when it cannot be read or the scene
// has no save. The caller releases the record (scene_release).
SceneRecord* saved_scene_load(SceneRecord* current, bool previous, WindowRecord* progress);
