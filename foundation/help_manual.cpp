// The help manual compiler and loader.
#include "foundation/help_manual.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/charmap.h"
#include "foundation/data_tree.h"
#include "foundation/language_list.h"
#include "foundation/log.h"
#include "foundation/name_collation.h"
#include "foundation/shortcut_names.h"
#include "foundation/text_chars.h"
#include "foundation/text_format.h"
#include "foundation/text_string.h"

namespace {
// Turns one marked-up text file into a linked chain of pieces in handle memory and answers lookups
// on that chain. manual_load picks the language and opens the file, manual_compile runs one
// ManualCompiler over the descriptor, and on success the compiler's chain is kept in g_head.
// Pieces that refer to names or interface texts store a block handle and an offset, which
// manual_piece_shown_text resolves at display time. The name block must therefore exist before
// compiling starts and live as long as the chain; manual_free drops both together.
MemHandle g_head = 0;
MemHandle g_name_block = 0;
// Set at the end of manual_load and meaningful while g_head is not 0; manual_free leaves it as it
// was.
Tag g_language = 0;

constexpr uint32_t kReadBuffer = 8192;
// Flags that belong to a single piece: flush and emit_special clear them after writing, while
// indentation, title, link and emphasis stay in force for the pieces that follow.
constexpr uint32_t kOneShotFlags = kPieceNewLine | kPieceTopicStart | kPieceParagraph |
                                   kPieceTopicNumber;
constexpr uint32_t kEnglishMax = 512;

// Line breaks are left out because run counts them separately, and -1 for end of input is not a
// blank, so skip_blanks stops there.
inline bool is_blank(int c) { return c >= 0 && c <= 32 && c != '\n' && c != '\r'; }
inline bool is_accent(int c) {
  return c == '\'' || c == ':' || c == ';' || c == '`' || c == '^' || c == '~';
}
// End of input (-1) counts as an end, which read_until needs in order to stop.
inline bool ends_name(int c) {
  return c < 0 || c <= 32 || c == '!' || c == '"' || c == ')' || c == ',' || c == '.' ||
         c == ':' || c == '<' || c == '>' || c == '\\';
}

void free_chain(MemHandle head) {
  while (head) {
    const ManualPiece* piece = static_cast<const ManualPiece*>(mem4_translate(head));
    // The link is read before its block is freed. A handle that does not translate gives 0 and
    // ends the walk.
    MemHandle next = piece ? piece->next : 0;
    mem4_free(head);
    head = next;
  }
}

// The three built-in names, each taken into the internal form.
Status build_name_block(MemHandle* handle_out) {
  // Order and lengths are tied to the kManualName offsets in the header: 5 letters and a
  // terminator put the second name at 6, and 8 more with a terminator put the third at 15.
  static const char* const kNames[] = {"tamlo", "tamlodbg", "mupdate"};
  char converted[3][32];
  uint32_t total = 0;
  for (int i = 0; i < 3; ++i) {
    uint32_t written = 0;
    text_decode(kNames[i], converted[i], sizeof converted[i], &written);
    total += written + 1;
  }
  char* block = static_cast<char*>(mem4_alloc(total, handle_out));
  if (!block) return STATUS_NO_MEMORY;
  for (const auto& name : converted) block = text_append(name, block);
  return STATUS_OK;
}

// Where the text of a number lies in the base set: its data block and offset.
const char* base_text_place(TextId number, MemHandle* block_out, uint32_t* offset_out) {
  MemHandle handle = text_set_base()->texts;
  while (handle) {
    const TextBlock* block = static_cast<const TextBlock*>(mem4_translate(handle));
    if (!block) return nullptr;
    // The range is just a quick filter: if the index of a matching block lacks the number, the
    // search goes on with the next block.
    if (number >= block->lowest && number <= block->highest && block->index) {
      const TextIndexEntry* index =
          static_cast<const TextIndexEntry*>(mem4_translate(block->index));
      if (!index) return nullptr;
      // index_length is in bytes, hence the division.
      for (uint32_t i = 0; i < block->index_length / sizeof(TextIndexEntry); ++i) {
        if (index[i].number != number) continue;
        const char* data = static_cast<const char*>(mem4_translate(index[i].data));
        if (!data) return nullptr;
        *block_out = index[i].data;
        *offset_out = index[i].offset;
        return data + index[i].offset;
      }
    }
    handle = block->next;
  }
  return nullptr;
}

// Null means the number is not in the table, while an entry without text gives an empty string.
// The table ends at number 0, so 0 is never found.
const char* english_text(TextId number) {
  const TextTableEntry* table = texts_english_table();
  for (; table && table->number; ++table) {
    if (table->number == number) return table->text ? table->text : "";
  }
  return nullptr;
}

// A one-pass state machine. run dispatches on each byte, text gathers in text_, and flags_, topic_
// and the reference fields describe the piece being gathered, so text must be flushed before any
// of them changes for what follows. The object has no destructor that frees the chain: whoever
// calls run takes over head(), also after a failure.
class ManualCompiler {
 public:
  ManualCompiler(int descriptor, MemHandle topics)
      : fd_(descriptor), topics_(topics), buffer_(kReadBuffer) {}

