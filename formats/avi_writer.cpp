// The AVI writer's handler slots: create with the request's options, the census, restart,
// coding and writing passes of the run slot, the chunk store in memory and in a temporary file,
// the sound sink, the headers and index, and the preview of the last picture.
#include "formats/avi_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "codecs/timeline_options.h"
#include "compositor/compositor_flags.h"
#include "compositor/compositor_sound.h"
#include "foundation/byte_order.h"
#include "foundation/fd_io.h"
#include "foundation/log.h"
#include "image/palette_cube.h"
#include "image/palette_ramp.h"
#include "image/run_coded_image.h"
#include "raster/resize.h"
#include "renderer/compositor_step.h"
#include "sound/sample_converters.h"

namespace {

// Runs an AVI export as a state machine, driven by calling avi_write for as long as it answers
// STATUS_CONTINUE. The census pass gathers colours for the palette, restart sets the compositor up
// again, the coding pass fills linked lists of picture and sound records through the two sinks,
// and the writing pass sends out the interleaved chunks and the index. The headers are written
// before the chunks and carry their final sizes, so movi_size and sound_bytes must match exactly
// what the writing pass produces. The field running changes meaning on the way: a sound frame
// position while coding, an offset within the movi list while writing.
constexpr uint32_t kWriteStep = 99999;
// Size of the hdrl list after its 8-byte head: 4 for the type, 64 for avih and 1148 for the video
// stream list make 1216; the sound stream list adds 100.
constexpr uint32_t kHdrlVideo = 1216, kHdrlSound = 1316;
constexpr int kScratchBytes = 8192;

void le16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void le32(uint8_t* p, uint32_t v) {
  le16(p, v);
  le16(p + 2, v >> 16);
}
void tag(uint8_t* p, const char* t) { std::memcpy(p, t, 4); }

// Only the head is reset, so a caller that keeps a tail pointer must point it back at the head
// before appending again.
void chunks_free(AviChunk** head) {
  for (AviChunk* c = *head; c;) {
    AviChunk* next = c->next;
    std::free(c);
    c = next;
  }
  *head = nullptr;
}

// Gives up sound for the rest of the movie: sound_dropped makes avi_sound_sink ignore later spans,
// and the zeroed totals keep sound out of the sizes and headers.
void sound_drop(AviWriter* w) {
  chunks_free(&w->sound_head);
  w->sound_tail = &w->sound_head;
  w->sound_dropped = true;
  w->sound_bytes = 0;
  w->sound_audible = false;
  w->sound_data = 0;
  w->sound_chunks = 0;
}

// The frame rate is held in 1/256 frames per second, so 6400 gives 25 and 7672 (about 29.97) gives
// 30.
uint32_t fps_rounded(const AviWriter* w) { return (w->frame_rate + 128) / 256; }

}  // namespace

int32_t avi_temp_file_open(AviWriter* w, bool create) {
  if (!create) return w->temp_fd;
  // The file is unlinked as soon as it is made, so it disappears with its descriptor on every
  // path; the descriptor stays open for reading back until the writer goes.
  const char* folder = std::getenv("TMPDIR");
  char path[512];
  // A folder name too long for the buffer cuts off the XXXXXX, mkstemp then fails, and the
  // negative descriptor makes avi_picture_store keep the pictures in memory.
  std::snprintf(path, sizeof path, "%s/tamlo-avi-XXXXXX", folder && folder[0] ? folder : "/tmp");
  w->temp_fd = mkstemp(path);  // mode 0600
  if (w->temp_fd >= 0) unlink(path);
  return w->temp_fd;
}

