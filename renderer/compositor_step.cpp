// The compositor context's life: initialisation, the step state machine that hands out one
// distinct picture or one chunk of sound per call, the sound lead-in of movie writers, and
// release.
#include "renderer/compositor_step.h"

#include <cstdlib>
#include <cstring>

#include "compositor/compositor_flags.h"
#include "compositor/compositor_sound.h"
#include "compositor/frame_prepare.h"
#include "compositor/frame_size.h"
#include "compositor/palette_tables.h"
#include "display/view_colour.h"
#include "renderer/frame_pipeline.h"
#include "renderer/render_slot.h"
#include "sound/sample_arrays.h"

namespace {

// Turns a list of entries into a sequence of steps by keeping one position for pictures (frame and
// hold) and another for sound (sound_frame and sound_fraction, in 1/256 frames). compositor_init
// has to run first, since the step function branches on the state it leaves. Set-up fixes the
// range both positions run through, and a rewind puts the picture position back at its start. A
// pending sound request is served before the next picture. Sound is summed in cleared 64-bit
// accumulators, limited and handed to the fill callback, with the sample remainder carried between
// chunks.
constexpr uint32_t kDefaultSampleRate = 22000;

// Makes sure both accumulator arrays hold `samples` values; false without memory.
bool accumulators_reserve(CompositorContext* context, uint32_t samples) {
  MixView* view = &context->mix_view;
  if (view->left_samples && uint64_t(context->sample_capacity) >= samples) return true;
  std::free(view->left_samples);
  // Pointers and capacity are reset before the allocation, so a failure leaves an empty view that
  // the next call allocates afresh.
  view->left_samples = view->right_samples = nullptr;
  context->sample_capacity = 0;
  const uint64_t capacity = uint64_t(samples) + 2;
  auto* block = static_cast<int64_t*>(std::malloc(capacity * 2 * sizeof(int64_t)));
  if (!block) return false;
  view->left_samples = block;
  // Both channels share one block: the right array starts `capacity` values in, so freeing the
  // left pointer releases both.
  view->right_samples = block + capacity;
  context->sample_capacity = int32_t(capacity);
  return true;
}

// Samples of a chunk of `chunk` 1/256 frames, the remainder carried; a frame rate of 0 gives
// silence of no samples. The new remainder is written only by sound_chunk_commit.
struct ChunkSamples {
  uint32_t samples;
  uint32_t remainder;
};

ChunkSamples chunk_samples(const CompositorContext* context, uint32_t chunk) {
  const uint32_t rate = context->sound.frame_rate;
  if (rate == 0) return {0, context->sample_remainder};
  // The frame rate counts 1/256 frames per second, so chunk / rate is the length in seconds. At
  // rate 6144 (24 frames a second) and 22000 samples a second, three one-frame chunks of 256 give
  // 916, 917 and 917 samples with remainders 4096, 2048 and 0: together exactly 2750, with no
  // drift.
  const uint64_t t = uint64_t(chunk) * context->mix_view.sample_rate + context->sample_remainder;
  return {uint32_t(t / rate), uint32_t(t % rate)};
}

// Reserves and clears the arrays for the chunk; 1000 without memory (nothing changes then).
Status chunk_begin(CompositorContext* context, uint32_t stop) {
  CompositorSound* sound = &context->sound;
  const uint32_t chunk = stop - sound->sound_fraction;
  const ChunkSamples count = chunk_samples(context, chunk);
  // The carried remainder and the chunk length are stored after this succeeds, so a failed chunk
  // does not lose its fraction of a sample.
  if (!accumulators_reserve(context, count.samples)) return STATUS_NO_MEMORY;
  sound->sound_chunk = chunk;
  context->sample_remainder = count.remainder;
  context->mix_view.sample_count = int32_t(count.samples);
  // Mixing works on top of what the arrays hold, and a lead-in chunk delivered without mixing is
  // silent because of this clearing.
  samples_clear(context->mix_view.left_samples, count.samples);
  samples_clear(context->mix_view.right_samples, count.samples);
  return STATUS_OK;
}

// Limits the chunk to 16 bits and hands it to the consumer.
void chunk_deliver(CompositorContext* context) {
  MixView* view = &context->mix_view;
  const auto count = uint32_t(view->sample_count);
  samples_clamp16(view->left_samples, count);
  samples_clamp16(view->right_samples, count);
  SoundSource* source = &context->sound.sound_source;
  // The consumer is optional; without one the chunk is dropped, but the request is still cleared
  // so that the next step can go on to a picture.
  if (source->fill) source->fill(source, count);
  context->sound_request = 0;
}

Status sound_step(CompositorContext* context) {
  CompositorSound* sound = &context->sound;
  // `stop` is the chunk's end in 1/256 frames, counted from the start of sound_frame. With
  // fraction 128 and a request of 640 it is 768: the chunk is 640 long, and the position moves on
  // 3 frames with fraction 0.
  uint32_t stop = context->sound_request + sound->sound_fraction;
  const uint32_t left = sound->end_frame - sound->sound_frame;
  // Cuts the chunk at the end of the range. In the same example with 2 frames left, stop becomes
  // 512 and the chunk 384.
  if (left <= stop / 256) stop = left * 256;
  // Keeps the unsigned subtraction in chunk_begin from wrapping: with no frames left and a
  // fraction of 128, stop would be 0, and this makes the chunk empty instead.
  if (stop < sound->sound_fraction) stop = sound->sound_fraction;
  if (Status status = chunk_begin(context, stop); status != STATUS_OK) return status;
  // Mixing comes before the position moves, because the mixer is given the sound record with the
  // chunk's starting frame and fraction still in it.
  entry_sound_mix(sound);
  sound->sound_frame += stop / 256;
  sound->sound_fraction = stop % 256;
  chunk_deliver(context);
  return STATUS_CONTINUE;
}

Status render_call(CompositorContext* context) {
  return context->render_callback ? context->render_callback(context) : render_frame(context);
}

// States 0 and 3: the entries, the frame rate and the output range. 102 to go on, else the
// status to answer.
Status step_set_up(CompositorContext* context) {
  CompositorEntry* first = entry_list_first_placed(context->entry_list);
  if (!first || !first->xsheet->scene) return STATUS_OK;
  context->flags2 &= ~kContext2HeldSplit;
  context->movie = first->xsheet->scene->movie;
  // Skipped when the entries are already in place, as after a successful set-up in
  // compositor_init; the rate and the range below are still taken anew.
  if (!context->entries) {
    compositor_palettes_load(context);
    if (Status status = compositor_entries_setup(context); status != STATUS_OK) return status;
    compositor_frame_size(context, first);
  }
  CompositorSound* sound = &context->sound;
  sound->frame_rate = entry_list_frame_rate(context->entry_list);
  context->frame_rate_copy = sound->frame_rate;
  sound->sound_fraction = 0;
  sound->sound_frame = context->first_frame;
  if (context->frame_count) {
    // The end is exclusive: first frame 10 with a count of 5 gives 15. A count of 0 takes the
    // length of the entry list instead.
    sound->end_frame = context->first_frame + context->frame_count;
  } else {
    const uint32_t length = entry_list_length(context->entry_list);
    // A list ending before the first frame gives an empty range, so picture_step finishes at once.
    sound->end_frame = length > context->first_frame ? length : context->first_frame;
  }
  return STATUS_CONTINUE;
}

Status picture_step(CompositorContext* context) {
  if (!context->output->head.control) return STATUS_OK;
  // `hold` is the number of frames the previous picture stands for. A rewind sets it to 0, so the
  // first picture falls on the first frame; a hold of 3 then makes the next one start 3 frames
  // later.
  const uint32_t next = context->frame + context->hold;
  const uint32_t end = context->sound.end_frame;
  if (next >= end) return STATUS_OK;
  context->last_hold = context->hold;
  context->frame = next;
  context->hold = frame_layers_prepare(context, end - next);
  const Status status = render_call(context);
  // The out-of-memory flag outranks the render status, even when the render call reported success.
  if (context->flags & kContextOutOfMemory) return STATUS_NO_MEMORY;
  // Success is turned into 102, since 0 tells the caller that the sequence has ended.
  return status ? status : STATUS_CONTINUE;
}

Status run_step(CompositorContext* context) {
  if (context->flags & kContextClapFrame) {
    // The clap frame is an extra picture ahead of the sequence: the next step rewinds and starts
    // at the first frame. Its flag is dropped even when rendering fails, so it is not tried twice.
    context->state = kStateRewind;
    context->range_first = context->sound.sound_restart + 1;
    context->range_end = context->sound.end_frame;
    const Status status = render_call(context);
    context->flags &= ~kContextClapFrame;
    return status ? status : STATUS_CONTINUE;
  }
  if (context->sound_request) return sound_step(context);
  return picture_step(context);
}

}  // namespace

