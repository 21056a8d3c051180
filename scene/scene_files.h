// Scene files of a movie: every scene lives in its own native document file in the movie's
// folder, with the version before it kept beside it ("v"). A save writes the whole document into
// a file of its own beside the current one ("<name>.tmp<pid>", so that stations saving one scene
// at once never share a file), syncs it, and only then rotates: the current file is linked under
// a private name and renamed over "v", the new file renamed over the current one, and the folder
// synced. A reader thus always finds a whole current file, old or new. A failed save leaves every
// version as it was and the next save tries afresh. A load tries the current file, then "v", the
// backup "B" and "w" (left by older saves), and builds the scene afresh when none can be read;
// a file cut short counts as unreadable. Scenes opened from a file of their own (external scene
// editing) are read and written with the format they were opened with, replaced beside and
// renamed.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct SceneRecord;
struct XsheetRecord;
struct WindowRecord;

// Scene flags of the scene files.
constexpr uint64_t kSceneOlderVersion = 0x200;  // read from an older version
constexpr uint64_t kSceneHasFile = 0x400;       // read from or written to its movie file
// While scene_load runs the scene stays out of the list of changed scenes.
constexpr uint64_t kSceneReloading = 0x2000;
constexpr uint64_t kSceneViewCheckOnly = 0x4000;

// scene_write flags.
constexpr uint32_t kSceneWriteProgress = 0x1;
constexpr uint32_t kSceneWriteCopy = 0x2;  // the "x" copy; the versions stay as they are
// The user chose to write over a version another station saved after this one read the scene.
constexpr uint32_t kSceneWriteOverOther = 0x4;
// The work is the one the current file holds (only its name changed): the new file keeps the
// current file's modification time, so other stations do not take it for another user's work.
constexpr uint32_t kSceneWriteKeepTime = 0x8;
// scene_load flags.
constexpr uint32_t kSceneLoadProgress = 0x1;
constexpr uint32_t kSceneLoadNoFallback = 0x2;
constexpr uint32_t kSceneLoadFromPrevious = 0x4;
constexpr uint32_t kSceneLoadFromCopy = 0x8;

constexpr Status kSceneAccessRefused = 6;
// The scene's current file was saved by another station (or program) after this station read or
// wrote it: nothing is written, and the user has been told how to keep or replace that work.
constexpr Status kSceneSavedElsewhere = STATUS_NONE;

// 0 when the scene was written; 8 for a scene of no movie (movie id 0), which has nowhere to be
// written; 6 when the station's user may not change the movie; 9 for a save over the scene's file after a fault was caught in this run
// (a copy may still be saved); 41487 (told to the user) when another station saved the scene after
// this one read it, unless kSceneWriteOverOther is given; 1008 when the file cannot be made; the
// writer's status; 14 for an external scene whose format cannot save scenes.
Status scene_write(SceneRecord* scene, XsheetRecord* xsheet, WindowRecord* window, uint32_t flags);
// Called once when a stepped write ends, with 0 when the scene was written, 10 when it was
// stopped (the files stay as they were), else the status scene_write answers.
using SceneWriteDone = void (*)(SceneRecord* scene, Status status, void* data);
// Writes the scene as scene_write with progress does, but in steps on the file engine, so that
// the program answers while a big scene is written; its progress window opens over the window
// and its Stop keeps the files as they were. Until the write ends, input reaches that progress
// window alone: nothing changes the scene while it is written. A scene of a file of its own is
// written at once. Answers 0 when done follows (once), else the status of a write that could not
// begin (done does not follow).
Status scene_write_stepped(SceneRecord* scene, XsheetRecord* xsheet, WindowRecord* window,
                           SceneWriteDone done, void* data);
// 0 when a version was read or the scene was rebuilt; 1000 when rebuilding failed for want of
// memory; with kSceneLoadNoFallback the last load status (8 when nothing could be opened).
Status scene_load(SceneRecord* scene, const char* name, WindowRecord* window, uint32_t flags);
