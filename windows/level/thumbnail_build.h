// The pieces the whole and the stepped builds of a scene's thumbnails share: where the rendered
// frame goes, the compositor set up on an x-sheet's middle frame, and the walk that places each
// x-sheet's record into the chain of the scene's entry, keeping a record equal to the one in
// place.
#pragma once
#include <cstdint>

#include "compositor/compositor_context.h"
#include "foundation/status.h"
#include "image/pixel_map.h"
#include "scene/xsheet_format.h"

struct SceneEntry;

// Where the delivered frame goes: the doubled size it must have and whether it came.
struct ThumbnailSink {
  uint32_t* buffer;
  int32_t width, height;
  bool delivered;
  void* owner;  // the stepped build rendering into it, or null
};

struct ThumbnailWalk {
  SceneEntry* entry;
  MemHandle* link;  // the place of the next x-sheet's record
  bool changed;
  bool overrides;   // an x-sheet overrides the movie's format
  bool complete;    // every x-sheet got its record
};

// Begins the walk over the scene's x-sheets; false when the answer is already known (no entry,
// or no x-sheets: the chain is then gone), with *answer set.
bool thumbnail_walk_begin(SceneRecord* scene, ThumbnailWalk* walk, Status* answer);
// Reads the x-sheet's format into format (*overrides set when it overrides the movie's) and
// reserves map for its thumbnail at twice the size (w x h the stored size); false without
// memory.
bool thumbnail_sink_reserve(XsheetRecord* xsheet, FrameFormat* format, bool* overrides, PixelMap* map,
                            ThumbnailSink* sink, int32_t* w, int32_t* h);
// Initialises the context on the x-sheet (entry is the context's one entry, kept by the caller
// until the context is freed) and sets it to render the middle frame of the x-sheet's range into
// the sink; false when the x-sheet shows nothing.
bool thumbnail_render_setup(CompositorContext* context, CompositorEntry* entry, XsheetRecord* xsheet,
                            const FrameFormat& format, ThumbnailSink* sink);
// The record of the delivered frame (reduced in the sink's buffer), or the empty record when
// none came or it would not fit a record: its header, and its words in *data.
uint32_t thumbnail_record_make(ThumbnailSink* sink, int32_t w, int32_t h, const uint32_t** data,
                               uint32_t* words);
// Places an x-sheet's record; false without memory (the walk ends incomplete).
bool thumbnail_record_put(ThumbnailWalk* walk, uint32_t header, const uint32_t* data, uint32_t words);
// Ends the walk: the records of x-sheets the scene no longer has go (after a complete walk) and
// the entry's flags are set; answers 41487 when anything changed, else 0.
Status thumbnail_walk_end(ThumbnailWalk* walk);
