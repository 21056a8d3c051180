// Loading a GIF animation into a scene or x-sheet: every image becomes a picture "a<frame>" in the
// container "GIF", exposed in a level for its delay. An image follows the one before in the same
// level when that one was to be restored to the background; any other image goes into a new
// level above, which shows only what the image covers, so that the stacked levels show what a
// GIF viewer shows. At the end every level holds its last picture to the animation's end.
#pragma once
#include <cstdint>

#include "files/file_handler.h"
#include "scene/exposure_column.h"
#include "scene/object_store.h"

struct GifCodec;
struct SceneRecord;
struct XsheetRecord;
struct ColumnEntry;

constexpr uint32_t kGifTextModifyFailed = 0x100002;
constexpr uint32_t kGifTextBusy = 0x100004;

struct GifLevelMade {
  ColumnEntry* level;
  uint32_t code;  // the picture it exposed last
  bool held;      // its last picture stays to the end
};

struct GifSceneLoad {
  SceneRecord* scene;           // retained while the load lives
  XsheetRecord* xsheet;         // given, or made at the first image
  PathContext context;          // the container "GIF" once the first level is made
  ObjectId container;
  ColumnCursor cursor;
  uint32_t frame;               // where the next image is exposed
  GifLevelMade* levels;
  int32_t level_count, level_capacity;
};

// The scene a scene or x-sheet transfer names, and the x-sheet when it names one; null when it
// names none.
SceneRecord* gif_transfer_scene(const FileTransfer* transfer, XsheetRecord** xsheet);
// Create for a load into a scene or x-sheet: 0, 9 (another transfer works on the scene, or a
// load fills it), 1004 (no scene) or 1000. On 0 the scene is marked as loading and retained.
Status gif_scene_load_create(FileTransfer* transfer, GifCodec* codec);
void gif_scene_load_destroy(GifCodec* codec);
// Whether the coming image opens a level above earlier ones (its canvas outside the image then
// stays clear).
bool gif_scene_layered(const GifCodec* codec);
// Stores the decoded canvas (palette indices) as the next picture and exposes it. 0, 1000, 1004.
Status gif_store_frame(GifCodec* codec);
// The end of the file: every level held to the whole length. 0, or 1004 without any image.
Status gif_scene_load_finish(FileTransfer* transfer, GifCodec* codec);
