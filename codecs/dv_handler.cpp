// The DV handler's slots. Reading: the raw stream is parsed 200 DIF blocks a step (AVI files go
// through the chunk reader), each completed frame landing in the x-sheet. Writing: the
// compositor renders each frame into the luma/chroma map through the frame sink and mixes its
// sound into two planes through the sound sink; each step codes one whole DV frame with time
// code and writes it to the file or into the AVI group buffer.
#include "codecs/dv_handler.h"

#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "codecs/dv_avi.h"
#include "codecs/dv_block_parser.h"
#include "codecs/dv_import.h"
#include "codecs/dv_sound_store.h"
#include "codecs/dv_transfer.h"
#include "codecs/dv_video_encoder.h"
#include "codecs/timeline_options.h"
#include "compositor/compositor_flags.h"
#include "compositor/compositor_sound.h"
#include "files/message_request.h"
#include "foundation/byte_order.h"
#include "foundation/fd_io.h"
#include "foundation/log.h"
#include "image/run_coded_image.h"
#include "renderer/compositor_step.h"
#include "scene/movie_record.h"
#include "scene/object_paths.h"
#include "scene/scene_life.h"
#include "scene/scene_record.h"
#include "scene/xsheet_format.h"
#include "sound/sound_item.h"

namespace {

constexpr uint32_t kTextCantModify = 0x100002;
constexpr uint32_t kTextSceneBusy = 0x100004;
constexpr uint32_t kDefaultRate = 6400;  // 25 frames a second
constexpr uint32_t kWideAspect = 39697;
constexpr uint32_t kSoundRate = 48000;

// The DV system's own rate in frames a second x 256: 25 (625/50) or 30 (525/60), as the import
// counts it when it turns DV frames into frames of the sheet.
uint32_t system_rate(bool is625) { return is625 ? 6400 : 7680; }

// The rate the sound is mixed at, so that a second of the system's frames holds a second of
// sound: 48 kHz, or a thousandth more for 525/60, whose frames run at 30000/1001 a second.
uint32_t mix_rate(bool is625) { return is625 ? kSoundRate : kSoundRate * 1001 / 1000; }

// The DV frames a picture held for `hold` frames of the sheet is written as. The sheet keeps its
// timing at any rate, the way the import turns DV frames into the sheet's frames: at 12 frames a
// second a picture is written about twice, at 24 into 625/50 one picture in 24 twice, at 30 into
// 625/50 one picture in six not at all. The owed part carries over, so the count of the range
// is the sheet's length at the system's rate, rounded up.
uint32_t dv_frames_for(DvTransfer* t, uint32_t hold) {
  const uint64_t owed = t->remainder + uint64_t(hold) * system_rate(dv_is625(t));
  t->remainder = uint32_t(owed % t->frame_rate);
  return uint32_t(owed / t->frame_rate);
}

// The frames of the sheet that make one second: the clap frame's hold and its silence.
uint32_t lead_in_frames(const DvTransfer* t) {
  return std::max<uint32_t>(1, (t->frame_rate + 128) / 256);
}

bool head_is_avi(const uint8_t* head) {
  return std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "AVI ", 4) == 0;
}

bool path_ends(const char* path, const char* a, const char* b) {
  const size_t n = std::strlen(path), m = std::strlen(a);
  return n >= m && (std::strcmp(path + n - m, a) == 0 || std::strcmp(path + n - m, b) == 0);
}

DvTransfer* state_new(FileTransfer* ft) {
  auto* t = static_cast<DvTransfer*>(std::calloc(1, sizeof(DvTransfer)));
  if (!t) return nullptr;
  dv_state_init(&t->dv, dv_frame_done);
  t->dv.owner = t;
  t->fd = ft->file;
  t->avi.stream = -1;
  t->avi.stream_count = -1;
  return t;
}