  Status run();
  MemHandle head() const { return head_; }

 private:
  enum class Open { kNone, kLink, kMark, kEmphasis };

  int peek(uint32_t ahead = 0);
  int get() {
    int c = peek();
    if (c >= 0) ++pos_;
    return c;
  }
  std::string read_until(bool (*stop)(int));
  void skip_blanks() {
    while (is_blank(peek())) get();
  }

  void add_text(const char* bytes, size_t count);
  void add_text(char c) { add_text(&c, 1); }
  void add_plain(const std::string& text) { add_text(text.data(), text.size()); }
  Status flush();
  Status emit(const char* text, uint32_t length, uint32_t flags);
  Status emit_special(const char* text, uint32_t extra_flags);

  Status blank();
  Status line_feed();
  Status less_than();
  Status greater_than();
  Status topic_start();
  Status name_reference();
  Status action_keys();
  uint32_t topic_number(const std::string& key) const {
    return id_by_text(topics_, key.c_str());
  }

  int fd_;
  MemHandle topics_;
  std::vector<char> buffer_;
  uint32_t pos_ = 0, end_ = 0;
  uint64_t consumed_ = 0;  // bytes moved out of the buffer before pos_
  bool eof_ = false;
  // peek reports a failed read as end of input; the cause is kept here for run to return after its
  // loop.
  Status read_status_ = STATUS_OK;

  MemHandle head_ = 0, tail_ = 0;
  std::string text_;
  uint32_t flags_ = 0;
  uint32_t topic_ = 0;
  MemHandle reference_block_ = 0;
  uint32_t reference_offset_ = 0;
  // add_text returns nothing, so a failed flush during a split is kept here and run tests it
  // before taking the next byte.
  Status status_ = STATUS_OK;

