// Palette text files: the text a palette chunk gives, the reader's rules (identifier range,
// flags, names cut at whole characters, comments, 256 colours at most, bad lines), and loads of
// several selected files that hand each palette to the caller with identifiers counting up.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "capture/palette_text_file.h"
#include "files/file_requests.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A palette chunk: identifier, count less one, the colours, the palette name, the colour names.
Bytes palette_chunk(uint8_t id, const std::vector<std::vector<uint8_t>>& colours,
                    const std::string& name, const std::vector<std::string>& names) {
  // The count is stored less one so that 256 colours fit in a byte, as 255. An empty colour list
  // would wrap to 255 as well, so callers pass at least one colour.
  Bytes b = {id, uint8_t(colours.size() - 1)};
  for (const auto& c : colours) b.insert(b.end(), c.begin(), c.end());
  b.insert(b.end(), name.begin(), name.end());
  b.push_back(0);
  for (const auto& n : names) {
    b.insert(b.end(), n.begin(), n.end());
    b.push_back(0);
  }
  return b;
}

std::string palette_text_of(const Bytes& chunk) {
  size_t size = 0;
  // The text comes back in a malloc block with its length. It is copied by length, so a stray zero
  // inside it would show in the comparison, and the block is freed here.
  char* text = palette_text_build(chunk.data(), chunk.size(), &size);
  std::string s(text, size);
  std::free(text);
  return s;
}

TEST(PaletteText, AChunkIsWrittenWithNamesAndFlagsOnlyWhereTheyAre) {
  // A colour is five bytes, four values and a flag. The flag is written when it is not zero and
  // the name after "=" when it is not empty, so the first line ends in a name and the second in
  // the flag 9.
  EXPECT_EQ(palette_text_of(palette_chunk(3, {{255, 200, 16, 16, 0}, {128, 1, 2, 3, 9}}, "",
                                          {"red ink", ""})),
            "TAMLO COLORS\n\nID=3\n255 200 16 16 =red ink\n128 1 2 3 9\n");
  EXPECT_EQ(palette_text_of(palette_chunk(0, {{1, 2, 3, 4, 0}}, "Skin", {"x"})),
            "TAMLO COLORS\n\nID=0\nNAME=Skin\n\n1 2 3 4 =x\n");
  // A chunk cut short: missing names are empty, missing colours zero.
  Bytes cut = {5, 1, 1, 2, 3, 4, 0, 9};
  // Byte 1 announces two colours, but the second has a single byte left, the 9. An incomplete
  // colour is written as zeros altogether, not as 9 0 0 0.
  EXPECT_EQ(palette_text_of(cut), "TAMLO COLORS\n\nID=5\n1 2 3 4\n0 0 0 0\n");
}

// Reads a text through a file as the load does.
Status palette_read_text(const std::string& text, PaletteLoadRecord* r) {
  FILE* f = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), f);
  // The reader works on the descriptor, not on the stream: the text must leave the stream's buffer
  // first, and the file offset, which the writing moved to the end, must go back to the start.
  std::fflush(f);
  lseek(fileno(f), 0, SEEK_SET);
  const Status s = palette_text_read(fileno(f), r);
  std::fclose(f);
  return s;
}

