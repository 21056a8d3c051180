// Movie settings files on a private movie database: what the writer puts into the file is read
// back by an independent struct parser (its CRC-16 checked with binascii.crc_hqx). Loading them
// through the Movies dialog is tested with the program (tests/program/movie_settings_load_test.cpp).
#include "tests/windows/level/scene_dialog_fixture.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "foundation/crc16.h"
#include "scene/movie_record.h"
#include "tests/support/movie_settings_files.h"
#include "tests/support/source_paths.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Each test saves the fixture's movie, then checks the raw bytes for size and signature and the
// parser's text lines for the field values.
class MovieSettingsFileTest : public SceneDialogFixture {
 protected:
  void SetUp() override {
    SceneDialogFixture::SetUp();
    // A fatal failure inside the base SetUp only returns from that function, so without this check
    // the body would carry on with a half-built fixture.
    ASSERT_FALSE(HasFatalFailure());
    folder_ = (data_root() + "/") + "settings";
    mkdir(folder_.c_str(), 0775);
  }
  std::string path_of(const std::string& name) const { return folder_ + "/" + name; }
  // Writes the movie's record through the save request's completion, as a chosen file.
  void save(MovieRecord* m, const std::string& name) { movie_settings_write(m, folder_, name); }
  // A file that can't be opened gives an empty vector, so a failed save shows up as a size
  // mismatch.
  Bytes bytes(const std::string& name) const {
    std::ifstream in(path_of(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  void write(const std::string& name, const Bytes& b) const {
    std::ofstream(path_of(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  }
  // The independent parser's lines, or its complaint.
  std::vector<std::string> parsed(const std::string& name) const {
    const std::string out = path_of(name) + ".txt";
    // The parser's error output goes into the same text file, so its complaint reaches the test's
    // failure message.
    const std::string command = "python3 '" + source_path("tests/windows/level/movie_settings_parse.py") +
                                "' '" + path_of(name) + "' > '" + out + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Put in front of any output, so a failed run can't match an expected header even if the
    // parser printed good lines first.
    if (status != 0) lines.insert(lines.begin(), "parser failed");
    return lines;
  }
  // Builds the twelve header fields in the parser's order from the live record; only length, flags
  // and gamma count come from the caller. The int() casts print small fields as numbers, not
  // characters.
  static std::string header_lines(uint32_t length, uint32_t flags, const MovieRecord* m, uint32_t count) {
    std::ostringstream s;
    s << "length " << length << "|flags " << flags << "|rate " << m->frame_rate << "|width "
      << m->width << "|height " << m->height << "|aspect " << m->aspect << "|sharpness "
      << int(m->render[0]) << "|options " << int(m->render[1]) << "|unfocus " << int(m->render[2])
      << "|noise " << int(m->render[3]) << "|interlace " << int(m->version[3]) << "|gamma_count "
      << count;
    return s.str();
  }
  // Joins at most n lines with bars; a count above the number of lines, such as 100, takes them
  // all, so surplus parser output fails the comparison too.
  static std::string joined(const std::vector<std::string>& lines, size_t n) {
    std::string s;
    for (size_t i = 0; i < n && i < lines.size(); ++i) s += (i ? "|" : "") + lines[i];
    return s;
  }

  std::string folder_;
};

TEST_F(MovieSettingsFileTest, ADefaultMovieGives32BytesAndTheParserReadsTheHeader) {
  save(movie, "plain.movs");
  const Bytes b = bytes("plain.movs");
  ASSERT_EQ(b.size(), 32u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 8), "ZEMBMOVS");
  EXPECT_EQ(joined(parsed("plain.movs"), 100), header_lines(32, 0, movie, 0));
}

TEST_F(MovieSettingsFileTest, OnlyTheGammaFlagWordDifferingGivesAOneByteBlock) {
  // Only the flag word departs from the initial record, so no curve is written: 32 header bytes
  // plus 1 flag byte make 33, and the gamma count is 1.
  GammaRecord gamma;
  gamma_record_init(&gamma);
  gamma.flags = kGammaMovieOwn;
  ASSERT_EQ(movie_set_gamma(movie, &gamma), STATUS_OK);
  save(movie, "flag.movs");
  EXPECT_EQ(bytes("flag.movs").size(), 33u);
  EXPECT_EQ(joined(parsed("flag.movs"), 100),
            header_lines(33, kMovieSettingsGamma, movie, 1) + "|gamma_flags 32");
}

TEST_F(MovieSettingsFileTest, EveryPartIsWrittenAsTheLayoutSaysAndTheCrcsAreXmodem) {
  movie_fill(movie);
  save(movie, "full.movs");
  const std::vector<std::string> lines = parsed("full.movs");
  // The sum is 104. Two curves of ten values take 20, each list name takes its letters plus one
  // byte (ann and bob 8, carl 5), and each record takes 10 bytes plus its payload of 4 or 8.
  const uint32_t length = 32 + 1 + 20 + 8 + 5 + 5 + (10 + 4) + (10 + 8) + 1;
  std::vector<std::string> expected = {
      "gamma_flags 33", "curve 0 0,128,255,0,128,255,0,128,255,0",
      "curve 1 20,128,255,0,128,255,0,128,255,99", "list owners ann bob", "list readers carl",
      "list disabled dora", "record P 101 17 70616765", "record + 1 17 74656d706c617465"};
  // Must stop the test here, since the iterator twelve lines in would otherwise run past the end.
  ASSERT_GE(lines.size(), 12u) << joined(lines, 100);
  EXPECT_EQ(joined(lines, 12), header_lines(length, 0x1F, movie, 3));
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 12, lines.end()), expected);
  // 0x31C3 is the standard XMODEM check value for these nine digits.
  EXPECT_EQ(crc16_buffer("123456789", 9), 0x31C3);
}

}  // namespace