// The context stores pointers into itself (sound_ref, output, callback_data, the sound source's
// owner and first word), so it must stay at the same address after this call. Entries that cannot
// be set up here do not stop the initialisation, and the returned status is that of the colour
// tables alone.
Status compositor_init(CompositorContext* context, CompositorEntry* entry_list, int32_t width,
                       int32_t height) {
  std::memset(static_cast<void*>(context), 0, sizeof *context);
  fb_device_init(&context->output_device);
  context->mix_view.sample_rate = kDefaultSampleRate;
  context->sound_ref = &context->sound;
  context->output = &context->output_device;
  context->pixel_aspect_x = context->pixel_aspect_y = 1;
  context->checker_cell_x = context->checker_cell_y = 4;
  context->dim_opacity = 112;
  context->callback_data = context;
  context->view_values = kSimilarityIdentity;
  context->display_type = 8;
  context->sublayer_mask = 255;
  for (PixelMap& map : context->work_maps) pixmap_init(&map);
  SoundSource* source = &context->sound.sound_source;
  sound_source_init(source);
  source->fill = nullptr;
  source->owner = context;
  source->words[0] = reinterpret_cast<uintptr_t>(&context->mix_view);
  context->sound.sound_mode = 1;
  context->entry_list = entry_list;
  // A negative width leaves the explicit-size flag clear and the output size at zero for now.
  if (width >= 0) {
    context->flags |= kContextExplicitSize;
    context->output_device.head.width = width;
    context->output_device.head.height = height;
  }
  CompositorEntry* first = entry_list_first_placed(entry_list);
  if (first && first->xsheet->scene) {
    context->entries = entry_list;
    context->movie = first->xsheet->scene->movie;
    compositor_palettes_load(context);
    if (compositor_entries_setup(context) != STATUS_OK) {
      compositor_entries_release(context);
    } else {
      // The range runs from the earliest start to the latest end.
      const uint32_t end = layer_list_frame_range(entry_list, &context->first_frame);
      // step_set_up adds the count back to the first frame: a range from 5 to 25 is kept as 20 and
      // ends at 25 again.
      context->frame_count = end - context->first_frame;
      compositor_frame_size(context, first);
    }
  }
  context->state = kStateInitialised;
  // The screen's colour-correction tables exist before the first frame is shown.
  return view_colour_tables(nullptr, kColourTablesSet, nullptr);
}