  bool paragraph_text_ = false;  // text stood in the paragraph since its start
  int run_ = 0;                  // blanks in the current run
  bool run_space_ = false;       // the run wrote its space
  int line_feeds_ = 0;           // line feeds since the last text
  Open open_ = Open::kNone;
};

// Unread bytes are moved to the front before each refill, so looking ahead works across buffer
// ends: with 1 byte left of 8191, peek(1) moves it to index 0 and reads up to 8190 more behind it.
// Bytes come back as 0 to 255, which keeps them apart from -1.
int ManualCompiler::peek(uint32_t ahead) {
  while (end_ - pos_ <= ahead && !eof_) {
    std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
    consumed_ += pos_;
    end_ -= pos_;
    pos_ = 0;
    ssize_t n = ::read(fd_, buffer_.data() + end_, kReadBuffer - 1 - end_);
    if (n < 0) {
      read_status_ = STATUS_IO;
      eof_ = true;
    } else if (n == 0) {
      eof_ = true;
    } else {
      end_ += uint32_t(n);
    }
  }
  if (end_ - pos_ <= ahead) return -1;
  return uint8_t(buffer_[pos_ + ahead]);
}

// The stopping byte stays unread. stop must accept -1, because get does not advance at end of
// input and the loop would never finish.
std::string ManualCompiler::read_until(bool (*stop)(int)) {
  std::string out;
  while (!stop(peek())) out += char(get());
  return out;
}

// Real text ends any run of blanks or line feeds, so the counters restart here; blank and
// line_feed append their spaces to text_ directly to keep them. The size is tested after the whole
// append, so a piece may run somewhat past kManualPieceMax. The continuation keeps the indentation
// and emphasis but not the one-shot flags.
void ManualCompiler::add_text(const char* bytes, size_t count) {
  line_feeds_ = 0;
  run_ = 0;
  run_space_ = false;
  paragraph_text_ = true;
  text_.append(bytes, count);
  if (text_.size() >= kManualPieceMax && status_ == STATUS_OK) {
    char line[96];
    FormatItem item[] = {format_uint(uint32_t(consumed_ + pos_), true)};
    text_format("help manual: a piece longer than 4096 bytes was split before byte %u", item,
                line, sizeof line, 0);
    log_remark(line);
    status_ = flush();
  }
}

Status ManualCompiler::emit(const char* text, uint32_t length, uint32_t flags) {
  MemHandle handle;
  auto* piece = static_cast<ManualPiece*>(mem4_alloc(sizeof(ManualPiece) + length + 1, &handle));
  if (!piece) return STATUS_NO_MEMORY;
  piece->next = 0;
  piece->length = length;
  // Copied into every piece, whether or not it is a reference; kPieceReference tells readers when
  // the two fields count.
  piece->reference_block = reference_block_;
  piece->reference_offset = reference_offset_;
  piece->topic = topic_;
  piece->flags = flags;
  char* out = reinterpret_cast<char*>(piece + 1);
  // A topic title keeps its length but not its last blank.
  uint32_t copied = length;
  if ((flags & kPieceTopicStart) && copied > 0 && text[copied - 1] == ' ') --copied;
  std::memcpy(out, text, copied);
  out[copied] = 0;
  if (tail_) {
    static_cast<ManualPiece*>(mem4_translate(tail_))->next = handle;
  } else {
    head_ = handle;
  }
  tail_ = handle;
  return STATUS_OK;
}

Status ManualCompiler::flush() {
  // With nothing gathered the one-shot flags stay pending, so a paragraph or topic start is not
  // lost but marks the next piece that is written.
  if (text_.empty()) return STATUS_OK;
  Status status = emit(text_.data(), uint32_t(text_.size()), flags_);
  text_.clear();
  flags_ &= ~kOneShotFlags;
  return status;
}

// Gathered text goes out first to keep file order. If that wrote a piece, it has used up the
// one-shot flags; otherwise the special piece carries them. extra_flags apply to this piece alone.
Status ManualCompiler::emit_special(const char* text, uint32_t extra_flags) {
  Status status = flush();
  if (status == STATUS_OK) status = emit(text, uint32_t(std::strlen(text)), flags_ | extra_flags);
  flags_ &= ~kOneShotFlags;
  return status;
}

Status ManualCompiler::blank() {
  ++run_;
  if (!paragraph_text_) {
    // At the start of a paragraph blanks only indent.
    if (run_ == 3) flags_ = (flags_ & ~kPieceTitle) | kPieceIndent1;
    // kPieceTitle is both indent bits together, so masking it out clears the earlier indentation
    // before the new level is set.
    if (run_ == 4) flags_ = (flags_ & ~kPieceTitle) | kPieceIndent2;
    return STATUS_OK;
  }
  // Inside a paragraph the first blank writes a space, the second nothing, the third starts an
  // indented new line and the fourth deepens the indent. For "a", three blanks and "b", the space
  // is taken back, "a" is flushed, and "b" starts a piece with kPieceNewLine and kPieceIndent1.
  if (run_ == 1) {
    text_ += ' ';
    run_space_ = true;
  } else if (run_ == 3) {
    // The space may already have left with an earlier flush, for instance at a comment, so text_
    // can be empty here.
    if (run_space_ && !text_.empty()) text_.pop_back();
    run_space_ = false;
    if (text_.empty()) {
      flags_ = (flags_ & ~kPieceTitle) | kPieceIndent1;
      return STATUS_OK;
    }
    Status status = flush();
    flags_ = (flags_ & ~kPieceTitle) | kPieceIndent1 | kPieceNewLine;
    return status;
  } else if (run_ == 4 && (flags_ & kPieceTitle) == kPieceIndent1) {
    flags_ = (flags_ & ~kPieceTitle) | kPieceIndent2;
  }
  return STATUS_OK;
}

// One line feed counts as a space, unless the blanks before it already wrote one; a second ends
// the paragraph. Blanks do not reset line_feeds_, so a line holding nothing but blanks also ends
// it. Feeds before the first text of a paragraph are ignored, which makes several empty lines
// equal to one.
Status ManualCompiler::line_feed() {
  bool after_blanks = run_space_;
  run_ = 0;
  run_space_ = false;
  if (!paragraph_text_) return STATUS_OK;
  ++line_feeds_;
  if (line_feeds_ == 1) {
    if (!after_blanks) text_ += ' ';
    return STATUS_OK;
  }
  if (line_feeds_ != 2) return STATUS_OK;
  // A blank line ends the paragraph, and with it a topic title.
  Status status = flush();
  // Title, indentation and link end with the paragraph; an emphasis may run on into the next one.
  flags_ = kPieceParagraph | (flags_ & kPieceEmphasis);
  paragraph_text_ = false;
  return status;
}

// The byte after the bracket chooses the form: "<<" is a literal bracket, "<-key text" opens a
// link, "<@tag>" writes a mark, "<%name" refers to a topic, and anything else opens an emphasis. A
// bracket as the last byte is damaged input.
Status ManualCompiler::less_than() {
  int next = peek();
  if (next < 0) return STATUS_DAMAGED;
  if (next == '<') {
    get();
    add_text('<');
    return STATUS_OK;
  }
  if (next == '-') {
    get();
    std::string key = read_until([](int c) { return c < 0 || c <= 32; });
    if (is_blank(peek())) get();
    // Flushed before topic_ changes, so the text before the link keeps the old topic.
    Status status = flush();
    topic_ = topic_number(key);
    flags_ |= kPieceLink;
    open_ = Open::kLink;
    // Set by hand because no text has passed through add_text yet; while it is false, blanks
    // merely indent and line feeds are ignored.
    paragraph_text_ = true;
    return status;
  }
  if (next == '@') {
    get();
    std::string tag = read_until([](int c) { return c < 0 || c == '>'; });
    if (peek() == '>') {
      get();
      if (peek() < 0) return STATUS_DAMAGED;
    }
    Status status = emit_special(tag.c_str(), kPieceMark);
    flags_ &= kPieceTitle;
    paragraph_text_ = true;
    return status;
  }
  if (next == '%') {
    get();
    std::string name = read_until(ends_name);
    Status status = flush();
    // A zero block marks the offset as a topic number, which keeps manual_piece_shown_text from
    // using it as a position in a text.
    reference_block_ = 0;
    reference_offset_ = topic_number(name);
    if (status == STATUS_OK) status = emit_special("", kPieceMark | kPieceReference);
    paragraph_text_ = true;
    return status;
  }
  // Any other byte opens an emphasis; a blank right after the bracket belongs to it.
  if (is_blank(next)) get();
  Status status = flush();
  flags_ |= kPieceEmphasis;
  open_ = Open::kEmphasis;
  paragraph_text_ = true;
  return status;
}

// An open link or emphasis is closed before any other reading of the bracket, so within one even
// ">>" closes first. The look at the next byte comes earlier still: a closing bracket that is the
// last byte of the file also gives STATUS_DAMAGED.
Status ManualCompiler::greater_than() {
  int next = peek();
  if (next < 0) return STATUS_DAMAGED;
  if (open_ != Open::kNone) {
    open_ = Open::kNone;
    Status status = flush();
    // Drops link and emphasis and keeps the indent bits, so the line goes on in its old layout.
    flags_ &= kPieceTitle;
    return status;
  }
  if (next == '>') {
    get();
    add_text('>');
    return STATUS_OK;
  }
  if (next == '-') {
    get();
    return name_reference();
  }
  if (next == '@') {
    get();
    return action_keys();
  }
  return topic_start();
}

// Reads ">key number title": the title is gathered as ordinary text by run until an empty line
// ends it. Of the number word the leading digits count, so "12a" gives 12.
Status ManualCompiler::topic_start() {
  std::string key = read_until([](int c) { return c < 0 || c <= 32; });
  Status status = flush();
  topic_ = topic_number(key);
  skip_blanks();
  std::string word = read_until([](int c) { return c < 0 || c <= 32; });
  uint32_t number = 0;
  for (char c : word) {
    if (c < '0' || c > '9') break;
    number = number * 10 + uint32_t(c - '0');
  }
  skip_blanks();
  // Assigned rather than merged, so no earlier indentation or emphasis reaches the title. The
  // number shares the word with the flags and is cut to 16 bits; 65537 would become 1.
  flags_ = kPieceTitle | kPieceTopicStart | (number & kPieceTopicNumber);
  paragraph_text_ = true;
  run_ = 0;
  run_space_ = false;
  line_feeds_ = 0;
  return status;
}

// Names starting with "d_" are looked up among the built-in names, others among the keys of the
// base text set. A name that is not found is written into the text as it stands.
Status ManualCompiler::name_reference() {
  std::string name = read_until(ends_name);
  if (name.compare(0, 2, "d_") == 0) {
    static const struct {
      const char* word;
      uint32_t offset;
    } kBuiltIn[] = {{"exe", kManualNameProgram},
                    {"dbg", kManualNameLog},
                    {"update", kManualNameUpdater}};
    for (const auto& entry : kBuiltIn) {
      if (name_compare(name.c_str() + 2, entry.word, 0) != kNameEqual) continue;
      Status status = flush();
      reference_block_ = g_name_block;
      reference_offset_ = entry.offset;
      if (status == STATUS_OK) status = emit_special("", kPieceReference);
      paragraph_text_ = true;
      return status;
    }
    add_plain(name);
    return STATUS_OK;
  }
  MemHandle keys = text_set_base()->keys;
  TextId number = keys ? id_by_text(keys, name.c_str()) : 0;
  MemHandle block = 0;
  uint32_t offset = 0;
  const char* referenced = number ? base_text_place(number, &block, &offset) : nullptr;
  if (!referenced) {
    add_plain(name);
    return STATUS_OK;
  }
  bool encoded = text_id_is_encoded(number);
  // The flush allocates, but referenced remains usable below because blocks in handle memory do
  // not move.
  Status status = flush();
  reference_block_ = block;
  reference_offset_ = offset;
  if (status == STATUS_OK) {
    status = emit_special("", kPieceReference | (encoded ? kPieceEncoded : 0));
  }
  paragraph_text_ = true;
  // Where the shown text differs from the built-in English, the English follows in parentheses. If
  // both are equal, nothing is added.
  const char* english = english_text(number);
  if (!english || status != STATUS_OK) return status;
  char internal[kEnglishMax];
  text_escape_controls(english, internal, sizeof internal, nullptr);
  std::string shown;
  // The comparison is made in the form the base set stores: encoded texts against the encoded
  // English, others against the internal form.
  if (encoded) {
    char external[1024];
    text_encode(internal, external, sizeof external);
    if (std::strcmp(external, referenced) != 0) shown = internal;
  } else if (std::strcmp(internal, referenced) != 0) {
    char label[kEnglishMax];
    shown = text_plain_label(internal, label, sizeof label);
  }
  if (shown.empty()) return STATUS_OK;
  add_plain(" (" + shown + ")");
  return flush();
}

// Takes one or two action names joined by '|', each with an optional caret, and writes the keys of
// both as one emphasised piece. If no shortcut is found, the names become plain text; the caret of
// the second is kept there but not that of the first, so "^a|^b" gives "a|^b".
Status ManualCompiler::action_keys() {
  auto action_end = [](int c) { return ends_name(c) || c == '|' || c == '^'; };
  std::string written;
  ShortcutList list = 0;
  for (int part = 0; part < 2; ++part) {
    bool caret = peek() == '^';
    if (caret) get();
    std::string name = read_until(action_end);
    if (part == 1) written += '|';
    if (caret && part == 1) written += '^';
    written += name;
    const ActionName* names = keymap_action_names();
    char external[64];
    text_encode(name.c_str(), external, sizeof external);
    for (int i = 0; names && i < kActionNameCount; ++i) {
      if (std::strcmp(names[i].name, external) != 0) continue;
      uint32_t code = names[i].code;
      // The caret asks for the shifted form through the code, except for codes with 0x1000, where
      // it sets 0x2000 in the mask below instead.
      uint32_t asked = (caret && !(code & 0x1000)) ? code | kShortcutShiftForm : code;
      uint32_t mask = 0;
      for (const ContextMaskRow* row = keymap_context_masks(); row && row->context_bits; ++row) {
        // A row matches when all its context bits are set in the code; the first match wins, so
        // the row order matters.
        if ((asked & row->context_bits) == row->context_bits) {
          mask = row->window_mask;
          break;
        }
      }
      if (caret && (code & 0x1000)) mask |= 0x2000;
      list = shortcut_list_merge(list, shortcut_lookup(asked, mask));
      break;
    }
    if (peek() != '|') break;
    get();
  }
  if (list == 0) {
    add_plain(written);
    return STATUS_OK;
  }
  char keys[1024];
  key_combo_name(list, keys, sizeof keys, 1);
  Status status = emit_special(keys, kPieceEmphasis);
  paragraph_text_ = true;
  return status;
}

Status ManualCompiler::run() {
  for (;;) {
    if (status_ != STATUS_OK) return status_;
    int c = get();
    if (c < 0) break;
    Status status = STATUS_OK;
    if (c == '\r') continue;
    if (c == '\n') {
      status = line_feed();
    } else if (is_blank(c)) {
      status = blank();
    } else if (c == '/' && peek() == '*') {
      // A comment breaks the piece; the blank run goes on across it.
      get();
      status = flush();
      while (peek() >= 0 && !(peek() == '*' && peek(1) == '/')) get();
      get();
      get();
    } else if (c == '\\') {
      int letter = get();
      if (letter < 0) return STATUS_DAMAGED;
      char escape[3] = {'\\', char(letter), 0};
      size_t n = 2;
      // Some escape letters take the following byte as their base, making a three-byte escape.
      // Escapes are copied with their backslash, not decoded here.
      if ((char_class(uint8_t(letter)) & kCharTakesBase) && peek() >= 0) {
        escape[2] = char(get());
        n = 3;
      }
      add_text(escape, n);
    } else if (is_accent(c)) {
      int next = peek();
      if (next < 0) return STATUS_DAMAGED;
      // An accent before a visible byte becomes an escape, so 'e turns into \'e. Before a blank it
      // stands for itself and the blank is swallowed; before a line break the break is left for
      // the next round.
      if (next >= 0x21) {
        char escape[3] = {'\\', char(c), char(get())};
        add_text(escape, 3);
      } else {
        add_text(char(c));
        if (is_blank(next)) get();
      }
    } else if (c == '{' || c == '}' || c == '<' || c == '>') {
      // Brackets count as text for the blank and line feed runs, but the pieces they produce
      // bypass add_text, so the counters are reset here.
      run_ = 0;
      run_space_ = false;
      line_feeds_ = 0;
      if (c == '<') {
        status = less_than();
      } else if (c == '>') {
        status = greater_than();
      } else if (peek() == c) {
        get();
        add_text(char(c));
      } else {
        status = emit_special(c == '{' ? "CODE" : "/CODE", kPieceMark);
        paragraph_text_ = true;
      }
    } else {
      add_text(char(c));
    }
    if (status != STATUS_OK) return status;
  }
  // Tested before the last flush, so a file cut short by a read error is not taken as complete.
  if (read_status_ != STATUS_OK) return read_status_;
  if (status_ != STATUS_OK) return status_;
  return flush();
}
}  // namespace

