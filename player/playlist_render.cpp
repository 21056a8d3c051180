// Rendering a playlist to a file in the background, one job after the other.
#include "player/playlist_render.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "compositor/compositor_context.h"
#include "files/extension_list.h"
#include "compositor/compositor_flags.h"
#include "display/draw_target.h"
#include "files/file_requests.h"
#include "files/message_request.h"
#include "files/message_texts.h"
#include "files/stepped_transfer.h"
#include "files/transfer_parts.h"
#include "files/window_placement.h"
#include "foundation/charmap.h"
#include "foundation/log.h"
#include "foundation/text_format.h"
#include "foundation/text_string.h"
#include "player/playback_counter.h"
#include "player/playlist_play.h"
#include "player/playlist_services.h"
#include "player/playlist_window.h"
#include "scene/movie_list.h"
#include "scene/movie_record.h"
#include "scene/scene_record.h"

namespace {

constexpr uint32_t kRenderTitle = 0xA02B;
constexpr uint32_t kTextByExtension = 0x10005E, kTextBusy = 0x100004, kTextNoMemory = 0x100010,
                   kTextCannotCreate = 0x10000A, kTextWriteError = 0x10000E,
                   kTextDelayed = 0x20006A, kTextDelayedHeadline = 53280;
constexpr uint64_t kRequestKept = 0x17B077B, kRequestAlways = 0x32075B, kRequestRemember = 0x80;
constexpr uint64_t kRememberedMask = 0xFE80F800;
constexpr uint32_t kSaveFlagsMask = 0xEE80F800;
constexpr uint32_t kWaitingFlags = 0x8100000;
constexpr uint32_t kHeadlineWhole = 40, kHeadlineTail = 37;

const PlaylistRenderFormats* formats() {
  PlaylistServices* s = playlist_services();
  return s->render_formats ? s->render_formats() : nullptr;
}

// The writer whose extension list ends the path, read with the lists' marks as every list is
// ("<dv/dv.avi/dvcam/avi" matches "m8.dv"); none when no list matches.
const FileHandler* writer_by_extension(const char* path) {
  const PlaylistRenderFormats* f = formats();
  if (!f) return nullptr;
  // Position 0 stands for the choice by extension, so matching begins with list 1. An answer above
  // 0 serves directly as the position in handlers; anything else is no match.
  const int32_t format = file_name_format_match(path, f->extensions + 1);
  return format > 0 ? f->handlers[format] : nullptr;
}

// Turns a remembered writer tag into its position in the present format list, whose names end with
// a null. Without a tag, or with one not found, the answer is 0, the choice by extension.
int32_t writer_position(uint32_t tag) {
  const PlaylistRenderFormats* f = formats();
  if (!f || !tag) return 0;
  for (int i = 1; f->names[i]; ++i)
    if (f->handlers[i] && f->handlers[i]->tag == tag) return i;
  return 0;
}

// The headline of a waiting job: the path decoded when it fits in 40 bytes, else "..." and the
// longest tail that fits in 37.
void headline_make(RenderJob* job) {
  char decoded[kHeadlineWhole + 1];
  char shown[kHeadlineWhole + 4];
  if (text_unescape(job->path, decoded, sizeof decoded, nullptr) == STATUS_OK &&
      std::strlen(decoded) < kHeadlineWhole) {
    text_copy_chars(decoded, shown, sizeof shown);
  } else {
    const char* tail = job->path + std::strlen(job->path);
    const char* best = tail;
    char piece[kHeadlineTail + 1];
    while (tail > job->path) {
      --tail;
      if ((*tail & 0xC0) == 0x80) continue;  // never inside a character
      // The walk stops at the first tail that is too long or cannot be decoded. A tail has at most
      // 36 decoded bytes; with the three dots that makes 39, as many as the longest path shown
      // whole.
      if (text_unescape(tail, piece, sizeof piece, nullptr) != STATUS_OK || std::strlen(piece) >= kHeadlineTail) break;
      best = tail;
    }
    // piece may hold the try that ended the walk, so the best tail is decoded again.
    text_unescape(best, piece, sizeof piece, nullptr);
    std::strcpy(shown, "...");
    std::strcat(shown, piece);
  }
  FormatItem item = format_text(shown, true);
  char formatted[kRenderHeadlineBytes];
  text_format(message_text_or_empty(kTextDelayedHeadline), &item, formatted, sizeof formatted, 0);
  // The headline is the message window's platform title: UTF-8, the quotes typographic.
  text_encode_into(formatted, job->headline, sizeof job->headline, nullptr);
}

// back_link is the address of the pointer that leads to this job, either the window's head or the
// previous job's next, so one store serves both. Clearing it makes a second unlink do nothing.
void job_unlink(RenderJob* job) {
  if (!job->back_link) return;
  *job->back_link = job->next;
  if (job->next) {
    job->next->back_link = job->back_link;
    job->next->previous = job->previous;
  }
  job->back_link = nullptr;
  job->next = job->previous = nullptr;
}

// The hold of 1 takes back what playlist_render_start added for each copied item. A queued job
// must be unlinked and its waiting message closed first, because the message points into the job.
void job_free(RenderJob* job) {
  playlist_items_release(&job->items, nullptr, 1);
  std::free(job->path);
  std::free(job);
}

// caller_data doubles as the running mark: job_start sets it once the writer has started, and the
// end of the render or giving up clears it.
bool running(const RenderJob* job) { return job->batch.caller_data == job; }

// A render into a plain file writes "<name>.tmp<pid>" beside it, and only a complete render
// replaces the file the name holds, so a good file of that name stays until then. A device or
// pipe named as the output is written directly.
void output_temp_name(const RenderJob* job, char* buffer, uint32_t size) {
  transfer_temp_name(buffer, size, job->path);
}

// A render that fails or is given up removes the file it began (a device named as the output
// stays).
void output_remove(const RenderJob* job) {
  if (!job->output_regular) return;
  char temp[PATH_MAX + 32];
  output_temp_name(job, temp, sizeof temp);
  ::unlink(temp);
}

// The end of a render: one that wrote everything is synced, closed and renamed over the name;
// a failed one is closed and removed, and the file the name holds stays as it was.
Status output_finish(const RenderJob* job, int fd, Status result) {
  if (job->output_regular) return transfer_beside_finish(fd, job->path, result);
  // A write error may show only at the close, so a failing close turns a good result into
  // STATUS_IO.
  return ::close(fd) != 0 ? STATUS_IO : result;
}

// Opens the job's file and starts its writer; false when the file cannot be made or the writer
// does not start (the file is closed again then).
bool job_start(RenderJob* job) {
  struct stat info;
  // A path that stat cannot find counts as a plain file, since the render will make it. A
  // directory does not, and then fails at the open for writing.
  job->output_regular = ::stat(job->path, &info) != 0 || S_ISREG(info.st_mode);
  int fd;
  if (job->output_regular) {
    fd = transfer_beside_open(job->path);
  } else {
    fd = ::open(job->path, O_WRONLY | O_CLOEXEC);
  }
  if (fd < 0) return false;
  job->batch.completion = delayed_render_step;
  // Stays null until save_file_fd has taken the job, so a completion called during the start finds
  // no job in delayed_render_step and the failure is handled here alone.
  job->batch.caller_data = nullptr;
  // This call is answered by one playback_busy(2): below when the start fails, in
  // playlist_render_give_up, or in delayed_render_step.
  playback_busy(1);
  if (save_file_fd(fd, job->transfer_flags, job->option_word, job->items, nullptr, job->mode_word,
                   job->size_word, job->path, job->writer, &job->batch) != STATUS_OK) {
    playback_busy(2);
    ::close(fd);
    output_remove(job);
    return false;
  }
  job->batch.caller_data = job;
  return true;
}

// Both links between job and message are cut before the close. If closing runs
// playlist_render_cancel_queued, it then finds no job and does not free this one.
void waiting_close(RenderJob* job) {
  if (MessageRequest* q = job->waiting) {
    job->waiting = nullptr;
    q->data = nullptr;
    message_window_close(q, 0);
  }
}

}  // namespace