Status compositor_step(CompositorContext* context) {
  switch (context->state) {
    case kStateInvalid:
      return STATUS_DAMAGED;
    case kStateInitialised:
    case kStateSetUpOnly: {
      // A status other than 102 leaves the state as it was, so the next call tries the set-up
      // again.
      const Status status = step_set_up(context);
      if (status != STATUS_CONTINUE) return status;
      // This state stops after the set-up without producing anything; the following call begins at
      // the rewind.
      if (context->state == kStateSetUpOnly) {
        context->state = kStateRewind;
        return STATUS_CONTINUE;
      }
      [[fallthrough]];
    }
    case kStateRewind:
      context->sound.sound_restart = context->first_frame;
      context->frame = context->first_frame;
      context->hold = 0;
      context->state = kStateRunning;
      [[fallthrough]];
    case kStateRunning:
      return run_step(context);
    default:
      return STATUS_CONTINUE;
  }
}

Status compositor_sound_advance(CompositorContext* context, uint32_t frames) {
  CompositorSound* sound = &context->sound;
  if (sound->frame_rate == 0) {
    context->sound_request = 0;
    return STATUS_OK;
  }
  uint32_t n = frames;
  while (n) {
    // Each pass covers about one second, since frame_rate is the number of 1/256 frames in a
    // second.
    uint32_t stop = sound->frame_rate + sound->sound_fraction;
    const uint32_t left = n + sound->end_frame - sound->sound_frame;
    if (left <= stop / 256) stop = left * 256;
    if (stop < 256) stop = 256;  // a frame rate below one frame a second still moves on
    if (Status status = chunk_begin(context, stop); status != STATUS_OK) return status;
    // The chunk reaches past the silence, so its rest is real sound. For 30 frames at rate 6144,
    // the first chunk is 24 silent frames and leaves n = 6; the second passes 6 to the mixer as
    // lead-in and moves the sound position on by 24 - 6 = 18 frames.
    if (stop > uint64_t(n) * 256) {
      sound->sound_lead_in = n;
      entry_sound_mix(sound);
      sound->sound_lead_in = 0;
      sound->sound_fraction = stop % 256;
      sound->sound_frame += stop / 256 - n;
      chunk_deliver(context);
      return STATUS_OK;
    }
    // A chunk wholly inside the silence is delivered unmixed and leaves sound_frame alone, so no
    // sound is skipped.
    sound->sound_fraction = stop % 256;
    n -= stop / 256;
    chunk_deliver(context);
  }
  return STATUS_OK;
}

void compositor_free(CompositorContext* context) {
  render_callback_remove(context, 1);
  std::free(context->mix_view.left_samples);
  context->mix_view.left_samples = context->mix_view.right_samples = nullptr;
  context->sample_capacity = 0;
  compositor_entries_release(context);
  // A later compositor_step answers 1004 instead of touching the released arrays.
  context->state = kStateInvalid;
}