// The old manual is freed first, so a failure leaves none loaded. The descriptor stays open for
// the caller to close.
Status manual_compile(int descriptor, MemHandle topic_chain) {
  manual_free();
  Status status = build_name_block(&g_name_block);
  if (status != STATUS_OK) return status;
  ManualCompiler compiler(descriptor, topic_chain);
  status = compiler.run();
  if (status != STATUS_OK) {
    // Pieces written before the failure are still linked from head() and are released here.
    free_chain(compiler.head());
    mem4_free(g_name_block);
    g_name_block = 0;
    return status;
  }
  g_head = compiler.head();
  return STATUS_OK;
}

// Resetting the handles makes repeated calls harmless. Interface texts that pieces refer to belong
// to the base set and are not freed; piece pointers handed out earlier become invalid.
void manual_free() {
  free_chain(g_head);
  g_head = 0;
  if (g_name_block) mem4_free(g_name_block);
  g_name_block = 0;
}

MemHandle manual_chain_head() { return g_head; }
MemHandle manual_name_block() { return g_name_block; }

const ManualPiece* manual_piece_at(MemHandle handle) {
  return handle ? static_cast<const ManualPiece*>(mem4_translate(handle)) : nullptr;
}

// Searches from the head, so the first of several starts with the same topic wins. next_out
// receives 0 if that piece is the last and is left untouched when nothing is found.
const ManualPiece* manual_topic_start(uint32_t topic, MemHandle* next_out) {
  for (const ManualPiece* p = manual_piece_at(g_head); p; p = manual_piece_at(p->next)) {
    if ((p->flags & kPieceTopicStart) && p->topic == topic) {
      if (next_out) *next_out = p->next;
      return p;
    }
  }
  return nullptr;
}