namespace {

// Prepares the coding pass: the compositor is set up again without running on, and what the sinks
// gathered before is thrown away. The phase chosen by census_step survives only if it is
// kAviCodeRamp; otherwise the census palette is used.
Status restart(FileTransfer* t, AviWriter* w) {
  CompositorContext* c = &w->context;
  c->state = kStateSetUpOnly;
  Status status = compositor_step(c);
  if (status != STATUS_CONTINUE) return status;
  if (c->sound.frame_rate) w->frame_rate = c->sound.frame_rate;
  if (w->phase != kAviCodeRamp) w->phase = kAviCodeCensus;
  w->sound_bytes = 0;
  w->sound_audible = false;
  w->sound_data = 0;
  w->sound_chunks = 0;
  chunks_free(&w->sound_head);
  chunks_free(&w->video_head);
  w->sound_tail = &w->sound_head;
  w->video_tail = &w->video_head;
  // A countdown of 0 makes the first picture a key picture, which the deltas after it need as
  // their base.
  w->key_countdown = 0;
  w->running = w->first_frame;
  w->lead = 0;
  if (w->flags & kAviClapper) {
    c->flags |= kContextClapFrame;
    // The clapper stands for about one second, but at least one frame. Its slots join frame_count
    // and get 8 header bytes each in movi_size, while end_frame stays as it was, so the lead is
    // written apart from the numbered slots.
    uint32_t a = (w->frame_rate + 128) / 256;
    if (a < 1) a = 1;
    w->lead_frames = a;
    w->movi_size += 8 * uint64_t(a);
    w->frame_count += a;
    w->lead = a;
    if (compositor_sound_advance(c, a) != STATUS_OK) return STATUS_NO_MEMORY;
  }
  w->window_start = w->first_frame;
  w->largest_second = w->second_bytes = 0;
  t->progress = 63;
  return STATUS_CONTINUE;
}

// Composes frames until the range ends or the census is full, then fixes the palette and goes
// straight into restart. A full census cuts the pass short, because its counts are no longer used.
Status census_step(FileTransfer* t, AviWriter* w) {
  CompositorContext* c = &w->context;
  const Status status = compositor_step(c);
  if (status != STATUS_CONTINUE && status != STATUS_OK) return status;
  const uint32_t count = w->end_frame - w->first_frame;
  const uint32_t done = c->frame > w->first_frame ? c->frame - w->first_frame : 0;
  // The census takes the first quarter of the progress range: 100 of 200 frames give 100 * 63 /
  // 200 = 31.
  t->progress = count == 0 ? 255 : count > 100000 ? int32_t(done / (count / 63 + 1)) : int32_t(uint64_t(done) * 63 / count);
  if (status == STATUS_CONTINUE && !w->census_full) return STATUS_CONTINUE;
  if (!w->census_full) {
    const int32_t n = census_palette(&w->census, w->palette, kPalettePositionBase, 256);
    for (int32_t i = n; i < 256; ++i) w->palette[i] = 0;
    // Only dithering needs the cube here; undithered pictures are mapped through the census
    // itself, which is therefore kept for the coding pass.
    if (w->flags & kAviDither) std::memcpy(w->cube, scratch_cube_build(w->palette, n), sizeof w->cube);
    w->phase = kAviCodeCensus;
  } else {
    // Too many colours: the census is released and the fixed ramp takes its place, with an inverse
    // cube to find the ramp entry for a colour. Clearing census_live keeps avi_destroy from
    // freeing the census again.
    census_free(&w->census);
    w->census_live = false;
    uint8_t entries[256 * 4];
    palette_ramp_fill(entries, 256);
    for (int i = 0; i < 256; ++i) {
      w->palette[i] = uint32_t(entries[4 * i + 2]) << 16 | uint32_t(entries[4 * i + 1]) << 8 | entries[4 * i];
      entries[4 * i + 3] = 0;
    }
    build_inverse_colour_cube(w->cube, entries, nullptr, 256);
    w->phase = kAviCodeRamp;
  }
  // Each frame slot has a chunk head of 8 bytes, even if it only holds the previous picture;
  // avi_picture_store adds the data bytes later.
  w->movi_size = 8 * uint64_t(w->frame_count);
  return restart(t, w);
}

// The RIFF size of the file with what is coded so far, the index counted in full; the sound
// counts once a span was audible (a silent sound list is dropped before the headers).
uint64_t riff_size(const AviWriter* w) {
  const bool sound = w->sound_head && w->sound_audible;
  const uint64_t index = (uint64_t(sound ? w->sound_chunks : 0) + w->frame_count) * 16;
  // The 24 is 4 for the AVI type, 8 for the head of the hdrl list and 12 for the head and type of
  // the movi list; the last 8 are the index head. A RIFF size leaves out the file's first 8 bytes.
  return 24 + (sound ? kHdrlSound : kHdrlVideo) + w->movi_size + (sound ? w->sound_bytes : 0) +
         8 + index;
}

// A movie whose sizes would pass the 32-bit fields is refused while only its chunks are kept,
// so no file with wrapped sizes is ever written.
Status size_check(const AviWriter* w) {
  if (riff_size(w) <= kAviRiffLimit) return STATUS_OK;
  log_error("AVI write: movie too long for an AVI file (over 4 GB)");
  return STATUS_DENIED;
}

// Writes everything in front of the first chunk in one go, then sets the cursors for writing_step.
// It must run after the last picture and sound span, as sizes, counts and the peak rate go into
// the headers here.
Status headers_write(AviWriter* w) {
  if (w->width <= 0) {  // no picture was composed: the output size stands
    w->width = w->context.output->head.width;
    w->height = w->context.output->head.height;
  }
  if (Status status = size_check(w); status != STATUS_OK) return status;
  const bool sound = w->sound_head && w->sound_audible;
  if (!sound) sound_drop(w);
  const uint32_t sound_bytes = uint32_t(w->sound_bytes);
  w->index_size = ((sound ? w->sound_chunks : 0) + w->frame_count) * 16;
  // The movie can do without an index: if this allocation fails, the header flag and the RIFF size
  // leave it out, and index_add and index_write skip it.
  w->index = static_cast<uint8_t*>(std::malloc(w->index_size ? w->index_size : 1));
  w->index_used = 0;
  const uint32_t hdrl = sound ? kHdrlSound : kHdrlVideo;
  // Microseconds per frame: 256000000 / 6400 = 40000, which is 25 frames per second. That rate
  // also stands in for a frame rate of 0.
  const uint32_t usec = uint32_t(256000000ull / (w->frame_rate ? w->frame_rate : 6400));
  uint8_t head[88 + 124 + 1024 + 100 + 12] = {};
  uint8_t* p = head;
  tag(p, "RIFF");
  le32(p + 4, uint32_t(24 + hdrl + w->movi_size + sound_bytes + (w->index ? 8 + w->index_size : 0)));
  tag(p + 8, "AVI ");
  tag(p + 12, "LIST");
  le32(p + 16, hdrl);
  tag(p + 20, "hdrl");
  tag(p + 24, "avih");
  le32(p + 28, 56);
  le32(p + 32, usec);
  // Bytes per second for the player: the busiest second of picture data plus a chunk head for each
  // of its frames, and an allowance for sound.
  le32(p + 36, w->largest_second + 8 * fps_rounded(w) + (sound ? 22058 : 0));
  le32(p + 44, (w->index ? 0x10 : 0) + (sound ? 0x800 : 0));
  le32(p + 48, w->frame_count);
  le32(p + 56, sound ? 2 : 1);
  le32(p + 64, uint32_t(w->width));
  le32(p + 68, uint32_t(w->height));
  p += 88;
  tag(p, "LIST");
  le32(p + 4, 1140);
  tag(p + 8, "strl");
  tag(p + 12, "strh");
  le32(p + 16, 56);
  tag(p + 20, "vids");
  tag(p + 24, "mrle");
  // The stream's rate is 1000000 divided by this scale, so it agrees with the frame time in avih.
  le32(p + 40, usec);
  le32(p + 44, 1000000);
  le32(p + 52, w->frame_count);
  le32(p + 60, 10000);
  le16(p + 72, uint32_t(w->width));
  le16(p + 74, uint32_t(w->height));
  tag(p + 76, "strf");
  le32(p + 80, 1064);
  le32(p + 84, 40);
  le32(p + 88, uint32_t(w->width));
  le32(p + 92, uint32_t(w->height));
  le16(p + 96, 1);
  le16(p + 98, 8);
  le32(p + 100, 1);
  le32(p + 108, 2925);
  le32(p + 112, 2925);
  le32(p + 116, 256);
  le32(p + 120, 256);
  p += 124;
  for (int i = 0; i < 256; ++i) {
    p[4 * i] = uint8_t(w->palette[i]);
    p[4 * i + 1] = uint8_t(w->palette[i] >> 8);
    p[4 * i + 2] = uint8_t(w->palette[i] >> 16);
  }
  p += 1024;
  if (sound) {
    const uint32_t channels = (w->flags & kAviStereo) ? 2 : 1, bits = (w->flags & kAvi16Bit) ? 16 : 8;
    const uint32_t align = channels * bits / 8;
    tag(p, "LIST");
    le32(p + 4, 92);
    tag(p + 8, "strl");
    tag(p + 12, "strh");
    le32(p + 16, 56);
    tag(p + 20, "auds");
    le32(p + 40, align);
    le32(p + 44, kAviSoundRate * align);
    // The length counts sample frames, not bytes: 4000 bytes of 16-bit stereo with an align of 4
    // are 1000.
    le32(p + 52, uint32_t(w->sound_data / align));
    le32(p + 56, std::min<uint32_t>(sound_bytes, kAviSoundRate) + 8);
    le32(p + 64, align);
    tag(p + 76, "strf");
    le32(p + 80, 16);
    le16(p + 84, 1);
    le16(p + 86, channels);
    le32(p + 88, kAviSoundRate);
    le32(p + 92, kAviSoundRate * align);
    le16(p + 96, align);
    le16(p + 98, bits);
    p += 100;
  }
  tag(p, "LIST");
  le32(p + 4, uint32_t(w->movi_size + sound_bytes + 4));
  tag(p + 8, "movi");
  p += 12;
  if (fd_write_all(w->fd, head, size_t(p - head)) != STATUS_OK) return STATUS_IO;
  // Index offsets count from the movi type word, so the first chunk lies at 4.
  w->running = 4;
  w->next_sound = w->sound_head;
  w->next_video = w->video_head;
  w->slot = w->first_frame;
  return STATUS_OK;
}

// Advances pictures and sound together and moves on to the headers only when both are finished.
// The sizes are checked after each step, before anything reaches the output.
Status coding_step(FileTransfer* t, AviWriter* w) {
  CompositorContext* c = &w->context;
  const uint32_t next_picture = c->state == kStateRunning ? c->frame + c->hold : w->first_frame;
  // Sound is requested only while it has not passed the next picture's frame, which keeps the two
  // streams close together.
  if (c->sound.sound_frame < c->sound.end_frame && c->sound.sound_frame <= next_picture) {
    c->sound_request = w->frame_rate;
  }
  Status status = compositor_step(c);
  // The pictures may end before the sound does; the step then keeps going until the sound reaches
  // its end frame.
  if (status == STATUS_OK && c->sound.sound_frame < c->sound.end_frame) status = STATUS_CONTINUE;
  if (status == STATUS_OK || status == STATUS_CONTINUE) {
    if (Status s = size_check(w); s != STATUS_OK) return s;
  }
  const uint32_t count = w->end_frame - w->first_frame;
  const uint32_t done = c->frame > w->first_frame ? c->frame - w->first_frame : 0;
  // Coding covers progress 63 to 221: 100 of 200 frames give 63 + 79 = 142.
  t->progress = count == 0 ? 221 : 63 + (count > 100000 ? int32_t(done / (count / 159)) : int32_t(uint64_t(done) * 158 / count));
  t->frame_counter = int32_t(c->frame);
  t->frame_aspect = uint32_t(c->output->aspect);
  if (status == STATUS_CONTINUE) return STATUS_CONTINUE;
  if (status != STATUS_OK) return status;
  // The last second is usually cut short and was not closed by avi_picture_store, so it is
  // compared here before the headers use the maximum.
  if (w->second_bytes > w->largest_second) w->largest_second = w->second_bytes;
  c->frame = w->first_frame;
  if (Status s = headers_write(w); s != STATUS_OK) return s;
  w->phase = kAviWrite;
  return STATUS_CONTINUE;
}

// Records a chunk at its offset and then moves running past its head, data and padding. A chunk of
// 5 bytes is entered with size 5 but advances running by 14. The advance happens without an index
// too.
Status index_add(AviWriter* w, const char* id, uint32_t flags, uint32_t size) {
  if (w->index && w->index_used + 16 <= w->index_size) {
    uint8_t* e = w->index + w->index_used;
    tag(e, id);
    le32(e + 4, flags);
    le32(e + 8, w->running);
    le32(e + 12, size);
    w->index_used += 16;
  }
  w->running += 8 + size + (size & 1);
  return STATUS_OK;
}

// Writes one chunk and its index entry. Null data means size bytes of fill, sent in blocks, so
// silence needs no stored samples. Odd data is followed by a zero byte that the size field does
// not count, as RIFF requires.
Status chunk_write(AviWriter* w, const char* id, uint32_t flags, const uint8_t* data, uint32_t size,
                   uint8_t fill, uint32_t* written) {
  uint8_t head[8];
  tag(head, id);
  le32(head + 4, size);
  if (fd_write_all(w->fd, head, 8) != STATUS_OK) return STATUS_IO;
  if (data) {
    if (size && fd_write_all(w->fd, data, size) != STATUS_OK) return STATUS_IO;
  } else {
    uint8_t block[kScratchBytes];
    std::memset(block, fill, sizeof block);
    for (uint32_t left = size; left;) {
      const uint32_t n = std::min<uint32_t>(left, kScratchBytes);
      if (fd_write_all(w->fd, block, n) != STATUS_OK) return STATUS_IO;
      left -= n;
    }
  }
  if (size & 1) {
    const uint8_t pad = 0;
    if (fd_write_all(w->fd, &pad, 1) != STATUS_OK) return STATUS_IO;
  }
  *written += 8 + size + (size & 1);
  return index_add(w, id, flags, size);
}

Status sound_write(AviWriter* w, uint32_t* written) {
  AviChunk* chunk = w->next_sound;
  w->next_sound = chunk->next;
  const uint32_t size = chunk->marks & kAviSizeMask;
  const bool silent = chunk->marks & kAviSilent;
  // Silence is 0 in signed 16-bit samples but 0x80, the middle value, in unsigned 8-bit ones.
  return chunk_write(w, "01wb", 0x10, silent ? nullptr : chunk->data, size,
                     (w->flags & kAvi16Bit) ? 0 : 0x80, written);
}

// Reads a record kept in the temporary file into memory.
AviChunk* chunk_load(AviWriter* w, AviChunk* chunk) {
  // A record in memory is returned as it is, one in the temporary file as a new allocation. The
  // caller must compare the pointers to know whether it has to free the result; null means that
  // memory or the read failed.
  if (!(chunk->marks & kAviInTemp)) return chunk;
  const uint32_t size = chunk->marks & kAviSizeMask;
  auto* loaded = static_cast<AviChunk*>(std::malloc(sizeof(AviChunk) + size));
  if (!loaded) return nullptr;
  *loaded = *chunk;
  loaded->marks &= ~kAviInTemp;
  const int fd = avi_temp_file_open(w, false);
  if (fd < 0 || pread(fd, loaded->data, size, off_t(chunk->offset)) != ssize_t(size)) {
    std::free(loaded);
    return nullptr;
  }
  return loaded;
}

Status video_write(AviWriter* w, uint32_t* written) {
  AviChunk* chunk = w->next_video;
  w->next_video = chunk->next;
  AviChunk* loaded = chunk_load(w, chunk);
  if (!loaded) return STATUS_IO;
  // The picture just written is kept so that filler_write can repeat it. Only a copy loaded from
  // the temporary file is owned here; a record in memory belongs to the video list and must not be
  // freed twice.
  if (w->last_video_owned) std::free(w->last_video);
  w->last_video = loaded;
  w->last_video_owned = loaded != chunk;
  const bool delta = loaded->marks & kAviDelta;
  return chunk_write(w, delta ? "00dc" : "00db", delta ? 0x42 : 0x12, loaded->data,
                     loaded->marks & kAviSizeMask, 0, written);
}

// Fills a slot in which no new picture starts, either by repeating the last picture's bytes or by
// an empty chunk, which leaves the picture on screen. The repeated bytes were already counted in
// movi_size by avi_picture_store through hold.
Status filler_write(AviWriter* w, uint32_t* written) {
  if ((w->flags & kAviRepeatHeld) && w->last_video) {
    return chunk_write(w, "00db", 0x12, w->last_video->data, w->last_video->marks & kAviSizeMask, 0,
                       written);
  }
  return chunk_write(w, "00dc", 0x42, nullptr, 0, 0, written);
}

Status index_write(AviWriter* w) {
  if (!w->index) return STATUS_OK;
  uint8_t head[8];
  tag(head, "idx1");
  le32(head + 4, w->index_size);
  if (fd_write_all(w->fd, head, 8) != STATUS_OK) return STATUS_IO;
  if (w->index_size && fd_write_all(w->fd, w->index, w->index_size) != STATUS_OK) return STATUS_IO;
  return STATUS_OK;
}

// Writes chunks until a step's share of bytes is used up, keeping its place in lead, slot,
// next_sound and next_video, so the next call carries on where this one stopped.
Status writing_step(FileTransfer* t, AviWriter* w) {
  uint32_t written = 0;
  Status status = STATUS_OK;
  const uint32_t count = w->frame_count;
  while (status == STATUS_OK) {
    // The limit is checked between chunks, so a step can pass it by the size of the last chunk.
    if (written > kWriteStep) {
      const uint32_t done = w->slot - w->first_frame;
      t->progress = count ? 224 + int32_t(uint64_t(done) * 31 / count) : 255;
      return STATUS_CONTINUE;
    }
    if (w->lead > 0) {
      if (w->next_sound) {
        status = sound_write(w, &written);
        continue;
      }
      // A negative lead counts the fillers still owed after the clapper picture: with 25 lead
      // frames it becomes -24, and 24 fillers bring it to 0, where the numbered slots begin.
      w->lead = 1 - int64_t(w->lead_frames);
      status = w->next_video ? video_write(w, &written) : filler_write(w, &written);
      continue;
    }
    if (w->lead < 0) {
      w->lead += 1;
      status = filler_write(w, &written);
      continue;
    }
    // Sound left over after the last picture slot still has to go out, since the headers have
    // counted it; the index comes last, when all offsets are known.
    if (w->slot >= w->end_frame) {
      while (status == STATUS_OK && w->next_sound) status = sound_write(w, &written);
      if (status != STATUS_OK) break;
      status = index_write(w);
      if (status == STATUS_OK) t->progress = 255;
      return status;
    }
    // Sound for a slot goes in front of its picture. The slot advances only with a picture or
    // filler, so several sound records can share one.
    if (w->next_sound && w->next_sound->slot == w->slot) {
      status = sound_write(w, &written);
      continue;
    }
    w->slot += 1;
    // The slot has already advanced, so a picture belonging to the slot just entered compares as
    // less; a picture for a later slot waits behind fillers.
    if (w->next_video && w->next_video->slot < w->slot) {
      status = video_write(w, &written);
    } else {
      status = filler_write(w, &written);
    }
  }
  const uint32_t done = w->slot - w->first_frame;
  t->progress = count ? 224 + int32_t(uint64_t(done) * 31 / count) : 255;
  return status;
}

}  // namespace