// Takes a job out of the queue, running or waiting, and frees it, so the caller must not use the
// pointer afterwards. It starts no other job; delayed_render_step goes on with the queue in its
// own loop.
void playlist_render_give_up(RenderJob* job) {
  job_unlink(job);
  if (running(job)) {
    // The running mark goes first: the cancel's completion then leaves the job alone.
    job->batch.caller_data = nullptr;
    // With the mark cleared delayed_render_step returns at once and closes nothing, so the file is
    // closed here.
    const int fd = job->batch.transfer.file;
    file_transfer_cancel(&job->batch);
    if (fd >= 0) ::close(fd);
    output_remove(job);
    playback_busy(2);
  }
  waiting_close(job);
  job_free(job);
}

void playlist_render_request(PlaylistWindow* w, bool with_memory) {
  PlaylistServices* s = playlist_services();
  FileRequest* r = &w->file_request;
  if (r->selector) file_request_close(r, 0);
  const uint32_t n = w->row_count ? w->row_count - 1 : 0;
  // With the player closed, items will be built from the selection, so the current row is selected
  // when there is none, and no dialog opens when that row is no entry either. With the player open
  // its own items are rendered, whatever is selected.
  if (!w->player.open && !(w->select_first < w->select_end && w->select_first < n)) {
    if (w->current_row >= n) return;
    w->select_first = w->current_row;
    w->select_end = w->current_row + 1;
    w->flags |= kPlaylistRowsChanged;
  }
  const PlaylistRenderFormats* f = formats();
  if (!f || !s->file_select) return;
  PlaylistRenderMemory* memory = s->render_memory;
  // Read before file_request_init sets the request up afresh, so that the bits in kRequestKept
  // carry over from the last dialog.
  const uint64_t flags = r->flags;
  file_request_init(r);
  r->data = w;
  r->done = playlist_render_to_file;
  r->parent = &w->window;
  r->kind = 1;
  r->title = int32_t(kRenderTitle);
  r->flags = (flags & kRequestKept) | (memory ? memory->flags : 0) | kRequestAlways | kRequestSave |
             (with_memory ? kRequestRemember : 0);
  r->format_names = f->names;
  r->extension_lists = f->extensions;
  r->capabilities = f->capabilities;
  r->options = f->options;
  r->chosen_format = memory ? writer_position(memory->writer_tag) : 0;
  if (memory) {
    r->option_word = memory->option_word;
    r->mode_word = memory->mode_word;
    if (memory->folder[0]) text_copy_chars(memory->folder, r->folder, kPathSize);
    if (memory->name[0]) text_copy_chars(memory->name, r->name, kPathSize);
  }
  // The width goes in the upper 16 bits and the height in the lower: 720 by 576 gives 720 * 65536
  // + 576 = 47186496.
  r->size_word = w->movie ? int32_t(uint32_t(w->movie->width) << 16 | (uint32_t(w->movie->height) & 0xFFFF)) : 0;
  // The number range, name pattern and gamma mode kept for the list dialogs.
  r->name_pattern = w->render_pattern;
  list_dialog_prefs(r, kListPrefsRange | kListPrefsPattern | kListPrefsGamma);
  s->file_select(r, 0);
}

