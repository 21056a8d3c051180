// The x-sheet module's save-format lists and its settings chunk 'SHGU': lists built from the
// registered handlers in registration order and capped, the chunk written and read back, positions
// scaled to another screen, chunks cut short by their length byte read only as far as they reach,
// and an independent decoder of the written bytes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/class_registry.h"
#include "tests/support/source_paths.h"
#include "windows/xsheet/shgui_module.h"

namespace {

Tag tag_from(const char* t) {
  return Tag(uint8_t(t[0])) << 24 | Tag(uint8_t(t[1])) << 16 | Tag(uint8_t(t[2])) << 8 | uint8_t(t[3]);
}

// A save handler of the given capabilities, registered under 'FHND' as long as it lives.
struct FakeSaver {
  FileHandler handler{};
  ClassRecord record{};
  FakeSaver(const char* tag, uint32_t capabilities, const char* extensions) {
    handler.tag = tag_from(tag);
    handler.capabilities = capabilities;
    handler.extensions = extensions;
    record.tag = tag_from(tag);
    record.base = kHandlerBase;
    record.handler = reinterpret_cast<ClassHandler>(const_cast<char*>(tag));
    record.descriptor = &handler;
  }
};

constexpr uint32_t kSave = 0x200000, kPicture = 0x40, kSound = 0x80, kMover = 0x100, kMorph = 0x200;

// The lists are built from the test's own savers alone: the file handlers of the started program
// step aside for the case, and come back in their order, with the program's lists built again
// and its settings as they were, when it ends.
class ShguiSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (ClassSlot* slot = class_find(kHandlerBase))
      for (ClassRecord* r = slot->head; r; r = r->next) program_handlers_.insert(program_handlers_.begin(), r);
    for (ClassRecord* r : program_handlers_) class_unregister(r);
    program_settings_ = settings();
    savers_.reserve(32);
    add("TIFF", kSave | kPicture, "tif tiff");
    add("PNG ", kSave | kPicture | 0x100000, "png");
    add("WAVE", kSave | kSound, "wav");
    add("MOVR", kSave | kMover, "mov");
    add("MRPH", kSave | kMorph, "mrp");
    for (FakeSaver& s : savers_) ASSERT_EQ(class_register(nullptr, &s.record), STATUS_OK);
    format_menu_build();
  }
  void TearDown() override {
    for (FakeSaver& s : savers_) class_unregister(&s.record);
    for (ClassRecord* r : program_handlers_) EXPECT_EQ(class_register(nullptr, r), STATUS_OK);
    format_menu_build();
    settings() = program_settings_;
  }
  void add(const char* tag, uint32_t capabilities, const char* extensions) {
    savers_.emplace_back(tag, capabilities, extensions);
  }
  static ShguiSettings& settings() { return shgui_state()->settings; }
  // The chunk the module writes now, L + 6 bytes long.
  static std::vector<uint8_t> written() {
    const uint8_t* out = shgui_settings_chunk(nullptr, 8, 8);
    return std::vector<uint8_t>(out, out + out[4] + 6);
  }
  // Reads a chunk as the layout file hands it over: in a zero-filled buffer of 262 bytes.
  static void read(const std::vector<uint8_t>& chunk, int32_t h = 8, int32_t v = 8) {
    uint8_t copy[262] = {};
    std::memcpy(copy, chunk.data(), std::min<size_t>(chunk.size(), sizeof copy));
    shgui_settings_chunk(copy, h, v);
  }
  // Values that differ from a first run in every field.
  static void fill(ShguiSettings& s) {
    s.rect[0] = -35;
    s.rect[1] = 120;
    s.rect[2] = 900;
    s.rect[3] = 700;
    s.side_width_plus1 = 241;
    s.advance = -7;
    s.step = 3;
    s.flags = kShguiAdvanceOn | kShguiInsertLow | kShguiEnabledOnly | kShguiKept;
    s.item_formats[0] = 2;  // PNG
    s.item_formats[1] = 1;  // WAVE
    s.item_formats[2] = 1;  // MOVR
    s.item_formats[3] = 1;  // MRPH
    s.saver_format = 1;     // TIFF
    s.props_size[0] = 400;
    s.props_size[1] = 300;
    s.props_offset[0] = -20;
    s.props_offset[1] = 15;
    s.memory[0][0] = 11;
    s.memory[0][1] = 12;
    s.memory[1][0] = 21;
    s.memory[1][1] = 22;
    std::snprintf(s.saver_path, sizeof s.saver_path, "/home/anim/frames");
  }
  std::vector<FakeSaver> savers_;
  std::vector<ClassRecord*> program_handlers_;  // oldest first
  ShguiSettings program_settings_{};
};

