// The format presets written and read back through the file request's completion callback.
#include "windows/settings_record_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/file_requests.h"
#include "files/settings_records.h"
#include "foundation/byte_order.h"
#include "tests/files/presets_request.h"
#include "tests/windows/program_windows_fixture.h"

namespace {

using presets_request::fill;

// Each case points a file request at values.fdef in its own folder, calls the completion callback
// directly without a dialog, and checks the request hanging from its data pointer.
class PresetsFileTest : public ProgramWindowsFixture {
 protected:
  void SetUp() override {
    ProgramWindowsFixture::SetUp();
    folder_ = case_folder_;
  }
  // The presets request only borrows outer through data, so outer must outlive the callback; the
  // save flag alone picks writing over reading.
  void request_for(FileRequest* presets, FileRequest* outer, bool save) {
    std::memset(presets, 0, sizeof *presets);
    std::strcpy(presets->folder, folder_.c_str());
    std::strcpy(presets->name, "values.fdef");
    presets->data = outer;
    presets->flags = save ? kRequestSave : 0;
  }
  // A file that can't be opened gives an empty vector, so callers check the size before indexing.
  std::vector<uint8_t> bytes() {
    std::ifstream in(folder_ + "/values.fdef", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::string folder_;
};

TEST_F(PresetsFileTest, SavedPresetsLoadIntoAnotherRequest) {
  char pattern_a[501] = "<F>_<000>", pattern_b[501] = "";
  FileRequest a, b, presets;
  fill(&a, pattern_a);
  fill(&b, pattern_b);
  a.flags = 0x20 | 0x40 | 0x800;
  file_request_rate_set(&a, 48000);
  // Three packed fields: 90 in the low byte, 9 from bit 10 and 3 from bit 14, read back separately
  // below.
  a.mode_word = 90 | (9 << 10) | (3 << 14);
  request_for(&presets, &a, true);
  format_presets_file(&presets, 0);
  std::vector<uint8_t> file = bytes();
  ASSERT_GE(file.size(), 12u + 16u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 8), "ZEMBFDEF");
  // The length counts only what follows the 12-byte header: eight tag bytes and the big-endian
  // length itself.
  EXPECT_EQ(be32_read(file.data() + 8), file.size() - 12);

  b.flags = 0x20 | 0x40;
  request_for(&presets, &b, false);
  format_presets_file(&presets, 0);
  EXPECT_EQ(file_request_rate(&b), 48000u);
  // 0x800 was set only on a, so b can have got it only from the file.
  EXPECT_EQ(b.flags, 0x20u | 0x40u | 0x800u);
  EXPECT_EQ(b.mode_word & 0xFF, 90);
  EXPECT_EQ((b.mode_word >> 10) & 15, 9);
  EXPECT_EQ(b.mode_word >> 14, 0);  // a fourth render choice is not offered here
  EXPECT_STREQ(pattern_b, "<F>_<000>");

  // A cancelled request or one without an owner touches nothing.
  std::strcpy(pattern_b, "kept");
  // The file is still valid and data still points to b, so only the cancelled status keeps the
  // saved pattern from replacing "kept".
  format_presets_file(&presets, kRequestCancelled);
  presets.data = nullptr;
  format_presets_file(&presets, 0);
  EXPECT_STREQ(pattern_b, "kept");
}

TEST_F(PresetsFileTest, ForeignOrDamagedFilesLeaveTheRequestAlone) {
  // length is what the header claims, actual the count of zero bytes that really follow.
  auto write = [&](const std::string& kind, uint32_t length, uint32_t actual) {
    std::vector<uint8_t> data(12 + actual, 0);
    std::memcpy(data.data(), "ZEMB", 4);
    std::memcpy(data.data() + 4, kind.data(), 4);
    be32_write(data.data() + 8, length);
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // callback reads it.
    std::ofstream(folder_ + "/values.fdef", std::ios::binary)
        .write(reinterpret_cast<char*>(data.data()), std::streamsize(data.size()));
  };
  struct Case {
    const char* kind;
    uint32_t length, actual;
  };
  // In turn: a body too short, one too long, a foreign kind with a 16-byte body, and a header
  // claiming 40 bytes where 20 follow.
  for (const Case& c : {Case{"FDEF", 15, 15}, Case{"FDEF", 1001, 1001}, Case{"MGMA", 16, 16},
                        Case{"FDEF", 40, 20}}) {
    write(c.kind, c.length, c.actual);
    char pattern[501] = "kept";
    FileRequest outer, presets;
    fill(&outer, pattern);
    // A nonzero marker, since a value taken from the zero-filled body would overwrite it visibly.
    outer.mode_word = 77;
    request_for(&presets, &outer, false);
    format_presets_file(&presets, 0);
    EXPECT_EQ(outer.mode_word, 77) << c.kind << " " << c.length;
    EXPECT_STREQ(pattern, "kept");
  }
}

}  // namespace
