// What every timeline writer (soundtracks, MohoSwitch data, image sequences, AVI) takes from its
// save request: the source, which is an x-sheet, a scene (its first x-sheet) or an entry list the
// caller prepared; the compositor entry list that stands for it; and the scene's transfer mark,
// raised and retained while the writer lives so that no load modifies the scene meanwhile.
#pragma once
#include <cstdint>
#include <cstdlib>

#include "compositor/compositor_context.h"
#include "files/file_handler.h"
#include "foundation/status.h"

struct TimelineSource {
  XsheetRecord* xsheet;     // the x-sheet named by the request, else null
  SceneRecord* scene;       // retained while marked
  CompositorEntry* list;    // the caller's list, or `entry`
  CompositorEntry entry;    // used when the request names a scene or an x-sheet
  bool marked;
};

// Checks the request and takes the source: 14 for a request that is not a save or names none of
// the three kinds (or a scene without x-sheets), 9 while a load fills the scene. On 0 the scene
// (if any) has its transfer count raised and is retained; release with timeline_source_release.
Status timeline_source_take(TimelineSource* source, const FileTransfer* transfer);
void timeline_source_release(TimelineSource* source);

// A writer's state (zeroed, from malloc) with its `source` taken for the request; 0, 1000, or
// the refusal of timeline_source_take (nothing is kept then).
template <class State>
Status timeline_state_new(const FileTransfer* transfer, State** out) {
  *out = nullptr;
  auto* state = static_cast<State*>(std::calloc(1, sizeof(State)));
  if (!state) return STATUS_NO_MEMORY;
  if (Status status = timeline_source_take(&state->source, transfer); status != STATUS_OK) {
    std::free(state);
    return status;
  }
  *out = state;
  return STATUS_OK;
}

// Initialises a writer's context on the source's list at the request's output size (0: the
// compositor's choice) over the request's frame range, which it answers in first and count.
// 14 when the list has nothing to compose; the context is freed then.
Status timeline_context_init(CompositorContext* context, TimelineSource* source,
                             const FileTransfer* transfer, uint32_t* first, uint32_t* count);
// The number of frames of an export from the request's first frame and (exclusive, 0: to the
// end) end frame, given the material's own first frame and count; at least 1.
uint32_t timeline_frame_count(uint32_t first, uint32_t end, uint32_t own_first,
                              uint32_t own_count);
// Frames per second x 256 of the list: the movie's rate when its first entry asks for it, else
// that of the entry's x-sheet.
uint32_t timeline_frame_rate(const CompositorContext* context, const CompositorEntry* list);
// The bytes a writer keeps in memory before it spills to a temporary file: 32 times the second
// size of the picture-cache setting in force, or no limit when that size is 0.
uint64_t timeline_memory_limit();
// A transfer's progress byte for `done` of `count` units, without overflow for long ranges.
inline int32_t timeline_progress(uint64_t done, uint64_t count) {
  if (count == 0 || done >= count) return 255;
  if (count > 100000) return int32_t(done / (count / 255 + 1));
  return int32_t(done * 255 / count);
}