TEST(PaletteText, TheReaderFollowsItsLineRules) {
  const std::string head = "TAMLO COLORS\n\n";
  std::string many = head;
  // The modulo keeps the numbers within 0 to 255, so the 300 lines are valid and the limit on the
  // number of colours is what is tested.
  for (int i = 0; i < 300; ++i) many += std::to_string(i % 256) + " 0 0 0\n";
  const std::string long_name(600, 'n');
  // 498 letters and one two-byte character make 500 bytes. The limit of 499 falls between the two
  // bytes of that character, so the reader has to drop it whole and keep 498.
  const std::string accented = std::string(498, 'a') + "\xC3\xA9";
  struct Case {
    const char* what;
    std::string text;
    Status status;
    uint32_t count;
    uint8_t id;
    const char* name;
  };
  // The expected 42 and "def" are the values the record holds before the read; they survive where
  // the text gives no usable identifier or name. Colours read before a bad line stay counted, so
  // "three numbers" ends damaged with a count of 1.
  const Case cases[] = {
      {"named colours and a flag", head + "ID=7\n255 200 16 16 =red ink\n1 2 3 4 5\n", STATUS_OK, 2, 7, "def"},
      {"identifier out of range", head + "ID=300\n1 2 3 4\n", STATUS_OK, 1, 42, "def"},
      {"identifier with blanks", head + "ID=  9 rest\n1 2 3 4\n", STATUS_OK, 1, 9, "def"},
      {"palette name", head + "NAME=Skin tones\n\n1 2 3 4\n", STATUS_OK, 1, 42, "Skin tones"},
      {"three numbers", head + "1 2 3 4\n1 2 3\n", STATUS_DAMAGED, 1, 42, "def"},
      {"a number of 256", head + "1 2 256 4\n", STATUS_DAMAGED, 0, 42, "def"},
      {"a letter", head + "1 2 x 4\n", STATUS_DAMAGED, 0, 42, "def"},
      {"300 colours", many, STATUS_OK, 256, 42, "def"},
      {"comments and blank lines", head + "# c\n\t\n1 2 3 4\n; c\n! c\n  5 6 7 8\n", STATUS_OK, 2, 42, "def"},
      {"carriage returns", "TAMLO COLORS\r\rID=4\r1 2 3 4\r\n5 6 7 8", STATUS_OK, 2, 4, "def"},
      {"no colour", head + "ID=4\n", STATUS_DAMAGED, 0, 4, "def"},
      {"not a palette", "TAMLO COLOUR\n1 2 3 4\n", STATUS_DAMAGED, 0, 42, "def"},
      {"ID after the first colour", head + "1 2 3 4\nID=5\n", STATUS_DAMAGED, 1, 42, "def"},
  };
  for (const Case& c : cases) {
    auto* r = static_cast<PaletteLoadRecord*>(std::calloc(1, sizeof(PaletteLoadRecord)));
    r->id = 42;
    std::strcpy(r->name, "def");
    EXPECT_EQ(palette_read_text(c.text, r), c.status) << c.what;
    EXPECT_EQ(r->count, c.count) << c.what;
    EXPECT_EQ(r->id, c.id) << c.what;
    EXPECT_STREQ(r->name, c.name) << c.what;
    // Frees what the read attached to the record; the record itself was allocated by the test and
    // is freed separately.
    palette_text_blocks_free(r);
    std::free(r);
  }
  auto* r = static_cast<PaletteLoadRecord*>(std::calloc(1, sizeof(PaletteLoadRecord)));
  ASSERT_EQ(palette_read_text(head + "255 200 16 16 =red ink\n1 2 3 4 5 6\n9 9 9 9 =" + long_name +
                                  "\n8 8 8 8 =" + accented + "\n",
                              r),
            STATUS_OK);
  // The first number is the top byte: 255 200 16 16 becomes FF C8 10 10.
  EXPECT_EQ(r->colours[0], 0xFFC81010u);
  EXPECT_STREQ(r->names[0], "red ink");
  EXPECT_EQ(r->flags[1], 6) << "the last number counts";
  // A colour without a name has a null pointer, not an empty string.
  EXPECT_EQ(r->names[1], nullptr);
  EXPECT_EQ(std::string(r->names[2]), long_name.substr(0, 499));
  EXPECT_EQ(std::string(r->names[3]), std::string(498, 'a')) << "no character cut in two";
  palette_text_blocks_free(r);
  std::free(r);
}

// What the caller of a palette load received.
struct PaletteSeen {
  // Gathered over the callbacks of one load, one status per reported file, and reset before each
  // case.
  std::vector<Status> statuses;
  std::vector<uint8_t> ids;
  std::vector<uint32_t> first_colours;
};
PaletteSeen g_palette_seen;

