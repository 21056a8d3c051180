// The SWF export handler's slots: create with the request's mode and options, the phase machine
// of the run slot (sound gathering, the plain frames, the collect and emit passes of the
// structured mode, the level files and the flush), the names of the level files, and destroy.
#include "formats/swf_export.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "codecs/timeline_options.h"
#include "compositor/compositor_flags.h"
#include "files/transfer_parts.h"
#include "formats/scbm_module.h"
#include "formats/swf_shape.h"
#include "formats/swf_sound.h"
#include "paint/level_export_warning.h"
#include "renderer/compositor_step.h"
#include "scene/exposure_column.h"
#include "scene/object_store.h"

namespace {

constexpr uint32_t kSwfCapabilities = 0xb7638003;
// Checked by level_file_open after the extension is cut off and before the separator, number and
// extension of the later names are added.
constexpr size_t kLongestBase = 2485;
// Layer kinds that never show pictures: 1, 2, 3, 5, 6, 10, 12, 13, 14 and 23.
constexpr uint32_t kNoPictureKinds = 0x80746E;

bool option_on(const FileTransfer* t, uint32_t fallback, int32_t slot) {
  return handler_option_bit(t->flags & fallback, t->option_word, &swfl_options, slot) != 0;
}

// The frame rate is held in 256ths of a frame per second, and adding 128 rounds to the nearest
// whole frame: 12.5 frames a second is 3200, and (3200 + 128) / 256 gives 13.
uint32_t one_second(const SwfExportJob* job) { return (job->out.frame_rate + 128) / 256; }

uint32_t range(const SwfExportJob* job) { return job->end_frame - job->first_frame; }

// Scales done out of count to 0..scale, so share(50, 200, 15) is 750 / 200 = 3. An empty count, or
// a done at or past count, answers the full scale. Above 100000 the count is divided down first:
// for 224000 at scale 224 the divisor is 1001, so 112000 done gives 111. The + 1 keeps that
// divisor from being zero and the result within the scale.
int32_t share(uint64_t done, uint64_t count, int32_t scale) {
  if (count == 0) return scale;
  if (done >= count) return scale;
  if (count > 100000) return int32_t(done / (count / uint64_t(scale) + 1));
  return int32_t(done * uint64_t(scale) / count);
}

// Progress of the level files spreads over the files.
void progress_set(FileTransfer* t, const SwfExportJob* job, int32_t p) {
  // Relies on the level file phases being numbered from kSwfFileCollect upwards. With three files,
  // p = 120 in the second one gives (120 + 255) / 3 = 125.
  if (job->phase >= kSwfFileCollect) {
    p = job->file_count ? (p + job->file_index * 255) / job->file_count : 255;
  }
  t->progress = p < 0 ? 0 : p > 255 ? 255 : p;
}

uint32_t frames_done(const SwfExportJob* job) {
  // The compositor may stand before the range, where the unsigned subtraction would wrap to a huge
  // count, so that case counts as zero.
  const uint32_t f = job->context.frame;
  return f > job->first_frame ? f - job->first_frame : 0;
}

// Rewinds the compositor to the range's first frame; answers the set-up step's status.
Status rewind(SwfExportJob* job) {
  // Callers take STATUS_CONTINUE as the success of this step and hand any other status back.
  job->context.state = kStateSetUpOnly;
  return compositor_step(&job->context);
}

// The file name of the level file being started, and its descriptor. The first level file is
// the transfer's own; each numbered one after it is written beside its name and renamed over it
// once complete (numbered_file_finish), so a failed or killed export leaves the numbered file
// of an earlier export whole.
Status level_file_open(SwfExportJob* job) {
  SwfExport* s = &job->out;
  if (job->file_index == 0) {
    char* base = job->base_path;
    size_t n = std::strlen(base);
    std::strcpy(job->extension, "swf");
    // The extension keeps the letter case of the request, so that "Film.SWF" leads to later files
    // ending in ".SWF". Just three characters are copied, which leaves the terminator of the
    // default "swf" in place.
    if (n >= 4 && base[n - 4] == '.' && strcasecmp(base + n - 3, "swf") == 0) {
      std::memcpy(job->extension, base + n - 3, 3);
      n -= 4;
      base[n] = 0;
    }
    if (n > kLongestBase) return STATUS_IO;
    // A base that already ends in a separator and 00 or 01 is taken as the first of a numbered
    // series. The base ends up as "film-" for "film-01" and as "film_" for "film", so the second
    // file is "film-02.swf" or "film_02.swf". The length test comes first because base[n - 3]
    // needs three characters.
    const bool numbered = n >= 3 && std::strchr("-._", base[n - 3]) && base[n - 2] == '0' &&
                          (base[n - 1] == '0' || base[n - 1] == '1');
    if (numbered) {
      // Cuts the two digits but keeps the separator, since the name format below adds none.
      base[n - 2] = 0;
    } else {
      std::strcat(base, "_");
    }
    s->out_fd = job->saved_fd;
    return STATUS_OK;
  }
  if (job->numbered_fd >= 0) transfer_beside_finish(job->numbered_fd, job->numbered_path, STATUS_IO);
  job->numbered_fd = -1;
  // The index counts from zero and the names from one, so index 1 writes "02". The width is a
  // minimum: the hundredth file gets three digits.
  std::snprintf(job->numbered_path, sizeof job->numbered_path, "%s%02ld.%s", job->base_path,
                long(job->file_index + 1), job->extension);
  const int fd = transfer_beside_open(job->numbered_path);
  if (fd < 0) return STATUS_IO;
  // numbered_fd and out_fd now hold the same descriptor. numbered_fd is the one that says a file
  // beside its name is still to be finished; out_fd is just where the tags go.
  job->numbered_fd = fd;
  s->out_fd = fd;
  return STATUS_OK;
}

// The numbered level file written whole: settled on the disk and renamed over its name.
Status numbered_file_finish(SwfExportJob* job) {
  // The first level file goes to the transfer's own descriptor and never sets numbered_fd, so
  // there is nothing to rename for it.
  if (job->numbered_fd < 0) return STATUS_OK;
  const int fd = job->numbered_fd;
  // Cleared before the finish, so that a failure there does not make swf_export_destroy finish the
  // same descriptor a second time.
  job->numbered_fd = -1;
  job->out.out_fd = -1;
  return transfer_beside_finish(fd, job->numbered_path, STATUS_OK);
}

// Ends the file's tags and writes its header; the flush follows.
Status file_finish(FileTransfer* t, SwfExportJob* job) {
  SwfExport* s = &job->out;
  // Frames counted but not yet shown must come before the end tag, or the film would end short of
  // them.
  for (; job->pending_shows > 0; --job->pending_shows) {
    if (Status status = swf_show_frame(s)) return status;
  }
  if (Status status = swf_end_queue(s)) return status;
  // A level file is opened only once its tags are queued, so a failure while collecting or
  // emitting does not touch the file of that name.
  if (job->phase == kSwfFileEmit) {
    if (Status status = level_file_open(job)) return status;
  }
  // The SWF header carries the file length and the frame count, so it waits until the last tag has
  // been queued.
  if (Status status = swf_file_header_write(s)) return status;
  s->flushed = 0;
  // Each emit phase is directly followed by its flush phase in the numbering. The call back into
  // swf_export_run makes the first flush step within the same run call.
  job->phase += 1;
  return swf_export_run(t);
}

// True when the level's column still has cells at or after the first frame. A level starting at 10
// with 20 cells covers 10 to 29, so it fails for a first frame of 30. The 64-bit sum cannot wrap.
bool level_reaches(const SwfExportJob* job, const CompositorEntry* e, const ColumnLayer* layer) {
  const ExposureColumn* column = layer->level ? layer->level->column : nullptr;
  return column && uint64_t(e->start) + column->total_length > job->first_frame;
}

// end_frame is exclusive while the entry's end is inclusive: for a range of 10 up to 20, an entry
// starting at 20 is out and one ending at 10 is in.
bool entry_overlaps(const SwfExportJob* job, const CompositorEntry* e) {
  return e->xsheet && e->start < job->end_frame && e->end >= job->first_frame;
}

// Used both for counting the files and for walking them, which keeps file_count in step with the
// files written. The cheap range test runs before the walk through the column.
bool file_layer_fits(const SwfExportJob* job, const CompositorEntry* e, ColumnLayer* layer) {
  return level_reaches(job, e, layer) && swf_level_has_pictures(layer);
}

// The next layer with pictures after (entry, layer), or the first one when layer is null.
bool next_file_layer(SwfExportJob* job, CompositorEntry* entry, ColumnLayer* layer) {
  for (CompositorEntry* e = entry; e; e = e->next) {
    if (!entry_overlaps(job, e)) continue;
    // Only the entry the walk resumes in starts past the given layer; later entries start at their
    // first layer. When nothing is found, file_entry and file_layer keep their old values.
    ColumnLayer* l = (e == entry && layer) ? layer->next : e->layers;
    for (; l; l = l->next) {
      if (file_layer_fits(job, e, l)) {
        job->file_entry = e;
        job->file_layer = l;
        return true;
      }
    }
  }
  return false;
}

Status level_files_start(FileTransfer* t, SwfExportJob* job) {
  SwfExport* s = &job->out;
  job->saved_fd = s->out_fd;
  s->out_fd = -1;
  job->numbered_fd = -1;
  // The clapper picture gets a file of its own, ahead of the layers' files, so it counts as one.
  job->file_count = (job->context.flags & kContextClapFrame) ? 1 : 0;
  for (CompositorEntry* e = job->context.entry_list; e; e = e->next) {
    if (!entry_overlaps(job, e)) continue;
    for (ColumnLayer* l = e->layers; l; l = l->next) job->file_count += file_layer_fits(job, e, l);
  }
  // This already sets file_entry and file_layer to the first layer with pictures, even when the
  // clapper file is written before it.
  if (!next_file_layer(job, job->context.entry_list, nullptr)) return STATUS_OK;
  job->file_index = 0;
  job->phase = kSwfFileCollect;
  progress_set(t, job, 0);
  return STATUS_CONTINUE;
}

Status next_level_file(FileTransfer* t, SwfExportJob* job) {
  SwfExport* s = &job->out;
  CompositorContext* c = &job->context;
  if (Status status = numbered_file_finish(job)) return status;
  // After the clapper file the layer found by level_files_start is still unwritten, so the walk
  // must not advance here. Dropping the clapper flags keeps the clapper out of the layers' files.
  if (s->flags & kSwfClapperFile) {
    s->flags &= ~(kSwfClappers | kSwfClapperFile);
    c->flags &= ~kContextClapFrame;
  } else if (!next_file_layer(job, job->file_entry, job->file_layer)) {
    t->progress = 255;
    return STATUS_OK;
  }
  swf_export_release_file(job);
  const int32_t fd = s->out_fd;
  // Only the settings of the whole export survive into the next file. Flags that describe one
  // file's progress, such as kSwfAdvance and kSwfWarned, are dropped and start afresh.
  const uint32_t keep = s->flags & (kSwfClappers | kSwfClapperFile | kSwfKeepAlpha |
                                    kSwfLowQuality | kSwfReducedQuality);
  swf_export_release(s);
  swf_export_init(s, fd, s->width, s->height, s->frame_rate, s->memory_limit);
  s->flags = keep;
  s->quality = int32_t(uint32_t(t->quality_word) & 0xFF);
  s->range_end = job->end_frame;
  s->sound_frame = job->first_frame;
  job->file_index += 1;
  job->phase = kSwfFileCollect;
  // Each file composes the range again from its first frame. STATUS_CONTINUE goes back to the
  // caller, and the next run call begins the collect pass.
  Status status = rewind(job);
  if (status == STATUS_CONTINUE) compositor_proxies_drop(c);
  return status;
}

// Runs one compositor step per call and stays in the phase until the compositor answers STATUS_OK.
// Then it prepares the emit pass, which goes over the same frames a second time. Collecting takes
// the first 15 of the 255 progress units.
Status collect_step(FileTransfer* t, SwfExportJob* job) {
  SwfExport* s = &job->out;
  CompositorContext* c = &job->context;
  Status status = compositor_step(c);
  progress_set(t, job, range(job) ? share(frames_done(job), range(job), 15) : 15);
  // The clapper file holds only the clapper picture: its first step is all it records.
  const bool clapper_file = job->phase == kSwfFileCollect && (s->flags & kSwfClapperFile);
  if (clapper_file) status = STATUS_OK;
  if (status != STATUS_OK) return status;
  job->phase += 1;
  if (!clapper_file) {
    status = rewind(job);
    if (status != STATUS_CONTINUE) return status;
    // In the level file mode next_level_file has cleared kSwfClappers by the time the layers are
    // written, so this affects the structured mode alone.
    if (s->flags & kSwfClappers) c->flags |= kContextClapFrame;
    compositor_proxies_drop(c);
    // Makes emit_step begin with a compositor step. The clapper file leaves it unset and goes
    // straight to emitting what its single collect step recorded.
    s->flags |= kSwfAdvance;
  }
  job->define_block = job->character_blocks;
  job->define_index = job->character_free;
  if (Status queued = swf_background_queue(s)) return queued;
  return STATUS_CONTINUE;
}

// Does one piece of work per call: a compositor step while kSwfAdvance is set, otherwise a part of
// the sound definitions, and once those are done a part of the current frame.
Status emit_step(FileTransfer* t, SwfExportJob* job) {
  SwfExport* s = &job->out;
  CompositorContext* c = &job->context;
  if (c->flags & kContextAbort) return STATUS_DENIED;
  Status status;
  const bool clapper_file = job->phase == kSwfFileEmit && (s->flags & kSwfClapperFile);
  if (clapper_file) {
    status = swf_frame_emit(job);
    // Keeps the clapper file going until a frame has really been emitted; STATUS_OK then ends the
    // file.
    if (status == STATUS_OK && job->frames_emitted == 0) status = STATUS_CONTINUE;
  } else if (s->flags & kSwfAdvance) {
    status = compositor_step(c);
  } else if ((s->flags & kSwfHasSound) && !(s->flags & kSwfSoundsDefined)) {
    status = swf_sound_define(s, c);
    // The end of the sound definitions, like the end of a frame below, is not the end of the file.
    // Outside the clapper file only the compositor's own STATUS_OK leads on to file_finish.
    if (status == STATUS_OK) status = STATUS_CONTINUE;
  } else {
    status = swf_frame_emit(job);
    if (status == STATUS_OK) status = STATUS_CONTINUE;
  }
  // The character being defined counts with the share of its definition done.
  const uint32_t total = job->characters_total;
  // Counted in 255ths of a character. With 3 characters, one defined and the next at 127, this is
  // 382, and 382 * 224 / (4 * 255) + 15 gives 98. The + 1 on the total avoids a division by zero
  // and keeps the result below 240, where the flush takes over.
  const uint64_t defined = uint64_t(job->characters_defined) * 255 +
                           (job->defining ? uint64_t(swf_picture_progress(s)) : 0);
  progress_set(t, job,
               (total > 100000 ? int32_t(job->characters_defined / (total / 224))
                               : int32_t(defined * 224 / ((uint64_t(total) + 1) * 255))) +
                   15);
  if (status != STATUS_OK) return status;
  return file_finish(t, job);
}

Status flush_step(FileTransfer* t, SwfExportJob* job) {
  SwfExport* s = &job->out;
  const Status status = swf_flush_step(s);
  // The flush fills the last 15 units: with half of the queue written it shows 7 + 240 = 247.
  progress_set(t, job, s->queued ? int32_t(uint64_t(s->flushed) * 15 / s->queued) + 240 : 255);
  if (status != STATUS_OK) return status;
  // kSwfFlush ends the single-file modes. The level files flush in kSwfFileFlush and go on to the
  // next file.
  if (job->phase == kSwfFlush) {
    t->progress = 255;
    return STATUS_OK;
  }
  return next_level_file(t, job);
}

Status plain_set_up(SwfExportJob* job) {
  SwfExport* s = &job->out;
  CompositorContext* c = &job->context;
  // Routes the output device's messages to swf_device_frame with the job as target; that is how
  // each composed frame reaches the exporter.
  c->output->head.control = swf_device_frame;
  c->output->head.target = job;
  c->flags |= kContextSwapProxies | kContextPlainSize;
  job->pending_shows = 0;
  s->sound_frame = job->first_frame;
  Status status = rewind(job);
  if (status != STATUS_CONTINUE) return status;
  if (s->flags & kSwfClappers) {
    c->flags |= kContextClapFrame;
    // The clapper is shown for one second, and the sound is held back by the same number of frames
    // so that it stays in step with the pictures. swf_device_frame takes up pending_shows with the
    // first frame it gets.
    job->pending_shows = one_second(job);
    s->sound_countdown = one_second(job);
  }
  if (Status queued = swf_background_queue(s)) return queued;
  job->phase = (s->flags & kSwfHasSound) ? kSwfPlainSounds : kSwfPlainFrames;
  return STATUS_CONTINUE;
}

// The frame's shape, defined, placed at depth 1 and shown for its frames.
Status plain_place(SwfExportJob* job) {
  SwfExport* s = &job->out;
  // The shape is drawn in pixels: the first placement scales it to twips, later ones keep it.
  static const int32_t kTwips[6] = {0, 0, 20 << 16, 20 << 16, 0, 0};
  if (Status status = swf_place_object(s, &job->plain_depth, 1, job->plain_id, kTwips, nullptr, 0))
    return status;
  s->flags |= kSwfPlacedFirst;
  // Counts the job's own field down to zero, so a later call cannot show the same frames again.
  for (; job->plain_shows > 0; --job->plain_shows) {
    if (Status status = swf_show_frame(s)) return status;
  }
  return STATUS_OK;
}

// The file's end once the last frame is composed and its shape placed.
Status plain_end(FileTransfer* t, SwfExportJob* job) {
  SwfExport* s = &job->out;
  t->progress = 255;
  if (Status queued = swf_end_queue(s)) return queued;
  if (Status written = swf_file_header_write(s)) return written;
  s->flushed = 0;
  job->phase = kSwfFlush;
  // Unlike file_finish, this leaves the first flush step to the next run call.
  return STATUS_CONTINUE;
}

// A part of the definition of the shape of the frame composed last. The progress moves from
// where the composition left it to where the next composition takes it up (the frames before
// the next one), with the share of the definition done.
Status plain_define_step(FileTransfer* t, SwfExportJob* job) {
  SwfExport* s = &job->out;
  const CompositorContext* c = &job->context;
  const Status status = swf_picture_step(s);
  const uint32_t n = range(job);
  const int32_t from = job->plain_from;
  // The frames that will be done once this one has been held, a hold of zero counting as one. With
  // 10 of 100 frames done and a hold of 5, next is 15 * 224 / 100 + 15 = 48; from 37, a definition
  // at 127 shows 37 + 11 * 127 / 255 = 42.
  const uint64_t shown = uint64_t(frames_done(job)) + (c->hold ? c->hold : 1);
  const int32_t next = n ? share(shown, n, 224) + 15 : 224;
  // Keeps the progress from running backwards when the estimate falls below the value already
  // shown.
  const int32_t to = next > from ? next : from;
  const int32_t done = status == STATUS_CONTINUE ? swf_picture_progress(s) : 255;
  t->progress = from + (to - from) * done / 255;
  if (status != STATUS_OK) return status;
  if (Status placed = plain_place(job)) return placed;
  // plain_composed says that the compositor finished with this very frame, so no further step may
  // be made and the file can end.
  return job->plain_composed ? plain_end(t, job) : STATUS_CONTINUE;
}

Status plain_frames(FileTransfer* t, SwfExportJob* job) {
  SwfExport* s = &job->out;
  CompositorContext* c = &job->context;
  // A shape under definition is finished and placed before the next frame is composed, which
  // spreads the work of a large picture over several run calls.
  if (s->picture_work) return plain_define_step(t, job);
  const Status status = compositor_step(c);
  const uint32_t n = range(job);
  // Once frames past the first are running they fill 15 to 239. Before that the progress follows
  // sound_frame through the first 15 units.
  if (c->state == kStateRunning && c->frame > job->first_frame) {
    t->progress = n ? share(frames_done(job), n, 224) + 15 : 224;
  } else {
    t->progress = n ? share(s->sound_frame > job->first_frame ? s->sound_frame - job->first_frame : 0,
                            n, 15)
                    : 15;
  }
  t->frame_counter = int32_t(c->frame);
  // The compositor step above may have called swf_device_frame, which leaves picture_work set when
  // the shape needs more steps.
  if (s->picture_work) {
    job->plain_from = t->progress;
    job->plain_composed = status == STATUS_OK;
    // The compositor's STATUS_OK must not reach the caller yet, because the last shape is still to
    // be defined and placed; plain_composed remembers it.
    return status == STATUS_OK ? STATUS_CONTINUE : status;
  }
  if (status != STATUS_OK) return status;
  return plain_end(t, job);
}

}  // namespace

