/*
 * Checks how window settings are saved to var/wcnf and handed back. Saving asks each registered
 * class for a chunk by calling its handler with null; loading calls the handler of the class whose
 * tag a chunk carries, with the chunk and two screen factors. Two test classes stand at the ends
 * of this path, one keeping data and recording what returns in seen(), the other keeping nothing.
 * They are registered after init_file, because the expected file order depends on it. The last
 * test calls the file module's own handler directly, without a file.
 */
#include "files/settings_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "files/file_chunk.h"
#include "files/file_module.h"
#include "files_test_support.h"
#include "foundation/class_registry.h"
#include "foundation/handle_memory.h"
#include "gui/graf_settings.h"
#include "tests/support/fresh_process.h"
#include "tests/support/log_capture.h"

namespace {

struct Seen {
  std::string chunk;  // the bytes of the handed chunk, up to 40
  int32_t sx, sy;
};
std::vector<Seen>& seen() {
  static std::vector<Seen> s;
  return s;
}
uint8_t g_out[300];

// Plays both directions. With a chunk it records 40 bytes whatever the chunk's length, so tests
// can see that zeros follow the data. With null it offers four bytes, length byte 3, and leaves
// the tag bytes zero; the saved file is still expected to read TSTA, so the tag comes from the
// saving side.
uint8_t* keeper(uint8_t* chunk, int32_t sx, int32_t sy) {
  if (chunk) {
    seen().push_back({std::string(reinterpret_cast<char*>(chunk), 40), sx, sy});
    return chunk;
  }
  g_out[4] = 3;
  std::memcpy(g_out + 5, "abcd", 4);
  return g_out;
}

// Returns null when asked to save, which means that the class has nothing to keep; no TSTB chunk
// may appear in the file.
uint8_t* silent(uint8_t* chunk, int32_t, int32_t) { return chunk; }

ClassRecord g_keeper, g_silent;

void classes_register() {
  g_keeper = ClassRecord{};
  g_keeper.tag = make_tag("TSTA");
  g_keeper.base = make_tag("BASE");
  g_keeper.handler = reinterpret_cast<ClassHandler>(keeper);
  g_keeper.descriptor = "";
  class_register(nullptr, &g_keeper);
  g_silent = g_keeper;
  // The copy was taken from a record already in the registry, so its links are cleared before it
  // is registered as an entry of its own.
  g_silent.next = g_silent.previous = nullptr;
  g_silent.link = nullptr;
  g_silent.tag = make_tag("TSTB");
  g_silent.handler = reinterpret_cast<ClassHandler>(silent);
  class_register(nullptr, &g_silent);
}

// Builds the 12-byte file head: the tag, width and height with the high byte first, then the four
// layout bytes. 800 x 600 becomes 03 20 02 58.
std::string head(uint16_t w, uint16_t h) {
  std::string s = "WCNF";
  s += char(w >> 8);
  s += char(w & 0xFF);
  s += char(h >> 8);
  s += char(h & 0xFF);
  s += char(2);
  s += "xyz";
  return s;
}

// The length byte holds the size minus one, so 1 to 256 data bytes can be expressed; data must not
// be empty.
std::string chunk(const char* tag, const std::string& data) {
  std::string s = tag;
  s += char(data.size() - 1);
  return s + data;
}

}  // namespace

// Factors are eighths of present size over saved size: 960 against 1920 gives 4, and equal sizes
// give 8. Results below 2 are raised to 2, as for 100 against 1920, and a saved size of 0 counts
// as unchanged.
TEST(SettingsFile, ScreenFactors) {
  EXPECT_EQ(screen_factor(960, 1920), 4);
  EXPECT_EQ(screen_factor(540, 1080), 4);
  EXPECT_EQ(screen_factor(7680, 1920), 32);
  EXPECT_EQ(screen_factor(100, 1920), 2);
  EXPECT_EQ(screen_factor(1920, 1920), 8);
  EXPECT_EQ(screen_factor(800, 0), 8);
}

TEST(SettingsFile, SavedChunksComeBackToTheirClasses) {
  run_in_fresh_process([] {
    Problems p;
    LogCapture log;
    std::string root = data_tree_use();
    std::string path = root + "/var/wcnf";
    uint8_t record[16] = {0, 0, 0, 0, 0, 0, 0, 0, 2, 'x', 'y', 'z'};
    // Without a class that keeps something no file is made.
    p.expect(init_mem() == STATUS_OK, "init_mem");
    save_settings_file(record);
    p.expect(access(path.c_str(), F_OK) != 0, "file made without chunks");
    exit_mem();
    p.expect(init_file() == STATUS_OK, "init_file");
    classes_register();
    save_settings_file(record);
    // Newest class first; without a display the screen counts as 800 x 600.
    std::string expected = head(800, 600) + chunk("TSTA", "abcd") + "FILE";
    // Compares the beginning only; the contents of the FILE chunk are left open.
    p.expect(text_file_read(path).rfind(expected, 0) == 0, "saved bytes");
    const uint8_t* loaded = load_settings_file(nullptr, nullptr);
    p.expect(loaded && loaded[8] == 2, "layout record");
    p.expect(seen().size() == 1 && seen()[0].chunk.substr(0, 10) == "TSTA\3abcd" + std::string(1, 0),
             "chunk handed on");
    p.expect(seen().size() == 1 && seen()[0].sx == 8 && seen()[0].sy == 8, "factors");
    exit_file();
    return p.text;
  });
}