const FileHandler kAviHandler = {avi_create, avi_destroy, avi_probe, avi_write, avi_preview,
                                 make_tag("AVIA"), kAviCapabilities, "rle.avi/avi", nullptr,
                                 nullptr};

int32_t avi_probe(FileTransfer* transfer) { return transfer ? 0 : 990; }

// Builds the writer and connects it to the compositor through the two sinks. t->state is set only
// at the very end, so after a failure it is null and avi_destroy has nothing to do.
Status avi_create(FileTransfer* t) {
  t->state = nullptr;
  if (!(t->flags & kFileWrites)) return STATUS_DENIED;
  AviWriter* w;
  if (Status status = timeline_state_new(t, &w); status != STATUS_OK) return status;
  w->fd = t->file;
  // 0 is a valid descriptor, so -1 marks that there is no temporary file.
  w->temp_fd = -1;
  CompositorContext* c = &w->context;
  if (Status status = timeline_context_init(c, &w->source, t, &w->first_frame, &w->frame_count)) {
    timeline_source_release(&w->source);
    std::free(w);
    return status;
  }
  w->end_frame = w->first_frame + w->frame_count;
  c->flags |= 0x8000040;
  const uint32_t f = t->flags;
  timeline_context_options(c, w->source.list, f, t->quality_word);
  if (f & 0x20000000) {
    w->flags |= kAviClapper;
    // The colour census sees the clapper picture too, so that the palette holds its colours;
    // counted without it, the board was coded in the sheet's colours alone (blank on a sheet of
    // one colour).
    c->flags |= kContextClapFrame;
  }
  if (f & 0x40000000) w->flags |= kAviDither;
  if (f & 0x80000000) w->flags |= kAviInterframe;
  // The low byte of the quality word steers several choices: from 128 up sound is 16-bit, above
  // 192 held pictures are repeated in full, and the colour limit grows from 512 at 0 to 65537 at
  // 255.
  w->quality = uint32_t(t->quality_word & 0xFF);
  if ((f & 0x2000000) || w->quality > 192) w->flags |= kAviRepeatHeld;
  if (f & 0x1000) w->flags |= kAviPreview;
  if (entry_list_sound_check(w->source.list) == STATUS_OK) w->flags |= kAviStereo;
  if (w->quality >= 128) w->flags |= kAvi16Bit;
  c->mix_view.sample_rate = kAviSoundRate;
  w->frame_rate = timeline_frame_rate(c, w->source.list);
  c->output->head.control = avi_frame_sink;
  c->output->head.target = w;
  c->user_data = w;
  c->sound.sound_source.fill = avi_sound_sink;
  w->sound_tail = &w->sound_head;
  w->video_tail = &w->video_head;
  w->memory_limit = timeline_memory_limit();
  census_init(&w->census);
  w->census_live = true;
  w->colour_limit = uint64_t(w->quality) * w->quality + 512;
  t->state = w;
  return STATUS_OK;
}

