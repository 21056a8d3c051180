// Writing the compiled manual as an HTML page.
#include "app/manual_html.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "app/manual_viewer.h"
#include "camera/pegbar.h"
#include "files/file_handler.h"
#include "files/message_texts.h"
#include "files/stepped_transfer.h"
#include "files/user_config.h"
#include "foundation/byte_order.h"
#include "foundation/charmap.h"
#include "foundation/data_tree.h"
#include "foundation/fd_io.h"
#include "foundation/file_request.h"
#include "foundation/help_manual.h"
#include "foundation/language_list.h"
#include "foundation/log.h"
#include "foundation/path_buffer.h"
#include "foundation/replace_file.h"
#include "foundation/text_chars.h"
#include "foundation/text_format.h"
#include "foundation/version.h"
#include "scene/attribute_chain.h"
#include "windows/message/message_window.h"

namespace {
constexpr uint32_t kTitleText = 61440, kMissingTitleText = 61456, kMissingText = 61458;
constexpr uint32_t kChapterText = 61464, kAppendixText = 61466;
constexpr uint32_t kCannotOpenText = 0x10000A, kWriteErrorText = 0x10000E;
// The topic whose own text is set as a heading at the foot of the page; a manual without it simply
// gets no closing heading.
constexpr uint32_t kClosingTopic = 0x3FFF;

// The page being written: the column, whether the last thing was a tag, the first failure.
struct Page {
  FdWriter out;
  bool utf8;
  // Decides the blank before what follows: after text, a word or tag needs a separator, while
  // after a tag none may be invented, as a blank there could show in the page.
  bool after_tag;
  // Set while a P tag waits for its closing tag, so that paragraphs do not nest and none is closed
  // twice.
  bool paragraph_open;
  // Bytes since the last line feed, not letters: an accented letter written as two UTF-8 bytes
  // counts as two.
  int column;