const FileHandler kSwfHandler = {swf_export_create, swf_export_destroy, swf_export_probe,
                                 swf_export_run, nullptr, make_tag("SWFL"), kSwfCapabilities,
                                 "%swf", nullptr, &swfl_options};

int32_t swf_export_probe(FileTransfer* transfer) { return transfer ? 0 : 990; }

Status swf_export_create(FileTransfer* t) {
  // Stays null until everything is set up, so swf_export_destroy after a failed create finds
  // nothing to release.
  t->state = nullptr;
  if (!(t->flags & kFileWrites)) return STATUS_DENIED;
  const bool level_files = option_on(t, kSwfRequestLevelFiles, 0);
  const bool structure = option_on(t, kSwfRequestStructure, 2);
  // The names of the numbered files are built from the path, so this mode cannot work without one.
  if (level_files && !t->path[0]) return STATUS_DENIED;
  SwfExportJob* job;
  if (Status status = timeline_state_new(t, &job); status != STATUS_OK) return status;
  CompositorContext* c = &job->context;
  uint32_t count;
  if (Status status = timeline_context_init(c, &job->source, t, &job->first_frame, &count)) {
    // The job is not yet in t->state, so destroy would not reach it and it has to be released
    // here.
    timeline_source_release(&job->source);
    std::free(job);
    return status;
  }
  // One past the last frame: first frame 10 with 5 frames gives 15.
  job->end_frame = job->first_frame + count;
  c->user_data = job;
  c->flags |= kContextSwapProxies | kContextPlainSize;
  job->request_flags = t->flags;
  const uint32_t f = t->flags;
  const bool clappers = f & kSwfRequestClappers;
  if (clappers) c->flags |= kContextClapFrame;
  SwfExport* s = &job->out;
  swf_export_init(s, t->file, c->output->head.width, c->output->head.height,
                  timeline_frame_rate(c, job->source.list), timeline_memory_limit());
  // Only the low byte is the quality: a word of 0x150 gives 0x50, which is 80.
  s->quality = int32_t(uint32_t(t->quality_word) & 0xFF);
  s->range_end = job->end_frame;
  s->sound_frame = job->first_frame;
  if (clappers) s->flags |= kSwfClappers;
  job->saved_fd = t->file;
  // Zero is a valid descriptor, so -1 stands for no open numbered file.
  job->numbered_fd = -1;
  // Level files take precedence when structure is requested too. The path is copied because
  // level_file_open cuts and extends it in place.
  if (level_files) {
    std::snprintf(job->base_path, sizeof job->base_path, "%s", t->path);
    job->phase = kSwfLevelFilesStart;
    if (clappers) s->flags |= kSwfClapperFile;
    c->render_callback = swf_frame_hook;
  } else if (structure) {
    job->phase = kSwfStructuredStart;
    c->render_callback = swf_frame_hook;
  } else {
    job->phase = kSwfPlainStart;
    timeline_overlays_request(c, f);
  }
  if (f & kSwfRequestTransparency) {
    c->flags |= kContextNoBackground;
    s->flags |= kSwfKeepAlpha;
  }
  // The two limits add up: a quality of 80 sets only the reduced flag, one of 62 or less sets
  // both.
  if (s->quality <= 126) s->flags |= kSwfReducedQuality;
  if (s->quality <= 62) s->flags |= kSwfLowQuality;
  pixmap_init(&job->picture);
  t->state = job;
  return STATUS_OK;
}