TEST(SettingsFile, LargeTruncatedAndForeignFiles) {
  run_in_fresh_process([] {
    Problems p;
    LogCapture log;
    std::string root = data_tree_use();
    p.expect(init_file() == STATUS_OK, "init_file");
    classes_register();
    std::string path = root + "/var/wcnf";
    // Chunks past the first 8 KB are read too; a chunk is handed on within its length only.
    std::string body;
    while (body.size() < 9000) body += chunk("ZZZZ", std::string(200, 'q'));
    text_file_write(path, head(1600, 1200) + body + chunk("TSTA", "ab") + chunk("TSTA", "cd"));
    int32_t sx = 0, sy = 0;
    p.expect(load_settings_file(&sx, &sy) != nullptr, "large file");
    // The file was saved at 1600 x 1200 and the screen counts as 800 x 600, so both factors are 8
    // / 2 = 4.
    p.expect(sx == 4 && sy == 4, "factors " + std::to_string(sx) + " " + std::to_string(sy));
    p.expect(seen().size() == 2, "two chunks after 8 KB: " + std::to_string(seen().size()));
    if (seen().size() == 2)
      p.expect(seen()[0].chunk.substr(0, 12) == std::string("TSTA\1ab") + std::string(5, 0),
               "chunk within its length");
    // A truncated last chunk is ignored, the ones before it used.
    seen().clear();
    // The length byte 0x20 promises 33 data bytes, but only the five of "short" follow.
    text_file_write(path, head(800, 600) + chunk("TSTA", "ab") + "TSTA\x20" + "short");
    p.expect(load_settings_file(nullptr, nullptr) != nullptr, "truncated file");
    p.expect(seen().size() == 1, "truncated tail handed on");
    // Foreign, short and cut-off-head files give nothing and call no class.
    seen().clear();
    for (const std::string& text : {std::string("XXXX") + head(800, 600).substr(4),
                                    std::string("WCNF\0", 5), head(800, 600).substr(0, 10)}) {
      text_file_write(path, text);
      p.expect(load_settings_file(nullptr, nullptr) == nullptr, "unusable file accepted");
    }
    p.expect(seen().empty(), "callback for an unusable file");
    exit_file();
    return p.text;
  });
}

TEST(SettingsFile, FileChunkLengthsAndRoundTrip) {
  run_in_fresh_process([] {
    Problems p;
    data_tree_use();
    p.expect(init_file() == STATUS_OK, "init_file");
    FileModuleState* s = file_state();
    // The first two members are the text lengths to store: t for sequence_pattern and pattern_path
    // for settings_path.
    struct Case {
      size_t t, pattern_path;
      uint32_t length;
      bool tail;  // position pair and answers byte present
    };
    // With the six-byte tail and no path, L is 46 + t: 14 gives 60 and 207 gives 253. Without the
    // tail it is 40 + t, so 208 gives 248. A pattern of 216 would need 256, more than the length
    // byte holds, and is left out. Lengths 100 and 110 fit together only without the tail.
    const Case cases[] = {
        {216, 0, 46, true}, {210, 10, 250, false}, {100, 110, 251, false},
        {14, 0, 60, true},  {207, 20, 253, true},  {208, 20, 248, false},
    };
    for (const Case& c : cases) {
      std::string tag = std::to_string(c.t) + "/" + std::to_string(c.pattern_path);
      std::memset(s->sequence_pattern, 'a', c.t);
      s->sequence_pattern[c.t] = 0;
      std::memset(s->settings_path, 'b', c.pattern_path);
      s->settings_path[c.pattern_path] = 0;
      s->answers = 0x9;
      uint8_t* chunk = file_chunk(nullptr, 8, 8);
      p.expect(chunk[4] == c.length, tag + ": L " + std::to_string(chunk[4]));
      uint8_t copy[262] = {};
      // A chunk occupies L + 6 bytes: four for the tag, one for the length and L + 1 of data. The
      // largest is 261, which the 262-byte copy can hold.
      std::memcpy(copy, chunk, chunk[4] + 6u);
      // Clearing the byte first means that 0x9 can come back only from the chunk.
      s->answers = 0;
      file_chunk(copy, 8, 8);
      p.expect((s->answers == 0x9) == c.tail, tag + ": answers byte");
    }
    // Placements come back rescaled: coordinates towards zero, sizes as products.
    s->selector = {-101, 50, 640, 480};
    s->dialog = {kNotSet, kNotSet, kNotSet, kNotSet};
    s->selector_second = {10, 10, 100, 100};
    uint8_t copy[262] = {};
    uint8_t* chunk = file_chunk(nullptr, 8, 8);
    std::memcpy(copy, chunk, chunk[4] + 6u);
    s->selector = s->selector_second = {0, 0, 0, 0};
    file_chunk(copy, 4, 12);
    // Factors 4 and 12 halve the horizontal values and multiply the vertical ones by 1.5: -101 * 4
    // / 8 is -50.5, cut to -50, and 480 * 12 / 8 is 720.
    p.expect(s->selector.left == -50 && s->selector.top == 75 && s->selector.width == 320 &&
                 s->selector.height == 720,
             "rescaled selector");
    p.expect(s->dialog.width == kNotSet, "unset dialog stays unset");
    // An older chunk with L = 22 gives the first two rectangles only.
    copy[4] = 22;
    s->selector = s->selector_second = {0, 0, 0, 0};
    file_chunk(copy, 8, 8);
    p.expect(s->selector.width == 640 && s->selector_second.width == 0, "older chunk");
    exit_file();
    return p.text;
  });
}
