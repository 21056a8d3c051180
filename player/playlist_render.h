// Rendering a playlist to a movie file in the background: each request becomes a render job
// with its own copy of the play items; the first job of the window's queue runs as a background
// transfer of the file services, the others wait, each with a message window whose closing
// cancels it.
#pragma once
#include <cstdint>

#include "files/file_handler.h"
#include "files/file_batch.h"
#include "foundation/status.h"
#include "foundation/text_format.h"

struct PlaylistWindow;
struct CompositorEntry;
struct FileRequest;
struct MessageRequest;

constexpr uint32_t kRenderHeadlineBytes = 80;

struct RenderJob {
  RenderJob* next;
  RenderJob* previous;
  RenderJob** back_link;
  FileBatch batch;   // the transfer; caller_data points at the job while it runs
  PlaylistWindow* owner;
  CompositorEntry* items;
  MessageRequest* waiting;  // the "delayed" message while the job waits
  const FileHandler* writer;
  uint32_t transfer_flags;
  uint32_t option_word;
  int32_t mode_word;
  int32_t size_word;
  char headline[kRenderHeadlineBytes];
  FormatItem argument;  // the movie name in the waiting message
  char* path;  // held whole, at its own length
  bool output_regular;  // the output is a plain file, written beside the path and renamed over it
  char movie_name[1];  // allocated with the job
};

// The "Render file" command: opens the file selector on the render request. with_memory adds
// the flag that remembers the request's settings (a press with the plain mouse button).
void playlist_render_request(PlaylistWindow* window, bool with_memory);
// The file selector's completion: builds a job and starts or queues it.
void playlist_render_to_file(FileRequest* request, int32_t result);
// Builds a job for a path from the window's present items and starts or queues it; 0, or why
// not (the user has been told).
Status playlist_render_start(PlaylistWindow* window, const char* path, const FileHandler* writer,
                             uint32_t transfer_flags, uint32_t option_word, int32_t mode_word,
                             int32_t size_word);
// The running job's completion.
int delayed_render_step(FileBatch* batch, Status result);
void playlist_render_cancel_queued(MessageRequest* message, int32_t answer);
// Unlinks a job, cancels its transfer when it runs, closes its message, releases its items.
void playlist_render_give_up(RenderJob* job);
// Forgets the number range the render request remembers (first and last number back to 0), as
// when another movie is chosen.
void playlist_render_range_forget();
