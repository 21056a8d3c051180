// The thumbnails of a scene rendered in steps on the file engine, under the save's kind of
// progress window, once an x-sheet shows a big picture: after a save, a registration or scene
// edit, and for "Remake thumbnails", whose scenes are chained and rendered in turn. Each
// x-sheet's middle frame is rendered once with every big picture left out (the compositor asks
// for them through its decode_supply hook), those pictures are then decoded at the size the
// render asked for a part a step, and the frame is rendered again from those decodes: the result
// is the one the whole build gives, and no step decodes a big picture whole. The records are
// placed into the entry's chain at the end, in one go.
#include <cstdlib>
#include <cstring>
#include <new>

#include "compositor/compositor_flags.h"
#include "files/file_batch.h"
#include "files/message_request.h"
#include "gui/input_task.h"
#include "image/picture_data.h"
#include "image/pixel_word.h"
#include "image/run_coded_image.h"
#include "renderer/compositor_step.h"
#include "scene/movie_record.h"
#include "scene/picture_swap.h"
#include "scene/scene_life.h"
#include "scene/scene_record.h"
#include "windows/level/scene_opening.h"
#include "windows/level/scene_thumbnail.h"
#include "windows/level/thumbnail_build.h"

namespace {

// Picture data records of more stored words than this are decoded ahead, in steps.
constexpr int64_t kAheadRecordWords = int64_t(1) << 18;
// Stored words a decode step walks.
constexpr int64_t kDecodeStepWords = int64_t(1) << 20;

// A big picture's reduced decode made ahead of the render that asked for it.
struct AheadDecode {
  AttributeRecord* record;
  uint32_t record_size;
  ScaledDecodeRequest request;
  uint32_t* words;  // reduced_width x reduced_height
  SteppedScaledDecode* steps;
  int32_t rows;
  bool ready;
};

// One x-sheet's finished record, kept until the chain is updated.
struct MadeRecord {
  uint32_t header;
  uint32_t words;
  uint32_t* data;
};

enum Phase { kNextXsheet, kProbe, kDecode, kFinal };

}  // namespace

// A scene's thumbnails being rendered in steps; the scenes of a chain are rendered in turn.
struct ThumbnailSteps {
  FileBatch batch;
  SceneRecord* scene;
  XsheetRecord* xsheet;  // the x-sheet being rendered, then the next
  int32_t xsheet_index, xsheet_count;
  Phase phase;
  CompositorContext context;
  CompositorEntry entry;
  bool context_live;
  FrameFormat format;
  PixelMap map;
  ThumbnailSink sink;
  int32_t w, h;
  bool overrides;
  bool complete;  // every x-sheet got its record
  AheadDecode* ahead;
  int32_t ahead_count, ahead_capacity, decoding;
  int64_t ahead_words, decoded_words;
  MadeRecord* made;
  int32_t made_count;
  ThumbnailSteps* next;  // the scene rendered after this one
};