Status load_create(FileTransfer* ft) {
  XsheetRecord* xsheet = nullptr;
  SceneRecord* scene = nullptr;
  if (ft->flags & kFileXsheet) {
    xsheet = static_cast<XsheetRecord*>(ft->object);
    scene = xsheet ? xsheet->scene : nullptr;
  } else if (ft->flags & kFileScene) {
    scene = static_cast<SceneRecord*>(ft->object);
  }
  if (!scene) return STATUS_DENIED;
  if (scene->handler_use_count != 0) {
    message_show(kTextCantModify);
    return STATUS_REFUSED;
  }
  DvTransfer* t = state_new(ft);
  if (!t) return STATUS_NO_MEMORY;
  t->scene = scene;
  t->xsheet = xsheet;
  t->xsheet_rate = xsheet ? xsheet_frame_rate(xsheet) : scene->movie ? scene->movie->frame_rate : 0;
  if (t->xsheet_rate == 0) t->xsheet_rate = kDefaultRate;
  if (head_is_avi(ft->head)) {
    t->dv.flags |= kDvFlagAvi;
    t->avi.riff_size = le32_read(ft->head + 4);
    t->avi.bytes_read = 12;
  } else {
    std::memcpy(t->head, ft->head, sizeof t->head);
  }
  t->names = path_context_root(scene);
  path_context_enter(nullptr, &t->names);
  t->names.mode = kImportNumbered;
  t->phase = kDvPhaseHead;
  scene->handler_use_count += 1;
  scene->flags |= kSceneLoading;
  scene_retain(scene);
  ft->state = t;
  return STATUS_OK;
}

Status save_create(FileTransfer* ft) {
  DvTransfer* t = state_new(ft);
  if (!t) return STATUS_NO_MEMORY;
  if (Status status = timeline_source_take(&t->source, ft); status != STATUS_OK) {
    std::free(t);
    if (status == STATUS_REFUSED) message_show(kTextSceneBusy);
    return status;
  }
  // The container: the file name's extension, else the "Encode to AVI" option (its option bit,
  // or without one a quality above 127).
  const char* path = ft->path;
  if (path_ends(path, ".dv", ".DV")) {
  } else if (path_ends(path, ".avi", ".AVI") ||
             handler_option_flag(ft->quality_word & 0xFF, ft->option_word, &dv_handler_options)) {
    t->dv.flags |= kDvFlagAvi;
  }
  const uint32_t height = uint32_t(ft->frame_size_word) & 0xFFFF;
  const SceneRecord* scene = t->source.scene;
  const int32_t movie_height = scene && scene->movie ? scene->movie->height : 0;
  if (height > 480 || (height == 0 && movie_height > 480))
    t->dv.flags |= kDvFlag625 | kDvFlag420;
  t->dv.lines = dv_is625(t) ? 576 : 480;
  CompositorContext* c = &t->context;
  compositor_init(c, t->source.list, kDvWidth, int32_t(t->dv.lines));
  t->context_live = true;
  if (!c->entries) {
    compositor_free(c);
    timeline_source_release(&t->source);
    std::free(t);
    return STATUS_DENIED;
  }
  const uint32_t first = uint32_t(ft->first_frame);
  const uint32_t count =
      timeline_frame_count(first, uint32_t(ft->last_frame), c->first_frame, c->frame_count);
  c->first_frame = first;
  c->frame_count = count;
  t->first_frame = first;
  t->end_frame = first + count;
  c->display_type = uint32_t(ft->gamma_mode);
  c->flags |= 0x8000040;
  timeline_context_options(c, t->source.list, ft->flags, ft->quality_word);
  if (ft->flags & 0x20000000) {
    c->flags |= kContextClapFrame;
    t->dv.flags |= kDvFlagLeadIn;
  }
  c->output->head.control = dv_frame_sink;
  c->output->head.target = t;
  c->user_data = t;
  c->sound.sound_source.fill = dv_sound_sink;
  c->mix_view.sample_rate = mix_rate(dv_is625(t));
  const Status sound = entry_list_sound_check(t->source.list);
  if (sound == STATUS_CONTINUE)
    t->dv.flags |= kDvFlagNoTrack;
  else if (sound == STATUS_NONE)
    t->dv.flags |= kDvFlagMonoTrack;
  t->phase = kDvPhaseWriterSetUp;
  ft->state = t;
  return STATUS_OK;
}

// ---- Reading ----

Status raw_first_block(FileTransfer* ft, DvTransfer* t) {
  std::memcpy(t->blocks, t->head, sizeof t->head);
  const ssize_t got = fd_read_full(t->fd, t->blocks + sizeof t->head, kDvBlockBytes - 12);
  if (got != kDvBlockBytes - 12) return STATUS_IO;
  const Status status = dv_block_parse(&t->dv, t->blocks);
  if (status != STATUS_OK) {
    dv_sound_finish(t);
    return status;
  }
  t->phase = kDvPhaseRaw;
  ft->progress = 0;
  return STATUS_CONTINUE;
}

