// The HTML storyboard: the compositor is stepped one shot at a time; its frame callback writes the
// shot's thumbnail through the JPEG handler and appends the shot's table to the page.
#include "formats/html_storyboard.h"


#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "codecs/timeline_options.h"
#include "compositor/compositor_flags.h"
#include "compositor/compositor_sound.h"
#include "files/file_requests.h"
#include "files/handler_table.h"
#include "files/transfer_parts.h"
#include "formats/preset_encoder.h"
#include "formats/sibm_module.h"
#include "formats/storyboard_shots.h"
#include "formats/timecode_list.h"
#include "foundation/byte_order.h"
#include "foundation/charmap.h"
#include "foundation/class_registry.h"
#include "foundation/fd_io.h"
#include "foundation/log.h"
#include "foundation/name_collation.h"
#include "renderer/compositor_step.h"
#include "renderer/frame_pipeline.h"
#include "scene/attribute_chain.h"
#include "scene/cell_texts.h"
#include "scene/exposure_column.h"
#include "scene/frame_notes.h"
#include "scene/object_store.h"
#include "scene/xsheet_format.h"
#include "sound/sound_item.h"
#include "sound/sound_markers.h"

namespace {

// Builds the page from repeated steps of a compositor. html_storyboard_create ties the state to
// the compositor context through user_data and installs storyboard_render as the callback;
// html_storyboard_run writes the page head once, steps the compositor and writes the tail when the
// timeline is done. Each callback takes the first active entry as the scene, saves the rendered
// frame, sets the shot's length as the context's hold and appends a table. Scene and shot numbers,
// the label state, the frame offset and the marker cache stay in HtmlStoryboard between callbacks.
constexpr uint64_t kNotActive = 0x84;
constexpr uint32_t kStoryboardContextFlags = 0x8000040;
constexpr size_t kPageBuffer = 8192;
// Both limits are compared with the whole table string built so far, header cells and markup
// included, not with the notes alone. Long action notes therefore leave less room for dialogue.
constexpr size_t kNotesLimit = 7992;
constexpr size_t kDialogueLimit = 7792;
constexpr uint32_t kDialogueLine = 200;
constexpr char kPageHead[] = "<HTML>\n<HEAD></HEAD>\n<BODY BGCOLOR=#FFFFFF>\n";
constexpr char kPageTail[] = "</BODY>\n</HTML>\n";

bool active(const CompositorEntry* e) { return !(e->flags & kNotActive); }
bool shown(const ColumnEntry* level) { return (level->groups[0] & 1) && level->column; }

HtmlStoryboard* storyboard_of(CompositorContext* c) { return static_cast<HtmlStoryboard*>(c->user_data); }

// Text through the charmap into at most capacity - 1 bytes.
std::string encoded(const char* text, uint32_t capacity) {
  if (!text || !text[0]) return "";
  std::vector<char> out(capacity, 0);
  if (text_encode(text, out.data(), capacity) != STATUS_OK && out[0] == 0) return "";
  out[capacity - 1] = 0;
  return out.data();
}

// A name made file-name safe in at most `bytes` bytes.
std::string label_part(const char* name, uint32_t bytes) {
  if (!name || bytes == 0) return "";
  std::vector<char> source(name, name + std::strlen(name) + 1);
  std::vector<char> out(bytes + 1, 0);
  text_to_file_name(source.data(), out.data(), bytes + 1, kFileNameLabel);
  out[bytes] = 0;
  return out.data();
}

// The scene label of an entry's x-sheet: its scene's name, with the x-sheet's name in brackets
// when the scene holds more than one; the x-sheet's own name without a scene.
std::string scene_label(const CompositorEntry* e) {
  const XsheetRecord* xsheet = e ? e->xsheet : nullptr;
  if (!xsheet) return "";
  const SceneRecord* scene = xsheet->scene;
  if (!scene) return label_part(xsheet->name, 20);
  if (!(scene->xsheets && scene->xsheets->next)) return label_part(scene->name, 20);
  // The bracketed form stays within 19 bytes: the two names share 16, and the brackets with their
  // space add 3. A scene name of 12 bytes leaves 4 for the x-sheet's name, one of 5 bytes leaves
  // 11.
  const std::string name = label_part(scene->name, 12);
  const int64_t room = 16 - int64_t(name.size());
  return name + " (" + (room > 0 ? label_part(xsheet->name, uint32_t(room)) : std::string()) + ")";
}

uint32_t entry_rate(const CompositorContext* c, const CompositorEntry* e) {
  if ((e->flags & kEntryMovieRate) && c->movie) return c->movie->frame_rate;
  return xsheet_frame_rate(e->xsheet);
}

const char* transition_name(uint32_t kind) {
  static const char* const kNames[] = {"CROSSFADE", "CROSS-FOCUS", "INTERMASK", "OVERLAP", "UNDERLAP"};
  return kind < 5 ? kNames[kind] : "TRANSITION";
}

void appendf(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string* out, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // vsnprintf answers the length the whole text would have had, so the count is cut to the 511
  // bytes that fit. Scene names and notes are appended to the string directly instead.
  if (n > 0) out->append(text, std::min<size_t>(size_t(n), sizeof text - 1));
}

long as_long(int64_t v) { return long(v); }

// The column's cursor at x-sheet frame x, or false outside its exposure.
bool cursor_at(ColumnCursor* cursor, ColumnEntry* level, int64_t x) {
  if (x < 0 || x >= level->column->total_length) return false;
  return column_cursor_init(cursor, level->column, uint32_t(x)) == STATUS_OK && column_cursor_run(cursor);
}

// Calls visit(run, code, first frame of the run, frames of the run before x) for each run of the
// column that lies within frames x to x + n.
template <class Visit>
void runs_in_shot(ColumnEntry* level, int64_t x, int64_t n, Visit visit) {
  ColumnCursor cursor;
  if (!cursor_at(&cursor, level, x)) return;
  int64_t at = x;
  while (at < x + n) {
    const ExposureRun* run = column_cursor_run(&cursor);
    if (!run) return;
    // A nonzero offset means the shot starts inside a run. With x = 10 in a run of frames 8 to 13,
    // the visit gets first frame 8 and 2 frames before; the 4 frames left move `at` to 14, where
    // the next run starts.
    const int64_t before = cursor.offset;
    visit(*run, column_resolve_code(level->column, run->code), at - before, before);
    const int64_t rem = int64_t(run->length) - before;
    at += rem;
    if (column_cursor_seek_forward(&cursor, uint32_t(rem)) != STATUS_OK) return;
  }
}

// The name of an effect run worth a note: a camera move between two keys, or a fade, unfocus or
// crossfade whose level changes; null for any other run.
const char* effect_name(SceneRecord* scene, uint32_t code) {
  if (cell_is_id(code)) {
    ObjectSlot* object = scene ? object_slot_find(scene, code & ~0xFFFu) : nullptr;
    if (!object || object_head(object)->tag != 'M') return nullptr;
    const uint8_t pair = cell_key_pair(code);
    return (pair >> 4) != (pair & 15) ? "camera" : nullptr;
  }
  // The two low bytes are the levels the effect runs between: 0x00FF changes and is named, 0x8080
  // stays at one level and gets no note.
  if (!cell_is_effect(code) || (code & 0xFF) == ((code >> 8) & 0xFF)) return nullptr;
  switch ((code >> 24) & 0x7F) {
    case 0x40: return "fade";
    case 0x41: return "unfocus";
    case 0x47: return "crossfade";
    default: return nullptr;
  }
}

void effect_notes(std::string* out, CompositorEntry* e, int64_t c, int64_t n) {
  // Turns the timeline frame into an x-sheet frame: an entry that starts at 100 with in_point 12
  // shows x-sheet frame 17 at timeline frame 105. text_notes and dialogue_lines use the same sum.
  const int64_t x = c + e->in_point - e->start;
  SceneRecord* scene = e->xsheet->scene;
  const bool at_start = c == int64_t(e->start);
  for (ColumnEntry* level = e->xsheet->levels; level; level = level->next) {
    if (!shown(level)) continue;
    runs_in_shot(level, x, n, [&](const ExposureRun& run, uint32_t code, int64_t first, int64_t before) {
      const char* name = effect_name(scene, code);
      if (!name) return;
      const int64_t k = run.length;
      // A run already under way gets a short line: of length 10, it is ending with 9 frames before
      // the shot and continued with 4. The entry's first shot is excepted, since no earlier shot
      // of the entry has described the run in full.
      if (!at_start && before != 0) {
        appendf(out, k == before + 1 ? "(%s ending)<BR>\n" : "(%s cont.)<BR>\n", name);
        return;
      }
      // r counts from the shot's first frame and is negative for a run that began before it: x =
      // 12 and a run of length 10 from frame 8 print -4..6 (8..18). The second number of each pair
      // is the frame after the run.
      const int64_t r = first - x;
      appendf(out, "%s %ld#, %ld..%ld (%ld..%ld)<BR>\n", name, as_long(k), as_long(r), as_long(r + k),
              as_long(first), as_long(first + k));
    });
  }
}

void text_notes(std::string* out, CompositorEntry* e, int64_t c, int64_t n) {
  const int64_t x = c + e->in_point - e->start;
  std::vector<std::pair<int64_t, const char*>> notes;
  for (ColumnEntry* level = e->xsheet->levels; level; level = level->next) {
    if (!shown(level)) continue;
    const auto column = frame_notes_within(level->column, x, n);
    notes.insert(notes.end(), column.begin(), column.end());
  }
  // Frame order; at one frame the column order stays.
  std::stable_sort(notes.begin(), notes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& note : notes) {
    const std::string text = "<B>" + html_escaped(encoded(note.second, 1024).c_str()) + "</B>\n<BR>";
    // The escaped size is what counts, as entities lengthen the text. The first note that does not
    // fit ends the list, even if a later one is shorter.
    if (out->size() + text.size() > kNotesLimit) return;
    *out += text;
  }
}

// The sample position shown at x-sheet frame x by a sound cell: the section the cell names, or
// the frames it skips, plus the frame at the x-sheet's rate.
uint64_t sound_position(AttributeRecord* item, uint32_t code, int64_t x, uint32_t frame_rate) {
  if (frame_rate == 0) return 0;
  const SoundHeader header = sound_header_read(item->next);
  uint64_t section = 0, extra = 0;
  // The low 12 bits hold either a section or a skip: 1 to 255 name a section, while 256 skips one
  // frame and 300 skips 45. Zero adds nothing.
  const uint32_t low = code & 0xFFF;
  if (low > 255) extra = low - 255;
  else if (low) section = sound_section_position(item->next, uint8_t(low));
  // A sound rate of 22050, a frame_rate of 6144 and x = 24 without a skip give 22050 * 24 * 256 /
  // 6144 = 22050. Dividing last keeps the rounding to one step.
  return section + uint64_t(header.rate) * (uint64_t(x) + extra) * 256 / frame_rate;
}

// The first text marker of the sound at or after the position, starting from the cache.
AttributeRecord* first_marker(HtmlStoryboard* s, AttributeRecord* item, uint64_t position) {
  AttributeRecord* r = attribute_record(item->next);
  // The search may resume at a cached marker because every marker ahead of it was below the cached
  // position, and so is below this one too. An entry without a marker gives no place to resume,
  // and the search then starts at the head of the chain.
  for (const StoryboardDialogueCache& e : s->cache) {
    if (e.sound == item && e.position <= position && e.marker) r = e.marker;
  }
  for (; r; r = attribute_record(r->next)) {
    if (r->tag == kSoundMarkerTag && sound_marker_position(r) >= position) break;
  }
  // Most recent last: this sound's entry, else the oldest, leaves and the fresh one is appended.
  int drop = 0;
  for (int i = 0; i < kStoryboardCacheSize; ++i) {
    if (s->cache[i].sound == item) drop = i;
  }
  for (int i = drop; i + 1 < kStoryboardCacheSize; ++i) s->cache[i] = s->cache[i + 1];
  s->cache[kStoryboardCacheSize - 1] = {item, position, r};
  return r;
}

void dialogue_lines(HtmlStoryboard* s, std::string* out, CompositorEntry* e, int64_t c, int64_t n) {
  const int64_t x = c + e->in_point - e->start;
  SceneRecord* scene = e->xsheet->scene;
  const uint32_t rate = xsheet_frame_rate(e->xsheet);
  for (ColumnEntry* level = e->xsheet->levels; level; level = level->next) {
    if (!shown(level) || !scene) continue;
    runs_in_shot(level, x, n, [&](const ExposureRun& run, uint32_t code, int64_t first, int64_t) {
      AttributeRecord* item = sound_item_of(scene, code);
      if (!item) return;
      // Only the part of the run inside the shot counts: a run of frames 8 to 13 in a shot of
      // frames 10 to 19 gives from = 10 and to = 14, the frame after the last.
      const int64_t from = std::max(first, x), to = std::min<int64_t>(first + run.length, x + n);
      const uint64_t position = sound_position(item, code, from, rate);
      // The end is kept above the position even when both come out equal, as with a frame rate of
      // zero, so that the span is not empty.
      const uint64_t end = std::max<uint64_t>(sound_position(item, code, to, rate), position + 1);
      AttributeRecord* marker = first_marker(s, item, position);
      if (!marker) return;
      char line[kDialogueLine + 1];
      sound_marker_text(marker, line, uint32_t(std::min<uint64_t>(end, UINT32_MAX)), sizeof line, "", "...");
      const char* words = line[0] == ' ' ? line + 1 : line;
      if (!words[0]) return;
      const std::string text = html_escaped(encoded(words, 1024).c_str()) + "\n<BR>";
      if (out->size() + text.size() > kDialogueLimit) return;
      *out += text;
    });
  }
}

// Goes through the active entries that have an x-sheet, in list order. The first gives the scene's
// label line, written once per scene because scene_begin clears label_written; each further one is
// announced as overlapping in every shot before its own notes.
void action_notes(HtmlStoryboard* s, std::string* out, CompositorEntry* current, int64_t c, int64_t n) {
  bool first = true;
  for (CompositorEntry* e = s->context.entry_list; e; e = e->next) {
    if (!active(e) || !e->xsheet) continue;
    const int64_t start = e->start, in = e->in_point;
    const std::string label = html_escaped(scene_label(e).c_str());
    if (first && !s->label_written) {
      *out += label;
      if (in > 0) appendf(out, " skip %ld#,", as_long(in));
      appendf(out, " length %ld#<BR>\n", as_long(e->end));
      s->label_written = true;
    }
    const int64_t length = e->transition_length;
    if (c - start < length) {
      const int64_t d = c - (current ? int64_t(current->start) : start);
      appendf(out, "%s %ld#, (%ld..%ld) [%ld..%ld] ..", transition_name(e->transition_kind), as_long(length),
              as_long(d + 1), as_long(d + length), as_long(start + s->offset), as_long(start + s->offset + length - 1));
      *out += label + "<BR>\n";
    }
    if (!first) {
      *out += label;
      appendf(out, " overlapping %ld#, (%ld..%ld) :<BR>\n", as_long(n), as_long(c - start + 1), as_long(c - start + n));
    }
    first = false;
    if (out->size() < kNotesLimit) effect_notes(out, e, c, n);
    text_notes(out, e, c, n);
  }
}

// The shot's table.
std::string shot_table(HtmlStoryboard* s, CompositorEntry* current, int64_t c, int64_t n, int32_t w, int32_t h) {
  // The right part is at least as wide as the picture and brings the table to three picture
  // heights or more: 320 by 240 gives q = 400 and a table of 720, while 640 by 360 gives q = 640
  // and 1280.
  const int32_t q = std::max(w, 3 * h - w);
  std::string page;
  page.reserve(kPageBuffer);
  appendf(&page, "<TABLE WIDTH=%d BORDER=1 CELLSPACING=0 CELLPADDING=0>", w + q);
  appendf(&page, "<TR><TD WIDTH=%d ALIGN=LEFT VALIGN=TOP><B>Sc:</B> ", 2 * w / 5);
  page += html_escaped(s->label);
  appendf(&page, "</TD><TD WIDTH=%d ALIGN=LEFT VALIGN=TOP><B>Bg:</B>", w / 5);
  appendf(&page, "</TD><TD WIDTH=%d ALIGN=LEFT VALIGN=TOP><B>Ol:</B>", w / 5);
  appendf(&page, "</TD><TD ALIGN=LEFT VALIGN=TOP><B>P:</B> %ld</TD>", as_long(s->shot));
  page += "<TD ALIGN=LEFT VALIGN=TOP><B>Frm:</B> ";
  if (current) {
    const int64_t start = current->start;
    appendf(&page, "%ld#, (%ld..%ld) [%ld..%ld]", as_long(n), as_long(c - start + 1), as_long(c - start + n),
            as_long(c + s->offset), as_long(c + s->offset + n - 1));
  } else {
    appendf(&page, "%ld#", as_long(n));
  }
  appendf(&page, "</TD><TD WIDTH=%d ALIGN=LEFT VALIGN=TOP><B>Fld:</B></TD></TR><TR>", q / 4);
  // The picture spans four columns and the cells beside it two, which must match the six header
  // cells above. Its two rows let the action and dialogue cells stack beside it.
  appendf(&page, "<TD HEIGHT=%d COLSPAN=4 ROWSPAN=2 ALIGN=LEFT VALIGN=TOP>", h);
  appendf(&page, "<IMG SRC='%s' WIDTH=%d HEIGHT=%d></TD>", s->thumbnail, w, h);
  appendf(&page, "<TD WIDTH=%d COLSPAN=2 ALIGN=LEFT VALIGN=TOP>\n", q);
  page += "<B>Action:</B><BR>\n";
  action_notes(s, &page, current, c, n);
  appendf(&page, "</TD></TR><TR><TD WIDTH=%d COLSPAN=2 ALIGN=LEFT VALIGN=TOP>", q);
  page += "<B>Dialogue:</B><BR>\n";
  for (CompositorEntry* e = s->context.entry_list; e; e = e->next) {
    if (active(e) && e->xsheet) dialogue_lines(s, &page, e, c, n);
  }
  page += "</TD></TR></TABLE>\n\n";
  return page;
}

// Writes the frame as the thumbnail file in the page's folder. The file is written beside its
// name and renamed over it once whole: a thumbnail of an earlier export stays as it was until
// then, and a link left there is replaced, never written through.
Status thumbnail_write(HtmlStoryboard* s, const FileHandler* jpeg) {
  FileRequest request = s->request;
  std::snprintf(request.name, kPathSize, "%s", s->thumbnail);
  if (file_request_path(&request, kRequestJoin) != STATUS_OK) return STATUS_IO;
  const int fd = transfer_beside_open(request.name);
  if (fd < 0) return STATUS_IO;
  const FramebufferDevice* d = s->context.output;
  JpegHandlerState* j = &s->jpeg;
  // The encoder state is shared by all shots, so its phase and descriptor have to start from zero
  // again. The pixels are only pointed to in the framebuffer and must stay there until the encoder
  // returns.
  std::memset(static_cast<void*>(j), 0, sizeof *j);
  j->quality = s->quality;
  j->aspect = uint32_t(d->aspect);
  j->width = d->head.width;
  j->height = d->head.height;
  j->src_pixels = d->head.picture.words;
  j->src_flags = (d->head.picture.form & kPictureRunCoded) ? kJpegSourceRunCoded : 0;
  const Status status = preset_encoder_run(jpeg, j, &j->fd, &j->phase, fd, kJpegPhaseEncodeFile);
  const Status placed = transfer_beside_finish(fd, request.name, status);
  // The writer's own error is answered as it came.
  return status != STATUS_OK ? status : placed;
}

// A new scene begins: shot 1, the start offset at its rate, its label, no label line yet.
void scene_begin(HtmlStoryboard* s, CompositorEntry* current, int32_t number) {
  s->scene = number;
  s->shot = 1;
  s->offset = 0;
  if (current && current->xsheet && !s->start.empty()) {
    s->offset = pattern_frames(s->start.c_str(), entry_rate(&s->context, current));
  }
  std::snprintf(s->label, sizeof s->label, "%s", scene_label(current).c_str());
  s->label_written = false;
  std::memset(s->cache, 0, sizeof s->cache);
}

Status storyboard_render(CompositorContext* c) {
  if (Status status = render_frame(c)) return status;
  return html_storyboard_write(c, 1);
}

}  // namespace