const char* manual_piece_shown_text(const ManualPiece* p, uint32_t* length) {
  // A reference without a block holds a topic number, so it falls through to the piece's own text,
  // as does a piece with the link flag.
  if ((p->flags & kPieceReference) && p->reference_block && !(p->flags & kPieceLink)) {
    const char* block = static_cast<const char*>(mem4_translate(p->reference_block));
    if (block) {
      const char* text = block + p->reference_offset;
      *length = uint32_t(std::strlen(text));
      return text;
    }
  }
  // A topic title's stored length still counts the blank cut from its end: the shown text
  // stops at its terminator.
  *length = uint32_t(strnlen(manual_piece_text(p), p->length));
  return manual_piece_text(p);
}

MemHandle manual_load(const TextTableEntry* topic_table, Tag* language_out) {
  // A loaded manual is returned whatever topic_table is passed; another language or table takes
  // effect after manual_free.
  if (g_head) {
    if (language_out) *language_out = g_language;
    return g_head;
  }
  MemHandle topics = 0;
  if (text_table_parse(topic_table, &topics, 1) != STATUS_OK) return 0;
  auto compile_file = [topics](const char* path) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    Status status = manual_compile(fd, topics);
    ::close(fd);
    return status == STATUS_OK;
  };
  auto compile_language = [&compile_file](Tag language) {
    char path[kPathSize];
    return lang_file_path(path, language, make_tag("DOCS")) == STATUS_OK && compile_file(path);
  };
  Tag used = 0;
  // A forced language is the sole candidate before English; otherwise the list is tried in order
  // and the first file that compiles wins.
  if (Tag forced = language_forced()) {
    if (compile_language(forced)) used = forced;
  } else {
    for (int i = 0; i < language_count() && !used; ++i) {
      if (compile_language(language_at(i))) used = language_at(i);
    }
  }
  if (!used) {
    // Recorded even if no English file compiles either; g_head is then 0, and the next call tries
    // again.
    used = kLanguageEnglish;
    // A data tree without the English manual (a data root never started, whose first run has
    // not copied the shipped files yet) reads the one shipped with the program.
    char shipped[kPathSize];
    if (!compile_language(kLanguageEnglish) &&
        shipped_lang_file_path(shipped, kLanguageEnglish, make_tag("DOCS")) == STATUS_OK)
      compile_file(shipped);
  }
  // Pieces store topic numbers, not handles into this set, so it can go once the last attempt is
  // over.
  text_blocks_release(topics, 0);
  g_language = used;
  if (language_out) *language_out = used;
  return g_head;
}