Status raw_step(FileTransfer* ft, DvTransfer* t) {
  const ssize_t got = fd_read_full(t->fd, t->blocks, sizeof t->blocks);
  const int n = got > 0 ? int(got / kDvBlockBytes) : 0;
  bool stopped = false;
  for (int i = 0; i < n && !stopped; ++i) {
    const Status status = dv_block_parse(&t->dv, t->blocks + size_t(i) * kDvBlockBytes);
    if (t->failure != STATUS_OK) return t->failure;
    stopped = status != STATUS_OK && status != STATUS_NONE;
  }
  if (!stopped && n == kDvReadBlocks) {
    ft->progress = int32_t(255 - 32640 / (t->dv.frames_done + 128));
    return STATUS_CONTINUE;
  }
  return dv_import_finish(ft, t);
}

// ---- Writing ----

// Local date and time start the time code; later frames count on.
void time_code_next(DvTransfer* t) {
  DvFrameInfo* f = &t->info;
  const uint8_t rate = dv_is625(t) ? 25 : 30;
  if (!t->time_started) {
    t->time_started = true;
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    f->frame = 0;
    f->second = uint8_t(std::min(local.tm_sec, 59));
    f->minute = uint8_t(local.tm_min);
    f->hour = uint8_t(std::min(local.tm_hour, 21));
    auto bcd = [](int v) { return uint8_t((v / 10) << 4 | (v % 10)); };
    f->day = bcd(local.tm_mday);
    f->month = bcd(local.tm_mon + 1);
    f->year = bcd(local.tm_year % 100);
    return;
  }
  if (++f->frame < rate) return;
  f->frame = 0;
  if (++f->second < 60) return;
  f->second = 0;
  if (++f->minute < 60) return;
  f->minute = 0;
  ++f->hour;
}

Status writer_set_up(DvTransfer* t) {
  t->repeats = 0;
  t->dv.flags &= ~kDvFlagFrame;
  t->context.sound_request = 0;
  t->info = DvFrameInfo{};
  t->time_started = false;
  t->frame_rate = timeline_frame_rate(&t->context, t->source.list);
  if (t->frame_rate == 0) t->frame_rate = kDefaultRate;
  t->remainder = t->frame_rate - 1;  // the written range is not shorter than the sheet's
  t->sound_planes = static_cast<int16_t*>(std::calloc(2 * kDvSoundPlane, sizeof(int16_t)));
  if (!t->sound_planes) t->dv.flags |= kDvFlagNoSound;
  if (!(t->dv.flags & kDvFlagAvi)) {
    t->frame = static_cast<uint8_t*>(std::malloc(dv_frame_bytes(dv_is625(t))));
    if (!t->frame) return STATUS_NO_MEMORY;
  }
  t->phase = kDvPhaseWriterFrames;
  return STATUS_OK;
}

// Composes the next picture unless the last one is held. STATUS_OK with the frame flag clear:
// the compositor has nothing more.
Status picture_next(DvTransfer* t) {
  CompositorContext* c = &t->context;
  if (t->repeats > 0) {
    --t->repeats;
    return STATUS_OK;
  }
  t->dv.flags &= ~kDvFlagFrame;
  Status status;
  do {
    status = compositor_step(c);
  } while (status == STATUS_CONTINUE && !(t->dv.flags & kDvFlagFrame));
  if (status != STATUS_OK && status != STATUS_CONTINUE) return status;
  if (!(t->dv.flags & kDvFlagFrame)) return STATUS_OK;
  if (c->output->aspect >= kWideAspect)
    t->dv.flags |= kDvFlagWide;
  else
    t->dv.flags &= ~kDvFlagWide;
  if (t->dv.flags & kDvFlagLeadIn) {
    t->dv.flags &= ~kDvFlagLeadIn;
    if (compositor_sound_advance(c, lead_in_frames(t)) != STATUS_OK) return STATUS_NO_MEMORY;
  }
  return STATUS_OK;
}

// Moves the unread samples to the planes' start.
void planes_compact(DvTransfer* t) {
  if (t->sound_position == 0) return;
  int16_t* left = t->sound_planes;
  int16_t* right = left + kDvSoundPlane;
  const size_t keep = size_t(t->sound_count) * sizeof(int16_t);
  std::memmove(left, left + t->sound_position, keep);
  std::memmove(right, right + t->sound_position, keep);
  t->sound_position = 0;
}