TEST_F(ShguiSettingsTest, ListsFollowRegistrationOrderAndCapabilities) {
  const ShguiState* st = shgui_state();
  const ShguiFormatList& pictures = st->lists[kShguiPictures];
  ASSERT_EQ(pictures.count, 3);
  EXPECT_EQ(pictures.tags[0], 0u);
  EXPECT_STREQ(pictures.extensions[0], "");
  EXPECT_EQ(pictures.capabilities[0], 0xFFFBEFFFu);
  EXPECT_EQ(pictures.tags[1], make_tag("TIFF"));
  EXPECT_EQ(pictures.tags[2], make_tag("PNG "));
  EXPECT_STREQ(pictures.names[2], "PNG ");
  EXPECT_EQ(pictures.names[3], nullptr);
  EXPECT_EQ(st->lists[kShguiSounds].count, 2);
  EXPECT_EQ(st->lists[kShguiMovers].tags[1], make_tag("MOVR"));
  EXPECT_EQ(st->lists[kShguiMorphs].tags[1], make_tag("MRPH"));
  // The item list has no "By extension" and takes none of these.
  EXPECT_EQ(st->lists[kShguiItems].count, 0);
  EXPECT_EQ(format_index_by_tag(&pictures, 0), 0);
  EXPECT_EQ(format_index_by_tag(&pictures, make_tag("WAVE")), -1);
}

TEST_F(ShguiSettingsTest, ListsStopAtTheirLimitAndLoadersGiveExtensions) {
  char tags[24][5];
  for (int i = 0; i < 20; ++i) {
    std::snprintf(tags[i], sizeof tags[i], "P%03d", i);
    add(tags[i], kSave | kPicture, "x");
  }
  // Item savers: the whole-item pair, a plain picture-kind item saver, and all kinds.
  add("ITM1", kSave | 0x40020, "i1");
  add("ITM2", kSave | 0x20, "i2");
  add("ITM3", kSave | 0x3e0, "i3");
  add("ITM4", kSave | 0x20, "i4");
  add("LOAD", 0x100000 | 0x40, "ld");
  for (size_t i = 5; i < savers_.size(); ++i) ASSERT_EQ(class_register(nullptr, &savers_[i].record), STATUS_OK);
  format_menu_build();
  const ShguiState* st = shgui_state();
  // "By extension" and 18 handlers: TIFF, PNG and the first 16 of the new ones.
  EXPECT_EQ(st->lists[kShguiPictures].count, 19);
  EXPECT_EQ(st->lists[kShguiPictures].tags[18], make_tag("P015"));
  EXPECT_EQ(st->lists[kShguiPictures].names[19], nullptr);
  const ShguiFormatList& items = st->lists[kShguiItems];
  ASSERT_EQ(items.count, 3);
  EXPECT_EQ(items.tags[0], make_tag("ITM1"));
  EXPECT_EQ(items.tags[2], make_tag("ITM3"));
  // The loaders of an item kind: PNG (it also loads) and LOAD; the ITM3 saver loads nothing.
  std::vector<std::string> loads;
  for (int i = 0; st->load_extensions[i]; ++i) loads.push_back(st->load_extensions[i]);
  EXPECT_EQ(loads, (std::vector<std::string>{"png", "ld"}));
}