  void raw(const char* text, size_t n) {
    fd_writer_add(&out, text, n);
    for (size_t i = 0; i < n; ++i) column = text[i] == '\n' ? 0 : column + 1;
  }
  void raw(const char* text) { raw(text, std::strlen(text)); }
  // A tag: after text a blank (a line feed when it would reach column 71) goes before it.
  void tag(const char* text) {
    size_t n = std::strlen(text);
    // Tags that follow each other are joined without a blank and are not wrapped. After text at
    // column 65 a tag of nine characters would reach 74 and goes to a new line; at column 60 it
    // reaches 69 and gets a blank.
    if (!after_tag && column > 0) raw(column + int(n) >= 71 ? "\n" : " ");
    raw(text, n);
    after_tag = true;
  }
  void line_end() {
    raw("\n");
    after_tag = true;
  }
};

// One character or escape of a manual text as page text: entities for '&', '<' and '>';
// accent escapes as the UTF-8 letter or an entity; answers the bytes read.
size_t char_escape(const Page& p, const char* t, char* out) {
  // The output needs room for 16 bytes, as the entity branch below formats with that limit. A
  // result that is a single line feed is a signal to the caller to end the word, not a character
  // to write.
  uint8_t c = uint8_t(t[0]);
  if (c == '&') return std::strcpy(out, "&amp;"), 1;
  if (c == '<') return std::strcpy(out, "&lt;"), 1;
  if (c == '>') return std::strcpy(out, "&gt;"), 1;
  if (c != '\\') {
    out[0] = char(c);
    out[1] = 0;
    return 1;
  }
  uint8_t mark = uint8_t(t[1]), letter = mark ? uint8_t(t[2]) : 0;
  if (mark == '"' || mark == '\\') {
    out[0] = char(mark);
    out[1] = 0;
    return 2;
  }
  // An accent escape is three bytes: backslash, mark, base letter. An underscore is kept out even
  // when the class test would accept it, so it ends up as a word break and the letter after it is
  // read as ordinary text.
  bool accent = mark && letter && (char_class(mark) & kCharTakesBase) && mark != '_' &&
                ((letter | 0x20) >= 'a' && (letter | 0x20) <= 'z');
  if (accent) {
    if (p.utf8) {
      char escape[4] = {char(c), char(mark), char(letter), 0};
      uint32_t written = 0;
      // The encoding counts as a success when it gives at least two bytes starting with a UTF-8
      // lead byte; anything else falls through to the entity, which overwrites the buffer.
      if (charmap_encode_with(charmap_main(), escape, out, 8, &written) == STATUS_OK &&
          written >= 2 && uint8_t(out[0]) >= 0xC0) {
        out[written] = 0;
        return 3;
      }
    }
    const char* entity = nullptr;
    switch (mark) {
      case '\'': entity = "acute;"; break;
      case ':': entity = "uml;"; break;
      case '^': entity = "circ;"; break;
      case ';': entity = (letter | 0x20) == 'o' ? "tilde;" : "circ;"; break;
      case '~': entity = "tilde;"; break;
      case '`': entity = "grave;"; break;
      default: break;
    }
    if (entity) {
      // The base letter keeps its case and goes in front of the entity's ending: an acute mark
      // with e gives the entity eacute, with E the entity Eacute.
      std::snprintf(out, 16, "&%c%s", char(letter), entity);
      return 3;
    }
    // A mark without an entity ending is dropped and the bare letter kept, so the word stays
    // readable.
    out[0] = char(letter);
    out[1] = 0;
    return 3;
  }
  // A backslash before a letter vanishes and the letter stays. This test must come after the
  // accent test, which reads three bytes instead of two.
  if (mark && ((mark | 0x20) >= 'a' && (mark | 0x20) <= 'z')) {
    out[0] = char(mark);
    out[1] = 0;
    return 2;
  }
  if (mark == '<' || mark == '>') {
    std::strcpy(out, "*");
    return 2;
  }
  // Other escapes break the word. A backslash followed by a zero byte consumes just itself, so the
  // terminator is not skipped.
  std::strcpy(out, "\n");
  return mark ? 2 : 1;
}

// Text, word by word: a word after text is preceded by a blank or, past column 70, a line feed;
// directly after a tag a word follows it unless the text has a blank there.
void text(Page* p, const char* t, size_t n) {
  size_t i = 0;
  bool blank_before = false;
  while (i < n) {
    if (uint8_t(t[i]) <= 32) {
      blank_before = true;
      ++i;
      continue;
    }
    char word[1024];
    size_t w = 0;
    // The 16 bytes kept free are the size of one piece, so the copy below cannot overrun the word.
    // A word that fills the buffer is written in parts, with a blank or line feed between them.
    while (i < n && uint8_t(t[i]) > 32 && w + 16 < sizeof word) {
      char piece[16];
      size_t used = char_escape(*p, t + i, piece);
      i += used;
      // The escape is already consumed and ends the word here. With nothing collected yet the
      // outer loop just goes on, so an escape at the start of a word leaves no trace.
      if (piece[0] == '\n') break;
      size_t k = std::strlen(piece);
      std::memcpy(word + w, piece, k);
      w += k;
    }
    if (w == 0) continue;
    // At column 66 a word of four bytes gives 70 and still follows a blank; one of five gives 71
    // and starts a new line.
    if (!p->after_tag && p->column > 0) p->raw(p->column + int(w) > 70 ? "\n" : " ");
    else if (p->after_tag && blank_before && p->column > 0) p->raw(" ");
    p->raw(word, w);
    p->after_tag = false;
    blank_before = false;
  }
}

void text(Page* p, const char* t) { text(p, t, std::strlen(t)); }

// Closes an open paragraph and opens the next one.
void paragraph_begin(Page* p) {
  if (p->paragraph_open) p->tag("</P>");
  p->line_end();
  p->tag("<P>");
  p->line_end();
  p->paragraph_open = true;
}

// Harmless when no paragraph is open, which lets a topic and the page's end both call it without
// checking.
void paragraph_end(Page* p) {
  if (p->paragraph_open) p->tag("</P>");
  p->paragraph_open = false;
}

// Level 1 also moves below floating pictures first. Any other level is written as H3, so a new
// level needs its own branch here and at the closing tag.
void heading(Page* p, int level, const char* title) {
  if (level == 1) {
    p->tag("<BR CLEAR=ALL>");
    p->tag("<H1 ALIGN=CENTER>");
  } else {
    p->tag("<H3 ALIGN=CENTER>");
  }
  p->tag("<CENTER>");
  text(p, title);
  p->tag("</CENTER>");
  p->tag(level == 1 ? "</H1>" : "</H3>");
  p->line_end();
}

// The result is a view with a length and need not end in a zero byte: pass the size along or copy
// it into a string before using it as a C string. It must not be used after the manual is freed.
std::string_view topic_title(uint32_t topic) {
  const ManualPiece* p = manual_topic_start(topic, nullptr);
  if (!p) return message_text_or_empty(kMissingTitleText);
  uint32_t n = 0;
  const char* t = manual_piece_shown_text(p, &n);
  return std::string_view(t, n);
}

// The topic number holds the chapter from bit 8 up, the section in bits 4 to 7 and the subsection
// in bits 0 to 3: 0x300 has depth 1, 0x310 depth 2 and 0x312 depth 3.
int topic_depth(uint32_t topic) {
  if (topic & 15) return 3;
  if ((topic >> 4) & 15) return 2;
  return 1;
}

// The anchor's number: the topic number text; a topic without one other than the manual's
// first (the appendix's head) is told apart by its topic number, so no two anchors are equal.
void anchor_number(uint32_t topic, char* number) {
  manual_topic_text(topic, number);
  // Topic 0x3F00 lies in chapter 63; when its number text is empty, its anchor becomes x3F00 with
  // a dot. The buffer must hold 16 bytes.
  if (!number[0] && ((topic >> 8) & 0x3F) == 63) std::snprintf(number, 16, "x%X.", topic & 0x3FFF);
}

// Links and targets both take their number from anchor_number, so they match; a change to one
// format must be made to the other. The caller writes the closing tag.
void anchor_open(Page* p, const char* kind, uint32_t topic) {
  char number[16], tag[64];
  anchor_number(topic, number);
  std::snprintf(tag, sizeof tag, "<A %s=\"#ch.%s\">", kind, number);
  // A target carries the name without the number sign that a link needs.
  if (kind[0] == 'N') std::snprintf(tag, sizeof tag, "<A NAME=\"ch.%s\">", number);
  p->tag(tag);
}

void contents_write(Page* p, const uint32_t* topics, int32_t count) {
  int depth = 0;
  for (int32_t i = 0; i < count; ++i) {
    // The nesting follows the topic's depth and may jump: from depth 1 to 3 two lists open at
    // once, and back to 1 two close.
    int want = topic_depth(topics[i]);
    while (depth < want) p->tag("<UL>"), ++depth;
    while (depth > want) p->tag("</UL>"), --depth;
    anchor_open(p, "HREF", topics[i]);
    char number[16];
    manual_topic_text(topics[i], number);
    // Chapter 63 entries show their title alone, even where the anchor has a number.
    if (number[0] && ((topics[i] >> 8) & 0x3F) != 63) text(p, number);
    std::string_view title = topic_title(topics[i]);
    text(p, title.data(), title.size());
    p->tag("</A>");
    p->tag("<BR>");
    p->line_end();
  }
  while (depth > 0) p->tag("</UL>"), --depth;
  // This paragraph stays open; the first topic, or the page's end when there are none, closes it.
  paragraph_begin(p);
}

// The size of the picture an IMG tag names in its SRC attribute (a path relative to the
// program folder), read through the picture handlers; false when it does not load or has no
// picture header.
bool image_size(const std::string& tag, int32_t* width, int32_t* height) {
  // Two spellings are looked for, all capitals and all small; a mixed one counts as no source, and
  // the tag is then written without a size.
  size_t at = tag.find("SRC=");
  if (at == std::string::npos) at = tag.find("src=");
  if (at == std::string::npos) return false;
  at += 4;
  size_t end;
  if (at < tag.size() && (tag[at] == '"' || tag[at] == '\'')) {
    // The search starts behind the opening quote and wants the same kind of quote; only then does
    // the start move past it. Without a closing quote the name runs to the end of the tag.
    end = tag.find(tag[at], at + 1);
    ++at;
  } else {
    end = tag.find_first_of(" \t>", at);
  }
  if (end == std::string::npos) end = tag.size();
  if (end <= at || end - at > 255) return false;
  char path[kPathSize];
  PathBuffer p = path_begin(path, kPathSize);
  path_add_program_folder(p);
  path_add(p, tag.substr(at, end - at).c_str());
  if (!path_finish(p)) return false;
  int file = open(path, O_RDONLY | O_CLOEXEC);
  if (file < 0) return false;
  // Zeroed, so that the chain freed below is empty if loading fails before adding anything.
  AttributeRecord picture{};
  Status status = load_file_fd(file, kFilePicture, 0, &picture, nullptr, path, nullptr, nullptr,
                               nullptr);
  close(file);
  AttributeRecord* header = status == STATUS_OK ? picture_header_record(&picture) : nullptr;
  // The first four bytes hold width and height as big-endian 16-bit numbers, so a shorter header
  // cannot be used.
  bool found = header && header->size >= 4;
  if (found) {
    const uint8_t* data = attribute_data(header);
    *width = be16_read(data);
    *height = be16_read(data + 2);
  }
  // Runs after a failed load too, and must stay behind the reads above, since the header is in
  // this chain. The head itself is on the stack and is not freed.
  chain_free_at(picture.next);
  return found;
}

// A tag the manual carries: written as it is, an IMG tag with the size of its picture added.
void manual_tag(Page* p, const char* t, uint32_t n) {
  std::string tag = "<" + std::string(t, n);
  int32_t width = 0, height = 0;
  // The piece holds the tag without its angle brackets, so the name starts at the first byte; the
  // length test comes first to keep short tags from being read too far.
  bool image = n >= 3 && (t[0] | 0x20) == 'i' && (t[1] | 0x20) == 'm' && (t[2] | 0x20) == 'g';
  if (image && image_size(tag, &width, &height)) {
    char size[48];
    std::snprintf(size, sizeof size, " WIDTH=%d HEIGHT=%d", width, height);
    tag += size;
  }
  tag += ">";
  p->tag(tag.c_str());
}

// The pieces of one topic after its start, as paragraphs, line breaks, lists, bold and links.
void topic_body(Page* p, const ManualPiece* start) {
  // Lists, bold and link carry over from piece to piece, so neighbouring pieces with the same
  // style or target share one tag. Each piece first closes what no longer applies, then breaks the
  // line, then opens what is new.
  int lists = 0;
  bool bold = false;
  uint32_t link = 0;
  for (const ManualPiece* piece = manual_piece_at(start->next); piece; piece = manual_piece_at(piece->next)) {
    if (piece->flags & kPieceTopicStart) break;
    uint32_t n = 0;
    const char* t = manual_piece_shown_text(piece, &n);
    uint32_t piece_link = (piece->flags & kPieceLink) ? piece->topic : 0;
    // Two neighbouring links to different topics need this close, as anchors cannot nest. Zero
    // stands for no link.
    if (link && piece_link != link) {
      p->tag("</A>");
      link = 0;
    }
    if (bold && !(piece->flags & kPieceEmphasis)) p->tag("</B>"), bold = false;
    if (piece->flags & kPieceParagraph) {
      while (lists > 0) p->tag("</UL>"), --lists;
      paragraph_begin(p);
      while (n && t[0] == ' ') ++t, --n;
    } else if (piece->flags & kPieceNewLine) {
      // At column 67 the four characters of the BR tag would reach 71. The tag writer does not
      // wrap when the last thing was a tag, so the line is ended here.
      if (p->column >= 67) p->line_end();
      p->tag("<BR>");
      p->line_end();
    }
    uint32_t indent = piece->flags & kPieceTitle;
    // The masked bits are compared as a whole value; anything but the two indents closes the open
    // lists.
    int want = indent == kPieceIndent1 ? 1 : indent == kPieceIndent2 ? 2 : 0;
    while (lists < want) p->tag("<UL>"), ++lists;
    while (lists > want) p->tag("</UL>"), --lists;
    if (piece_link && piece_link != link) {
      anchor_open(p, "HREF", piece_link);
      link = piece_link;
    }
    if ((piece->flags & kPieceEmphasis) && !bold) p->tag("<B>"), bold = true;
    // A reference prints the number of the topic it points to instead of the piece's own text.
    // This must be tested before the plain mark, whose text is written as a tag.
    if ((piece->flags & kPieceMark) && (piece->flags & kPieceReference)) {
      char number[16];
      manual_topic_text(piece->reference_offset, number);
      text(p, number);
    } else if (piece->flags & kPieceMark) {
      manual_tag(p, t, n);
    } else {
      text(p, t, n);
    }
  }
  if (link) p->tag("</A>");
  if (bold) p->tag("</B>");
  while (lists > 0) p->tag("</UL>"), --lists;
  // Leaves a paragraph open for whatever comes next; topic_write or the end of the page closes it.
  paragraph_begin(p);
}

void topic_write(Page* p, uint32_t topic) {
  paragraph_end(p);
  p->tag("<BR>");
  p->tag("<HR>");
  anchor_open(p, "NAME", topic);
  char number[16], line[256];
  manual_topic_text(topic, number);
  uint32_t chapter = (topic >> 8) & 0x3F, section = (topic >> 4) & 15;
  std::string_view title_view = topic_title(topic);
  std::string title(title_view);
  FormatItem item = format_text(number, true);
  // Topic 0x310 is in chapter 3 and gets a numbered heading with its title below. Topic 0x3F10 is
  // section 1 of chapter 63 and takes the appendix wording; 0x3F00 and chapter 0 show the title
  // alone. In each case the anchor closes after the first heading.
  if (chapter >= 1 && chapter <= 62) {
    text_format(message_text_or_empty(kChapterText), &item, line, sizeof line, 0);
    heading(p, 1, line);
    p->tag("</A>");
    heading(p, 3, title.c_str());
  } else if (chapter == 63 && section) {
    text_format(message_text_or_empty(kAppendixText), &item, line, sizeof line, 0);
    heading(p, 1, line);
    p->tag("</A>");
    heading(p, 3, title.c_str());
  } else {
    heading(p, 1, title.c_str());
    p->tag("</A>");
  }
  const ManualPiece* start = manual_topic_start(topic, nullptr);
  // The anchor and heading are already written, so a link to a topic without text still has a
  // place to land.
  if (!start) {
    text(p, message_text_or_empty(kMissingText));
    paragraph_begin(p);
    return;
  }
  if (uint32_t warning = manual_version_warning(topic, start)) {
    text(p, message_text_or_empty(warning));
    paragraph_begin(p);
  }
  topic_body(p, start);
}

struct PageOutput {
  ManualWindow* window;
  bool opened;  // the file beside the page could be made
};

Status page_content(int file, void* context) {
  auto* out = static_cast<PageOutput*>(context);
  // Being called at all means the file exists, which separates a failure to create it from a later
  // write error.
  out->opened = true;
  static const char kFirst[] = "<!DOCTYPE html><HTML>\n<HEAD>\n";
  // These bytes go straight to the file before the page writer is set up, so write_html_page
  // starts inside the open HEAD and does not give a whole page by itself.
  Status status = fd_write_all(file, kFirst, sizeof kFirst - 1);
  if (status == STATUS_OK) status = write_html_page(out->window, file);
  return status;
}

// Writes the whole page beside the file and renames it over the file once complete, so that a
// page cut short (a full disk, a killed run) never takes the place of a good one. opened_out,
// when given, tells whether the file beside it could be made.
Status page_file_write(ManualWindow* w, const char* path, bool* opened_out = nullptr) {
  PageOutput out{w, false};
  const Status status = file_replace(path, page_content, &out);
  if (opened_out) *opened_out = out.opened;
  return status;
}

void window_title_make(ManualWindow* w, Tag language) {
  char name[64] = "";
  char letters[5];
  language_name(language, letters, name, sizeof name, nullptr);
  FormatItem item = format_text(name, true);
  text_format(message_text_or_empty(kTitleText), &item, w->title, sizeof w->title, 0);
}
}  // namespace

