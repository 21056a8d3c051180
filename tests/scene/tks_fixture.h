// Test support for the native scene document: saving and loading through the handler on
// in-memory files, a description of a scene that does not depend on object ids (objects by path,
// cells by the path of the object they name), a parser of saved files that undoes the chunk mask,
// and a builder of hand-made files.
#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "files/stepped_transfer.h"
#include "foundation/byte_order.h"
#include "foundation/crc16.h"
#include "scene/object_paths.h"
#include "scene/scene_record.h"
#include "scene/tks_handler.h"

// Lets the scene document tests turn a scene into bytes, bytes into a scene, and a scene into text
// that two scenes can be compared by. file_chunks and FileBuilder apply one mask rule from both
// sides: the mask starts from the head's CRC and moves on once for each tagged chunk from version
// 2 on, so chunks must be read and built in file order. A file made here stands at position 0 and
// is the caller's to close; if its bytes can't all be written, the result is -1.
inline int memory_file(const std::vector<uint8_t>& bytes = {}) {
  int file = memfd_create("tks", 0);
  if (!bytes.empty() && write(file, bytes.data(), bytes.size()) != ssize_t(bytes.size())) return -1;
  lseek(file, 0, SEEK_SET);
  return file;
}

// Reads the whole file wherever its position was, and leaves that position at the end. A short
// read gives an empty vector instead of part of the file.
inline std::vector<uint8_t> file_bytes(int file) {
  std::vector<uint8_t> bytes(size_t(lseek(file, 0, SEEK_END)));
  if (pread(file, bytes.data(), bytes.size(), 0) != ssize_t(bytes.size())) bytes.clear();
  return bytes;
}

// `out` receives what the file holds even when the save failed, so the status has to be looked at
// first.
inline Status tks_save(SceneRecord* scene, std::vector<uint8_t>* out) {
  int file = memory_file();
  Status status = save_file_fd(file, kTksRequestFlags, 0, scene, nullptr, 255, 0, nullptr,
                               tks_file_handler(), nullptr);
  *out = file_bytes(file);
  close(file);
  return status;
}

// Steps the handler directly so that its own final status (100 at a following document) shows.
struct TksLoad {
  Status status;
  uint8_t head[12];
};

// Fewer than 12 bytes give STATUS_DAMAGED without the handler being called. Otherwise it starts
// with the first 12 bytes in t.head and the file at position 12.
inline TksLoad tks_load_raw(SceneRecord* scene, const std::vector<uint8_t>& bytes) {
  TksLoad result{STATUS_DAMAGED, {}};
  if (bytes.size() < 12) return result;
  int file = memory_file(bytes);
  FileTransfer t{};
  if (read(file, t.head, 12) != 12) return result;
  t.handler = tks_file_handler();
  t.file = file;
  t.flags = kTksRequestFlags | kFileReads;
  t.object = scene;
  result.status = tks_handler_create(&t);
  if (result.status == STATUS_OK) {
    while ((result.status = tks_handler_run(&t)) == STATUS_CONTINUE) {
    }
    tks_handler_destroy(&t);
  }
  // After a stop at a following document these are that document's first bytes, not the ones read
  // above.
  std::memcpy(result.head, t.head, 12);
  close(file);
  return result;
}

// The path of the object an id names, or "#<hex>" when it names none.
inline std::string object_path_of(SceneRecord* scene, uint32_t id) {
  // The modifier bits are no part of the object's identity and would make the lookup miss.
  ObjectSlot* slot = object_slot_find(scene, id & ~kIdModifierMask);
  if (!slot || !slot->node.name) {
    std::ostringstream s;
    s << "#" << std::hex << id;
    return s.str();
  }
  PathContext context = path_context_root(scene);
  char buffer[kPathTextSize];
  object_path_build(&context, slot, buffer);
  return buffer;
}

// An id is written as its object's path with the modifier bits after a "+", so two cells that
// differ only in those bits still differ in the text.
inline std::string code_text(SceneRecord* scene, uint32_t code) {
  std::ostringstream s;
  if (cell_is_id(code)) {
    s << object_path_of(scene, code) << "+" << std::hex << (code & kIdModifierMask);
  } else {
    s << std::hex << code;
  }
  return s.str();
}

// Writes the records in chain order, so a changed order shows. The data goes in as a sum that
// depends on byte order and may wrap: {1, 2} gives 1 * 31 + 2 = 33, and {2, 1} gives 63.
inline std::string chain_text(MemHandle first) {
  std::ostringstream s;
  for (AttributeRecord* r = attribute_record(first); r; r = attribute_record(r->next)) {
    s << "[" << int(r->owner) << " " << r->tag << int(r->subtag) << " " << r->size << ":";
    const uint8_t* data = attribute_data(r);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < r->size; ++i) sum = sum * 31 + data[i];
    s << sum << "]";
  }
  return s.str();
}

