// The help manual: a text file per language ("engldocs.lng" in the language folder) written in
// a small markup of its own, compiled into a chain of pieces in handle memory. Each piece is a
// run of text with flags that say how it is shown (paragraph, indentation, topic title, link,
// emphasis, code mark) or a reference to a text kept elsewhere (a GUI text in the user's
// language, the keys of an action, a built-in name). The manual viewer and the HTML export walk
// the chain without parsing.
#pragma once
#include <cstdint>

#include "foundation/handle_memory.h"
#include "foundation/status.h"
#include "foundation/tag.h"
#include "foundation/text_sets.h"

// Piece flags.
constexpr uint32_t kPieceTopicNumber = 0x0000FFFF;  // with kPieceTopicStart
constexpr uint32_t kPieceNewLine = 0x400000;
constexpr uint32_t kPieceTopicStart = 0x800000;
constexpr uint32_t kPieceParagraph = 0x1000000;
constexpr uint32_t kPieceMark = 0x2000000;
constexpr uint32_t kPieceLink = 0x4000000;
constexpr uint32_t kPieceIndent1 = 0x8000000;
constexpr uint32_t kPieceIndent2 = 0x10000000;
constexpr uint32_t kPieceTitle = 0x18000000;
constexpr uint32_t kPieceReference = 0x20000000;
constexpr uint32_t kPieceEmphasis = 0x40000000;
constexpr uint32_t kPieceEncoded = 0x80000000;

// Longest text of one piece; a longer run is logged and continued in the next piece.
constexpr uint32_t kManualPieceMax = 4096;

// Offsets of the built-in names in the name block.
constexpr uint32_t kManualNameProgram = 0;    // "tamlo"
constexpr uint32_t kManualNameLog = 6;        // "tamlodbg"
constexpr uint32_t kManualNameUpdater = 15;   // "mupdate"

// One handle-memory block; the text (length bytes and a terminator) follows the head.
struct ManualPiece {
  MemHandle next;             // the next piece in file order, 0 for the last
  uint32_t length;            // bytes of the text
  MemHandle reference_block;  // the block of the referenced text (carried on to later pieces)
  uint32_t reference_offset;  // byte offset of the referenced text, or a topic number
  uint32_t topic;             // topic of the last topic start or link before the piece
  uint32_t flags;
};

inline const char* manual_piece_text(const ManualPiece* piece) {
  return reinterpret_cast<const char*>(piece + 1);
}

// The built-in topic table: {number, reserved, key} entries ended by a zero entry.
extern const TextTableEntry kManualTopicTable[];

MemHandle manual_load(const TextTableEntry* topic_table, Tag* language_out);
Status manual_compile(int descriptor, MemHandle topic_chain);
void manual_free();
MemHandle manual_chain_head();
MemHandle manual_name_block();

// Walking the compiled chain: the piece a handle holds (null for 0), the topic-start piece of a
// topic (and the handle after it), and the text a piece shows, its own or the one it refers to.
const ManualPiece* manual_piece_at(MemHandle handle);
const ManualPiece* manual_topic_start(uint32_t topic, MemHandle* next_out);
const char* manual_piece_shown_text(const ManualPiece* piece, uint32_t* length);