// Does one bounded step for the current phase. STATUS_CONTINUE asks for another call, STATUS_OK
// means the export is complete, and other statuses end it.
Status swf_export_run(FileTransfer* t) {
  auto* job = static_cast<SwfExportJob*>(t->state);
  if (!job) return STATUS_FAILED;
  SwfExport* s = &job->out;
  switch (job->phase) {
    case kSwfStructuredStart:
    case kSwfPlainStart:
      // Any status but STATUS_OK is passed on with the phase unchanged. The increment then leads
      // from either start phase to its own successor, so the order of the phase numbers matters.
      if (Status status = swf_sound_spans_gather(s, &job->context, job->first_frame, range(job)))
        return status;
      job->phase += 1;
      t->progress = 0;
      return STATUS_CONTINUE;
    case kSwfCollect:
    case kSwfFileCollect:
      return collect_step(t, job);
    case kSwfEmit:
    case kSwfFileEmit:
      return emit_step(t, job);
    case kSwfFlush:
    case kSwfFileFlush:
      return flush_step(t, job);
    case kSwfPlainSetUp:
      return plain_set_up(job);
    case kSwfPlainSounds:
      if (s->flags & kSwfSoundsDefined) {
        job->phase = kSwfPlainFrames;
        return STATUS_CONTINUE;
      }
      // A finished call still answers STATUS_CONTINUE, since STATUS_OK here would end the export
      // before any frame was written.
      if (Status status = swf_sound_define(s, &job->context)) return status;
      return STATUS_CONTINUE;
    case kSwfPlainFrames:
      return plain_frames(t, job);
    case kSwfLevelFilesStart:
      return level_files_start(t, job);
    default:
      return STATUS_DENIED;
  }
}