Status avi_write(FileTransfer* t) {
  auto* w = static_cast<AviWriter*>(t->state);
  if (!w) return STATUS_FAILED;
  switch (w->phase) {
    case kAviCensus: return census_step(t, w);
    case kAviRestart: return restart(t, w);
    case kAviCodeCensus:
    case kAviCodeRamp: return coding_step(t, w);
    case kAviWrite: return writing_step(t, w);
    default: return STATUS_DENIED;
  }
}

// Takes the bytes of one coded picture, updates the size totals and appends a record that holds a
// copy or points into the temporary file. The caller may reuse its buffer afterwards.
Status avi_picture_store(AviWriter* w, const uint8_t* bytes, uint32_t size, uint32_t marks, uint32_t hold) {
  CompositorContext* c = &w->context;
  const uint64_t padded = uint64_t(size) + (size & 1);
  w->movi_size += padded;
  // A held picture is written again for each further slot, so its bytes count that often: 101
  // bytes with a hold of 3 add 102 + 204 = 306.
  if (w->flags & kAviRepeatHeld) w->movi_size += padded * (hold > 1 ? hold - 1 : 0);
  w->second_bytes += size;
  // Closes the current window of about one second and keeps the largest sum for the header's data
  // rate; the picture that closes the window is counted in it.
  if (c->frame >= w->window_start + fps_rounded(w)) {
    if (w->second_bytes > w->largest_second) w->largest_second = w->second_bytes;
    w->second_bytes = 0;
    w->window_start = c->frame;
  }
  const uint32_t rounded = (size + 3) & ~3u;
  // The file is opened once the movie outgrows the memory limit. The flag is set even if opening
  // fails, so it is not tried again for each picture.
  if (w->movi_size > w->memory_limit && w->temp_fd < 0 && !(w->flags & kAviTempFile)) {
    avi_temp_file_open(w, true);
    w->flags |= kAviTempFile;
  }
  if (w->temp_fd >= 0 && !w->temp_full) {
    auto* record = static_cast<AviChunk*>(std::malloc(sizeof(AviChunk)));
    if (!record) return STATUS_NO_MEMORY;
    // The record keeps only the offset and size; chunk_load reads the data back. Size and marks
    // share one word, so a size must fit within kAviSizeMask.
    if (pwrite(w->temp_fd, bytes, size, off_t(w->temp_length)) == ssize_t(size)) {
      *record = {nullptr, size | marks | kAviInTemp, c->frame, w->temp_length};
      w->temp_length += rounded;
      *w->video_tail = record;
      w->video_tail = &record->next;
      return STATUS_OK;
    }
    // The pictures already in the file are read back from it; the later ones stay in memory.
    std::free(record);
    w->temp_full = true;
    log_error("AVI: the temporary file could not be written; pictures stay in memory");
  }
  auto* record = static_cast<AviChunk*>(std::malloc(sizeof(AviChunk) + rounded));
  // Pictures matter more than sound: when memory runs out, the whole sound list is given up and
  // the allocation tried once more.
  if (!record && w->sound_head) {
    sound_drop(w);
    record = static_cast<AviChunk*>(std::malloc(sizeof(AviChunk) + rounded));
  }
  if (!record) return STATUS_NO_MEMORY;
  *record = {nullptr, size | marks, c->frame, 0};
  std::memcpy(record->data, bytes, size);
  *w->video_tail = record;
  w->video_tail = &record->next;
  return STATUS_OK;
}

