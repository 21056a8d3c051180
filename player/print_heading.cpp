// The heading line and the progress note of a printed frame.
#include "player/print_heading.h"

#include <algorithm>

#include "compositor/compositor_context.h"
#include "files/message_request.h"
#include "files/message_texts.h"
#include "files/printer_output.h"
#include "foundation/log.h"
#include "foundation/text_format.h"
#include "scene/scene_record.h"

namespace {
// Builds the heading of a printed page, shows a note while the page is made and reports output
// that failed. One file-wide record describes the print under way: printing_note_open fills it,
// and printing_note_close or printing_cut_short empties it. Opening overwrites whatever the record
// held, so two prints must not overlap. The heading and the failure messages work without that
// record.
constexpr uint32_t kPrintHeaderScene = 49156, kPrintHeaderPlaylist = 49158;
constexpr uint32_t kPrintingText = 0x200038;  // "Printing..."
constexpr uint32_t kPrintingNoteFlags = MESSAGE_NO_DEFAULT_BUTTON | MESSAGE_DRAW_HOOK;
constexpr uint32_t kFileNotOpenedText = 1048586, kFileNotWrittenText = 1048590, kJobNotMadeText = 0x1001F8;

// The print under way: the note shown meanwhile and what its window puts back after a fault.
struct PrintUnderway {
  // Stays true when the note could not be opened, so a fault still reaches cut_short.
  bool active;
  MessageRequest* note;
  void (*cut_short)(void* data);
  void* data;
};
PrintUnderway g_underway{};
}  // namespace

void print_heading_make(CompositorEntry* entries, uint32_t frame_index, const PrintRequest* request,
                        char* out, uint32_t capacity) {
  if (capacity) out[0] = 0;
  CompositorEntry* first = entry_list_first_placed(entries);
  if (!first || !capacity) return;
  const SceneRecord* scene = first->xsheet->scene;
  const char* movie = scene && scene->movie ? scene->movie->name : nullptr;
  auto name = [](const char* n) { return n && *n ? n : "?"; };
  // Frames are counted from 0 but printed from 1: index 0 gives 1.
  const int32_t frame = int32_t(frame_index + 1);
  char line[256];
  // An entry behind the first placed one selects the heading without scene and x-sheet names, as a
  // single pair would not describe the whole print.
  if (first->next) {
    const FormatItem items[] = {format_text(name(movie)), format_int(frame, true)};
    text_format(message_text_or_empty(kPrintHeaderPlaylist), items, line, sizeof line, 0);
  } else {
    const FormatItem items[] = {format_text(name(movie)),
                                format_text(name(scene ? scene->name : nullptr)),
                                format_text(name(first->xsheet->name)), format_int(frame, true)};
    text_format(message_text_or_empty(kPrintHeaderScene), items, line, sizeof line, 0);
  }
  // One more than the columns leaves room for the ending zero: 80 columns give 81, cut further if
  // the caller's buffer is smaller.
  const uint32_t bound = request && request->columns > 0 ? uint32_t(request->columns) + 1 : sizeof line;
  printer_text_convert(line, out, std::min(bound, capacity));
}

MessageRequest* printing_note_open(WindowRecord* parent, void* data, void (*cut_short)(void* data)) {
  // Filled before the note is made, so both failing returns below still leave a print under way
  // with its callback.
  g_underway = PrintUnderway{true, nullptr, cut_short, data};
  MessageRequest* note = message_request_new();
  if (!note) return nullptr;
  note->text_id = kPrintingText;
  note->flags = kPrintingNoteFlags;
  note->data = data;
  note->parent = parent;
  if (message_open(note, 0) == STATUS_OK) {
    g_underway.note = note;
    return note;
  }
  // The request is given up here and the record's note stays null; the caller gets null and has
  // nothing to close.
  message_window_close(note, 0);
  return nullptr;
}

void printing_note_close(MessageRequest* note) {
  // A null note matches a record whose note never opened, so the caller must make this call after
  // a failed opening too, or the print would stay active.
  if (note == g_underway.note) g_underway = PrintUnderway{};
  if (note) message_window_close(note, 0);
}

void printing_cut_short() {
  printer_abandon();
  // Copied and emptied before anything is called, so the callback runs with no print under way and
  // a repeated call stops at the active check.
  const PrintUnderway cut = g_underway;
  g_underway = PrintUnderway{};
  if (!cut.active) return;
  if (cut.note) message_window_close(cut.note, 0);
  if (cut.cut_short) cut.cut_short(cut.data);
}

void print_output_failed(const PrintRequest* request, Status status) {
  if (request && (request->flags & kPrintToFile)) {
    // The status matters only for printing to a file; a print command gets the same message for
    // any status.
    if (status == STATUS_IO) {
      log_remark("printer: the output file could not be written whole, nothing was printed");
      message_show_name(kFileNotWrittenText, request->command);
      return;
    }
    log_remark("printer: the output file could not be opened, nothing was printed");
    message_show_name(kFileNotOpenedText, request->command);
    return;
  }
  log_remark("printer: the print command's job could not be made, nothing was printed");
  message_show(kJobNotMadeText);
}
