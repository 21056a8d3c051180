// The MohoSwitch writer 'MSWT': the marker texts of every sound exposed over the export range,
// frame by frame, in steps of 1000 frames.
#include <cstdlib>
#include <cstring>

#include "formats/mohoswitch.h"
#include "formats/scbm_module.h"
#include "formats/sound_cells.h"
#include "foundation/fd_io.h"
#include "renderer/compositor_step.h"

namespace {

// Writes the marker texts of the sounds exposed over the export range as frame lines, up to 1000
// frames a call. The create builds the layers and fixes the range, skip flags and frame rate. Each
// write step then clears the slots, lets the sound walk fill them through collect_run, and emits
// them; StepCollect carries the state and the step's first frame into that callback. The written
// count kept in the state is where the next call resumes.
struct StepCollect {
  MohoSwitchState* state;
  uint32_t first;  // output frame of the step's first slot
};

void collect_run(const SoundCellRun& run, void* data) {
  auto* step = static_cast<StepCollect*>(data);
  // Run bounds are in 1/256 frames. The start rounds down and the end up, so a partly covered
  // frame counts: 2560 to 2700 gives frames 10 to 11, one slot.
  const auto from = uint32_t(run.from / 256), to = uint32_t((run.to + 255) / 256);
  mohoswitch_markers_collect(step->state, run.item, run.code, from - step->first,
                             uint32_t((run.from - run.run_start) / 256), to - from);
}

}  // namespace

uint32_t mohoswitch_skip_flags(const FileTransfer* t) {
  const HandlerOptions* options = &mswt_options;
  uint32_t flags = 0;
  if (handler_option_bit(t->flags & 0x2000000, t->option_word, options, 0)) flags |= kMohoSkipDialogue;
  if (handler_option_bit(t->flags & 0x4000000, t->option_word, options, 1)) flags |= kMohoSkipMusic;
  if (handler_option_bit(t->flags & 0x80000000, t->option_word, options, 2)) flags |= kMohoSkipEffects;
  return flags;
}

const FileHandler kMswtHandler = {mohoswitch_writer_create, mohoswitch_writer_destroy,
                                  mohoswitch_writer_probe, mohoswitch_write, nullptr,
                                  make_tag("MSWT"), kMswtCapabilities, "dat", nullptr, &mswt_options};

int32_t mohoswitch_writer_probe(FileTransfer* transfer) { return transfer ? 0 : 975; }

Status mohoswitch_writer_create(FileTransfer* t) {
  t->state = nullptr;
  MohoSwitchState* s;
  if (Status status = timeline_state_new(t, &s); status != STATUS_OK) return status;
  compositor_init(&s->context, s->source.list, -1, -1);
  s->context_live = true;
  if (!s->context.entries) {  // the layers could not be built
    // The destroy finds the context and source through the transfer, so the state is attached
    // first; it leaves the transfer's state null again.
    t->state = s;
    mohoswitch_writer_destroy(t);
    return STATUS_DENIED;
  }
  s->fd = t->file;
  s->first_frame = uint32_t(t->first_frame);
  s->frame_count = timeline_frame_count(s->first_frame, uint32_t(t->last_frame),
                                        s->context.first_frame, s->context.frame_count);
  // Replaces the whole flag word, so it must come before the write step adds kMohoHeadDone.
  s->flags = mohoswitch_skip_flags(t);
  s->frame_rate = timeline_frame_rate(&s->context, s->source.list);
  s->last_length = 127;
  t->state = s;
  return STATUS_OK;
}

Status mohoswitch_write(FileTransfer* t) {
  auto* s = static_cast<MohoSwitchState*>(t->state);
  if (!s) return STATUS_FAILED;
  if (!(s->flags & kMohoHeadDone)) {
    if (fd_write_all(s->fd, kMohoHead, sizeof kMohoHead - 1) != STATUS_OK) return STATUS_IO;
    s->flags |= kMohoHeadDone;
  }
  const uint32_t left = s->frame_count - s->written;
  const uint32_t n = left < kMohoSlots ? left : kMohoSlots;
  const uint32_t first = s->first_frame + s->written;
  mohoswitch_slots_clear(s, n);
  StepCollect step{s, first};
  // Widened to 64 bits before scaling, as 32 bits would overflow from frame 16777216 on.
  sound_cells_walk(s->source.list, uint64_t(first) * 256, (uint64_t(first) + n) * 256, collect_run,
                   &step);
  if (mohoswitch_lines_emit(s, s->written, n) != STATUS_OK) return STATUS_IO;
  s->written += n;
  t->progress = timeline_progress(s->written, s->frame_count);
  if (s->written < s->frame_count) return STATUS_CONTINUE;
  // Each line starts with its break instead of ending in one, so the last line is closed here.
  if (fd_write_all(s->fd, "\n", 1) != STATUS_OK) return STATUS_IO;
  t->progress = 255;
  return STATUS_OK;
}

Status mohoswitch_writer_destroy(FileTransfer* t) {
  auto* s = static_cast<MohoSwitchState*>(t->state);
  if (!s) return STATUS_OK;
  // The context was set up on the source's list, so it is freed before the source is released.
  if (s->context_live) compositor_free(&s->context);
  timeline_source_release(&s->source);
  std::free(s);
  t->state = nullptr;
  return STATUS_OK;
}