// An object's head record keeps the object's id in its size field, which is why the path is looked
// up by head->size. Children follow their container directly, depth first.
inline void objects_text(SceneRecord* scene, NameNode* list, std::ostringstream& s) {
  for (NameNode* node = list; node; node = node->next) {
    ObjectSlot* slot = object_slot_of(node);
    AttributeRecord* head = object_head(slot);
    s << "  object " << object_path_of(scene, head->size) << " " << head->tag << int(head->subtag)
      << " mark " << int(head->owner) << " " << chain_text(head->next) << "\n";
    if (object_is_container(slot)) objects_text(scene, slot->children, s);
  }
}

inline std::string column_text(SceneRecord* scene, ExposureColumn* column) {
  std::ostringstream s;
  s << "'" << column->content_name << "' owner " << (column->owner_key ? object_path_of(scene, column->owner_key) : "-")
    << " " << chain_text(column->attributes) << " cells";
  // Block limits leave no trace in the text but run limits do: runs of 3 and 2 frames with one
  // code read differently from a single run of 5.
  for (const ExposureBlock* block = column->first_block; block; block = block->next) {
    for (uint32_t i = 0; i < block->count; ++i) {
      uint32_t code = block->runs[i].code;
      s << " " << block->runs[i].length << "x";
      if (cell_is_remap(code)) {
        // A remapped cell shows both the code it resolves to and the low 24 bits it stores. The
        // stream is set back to decimal, or the next run's length would come out in hex.
        s << "R" << code_text(scene, column_resolve_code(column, code)) << "/" << std::hex
          << (code & 0xFFFFFF) << std::dec;
      } else {
        s << code_text(scene, code);
      }
    }
  }
  return s.str();
}

// Everything of a scene a file carries, objects and cells by path.
inline std::string scene_text(SceneRecord* scene) {
  std::ostringstream s;
  s << "scene '" << (scene->name ? scene->name : "") << "' stamp " << scene->time_stamp.day << "/"
    << scene->time_stamp.second << " " << chain_text(scene->attributes) << "\n";
  objects_text(scene, scene->root_objects, s);
  // Levels refer to columns by pointer, which means nothing across two scenes, so columns are
  // numbered from 1 in list order before the x-sheets are written.
  std::map<const ExposureColumn*, int> numbers;
  int n = 0;
  for (ExposureColumn* column = scene->columns; column; column = column->next) {
    numbers[column] = ++n;
    s << "  column " << n << " " << column_text(scene, column) << "\n";
  }
  for (XsheetRecord* xsheet = scene->xsheets; xsheet; xsheet = xsheet->next) {
    s << "  xsheet '" << (xsheet->name ? xsheet->name : "") << "' word " << xsheet->minus_one_word
      << " " << chain_text(xsheet->attributes) << "\n";
    for (ColumnEntry* level = xsheet->levels; level; level = level->next) {
      // Column 0 stands for a level without one. Of the flags only the bits in 0xFF70 are written,
      // so a difference in the others goes unnoticed.
      s << "    level '" << (level->name ? level->name : "") << "' column "
        << (level->column ? numbers[level->column] : 0) << " groups " << std::hex
        << level->groups[0] << "." << level->groups[1] << "." << level->groups[2] << "."
        << level->groups[3] << std::dec << " pegbar " << level->pegbar[0] << "," << level->pegbar[1]
        << "," << level->pegbar[2] << "," << level->pegbar[3] << " flags " << std::hex
        << (level->flags & 0xFF70u) << std::dec << " settings";
      for (uint8_t b : level->settings) s << " " << int(b);
      s << " " << chain_text(level->attributes) << "\n";
    }
  }
  return s.str();
}

// One chunk of a saved file, with its value unmasked.
struct FileChunk {
  uint8_t chunk_class;
  std::string tag;  // tagged chunks; records: owner and tag letters
  uint8_t b6, b7;
  uint32_t value;
  std::vector<uint8_t> payload;
};

// Reads chunks until the file ends, a chunk of class 0 begins another document, or a length cannot
// be right. It reports no error, so a damaged file simply yields fewer chunks.
inline std::vector<FileChunk> file_chunks(const std::vector<uint8_t>& bytes) {
  std::vector<FileChunk> chunks;
  if (bytes.size() < 16) return chunks;
  // Chunks start after the 16 fixed bytes and 32 for each entry: at 48 with one entry.
  size_t at = 16 + 32 * size_t(bytes[9]);
  uint32_t mask = be16_read(&bytes[10]);
  const bool masked = bytes[8] >= 2;
  while (at + 12 <= bytes.size()) {
    const uint32_t word = be32_read(&bytes[at]);
    FileChunk c;
    c.chunk_class = uint8_t(word >> 29);
    if (c.chunk_class == 0) break;
    const size_t length = size_t(word & 0x1FFFFFFF) * 4;
    // A length below 12 has to stop the loop, as a length of 0 would never move it forward.
    if (length < 12 || at + length > bytes.size()) break;
    c.tag = std::string(reinterpret_cast<const char*>(&bytes[at + 4]), 2);
    c.b6 = bytes[at + 6];
    c.b7 = bytes[at + 7];
    c.value = be32_read(&bytes[at + 8]);
    // Records, classes 4 and 6, store their value unmasked and must not draw from the sequence, or
    // the tagged chunks after them would come out wrong.
    if (c.chunk_class != 4 && c.chunk_class != 6 && masked) c.value ^= tks_mask_next(&mask);
    // The payload keeps its padding, since the length is in whole words.
    c.payload.assign(bytes.begin() + long(at + 12), bytes.begin() + long(at + length));
    chunks.push_back(c);
    at += length;
  }
  return chunks;
}