TEST_F(ShguiSettingsTest, AChunkReadsBackAsWritten) {
  fill(settings());
  const ShguiSettings before = settings();
  const std::vector<uint8_t> chunk = written();
  EXPECT_EQ(chunk[4], 51 + std::strlen(before.saver_path) + 1);
  shgui_settings_reset(&settings());
  read(chunk);
  const ShguiSettings& s = settings();
  EXPECT_EQ(std::vector<int32_t>(s.rect, s.rect + 4), std::vector<int32_t>(before.rect, before.rect + 4));
  EXPECT_EQ(s.side_width_plus1, 241);
  EXPECT_EQ(s.advance, -7);
  EXPECT_EQ(s.step, 3);
  EXPECT_EQ(s.flags, before.flags);
  EXPECT_EQ(std::vector<int32_t>(s.item_formats, s.item_formats + 4), (std::vector<int32_t>{2, 1, 1, 1}));
  EXPECT_EQ(s.saver_format, 1);
  EXPECT_EQ(s.props_size[0], 400);
  EXPECT_EQ(s.props_size[1], 300);
  EXPECT_EQ(s.props_offset[0], -20);
  EXPECT_EQ(s.props_offset[1], 15);
  EXPECT_EQ(s.memory[0][1], 12);
  EXPECT_EQ(s.memory[1][0], 21);
  EXPECT_EQ(s.memory[1][1], 22);
  EXPECT_STREQ(s.saver_path, "/home/anim/frames");
}

// Written on a screen twice as wide: the positions come back at half their horizontal size.
TEST_F(ShguiSettingsTest, PositionsScaleToThePresentScreen) {
  fill(settings());
  const std::vector<uint8_t> chunk = written();
  shgui_settings_reset(&settings());
  read(chunk, 4, 8);
  const ShguiSettings& s = settings();
  EXPECT_EQ(s.rect[0], -17);
  EXPECT_EQ(s.rect[1], 120);
  EXPECT_EQ(s.rect[2], 450);
  EXPECT_EQ(s.rect[3], 700);
  EXPECT_EQ(s.props_offset[0], -10);
  EXPECT_EQ(s.props_offset[1], 15);
}

TEST_F(ShguiSettingsTest, NothingRememberedStaysUnset) {
  shgui_settings_reset(&settings());
  const std::vector<uint8_t> chunk = written();
  EXPECT_EQ(chunk[9], 0xFF);
  EXPECT_EQ(chunk[19], 0xFF);
  EXPECT_EQ(chunk[23], 0xFF);
  fill(settings());
  read(chunk);
  EXPECT_EQ(settings().rect[0], -35);   // the stored rectangle was skipped as a whole
  EXPECT_EQ(settings().rect[2], 900);
  EXPECT_EQ(settings().props_size[0], 400);
  EXPECT_EQ(settings().memory[0][0], 11);
  EXPECT_EQ(settings().memory[1][0], 21);
  // Tags of "By extension" give entry 0.
  EXPECT_EQ(settings().item_formats[0], 0);
  EXPECT_EQ(settings().saver_format, 0);
}

TEST_F(ShguiSettingsTest, ALongSaverPathIsStoredEmptyAndTheTagAfterItStillReads) {
  fill(settings());
  std::memset(settings().saver_path, 'p', 204);
  settings().saver_path[204] = 0;
  const std::vector<uint8_t> chunk = written();
  EXPECT_EQ(chunk[4], 52);
  EXPECT_EQ(chunk[48], 0);
  shgui_settings_reset(&settings());
  read(chunk);
  EXPECT_STREQ(settings().saver_path, "");
  EXPECT_EQ(settings().saver_format, 1);
  EXPECT_EQ(settings().memory[1][1], 22);
  // 203 bytes are the most a chunk keeps.
  std::memset(settings().saver_path, 'q', 203);
  settings().saver_path[203] = 0;
  const std::vector<uint8_t> longest = written();
  EXPECT_EQ(longest[4], 255);
  settings().saver_path[0] = 0;
  read(longest);
  EXPECT_EQ(std::strlen(settings().saver_path), 203u);
}