// Stores one mixed span as a sound record. A silent span keeps only its size, and a movie without
// an audible span loses its sound in headers_write. If memory fails, the sound is dropped and the
// movie goes on.
void avi_sound_sink(SoundSource* source, int64_t count) {
  auto* c = static_cast<CompositorContext*>(source->owner);
  auto* w = static_cast<AviWriter*>(c->user_data);
  if (count <= 0 || w->sound_dropped) return;
  const bool stereo = w->flags & kAviStereo, wide = w->flags & kAvi16Bit;
  const uint32_t bytes = uint32_t(count) * (stereo ? 2 : 1) * (wide ? 2 : 1);
  const MixView* view = &c->mix_view;
  bool silent = true;
  for (int64_t i = 0; i < count && silent; ++i) silent = view->left_samples[i] == 0 && view->right_samples[i] == 0;
  auto* record = static_cast<AviChunk*>(std::malloc(sizeof(AviChunk) + (silent ? 0 : bytes)));
  if (!record) {
    sound_drop(w);
    return;
  }
  // The first span belongs to the first frame; a later one starts where the previous one ended, at
  // running, and is placed one frame earlier so that it arrives before its picture. With running
  // at 25 the slot is 24.
  const uint32_t slot = w->sound_head ? w->running - 1 : w->first_frame;
  *record = {nullptr, bytes | (silent ? kAviSilent : 0), slot, 0};
  if (!silent) {
    const auto n = uint32_t(count);
    if (wide) (stereo ? sound_to_s16le_stereo : sound_to_s16le_mono)(view->left_samples, view->right_samples, record->data, n);
    else (stereo ? sound_to_u8_stereo : sound_to_u8_mono)(view->left_samples, view->right_samples, record->data, n);
    w->sound_audible = true;
  }
  // sound_bytes is the space in the file, with padding and chunk head, while sound_data counts
  // samples alone: 5 bytes add 14 to the first and 5 to the second.
  w->sound_bytes += ((uint64_t(bytes) + 1) & ~uint64_t(1)) + 8;
  w->sound_data += bytes;
  w->sound_chunks += 1;
  *w->sound_tail = record;
  w->sound_tail = &record->next;
  w->running = c->sound.sound_frame;
}