Status swf_export_destroy(FileTransfer* t) {
  // The state is cleared at the end, so a second destroy does nothing.
  auto* job = static_cast<SwfExportJob*>(t->state);
  if (!job) return STATUS_OK;
  timeline_source_release(&job->source);
  compositor_free(&job->context);
  // A numbered file still open was not written whole: it goes, the earlier file stays.
  if (job->numbered_fd >= 0) transfer_beside_finish(job->numbered_fd, job->numbered_path, STATUS_IO);
  swf_export_release_file(job);
  swf_export_release(&job->out);
  pixmap_release(&job->picture);
  std::free(job);
  t->state = nullptr;
  return STATUS_OK;
}

Status swf_device_frame(void* target, int32_t message, int64_t) {
  if (message != kFbRender) return STATUS_OK;
  auto* job = static_cast<SwfExportJob*>(target);
  SwfExport* s = &job->out;
  CompositorContext* c = &job->context;
  FramebufferDevice* d = c->output;
  // A definition still under way (a frame composed before the last one was placed) is ended
  // first, so that the tags keep their order.
  if (s->picture_work) {
    Status status;
    // Runs the rest of the definition in one go, then places it. This must happen before plain_id
    // and plain_shows are overwritten below, because plain_place still needs the earlier frame's
    // values.
    do status = swf_picture_step(s);
    while (status == STATUS_CONTINUE);
    if (status == STATUS_OK) status = plain_place(job);
    if (status != STATUS_OK) return status;
  }
  const bool clapper = c->flags & kContextClapFrame;
  // Read before the definition starts, and kept because plain_place may run only in a later call.
  job->plain_id = uint16_t(s->next_id);
  // The clapper frame is shown for the pending second alone, without its hold. At 24 frames a
  // second it gets 24 + 0 shows, and a following frame held for 2 gets 0 + 2.
  job->plain_shows = job->pending_shows + (clapper ? 0 : c->hold);
  job->pending_shows = 0;
  const Status status = swf_picture_start(s, d->head.picture.words, d->head.width,
                                          d->head.height, d->head.picture.form & kPictureRunCoded);
  // The definition needs more steps, which plain_frames makes on later calls; for the compositor
  // the frame has been accepted.
  if (status == STATUS_CONTINUE) return STATUS_OK;
  if (status != STATUS_OK) return status;
  return plain_place(job);
}