void palette_caller(FileRequest* request, int32_t status) {
  g_palette_seen.statuses.push_back(status);
  if (status == 0) {
    // On success the request's result points to the palette record for the length of the call, in
    // place of the list of file names. The values are copied out here, and on failure the result
    // is not touched.
    auto* r = reinterpret_cast<PaletteLoadRecord*>(request->result);
    g_palette_seen.ids.push_back(r->id);
    g_palette_seen.first_colours.push_back(r->colours[0]);
  }
}

TEST(PaletteText, SeveralSelectedFilesReachTheCallerWithIdentifiersCountingUp) {
  char folder[] = "/tmp/tamlo_palette_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  // Saving a chunk writes the file that loads back.
  FileRequest save;
  file_request_init(&save);
  std::snprintf(save.folder, sizeof save.folder, "%s", folder);
  std::snprintf(save.name, sizeof save.name, "a.txt");
  const Bytes chunk = palette_chunk(1, {{255, 1, 2, 3, 0}}, "", {""});
  // The save expects the chunk's length as a size_t directly in front of the chunk's bytes. The
  // block is handed over with the request; the test does not free it.
  auto* data = static_cast<uint8_t*>(std::malloc(sizeof(size_t) + chunk.size()));
  size_t n = chunk.size();
  std::memcpy(data, &n, sizeof n);
  std::memcpy(data + sizeof n, chunk.data(), n);
  save.data = data;
  palette_save(&save, 0);
  std::ofstream(std::string(folder) + "/b.txt") << "TAMLO COLORS\n\n2 2 2 2\n";
  std::ofstream(std::string(folder) + "/c.txt") << "TAMLO COLORS\n\n3 3 3 3\n";
  std::ofstream(std::string(folder) + "/bad.txt") << "TAMLO COLORS\n\n3 3 3\n";
  struct Case {
    const char* what;
    std::vector<const char*> names;
    std::vector<Status> statuses;
    std::vector<uint8_t> ids;
  };
  // The record starts at identifier 10, and each loaded palette raises the next one by 1. An ID=
  // line resets the counting: a.txt gives 1, so the two files after it become 2 and 3. The first
  // file that fails is reported and ends the list, so c.txt after bad.txt brings no third status.
  const Case cases[] = {
      {"three files", {"a.txt", "b.txt", "c.txt"}, {0, 0, 0}, {1, 2, 3}},  // a.txt says ID=1
      {"files without ID= lines", {"b.txt", "c.txt", "b.txt"}, {0, 0, 0}, {10, 11, 12}},
      {"a bad file stops the list", {"b.txt", "bad.txt", "c.txt"}, {0, 1004}, {10}},
      {"a missing file", {"none.txt", "b.txt"}, {1008}, {}},
  };
  for (const Case& c : cases) {
    g_palette_seen = PaletteSeen{};
    FileRequest r;
    file_request_init(&r);
    std::snprintf(r.folder, sizeof r.folder, "%s", folder);
    std::vector<char*> list;
    for (const char* name : c.names) list.push_back(const_cast<char*>(name));
    // A null pointer ends the list of names.
    list.push_back(nullptr);
    // Allocated with calloc and passed on in the request's data. The load leaves that pointer
    // null, and the test does not use the record again.
    auto* record = static_cast<PaletteLoadRecord*>(std::calloc(1, sizeof(PaletteLoadRecord)));
    record->done = palette_caller;
    record->id = 10;
    r.data = record;
    r.result = list.data();
    palette_load(&r, 0);
    EXPECT_EQ(g_palette_seen.statuses, c.statuses) << c.what;
    EXPECT_EQ(g_palette_seen.ids, c.ids) << c.what;
    EXPECT_EQ(r.result, list.data()) << c.what << ": the result is restored";
    EXPECT_EQ(r.data, nullptr) << c.what;
  }
  std::system((std::string("rm -rf ") + folder).c_str());
}

}  // namespace
