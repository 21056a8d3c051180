// The file handler 'HTMS': an HTML page with one table per shot of an output timeline. The
// compositor renders the first frame of each shot, which is saved as a JPEG thumbnail next to
// the page; the table gives the scene label, the shot number, the frames, the thumbnail, the
// action notes (effects, transitions and the x-sheet's frame notes) and the dialogue (the text
// markers of the sounds heard in the shot). Every text taken from the scene is escaped before it
// enters the page. Saves only.
#pragma once
#include <cstdint>
#include <string>

#include "codecs/jpeg_handler.h"
#include "codecs/timeline_source.h"
#include "compositor/compositor_context.h"
#include "files/file_handler.h"
#include "foundation/file_request.h"

constexpr uint32_t kHtmlStoryboardCapabilities = 0x1823c400;
constexpr int kStoryboardCacheSize = 4;
constexpr int kStoryboardLabelSize = 40;

// A sound whose markers were searched: the position reached and the first marker at or after it.
struct StoryboardDialogueCache {
  AttributeRecord* sound;
  uint64_t position;
  AttributeRecord* marker;
};

struct HtmlStoryboard {
  JpegHandlerState jpeg;  // the thumbnail writer's state
  CompositorContext context;
  TimelineSource source;
  int32_t fd;
  int32_t page;  // 0 before the page head is written, 1 after
  FileRequest request;  // the page's folder; each thumbnail's path is built in it
  int32_t scene;        // the current scene number, 0 before the first
  int64_t shot;         // the shot number within the scene
  bool label_written;   // the scene's label line is in the action notes
  int64_t offset;       // frames the start text adds to the timeline numbers
  std::string start;    // the transfer's name pattern
  int32_t quality;
  char label[kStoryboardLabelSize];
  char thumbnail[64];
  StoryboardDialogueCache cache[kStoryboardCacheSize];  // most recent last
};

extern const FileHandler kHtmlStoryboardHandler;

int32_t html_storyboard_probe(FileTransfer* transfer);
Status html_storyboard_create(FileTransfer* transfer);
Status html_storyboard_destroy(FileTransfer* transfer);
Status html_storyboard_run(FileTransfer* transfer);
// The compositor's frame callback: with code 1 the rendered frame becomes the next shot's
// thumbnail and table. 0, or the failure that ends the transfer.
Status html_storyboard_write(CompositorContext* context, int32_t code);

// Text made safe for the page: &, <, > and " become their entities.
std::string html_escaped(const char* text);