// Answers 1 as soon as one cell of the layer's column leads to an object whose head has the tag
// 'P'. A layer without a level, column or scene answers 0.
int32_t swf_level_has_pictures(ColumnLayer* layer) {
  const int32_t kind = layer->level ? level_kind(layer->level) : 0;
  // The mask has one bit for each kind: kind 5 tests bit 5, which is set, and answers 0. Kinds
  // from 24 up skip the mask and are judged by their cells.
  if (kind < 24 && ((kNoPictureKinds >> kind) & 1)) return 0;
  ExposureColumn* column = layer->level ? layer->level->column : nullptr;
  SceneRecord* scene = layer->entry && layer->entry->xsheet ? layer->entry->xsheet->scene : nullptr;
  if (!column || !scene) return 0;
  ColumnCursor cursor;
  if (column_cursor_init(&cursor, column, 0) != STATUS_OK) return 0;
  uint32_t f = 0;
  while (f < column->total_length) {
    const ExposureRun* run = column_cursor_run(&cursor);
    // A run of length zero would leave the position unchanged and the loop would never end.
    if (!run || run->length == 0) break;
    const uint32_t code = column_resolve_code(column, run->code);
    if (cell_is_id(code)) {
      ObjectSlot* slot = object_slot_find(scene, code);
      AttributeRecord* head = slot ? object_head(slot) : nullptr;
      if (head && head->tag == 'P') return 1;
    }
    // frame - offset is where the current run starts, and adding its length gives the start of the
    // next. With frame 12, offset 2 and length 8 the walk goes on at 18, so each run is looked at
    // once however long it is.
    f = cursor.frame - cursor.offset + run->length;
    if (column_cursor_seek(&cursor, f) != STATUS_OK) break;
  }
  return 0;
}

void swf_export_warn(SwfExportJob* job, const ColumnLayer* layer, uint32_t frame) {
  // One warning is enough for each file. In the level file mode next_level_file drops the flag, so
  // the next file can warn again.
  if (job->out.flags & kSwfWarned) return;
  job->out.flags |= kSwfWarned;
  // Without a level there is no name to show, so the warning opens with the frame number alone.
  if (!layer || !layer->level) return object_warning_open(nullptr, int32_t(frame));
  const ExportLevelObject object{layer->level->name, nullptr};
  object_warning_open(&object, int32_t(frame));
}