// Mixes sound until the frame's samples wait in the planes or the sound has ended.
Status sound_gather(DvTransfer* t, int need) {
  if (t->dv.flags & kDvFlagNoSound) return STATUS_OK;
  CompositorContext* c = &t->context;
  while (t->sound_count < need && c->sound.sound_frame < c->sound.end_frame) {
    const uint32_t before = c->sound.sound_frame;
    const int64_t had = t->sound_count;
    c->sound_request = t->frame_rate;
    const Status status = compositor_step(c);
    c->sound_request = 0;
    if (status != STATUS_OK && status != STATUS_CONTINUE) return status;
    if (c->sound.sound_frame == before && t->sound_count == had) break;
  }
  // Samples the mix did not give are silence.
  if (t->sound_position + need > int64_t(kDvSoundPlane)) planes_compact(t);
  int16_t* left = t->sound_planes + t->sound_position;
  int16_t* right = left + kDvSoundPlane;
  for (int64_t i = t->sound_count; i < need; ++i) left[i] = right[i] = 0;
  return STATUS_OK;
}

int32_t write_progress(const DvTransfer* t) {
  const uint32_t first = t->first_frame, end = t->end_frame;
  if (end <= first) return 255;
  const uint64_t current = std::max(t->context.frame, first) - first, span = end - first;
  if (span > 100000) return int32_t(std::min<uint64_t>(255, current / (span / 255 + 1)));
  return int32_t(std::min<uint64_t>(255, current * 255 / span));
}

Status writer_finish(FileTransfer* ft, DvTransfer* t) {
  if (t->dv.flags & kDvFlagAvi) {
    if (!t->avi_out.headers) {
      if (Status status = dv_avi_start(t, 0)) return status;
    }
    if (Status status = dv_avi_finish(t)) return status;
  }
  ft->progress = 255;
  return t->dv.frames_done > 0 ? STATUS_OK : STATUS_DAMAGED;
}

Status writer_frame(FileTransfer* ft, DvTransfer* t) {
  CompositorContext* c = &t->context;
  const bool avi = t->dv.flags & kDvFlagAvi;
  if (avi && !t->avi_out.headers) {
    const uint32_t lead = (t->dv.flags & kDvFlagLeadIn) ? lead_in_frames(t) : 0;
    const uint64_t sheet = uint64_t(t->end_frame - t->first_frame) + lead;
    const uint64_t frames = (sheet * system_rate(dv_is625(t)) + t->frame_rate - 1) / t->frame_rate;
    if (Status status = dv_avi_start(t, uint32_t(frames))) return status;
  }
  if (Status status = picture_next(t)) return status;
  if (!(t->dv.flags & kDvFlagFrame)) return writer_finish(ft, t);
  const bool is625 = dv_is625(t);
  const int need = dv_frame_samples(is625, t->dv.frames_done);
  if (Status status = sound_gather(t, need)) return status;
  time_code_next(t);
  DvFrameInfo* f = &t->info;
  const bool sound = t->sound_planes && !(t->dv.flags & kDvFlagNoSound);
  f->left = sound ? t->sound_planes + t->sound_position : nullptr;
  f->right = sound ? f->left + kDvSoundPlane : nullptr;
  if (sound && (t->dv.flags & kDvFlagMonoTrack)) f->right = f->left;
  f->samples = need;
  f->pc2 = t->dv.flags & kDvFlagMonoTrack ? 2 : 1;
  uint8_t* out = avi ? dv_avi_frame_slot(t) : t->frame;
  dv_frame_write(&t->dv, f, out);
  if (avi) {
    if (Status status = dv_avi_frame_end(t, f->left, f->right, need)) return status;
  } else if (fd_write_all(t->fd, out, dv_frame_bytes(is625)) != STATUS_OK) {
    return STATUS_IO;
  }
  ++t->dv.frames_done;
  ft->frame_counter = int32_t(t->dv.frames_done);
  if (sound) {
    const int64_t used = std::min<int64_t>(need, t->sound_count);
    t->sound_position += used;
    t->sound_count -= used;
    if (t->sound_count == 0) t->sound_position = 0;
  }
  // The held picture keeps its flag for its repeats.
  const uint32_t hold = c->hold ? c->hold : 1;
  if (t->repeats == 0 && c->frame + hold >= t->end_frame) return writer_finish(ft, t);
  ft->progress = write_progress(t);
  return STATUS_CONTINUE;
}

}  // namespace

HandlerOptions dv_handler_options;
const FileHandler kDvHandler = {dv_create, dv_destroy, dv_probe, dv_main, nullptr,
                                make_tag("DVID"), kDvCapabilities, "<dv/dv.avi/dvcam/avi",
                                nullptr, &dv_handler_options};

int32_t dv_probe(FileTransfer* ft) {
  if (!ft) return 900;
  if (head_is_avi(ft->head)) return 990;
  if (ft->head[0] < 32 && !(ft->head[3] & 0x40)) return 950;
  return 0;
}