namespace {

ThumbnailSteps* job_of(CompositorContext* c) {
  return static_cast<ThumbnailSteps*>(static_cast<ThumbnailSink*>(c->user_data)->owner);
}

bool same_request(const ScaledDecodeRequest& a, const ScaledDecodeRequest& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

AheadDecode* ahead_find(ThumbnailSteps* job, const AttributeRecord* record, const ScaledDecodeRequest* q) {
  for (int32_t i = 0; i < job->ahead_count; ++i) {
    AheadDecode& a = job->ahead[i];
    if (a.record == record && a.record_size == record->size && same_request(a.request, *q)) return &a;
  }
  return nullptr;
}

// While probing, a big record is noted and left out (a transparent picture in its place);
// afterwards its decode made ahead stands in for the decode.
int32_t ahead_supply(CompositorContext* c, AttributeRecord* record, const ScaledDecodeRequest* q,
                     uint32_t* destination) {
  ThumbnailSteps* job = job_of(c);
  if (record->size / 4 <= kAheadRecordWords) return -1;
  AheadDecode* a = ahead_find(job, record, q);
  if (job->phase == kFinal) {
    if (!a || !a->ready) return -1;
    std::memcpy(destination, a->words, size_t(int64_t(q->reduced_width) * q->reduced_height) * 4);
    return a->rows;
  }
  if (!a) {
    if (job->ahead_count == job->ahead_capacity) {
      const int32_t capacity = job->ahead_capacity ? 2 * job->ahead_capacity : 4;
      auto* grown = static_cast<AheadDecode*>(std::realloc(job->ahead, size_t(capacity) * sizeof(AheadDecode)));
      if (!grown) return -1;
      job->ahead = grown;
      job->ahead_capacity = capacity;
    }
    job->ahead[job->ahead_count++] = AheadDecode{record, record->size, *q, nullptr, nullptr, 0, false};
    job->ahead_words += record->size / 4;
  }
  runs_put_uniform(destination, kPixelTransparent, q->reduced_width, q->reduced_height);
  return 1;
}

void ahead_free(ThumbnailSteps* job) {
  for (int32_t i = 0; i < job->ahead_count; ++i) {
    picture_decode_scaled_free(job->ahead[i].steps);
    std::free(job->ahead[i].words);
  }
  job->ahead_count = job->decoding = 0;
  job->ahead_words = job->decoded_words = 0;
}

void xsheet_end(ThumbnailSteps* job) {
  if (job->context_live) compositor_free(&job->context);
  job->context_live = false;
  pixmap_release(&job->map);
  ahead_free(job);
  job->xsheet = job->xsheet ? job->xsheet->next : nullptr;
  job->xsheet_index += 1;
  job->phase = kNextXsheet;
}

// The frame rendered into the sink becomes the x-sheet's record; false without memory.
bool record_keep(ThumbnailSteps* job) {
  const uint32_t* data;
  uint32_t words;
  const uint32_t header = thumbnail_record_make(&job->sink, job->w, job->h, &data, &words);
  auto* copy = static_cast<uint32_t*>(std::malloc(size_t(words) * 4));
  if (!copy) return false;
  std::memcpy(copy, data, size_t(words) * 4);
  job->made[job->made_count++] = MadeRecord{header, words, copy};
  return true;
}

// Renders the set-up frame; true when it came through.
bool render(ThumbnailSteps* job) {
  Status status;
  while ((status = compositor_step(&job->context)) == STATUS_CONTINUE) {
  }
  return status == STATUS_OK;
}

void progress_set(ThumbnailSteps* job) {
  int64_t part = 0;
  if (job->phase == kDecode && job->ahead_words > 0) part = 255 * job->decoded_words / job->ahead_words;
  else if (job->phase == kFinal) part = 255;
  job->batch.transfer.progress =
      int32_t((int64_t(job->xsheet_index) * 255 + part) / (job->xsheet_count > 0 ? job->xsheet_count : 1));
}

// One decode step of the big picture being decoded ahead; false when all are done.
bool decode_step(ThumbnailSteps* job) {
  while (job->decoding < job->ahead_count) {
    AheadDecode& a = job->ahead[job->decoding];
    const auto* stored = reinterpret_cast<const uint32_t*>(attribute_data(a.record));
    if (!a.steps) {
      a.words = static_cast<uint32_t*>(std::malloc(size_t(int64_t(a.request.reduced_width) * a.request.reduced_height) * 4));
      a.steps = a.words ? picture_decode_scaled_begin(&a.request, stored, a.record->size / 4, a.words) : nullptr;
      if (!a.steps) {
        // Decoded at once by the render.
        job->decoded_words += a.record->size / 4;
        ++job->decoding;
        continue;
      }
    }
    const int64_t before = picture_decode_scaled_position(a.steps);
    const Status status = picture_decode_scaled_step(a.steps, kDecodeStepWords, &a.rows);
    job->decoded_words += picture_decode_scaled_position(a.steps) - before;
    if (status == STATUS_CONTINUE) return true;
    // A damaged picture is decoded at once by the render, which tells of the damage.
    if (status == STATUS_OK) {
      a.ready = true;
      a.record->flags |= kPictureChecked;
    }
    picture_decode_scaled_free(a.steps);
    a.steps = nullptr;
    ++job->decoding;
    return true;
  }
  return false;
}

Status job_run(FileTransfer* transfer) {
  auto* job = static_cast<ThumbnailSteps*>(transfer->state);
  switch (job->phase) {
    case kNextXsheet:
      if (!job->xsheet) return STATUS_OK;
      if (!thumbnail_sink_reserve(job->xsheet, &job->format, &job->overrides, &job->map, &job->sink, &job->w, &job->h)) {
        job->complete = false;
        return STATUS_OK;
      }
      job->sink.owner = job;
      job->context_live = true;
      if (!thumbnail_render_setup(&job->context, &job->entry, job->xsheet, job->format, &job->sink)) {
        if (!record_keep(job)) {
          job->complete = false;
          return STATUS_OK;
        }
        xsheet_end(job);
        break;
      }
      job->context.decode_supply = ahead_supply;
      job->phase = kProbe;
      break;
    case kProbe:
      if (!render(job)) {
        job->complete = false;
        return STATUS_OK;
      }
      if (job->ahead_count == 0) {
        // Nothing was left out: the frame is the x-sheet's.
        if (!record_keep(job)) {
          job->complete = false;
          return STATUS_OK;
        }
        xsheet_end(job);
        break;
      }
      job->phase = kDecode;
      break;
    case kDecode:
      if (!decode_step(job)) job->phase = kFinal;
      break;
    case kFinal:
      job->sink.delivered = false;
      job->context.state = kStateRewind;
      if (!render(job) || !record_keep(job)) {
        job->complete = false;
        return STATUS_OK;
      }
      xsheet_end(job);
      break;
  }
  progress_set(job);
  return STATUS_CONTINUE;
}

Status job_destroy(FileTransfer* transfer) {
  transfer->state = nullptr;
  return STATUS_OK;
}

// Run by the engine alone: it is never chosen for a file, so it needs no create or probe.
const FileHandler kThumbnailSteps = {nullptr, job_destroy, nullptr, job_run, nullptr, 0, 0, nullptr, nullptr, nullptr};

// The records made are placed into the scene's entry; answers 41487 when the chain or the
// entry's flags changed, else 0.
Status job_place(ThumbnailSteps* job) {
  ThumbnailWalk walk;
  Status answer = STATUS_OK;
  if (!thumbnail_walk_begin(job->scene, &walk, &answer)) return answer;
  walk.overrides = job->overrides;
  walk.complete = job->complete && !job->xsheet;
  for (int32_t i = 0; i < job->made_count; ++i) {
    const MadeRecord& r = job->made[i];
    if (!thumbnail_record_put(&walk, r.header, r.data, r.words)) break;
  }
  return thumbnail_walk_end(&walk);
}

// The movie's scene list shows the scene's entry again when its thumbnails (answer 41487) or the
// movie's contents changed.
void list_refresh(SceneRecord* scene, Status answer) {
  MovieRecord* movie = scene->movie;
  if (!movie) return;
  if (answer == STATUS_NONE) movie->flags |= kMovieContentsChanged;
  scene_saved_entry_write(scene);
}

void job_free(ThumbnailSteps* job) {
  if (job->context_live) compositor_free(&job->context);
  pixmap_release(&job->map);
  ahead_free(job);
  std::free(job->ahead);
  for (int32_t i = 0; i < job->made_count; ++i) std::free(job->made[i].data);
  std::free(job->made);
  scene_release(job->scene);
  std::free(job);
}

void chain_free(ThumbnailSteps* job) {
  while (job) {
    ThumbnailSteps* next = job->next;
    job_free(job);
    job = next;
  }
}

int job_end(FileBatch* batch, Status status) {
  auto* job = static_cast<ThumbnailSteps*>(batch->caller_data);
  input_hold_end();
  if (status != STATUS_OK) job->complete = false;
  list_refresh(job->scene, job_place(job));
  ThumbnailSteps* next = job->next;
  job_free(job);
  // A Stop (or a failure) ends the chain: the scenes not yet rendered keep their records.
  if (status == STATUS_OK) thumbnail_steps_start(next);
  else chain_free(next);
  return 1;
}

// The scene's thumbnails up to the first x-sheet that shows a big picture, rendered at once:
// answers the job that renders the rest in steps, or null when all is done (the records placed,
// *answer what scene_thumbnail_build answers).
ThumbnailSteps* job_begin(SceneRecord* scene, Status* answer) {
  *answer = STATUS_OK;
  const bool registered = scene && !(scene->flags & kSceneExternalFile) && scene->movie_number != 0;
  int32_t count = 0;
  for (XsheetRecord* x = registered && scene->entry ? scene->xsheets : nullptr; x; x = x->next) ++count;
  // A scene without x-sheets, or one that has no thumbnails, has nothing to render.
  if (!count) {
    *answer = scene_thumbnail_update(scene);
    return nullptr;
  }
  auto* job = static_cast<ThumbnailSteps*>(std::calloc(1, sizeof(ThumbnailSteps)));
  auto* made = job ? static_cast<MadeRecord*>(std::calloc(size_t(count), sizeof(MadeRecord))) : nullptr;
  if (!made) {
    std::free(job);
    *answer = scene_thumbnail_update(scene);
    return nullptr;
  }
  scene_retain(scene);
  job->scene = scene;
  job->xsheet = scene->xsheets;
  job->xsheet_count = count;
  job->complete = true;
  job->made = made;
  pixmap_init(&job->map);
  FileBatch* batch = &job->batch;
  batch->transfer.handler = &kThumbnailSteps;
  batch->transfer.flags = kFileWrites | kTransferProgress;
  batch->transfer.state = job;
  batch->transfer.file = -1;
  batch->completion = job_end;
  batch->caller_data = job;
  // The x-sheets up to the first that shows a big picture are rendered at once (their steps are
  // short); a scene without big pictures is done here.
  Status status;
  do {
    status = job_run(&batch->transfer);
  } while (status == STATUS_CONTINUE && job->phase != kDecode);
  if (status == STATUS_CONTINUE) return job;
  *answer = job_place(job);
  job_free(job);
  return nullptr;
}

}  // namespace

Status scene_thumbnail_prepare(SceneRecord* scene, ThumbnailSteps** chain) {
  Status answer;
  ThumbnailSteps* job = job_begin(scene, &answer);
  if (job) {
    while (*chain) chain = &(*chain)->next;
    *chain = job;
  }
  return answer;
}

void thumbnail_steps_start(ThumbnailSteps* chain) {
  while (chain) {
    FileBatch* batch = &chain->batch;
    // Nothing may change the scene while its pictures are decoded: only the progress window
    // takes input until the steps end.
    input_hold(nullptr);
    if (file_batch_start(batch) == STATUS_OK) {
      if (batch->progress) input_hold(reinterpret_cast<WindowRecord*>(batch->progress->window));
      return;
    }
    input_hold_end();
    // The engine would not take the steps: the scene's thumbnails are rendered at once.
    ThumbnailSteps* next = chain->next;
    list_refresh(chain->scene, scene_thumbnail_update(chain->scene));
    job_free(chain);
    chain = next;
  }
}

void scene_saved_list_refresh_stepped(SceneRecord* scene, WindowRecord* window) {
  ThumbnailSteps* steps = nullptr;
  const Status answer = scene_thumbnail_prepare(scene, &steps);
  if (!steps) {
    if (scene) list_refresh(scene, answer);
    return;
  }
  steps->batch.parent = window;
  thumbnail_steps_start(steps);
}