// Builds files chunk by chunk; tagged values are masked as the version asks.
struct FileBuilder {
  std::vector<uint8_t> bytes;
  uint32_t mask = 0;
  uint8_t version;

  // Without a CRC the sum is 0, which leaves the entries unchecked and also starts the mask from
  // 0.
  explicit FileBuilder(uint8_t v = 3, uint8_t entries = 1, bool crc = true) : version(v) {
    bytes.assign(16 + 32 * size_t(entries), 0);
    std::memcpy(bytes.data(), "ZEMBOVMV", 8);
    bytes[8] = v;
    bytes[9] = entries;
    for (size_t i = 16; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7);
    const uint16_t sum = crc ? crc16_buffer(bytes.data() + 16, bytes.size() - 16) : 0;
    be16_write(&bytes[10], sum);
    mask = sum;
  }
  // Appends one chunk. A nonzero `words` replaces only the length written in the head, while the
  // bytes added still follow the payload; this is how a test makes a length that does not match.
  void raw(uint8_t cls, const char* tag, uint8_t b6, uint8_t b7, uint32_t value,
           const std::vector<uint8_t>& payload, uint32_t words = 0) {
    size_t at = bytes.size();
    // Rounded up to whole words: 5 payload bytes give 12 + 8 = 20.
    const uint32_t length = uint32_t(12 + ((payload.size() + 3) & ~size_t(3)));
    bytes.resize(at + length, 0);
    be32_write(&bytes[at], (uint32_t(cls) << 29) | (words ? words : length / 4));
    bytes[at + 4] = uint8_t(tag[0]);
    bytes[at + 5] = uint8_t(tag[1]);
    bytes[at + 6] = b6;
    bytes[at + 7] = b7;
    if (cls != 4 && cls != 6 && version >= 2) value ^= tks_mask_next(&mask);
    be32_write(&bytes[at + 8], value);
    std::copy(payload.begin(), payload.end(), bytes.begin() + long(at + 12));
  }
  void tagged(const char* tag, uint8_t b6, uint8_t b7, uint32_t value,
              const std::vector<uint8_t>& payload = {}) {
    raw(5, tag, b6, b7, value, payload);
  }
  // An object head record (class 4, flags bit 0) with its name.
  void object(char kind, const char* name, uint32_t id, uint8_t flags = 0) {
    // The terminator is part of the payload, so "run" takes 4 bytes.
    std::vector<uint8_t> payload(name, name + std::strlen(name) + 1);
    char tag[2] = {0, kind};
    raw(4, tag, 0, uint8_t(flags | 1), id, payload);
  }
  // The value holds the exact data size, which tells the data from the padding that raw adds.
  void record(uint8_t cls, char tag, uint8_t subtag, const std::vector<uint8_t>& data) {
    char t[2] = {0, tag};
    raw(cls, t, subtag, 0, uint32_t(data.size()), data);
  }
  // The payload is the owner's id in 4 bytes and then the name "c" padded with zeros, which makes
  // the 8 bytes an XS chunk must have. The column's number travels in the masked value.
  void column(uint32_t number, uint32_t owner = 0) {
    std::vector<uint8_t> p(8, 0);
    be32_write(p.data(), owner);
    p[4] = 'c';
    tagged("XS", 0, 0, number, p);
  }
  void runs(const std::vector<std::pair<uint32_t, uint32_t>>& runs) {
    std::vector<uint8_t> p(runs.size() * 8);
    for (size_t i = 0; i < runs.size(); ++i) {
      be32_write(&p[8 * i], runs[i].first);
      be32_write(&p[8 * i + 4], runs[i].second);
    }
    tagged("DT", 0, 0, 0, p);
  }
  // The name follows 4 zero bytes, and the 1 in byte 7 announces it. With "x" the 6 bytes are
  // padded to 8, for a chunk of 20.
  void xsheet(const char* name = "x") {
    std::vector<uint8_t> p(4, 0);
    p.insert(p.end(), name, name + std::strlen(name) + 1);
    tagged("SC", 0, 1, 0, p);
  }
  // The name comes after 44 bytes of settings, again announced by byte 7: "L" gives 46 bytes,
  // padded to 48, for a chunk of 60. The value is the number of the column the level shows.
  void level(uint32_t column, const char* name = "L") {
    std::vector<uint8_t> p(44, 0);
    p[42] = 0x10;
    p.insert(p.end(), name, name + std::strlen(name) + 1);
    tagged("XL", 0, 1, column, p);
  }
};