// Shows the last picture kept in w->previous by looking its positions up in the palette; before
// there is one, the result is plain opaque black. The output is run-coded in either case.
Status avi_preview(FileTransfer* t, uint32_t* pixels, int32_t width, int32_t height, uint32_t, int32_t) {
  auto* w = static_cast<AviWriter*>(t->state);
  if (!w || !w->previous || w->width <= 0) {
    runs_put_uniform(pixels, 0xFF000000u, width, height);
    return STATUS_OK;
  }
  const int64_t n = int64_t(w->width) * w->height;
  const bool same = width == w->width && height == w->height;
  uint32_t* target = pixels;
  // At another size the picture is rebuilt in a buffer of its own, because pixels has room only
  // for the requested size; resize_runs then scales it into pixels.
  if (!same) {
    target = static_cast<uint32_t*>(std::malloc(size_t(n) * 4));
    if (!target) return STATUS_NO_MEMORY;
  }
  for (int64_t i = 0; i < n; ++i) target[i] = 0xFF000000u | (w->palette[w->previous[i]] & 0xFFFFFF);
  compress_runs(target, w->width, w->height);
  if (!same) {
    resize_runs(target, pixels, w->width, w->height, width, height);
    std::free(target);
  }
  return STATUS_OK;
}

// Releases what the writer holds, whichever phase it stopped in. The output descriptor w->fd is
// left open here, and clearing t->state makes a second call harmless.
Status avi_destroy(FileTransfer* t) {
  auto* w = static_cast<AviWriter*>(t->state);
  if (!w) return STATUS_OK;
  compositor_free(&w->context);
  timeline_source_release(&w->source);
  if (w->census_live) census_free(&w->census);
  dib_release(&w->dib);
  std::free(w->coded);
  std::free(w->previous);
  // Must follow the ownership flag, since a last picture that was not loaded from the file is
  // freed with the video list below.
  if (w->last_video_owned) std::free(w->last_video);
  chunks_free(&w->sound_head);
  chunks_free(&w->video_head);
  std::free(w->index);
  if (w->temp_fd >= 0) close(w->temp_fd);
  std::free(w);
  t->state = nullptr;
  return STATUS_OK;
}