void playlist_render_to_file(FileRequest* r, int32_t result) {
  auto* w = static_cast<PlaylistWindow*>(r->data);
  if (result != 0 || !w) return;
  const PlaylistRenderFormats* f = formats();
  char path[4096];
  path[0] = 0;
  if (r->result && r->result[0]) {
    text_copy_chars(r->result[0], path, sizeof path);
  } else if (r->name[0] && request_full_path(r, r->name, path, sizeof path) != STATUS_OK) {
    return;
  }
  const FileHandler* writer = f && r->chosen_format >= 0 ? f->handlers[r->chosen_format] : nullptr;
  if (!writer) {
    // Only position 0 falls back to the path's extension; any other choice without a handler ends
    // the request.
    if (r->chosen_format != 0) return;
    writer = writer_by_extension(path);
    if (!writer) {
      message_show(kTextByExtension);
      return;
    }
  }
  if (r->flags & kRequestRemember) {
    if (PlaylistRenderMemory* memory = playlist_services()->render_memory) {
      // A writer found by extension is remembered as 0, so the next dialog offers the choice by
      // extension again. Otherwise the tag is kept instead of the position, and writer_position
      // looks it up in the list of that time.
      memory->writer_tag = r->chosen_format ? writer->tag : 0;
      memory->flags = r->flags & kRememberedMask;
      memory->option_word = r->option_word;
      memory->mode_word = r->mode_word;
      memory->list_position = r->list_position;
      text_copy_chars(r->folder, memory->folder, sizeof memory->folder);
      text_copy_chars(r->name, memory->name, sizeof memory->name);
    }
    recent_paths_add(r);
    list_dialog_prefs(r, kListPrefsStore | kListPrefsRange | kListPrefsPattern | kListPrefsGamma);
  }
  // A numbered sequence's list goes under its own extension, never over a frame's name.
  sequence_list_name(path, sizeof path, writer->extensions);
  // An open player's items are used as they are. A load can answer 0 with an empty list, which is
  // why play_items is tested next.
  if (!w->player.open && playlist_items_load(w, 1) != STATUS_OK) return;
  if (!w->play_items || !path[0]) return;
  const uint32_t flags = uint32_t(r->flags & kSaveFlagsMask) | kFileRendered;
  playlist_render_start(w, path, writer, flags, r->option_word, r->mode_word, r->size_word);
}