const FileHandler kHtmlStoryboardHandler = {
    html_storyboard_create, html_storyboard_destroy, html_storyboard_probe, html_storyboard_run,
    nullptr,                make_tag("HTMS"),        kHtmlStoryboardCapabilities, "html/htm",
    nullptr,                &storyboard_options};

// Apply it once to a text: a second pass would escape the ampersands of the entities written by
// the first. Null gives an empty string.
std::string html_escaped(const char* text) {
  std::string out;
  for (const char* p = text ? text : ""; *p; ++p) {
    switch (*p) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += *p;
    }
  }
  return out;
}

int32_t html_storyboard_probe(FileTransfer* t) { return t ? 0 : 989; }

Status html_storyboard_create(FileTransfer* t) {
  t->state = nullptr;
  if (!(t->flags & kFileWrites) || !(t->flags & kFileRendered)) return STATUS_DENIED;
  if (!t->object) return STATUS_DAMAGED;
  auto* s = static_cast<HtmlStoryboard*>(std::calloc(1, sizeof(HtmlStoryboard)));
  if (!s) return STATUS_NO_MEMORY;
  // calloc gives zero bytes, not a string object, so the string is constructed in place. It has to
  // be destroyed by hand before the block is freed, as fail and html_storyboard_destroy do.
  new (&s->start) std::string(t->name_pattern ? t->name_pattern : "");
  auto fail = [s](Status status) {
    s->start.~basic_string();
    std::free(s);
    return status;
  };
  if (Status status = timeline_source_take(&s->source, t)) return fail(status);
  CompositorContext* c = &s->context;
  uint32_t first = 0, count = 0;
  // fail undoes only the string and the block. The source, and later the context, must be released
  // before it is called, the context first.
  if (Status status = timeline_context_init(c, &s->source, t, &first, &count)) {
    timeline_source_release(&s->source);
    return fail(status);
  }
  timeline_context_options(c, s->source.list, t->flags, t->quality_word);
  c->user_data = s;
  c->render_callback = storyboard_render;
  c->flags |= kStoryboardContextFlags;
  file_request_init(&s->request);
  std::snprintf(s->request.name, kPathSize, "%s", t->path);
  if (file_request_path(&s->request, kRequestSplit) != STATUS_OK) {
    compositor_free(c);
    timeline_source_release(&s->source);
    return fail(STATUS_DAMAGED);
  }
  s->fd = t->file;
  s->quality = t->quality_word & 0xFF;
  // Set last, so that a failed create leaves state null and destroy then has nothing to do. The
  // descriptor still belongs to the transfer; destroy does not close it.
  t->state = s;
  return STATUS_OK;
}