TEST_F(ShguiSettingsTest, AnUnknownTagLeavesTheChoice) {
  fill(settings());
  std::vector<uint8_t> chunk = written();
  std::memcpy(&chunk[31], "GONE", 4);
  settings().item_formats[0] = 1;
  read(chunk);
  EXPECT_EQ(settings().item_formats[0], 1);
  EXPECT_EQ(settings().item_formats[1], 1);
}

// A chunk whose length byte is smaller than its fields: each group is read only when L covers it,
// and the bytes the copy holds beyond L (zeros or stale bytes) are never taken.
TEST_F(ShguiSettingsTest, AShortChunkIsReadOnlyAsFarAsItsLengthReaches) {
  fill(settings());
  const std::vector<uint8_t> full = written();
  const int32_t path_end = 48 + int32_t(std::strlen("/home/anim/frames")) + 1;
  struct Case {
    int32_t length;
    bool flags, morph, path, pair, saver;
  };
  const Case cases[] = {
      {41, false, false, false, false, false},
      {42, true, false, false, false, false},
      {43, true, true, false, false, false},
      {path_end - 6, true, true, false, false, false},  // the terminator lies outside L
      {path_end - 5, true, true, true, false, false},
      {path_end - 2, true, true, true, false, false},
      {path_end - 1, true, true, true, true, false},
      {path_end + 2, true, true, true, true, false},
      {path_end + 3, true, true, true, true, true},
  };
  for (const Case& c : cases) {
    shgui_settings_reset(&settings());
    std::vector<uint8_t> chunk = full;  // the bytes past L stay: a reader must not take them
    chunk[4] = uint8_t(c.length);
    read(chunk);
    const ShguiSettings& s = settings();
    EXPECT_EQ(s.flags, c.flags ? full[43] : 0) << c.length;
    EXPECT_EQ(s.advance, c.flags ? -7 : 0) << c.length;
    EXPECT_EQ(s.item_formats[3], c.morph ? 1 : 0) << c.length;
    EXPECT_STREQ(s.saver_path, c.path ? "/home/anim/frames" : "") << c.length;
    EXPECT_EQ(s.memory[1][0], c.pair ? 21 : -1) << c.length;
    EXPECT_EQ(s.saver_format, c.saver ? 1 : 0) << c.length;
  }
}

// A path without its terminator inside the 256-byte field is read as none.
TEST_F(ShguiSettingsTest, AnUnterminatedPathIsReadAsNone) {
  std::vector<uint8_t> chunk(262, 'x');
  std::memcpy(chunk.data(), "SHGU", 4);
  chunk[4] = 255;
  chunk[9] = 0xFF;
  chunk[19] = 0xFF;
  chunk[23] = 0xFF;
  std::snprintf(settings().saver_path, sizeof settings().saver_path, "kept");
  read(chunk);
  EXPECT_STREQ(settings().saver_path, "");
}

// The written bytes decoded by an independent reader.
TEST_F(ShguiSettingsTest, WrittenBytesDecodeIndependently) {
  fill(settings());
  std::vector<uint8_t> chunk = written();
  std::memcpy(chunk.data(), "SHGU", 4);
  char name[] = "/tmp/shgui_chunk_XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, chunk.data(), chunk.size()), ssize_t(chunk.size()));
  close(fd);
  const std::string command =
      "/usr/bin/python3 " + source_path("tests/windows/xsheet/shgui_chunk.py") + " " + name;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[512];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0);
  unlink(name);
  EXPECT_EQ(out,
            "rect -35 120 900 700\n"
            "side 241 advance -7 step 3\n"
            "props 400 300 -20 15\n"
            "memory 11 12 21 22\n"
            "formats PNG  WAVE MOVR MRPH saver TIFF\n"
            "flags 0xe1\n"
            "path /home/anim/frames\n");
}

}  // namespace