// Copies the play items into a job, so that retiming or releasing the window's own items does not
// reach the render. With an empty queue the job starts at once; otherwise it waits at the end,
// with a message through which it can be cancelled. 0 means started or queued, not yet rendered.
Status playlist_render_start(PlaylistWindow* w, const char* path, const FileHandler* writer,
                             uint32_t transfer_flags, uint32_t option_word, int32_t mode_word,
                             int32_t size_word) {
  const CompositorEntry* first = w->play_items;
  while (first && !first->xsheet) first = first->next;
  const MovieRecord* movie = first && first->xsheet->scene ? first->xsheet->scene->movie : w->movie;
  const char* name = movie && movie->name && movie->name[0] ? movie->name : "?";
  const size_t name_bytes = std::strlen(name);
  // The movie's name is stored at the job's end. The allocation grows by its length without the
  // terminator, for which the struct itself has room: "REEL" adds 4 bytes and copies 5.
  auto* job = static_cast<RenderJob*>(std::calloc(1, sizeof(RenderJob) + name_bytes));
  char* held_path = strdup(path);
  if (!job || !held_path) {
    std::free(job);
    std::free(held_path);
    message_show(kTextNoMemory);
    return STATUS_NO_MEMORY;
  }
  std::memcpy(job->movie_name, name, name_bytes + 1);
  job->path = held_path;
  job->owner = w;
  // calloc leaves 0, which is a valid descriptor; -1 keeps the tests for file >= 0 from taking it
  // for an open file.
  job->batch.transfer.file = -1;
  job->batch.transfer.gamma_mode = kGammaNone;
  CompositorEntry** tail = &job->items;
  for (const CompositorEntry* item = w->play_items; item; item = item->next) {
    SceneRecord* scene = item->xsheet ? item->xsheet->scene : nullptr;
    if (!scene) continue;
    if (scene->flags & kSceneLoading) {
      // The job is in no queue yet, so freeing it is enough; that also releases the scenes of the
      // items copied so far.
      job_free(job);
      message_show(kTextBusy);
      return STATUS_REFUSED;
    }
    auto* copy = static_cast<CompositorEntry*>(std::calloc(1, sizeof(CompositorEntry)));
    if (!copy) {
      job_free(job);
      message_show(kTextNoMemory);
      return STATUS_NO_MEMORY;
    }
    compositor_entry_init(copy);
    copy->xsheet = item->xsheet;
    copy->playlist_row = item->playlist_row;
    copy->playlist_scene_key = item->playlist_scene_key;
    copy->playlist_scene_id = item->playlist_scene_id;
    copy->start = item->start;
    copy->in_point = item->in_point;
    copy->length = item->length;
    copy->transition_length = item->transition_length;
    copy->transition_kind = item->transition_kind;
    copy->flags |= kEntryMovieRate;
    // Nothing can fail between the hold, the reference and the link, so job_free, which gives back
    // one hold and one reference for each linked item, stays in balance.
    scene->handler_use_count += 1;
    scene_retain(scene);
    *tail = copy;
    tail = &copy->next;
  }
  job->writer = writer;
  job->transfer_flags = transfer_flags;
  job->option_word = option_word;
  job->mode_word = mode_word;
  job->size_word = size_word;
  if (!w->jobs) {
    w->jobs = job;
    // Linked before the start, so that playlist_render_give_up can take the job out again if the
    // start fails.
    job->back_link = &w->jobs;
    if (!job_start(job)) {
      message_show_name(kTextCannotCreate, job->path);
      playlist_render_give_up(job);
      return STATUS_FAILED;
    }
    log_remark("delayed rendering to file");
    return STATUS_OK;
  }
  RenderJob* last = w->jobs;
  while (last->next) last = last->next;
  last->next = job;
  job->previous = last;
  job->back_link = &last->next;
  headline_make(job);
  if (MessageRequest* q = message_request_new()) {
    job->argument = format_text(job->movie_name, true);
    q->text_id = kTextDelayed;
    q->flags = kWaitingFlags;
    q->completion = playlist_render_cancel_queued;
    q->data = job;
    // The message borrows its argument and title from the job, so it must be closed before the job
    // is freed.
    q->arguments = &job->argument;
    q->title_text = job->headline;
    q->parent = &w->window;
    job->waiting = q;
    // A message that cannot open only takes away this way to cancel; the job stays queued and the
    // answer is still 0.
    if (message_open(q, 0) != STATUS_OK) {
      job->waiting = nullptr;
      q->data = nullptr;
      message_window_close(q, 0);
    }
  }
  return STATUS_OK;
}