Status dv_create(FileTransfer* ft) {
  ft->state = nullptr;
  const uint32_t f = ft->flags;
  if (!ft->object) return STATUS_DENIED;
  if (f & kFileReads) return load_create(ft);
  if (!(f & kFileWrites)) return STATUS_DENIED;
  if (!(f & (kFileScene | kFileXsheet)) && !(f & kFileRendered)) return STATUS_DENIED;
  return save_create(ft);
}

Status dv_main(FileTransfer* ft) {
  auto* t = static_cast<DvTransfer*>(ft->state);
  if (!t) return STATUS_DENIED;
  switch (t->phase) {
    case kDvPhaseHead:
      if (t->dv.flags & kDvFlagAvi) return dv_avi_read_step(ft, t);
      if (Status status = raw_first_block(ft, t); status != STATUS_CONTINUE) return status;
      return raw_step(ft, t);
    case kDvPhaseRaw: return raw_step(ft, t);
    case kDvPhaseWriterSetUp:
      if (Status status = writer_set_up(t)) return status;
      return writer_frame(ft, t);
    case kDvPhaseWriterFrames: return writer_frame(ft, t);
    default: return STATUS_DAMAGED;
  }
}

Status dv_destroy(FileTransfer* ft) {
  auto* t = static_cast<DvTransfer*>(ft->state);
  if (!t) return STATUS_OK;
  if (t->scene) {
    if (t->scene->handler_use_count > 0) t->scene->handler_use_count -= 1;
    t->scene->flags &= ~kSceneLoading;
    scene_release(t->scene);
  }
  if (t->context_live) compositor_free(&t->context);
  timeline_source_release(&t->source);
  dv_state_release(&t->dv);
  std::free(t->chunk);
  std::free(t->encoded);
  std::free(t->sound_planes);
  std::free(t->frame);
  dv_avi_release(t);
  std::free(t);
  ft->state = nullptr;
  return STATUS_OK;
}

Status dv_frame_sink(void* target, int32_t code, int64_t) {
  if (code != kFbRender) return STATUS_OK;
  auto* t = static_cast<DvTransfer*>(target);
  CompositorContext* c = &t->context;
  if (c->flags & kContextOutOfMemory) return STATUS_NO_MEMORY;
  // The clap frame stands for the second of silence the sound begins with.
  const uint32_t hold = (c->flags & kContextClapFrame) ? lead_in_frames(t) : c->hold ? c->hold : 1;
  const uint32_t copies = dv_frames_for(t, hold);
  // A picture whose time is shorter than what is owed of a DV frame is not written.
  if (copies == 0) return STATUS_OK;
  t->dv.flags |= kDvFlagFrame;
  t->repeats = copies - 1;
  const int32_t lines = int32_t(t->dv.lines);
  const int64_t n = int64_t(kDvWidth) * lines;
  t->dv.map.requested = n;
  uint32_t* map = pixmap_reserve(&t->dv.map);
  if (!map) return STATUS_NO_MEMORY;
  const FramebufferDevice* device = c->output;
  const uint32_t* words = device->head.picture.words;
  if (device->head.width != kDvWidth || device->head.height != lines || !words) {
    log_error("DV: composed picture of an unexpected size");
    for (int64_t i = 0; i < n; ++i) map[i] = 0xFF000000u;
  } else if (device->head.picture.form & kPictureRunCoded) {
    runs_copy(words, map, kDvWidth, lines);
    expand_runs(map, kDvWidth, lines);
  } else {
    std::memcpy(map, words, size_t(n) * 4);
  }
  dv_rgb_to_ycrcb(map, n);
  return STATUS_OK;
}

void dv_sound_sink(SoundSource* source, int64_t count) {
  auto* c = static_cast<CompositorContext*>(source->owner);
  auto* t = static_cast<DvTransfer*>(c->user_data);
  if (count <= 0 || !t->sound_planes) return;
  planes_compact(t);
  int16_t* left = t->sound_planes;
  int16_t* right = left + kDvSoundPlane;
  const MixView* view = &c->mix_view;
  const int64_t n = std::min<int64_t>(count, int64_t(kDvSoundPlane) - t->sound_count);
  const int64_t* l = view->left_samples;
  const int64_t* r = view->right_samples ? view->right_samples : l;
  if (!l) return;
  for (int64_t i = 0; i < n; ++i) {
    left[t->sound_count + i] = int16_t(std::clamp<int64_t>(l[i], -32768, 32767));
    right[t->sound_count + i] = int16_t(std::clamp<int64_t>(r[i], -32768, 32767));
  }
  t->sound_count += n;
}