// The name must agree with the letters char_escape writes; both follow charmap_display_utf8.
const char* html_charset(char* buffer, uint32_t size) {
  if (charmap_display_utf8()) std::snprintf(buffer, size, "UTF-8");
  else std::snprintf(buffer, size, "ISO-8859-%d", language_charset_part());
  return buffer;
}

// Expects the window's title, topic list and count to be filled in and the manual loaded.
Status write_html_page(ManualWindow* w, int file) {
  Page page{{file, STATUS_OK, 0, {}}, charmap_display_utf8(), true, false, 0};
  Page* p = &page;
  char charset[32], meta[128];
  html_charset(charset, sizeof charset);
  std::snprintf(meta, sizeof meta, "<META CONTENT=\"text/html; CHARSET=%s\" HTTP-EQUIV=\"content-type\">",
                charset);
  p->raw(meta);
  p->line_end();
  p->tag("<TITLE>");
  text(p, w->title);
  text(p, kVersion);
  p->tag("</TITLE>");
  p->line_end();
  p->tag("</HEAD>");
  p->line_end();
  p->tag("<BODY BGCOLOR=#FFFFFF>");
  p->line_end();
  p->tag("<FONT FACE=\"Arial,Helvetica\" COLOR=#000040>");
  p->line_end();
  p->line_end();
  heading(p, 1, w->title);
  contents_write(p, w->topics, w->count);
  // Stops at the first failed write instead of formatting the remaining topics for nothing.
  for (int32_t i = 0; i < w->count && p->out.status == STATUS_OK; ++i) topic_write(p, w->topics[i]);
  paragraph_end(p);
  if (const ManualPiece* closing = manual_topic_start(kClosingTopic, nullptr)) {
    p->tag("<HR>");
    uint32_t n = 0;
    const char* t = manual_piece_shown_text(closing, &n);
    std::string title(t, n);
    heading(p, 1, title.c_str());
  }
  p->tag("</FONT>");
  p->line_end();
  p->tag("</BODY>");
  p->line_end();
  p->tag("</HTML>");
  p->line_end();
  // Must come last: it sends out what the writer still holds, and its status is the answer for the
  // whole page.
  return fd_writer_flush(&p->out);
}