// Ends the running job: its file is finished, the job freed and the next one that can start is
// started. A null caller_data means the job has not fully started or was given up, and nothing is
// touched.
int delayed_render_step(FileBatch* batch, Status result) {
  auto* job = static_cast<RenderJob*>(batch->caller_data);
  if (!job) return 0;
  PlaylistWindow* w = job->owner;
  batch->caller_data = nullptr;
  if (batch->transfer.file >= 0) {
    result = output_finish(job, batch->transfer.file, result);
  }
  batch->transfer.file = -1;
  job_unlink(job);
  // Copied because job_free frees the path, while the failure is reported only once the next job
  // runs or the queue is empty.
  char* failed_path = result != STATUS_OK ? strdup(job->path) : nullptr;
  const bool failed = result != STATUS_OK;
  if (failed) output_remove(job);
  // batch lies inside the job, so nothing below may use it; the window was read beforehand for the
  // same reason.
  job_free(job);
  playback_busy(2);
  // A job that cannot start is given up, which moves the head on, so the loop ends with a started
  // job or an empty queue. The waiting message is closed before the start, so it cannot cancel a
  // running job.
  while (RenderJob* next = w->jobs) {
    waiting_close(next);
    if (job_start(next)) {
      log_remark("delayed rendering continued");
      if (failed) {
        log_remark("delayed rendering failed");
        message_show_name(kTextWriteError, failed_path ? failed_path : "");
      }
      std::free(failed_path);
      return int(STATUS_NONE);
    }
    log_remark("can't continue delayed rendering");
    message_show_name(kTextCannotCreate, next->path);
    playlist_render_give_up(next);
  }
  // Reached only when the queue is empty. The bell tells of the render that has just ended; jobs
  // that could not start have had their own messages.
  if (failed) {
    log_remark("delayed rendering failed");
    message_show_name(kTextWriteError, failed_path ? failed_path : "");
  } else {
    display_bell();
    log_remark("delayed rendering ended");
  }
  std::free(failed_path);
  return int(STATUS_NONE);
}

void playlist_render_cancel_queued(MessageRequest* message, int32_t) {
  auto* job = static_cast<RenderJob*>(message->data);
  if (!job) return;
  // Both links are cut first, so that waiting_close within playlist_render_give_up does not close
  // this message while its completion is still running. A waiting job has no file yet, so it is
  // only unlinked and freed.
  message->data = nullptr;
  job->waiting = nullptr;
  playlist_render_give_up(job);
}

// Stores an empty request with the range flag alone; the flags for the name pattern and gamma mode
// are not passed, so those are not part of what is stored.
void playlist_render_range_forget() {
  FileRequest none{};
  list_dialog_prefs(&none, kListPrefsStore | kListPrefsRange);
}