Status html_storyboard_destroy(FileTransfer* t) {
  auto* s = static_cast<HtmlStoryboard*>(t->state);
  if (!s) return STATUS_OK;
  compositor_free(&s->context);
  timeline_source_release(&s->source);
  s->start.~basic_string();
  std::free(s);
  t->state = nullptr;
  return STATUS_OK;
}

Status html_storyboard_run(FileTransfer* t) {
  auto* s = static_cast<HtmlStoryboard*>(t->state);
  if (!s) return STATUS_DENIED;
  if (s->page == 0) {
    if (fd_write_all(s->fd, kPageHead, sizeof kPageHead - 1) != STATUS_OK) return STATUS_IO;
    s->page = 1;
  }
  CompositorContext* c = &s->context;
  const Status status = compositor_step(c);
  // Subtracting the smaller of the two keeps the progress at 0 while the frame is still ahead of
  // first_frame, instead of going below zero.
  t->progress = timeline_progress(c->frame - std::min(c->frame, c->first_frame), c->frame_count);
  if (status != STATUS_OK) return status;
  t->progress = 255;
  return fd_write_all(s->fd, kPageTail, sizeof kPageTail - 1) == STATUS_OK ? STATUS_OK : STATUS_IO;
}

Status html_storyboard_write(CompositorContext* c, int32_t code) {
  if (code != 1) return STATUS_OK;
  HtmlStoryboard* s = storyboard_of(c);
  if (c->flags & kContextOutOfMemory) return STATUS_NO_MEMORY;
  ClassRecord* record = nullptr;
  class_handler_find(make_tag("JPEG"), kHandlerBase, &record);
  const auto* jpeg = record ? static_cast<const FileHandler*>(record->descriptor) : nullptr;
  if (!jpeg) return STATUS_DENIED;

  // The scene number is the place of the first active entry, counted from 1. It cannot equal the 0
  // of a new state, so the first call goes through scene_begin. Without an active entry it is one
  // more than the length of the list.
  int32_t number = 1;
  CompositorEntry* current = c->entry_list;
  while (current && !active(current)) {
    ++number;
    current = current->next;
  }
  if (number == s->scene) ++s->shot;
  else scene_begin(s, current, number);

  std::snprintf(s->thumbnail, sizeof s->thumbnail, "%d_%ld.jpg", s->scene, as_long(s->shot));
  // The thumbnail comes before the table, so a failure here ends the export without a table that
  // refers to it.
  if (Status status = thumbnail_write(s, jpeg)) return status;

  const int64_t frame = c->frame;
  const int64_t end = int64_t(c->first_frame) + c->frame_count;
  // At least one frame, so that the compositor always moves on.
  const int64_t n = std::max<int64_t>(storyboard_shot_length(c->entry_list, c->frame, uint32_t(end)), 1);
  c->hold = uint32_t(n);
  const std::string page = shot_table(s, current, frame, n, c->output->head.width, c->output->head.height);
  return fd_write_all(s->fd, page.data(), page.size()) == STATUS_OK ? STATUS_OK : STATUS_IO;
}