Status export_manual_html(const char*, const char* path) {
  if (!path) return STATUS_DENIED;
  // An open manual window is closed first, because this function loads the manual anew and frees
  // it at the end.
  manual_close(manual_window());
  Tag language = 0;
  if (!manual_load(kManualTopicTable, &language)) return STATUS_FAILED;
  // A zeroed window record that is not shown; it just carries the title and topics to the page
  // writer. From here on each way out must free the manual.
  auto* w = static_cast<ManualWindow*>(std::calloc(1, sizeof(ManualWindow)));
  if (!w) {
    manual_free();
    return STATUS_NO_MEMORY;
  }
  w->full = true;
  w->count = manual_topics_listed(0, true, w->topics);
  window_title_make(w, language);
  Status status = page_file_write(w, path);
  std::free(w);
  manual_free();
  return status;
}

void save_html_page(FileRequest* request, int32_t cancelled) {
  ManualWindow* w = manual_window();
  // The window may have been closed or replaced while the file dialog was open; the request is
  // honoured only if it belongs to the present one.
  if (cancelled || !w || request->data != w) return;
  // The chosen name, taken into the chosen folder.
  if (file_request_path(request, kRequestJoin) != STATUS_OK || !request->name[0]) {
    log_error("save HTML: cannot open file");
    message_show_name(kCannotOpenText, request->name);
    return;
  }
  // After the join the request's name field holds the path to write, not just the typed name.
  const char* path = request->name;
  bool opened = false;
  Status status = page_file_write(w, path, &opened);
  if (status == STATUS_OK) return;
  if (!opened) {
    log_error("save HTML: cannot open file");
    message_show_name(kCannotOpenText, path);
  } else {
    log_error("save HTML: write error");
    message_show_name(kWriteErrorText, path);
  }
}
