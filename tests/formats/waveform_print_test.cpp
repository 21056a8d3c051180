// The waveform printout: the plain-text layout of frames in columns with their marker texts,
// PostScript that Ghostscript runs and whose text holds the frame numbers, and the print command
// that receives the temporary file as its argument.
#include "formats/waveform_print.h"

#include <sys/stat.h>

#include <cstring>

#include "files/printer_output.h"
#include "foundation/charmap.h"
#include "sound/sound_markers.h"
#include "tests/formats/postscript_support.h"
#include "tests/sound/wav_test_support.h"

namespace {

class WaveformPrint : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    charmap_init(charmap_main());
    charmap_finish_order(charmap_main());
    dir_ = temp_folder("print");
  }
  PrintRequest to_file(const std::string& name, uint32_t flags) {
    PrintRequest r{};
    r.flags = kPrintToFile | flags;
    r.paper = 2;
    std::snprintf(r.command, sizeof r.command, "%s", (dir_ + "/" + name).c_str());
    return r;
  }
  std::vector<std::string> lines(const std::string& name) {
    const std::vector<uint8_t> bytes = file_bytes(dir_ + "/" + name);
    std::vector<std::string> out;
    std::string line;
    for (uint8_t b : bytes) {
      if (b == '\n') {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
        line.clear();
      } else {
        line += char(b);
      }
    }
    if (!line.empty()) out.push_back(line);
    return out;
  }
  int gs(const std::string& device, const std::string& file, const std::string& output = "-") {
    const std::string command = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=" + device + " -sOutputFile='" +
                                output + "' '" + file + "' >/dev/null 2>'" + file + ".gs.log'";
    return std::system(command.c_str());
  }
  std::string dir_;
};

TEST_F(WaveformPrint, PlainTextPutsFramesInColumnsOfAPage) {
  AttributeRecord* item = item_of({sine(88200, 441, 30000)}, 44100, 8000);
  PrintRequest r = to_file("plain.txt", kPrintPlainText);
  sound_waveform_print(&r, item, 0, 0, 0, 6400, 0, "Dialogue");
  EXPECT_EQ(r.columns, 70);
  EXPECT_EQ(r.rows, 50);
  const std::vector<std::string> out = lines("plain.txt");
  // Head, empty line, rule, 25 rows of two lines, the closing rule and a form feed.
  ASSERT_EQ(out.size(), 3u + 50u + 1u + 1u);
  EXPECT_EQ(out[0], "1/1 Dialogue");
  EXPECT_EQ(out[1], "");
  EXPECT_EQ(out[2], std::string(70, '-'));
  for (int row = 0; row < 25; ++row) {
    const std::string& upper = out[size_t(3 + 2 * row)];
    const std::string first = std::to_string(row + 1), second = std::to_string(row + 26);
    EXPECT_EQ(upper.substr(1, 1), "|") << row;
    EXPECT_EQ(upper.substr(2, first.size()), first) << row;
    EXPECT_EQ(upper.substr(10, 1), "|") << row;
    EXPECT_EQ(upper.substr(18, 1), "|") << row;
    EXPECT_EQ(upper.substr(19, second.size()), second) << row;
    // Two cells across: nothing but blanks follows the second.
    EXPECT_EQ(upper.find_first_not_of(' ', 35), std::string::npos) << upper;
    // A loud sine draws a bar of '=' at the end of the number field.
    EXPECT_EQ(upper[9], '=') << upper;
  }
  EXPECT_EQ(out[53], std::string(70, '-'));
  EXPECT_EQ(out[54], "\f");
}

TEST_F(WaveformPrint, MarkerTextsFillTheTextFields) {
  AttributeRecord* item = item_of({Samples(88200, 0)}, 44100, 8000);
  // Frame 3 (samples 5292 to 7055): a long text and an upper short text; frame 5 a lower one.
  sound_marker_set(item, nullptr, nullptr, 5300, "ABCDEFGHIJKLMNOPQRST", kMarkerLine);
  sound_marker_set(item, nullptr, nullptr, 5301, "ah", 0);
  sound_marker_set(item, nullptr, nullptr, 4 * 1764 + 1500, "oo", 0);
  sound_marker_set(item, nullptr, nullptr, 6 * 1764, "first", kMarkerLine);
  sound_marker_set(item, nullptr, nullptr, 6 * 1764 + 10, "second", kMarkerLine);
  PrintRequest r = to_file("marks.txt", kPrintPlainText);
  sound_waveform_print(&r, item, 0, 0, 0, 6400, 0, "t");
  const std::vector<std::string> out = lines("marks.txt");
  auto field = [](const std::string& line) { return line.size() >= 18 ? line.substr(11, 7) : std::string(); };
  // Rows of frames 4, 5 and 7 (numbers 4, 5, 7): upper line 3 + 2 (n - 1), lower line after it.
  EXPECT_EQ(field(out[3 + 2 * 3]), "ah ABCD");
  EXPECT_EQ(field(out[4 + 2 * 3]), "EFGHIJK");
  EXPECT_EQ(field(out[3 + 2 * 4]), "       ");
  EXPECT_EQ(field(out[4 + 2 * 4]), "oo     ");
  EXPECT_EQ(field(out[3 + 2 * 6]), "  first");
}

TEST_F(WaveformPrint, PostScriptRunsInGhostscriptAndHoldsTheFrameNumbers) {
  const struct {
    const char* name;
    bool stereo;
    uint32_t flags;
  } cases[] = {{"mono.ps", false, 0}, {"stereo.ps", true, 0}, {"large.ps", false, kPrintLargePages}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Samples> channels = {sine(88200 * 3, 300, 25000)};
    if (c.stereo) channels.push_back(sine(88200 * 3, 77, 8000));
    AttributeRecord* item = item_of(channels, 44100, 10000);
    sound_marker_set(item, nullptr, nullptr, 1764 * 7, "(close) \\ paren", 0);
    sound_marker_set(item, nullptr, nullptr, 1764 * 9, "caf\\'e", kMarkerLine);
    PrintRequest r = to_file(c.name, c.flags);
    sound_waveform_print(&r, item, 0, 0, 0, 6400, 0, "Scene (1) \\\\ $(touch pwned) %!");
    const std::string file = dir_ + "/" + c.name;
    EXPECT_EQ(gs("nullpage", file), 0) << file;
    ASSERT_EQ(gs("txtwrite", file, file + ".txt"), 0);
    const std::vector<uint8_t> text = file_bytes(file + ".txt");
    const std::string words(text.begin(), text.end());
    for (const char* expected : {"Scene (1) \\ $(touch pwned) %!", "1/", "150", "75", "(close)"}) {
      EXPECT_NE(words.find(expected), std::string::npos) << expected << " in\n" << words.substr(0, 600);
    }
    struct stat st;
    EXPECT_NE(stat((dir_ + "/pwned").c_str(), &st), 0);
  }
}

TEST_F(WaveformPrint, ThePrintCommandGetsTheTemporaryFileAsItsArgument) {
  AttributeRecord* item = item_of({sine(17640, 300)}, 44100, 5000);
  PrintRequest r{};
  r.paper = 0;
  const std::string copy = dir_ + "/printed.ps";
  const std::string argument = dir_ + "/argument";
  std::snprintf(r.command, sizeof r.command, "cp -- \"$1\" '%s'; printf %%s \"$1\" >'%s'; true",
                copy.c_str(), argument.c_str());
  // The command line is the user's; the document's text never reaches the shell.
  sound_waveform_print(&r, item, 0, 0, 0, 6400, 0, "\"; touch '" "pwned" "'; \"$(touch pwned2)`touch pwned3`");
  // The command runs beside the program: its files are there once it has written its argument.
  ASSERT_TRUE(print_commands_until([&] { return !file_bytes(argument).empty(); }));
  const std::vector<uint8_t> printed = file_bytes(copy);
  ASSERT_GT(printed.size(), 100u);
  EXPECT_EQ(std::string(printed.begin(), printed.begin() + 15), "%!PS-Adobe-3.0\n");
  EXPECT_EQ(gs("nullpage", copy), 0);
  struct stat st;
  for (const char* name : {"pwned", "pwned2", "pwned3"}) EXPECT_NE(stat((dir_ + "/" + name).c_str(), &st), 0);
  EXPECT_NE(stat("pwned", &st), 0);
  // The temporary file is gone, and the command is remembered for the next job.
  const std::vector<uint8_t> name = file_bytes(argument);
  const std::string temporary(name.begin(), name.end());
  EXPECT_EQ(temporary.rfind("/var/tmp/tamlo_print_", 0), 0u) << temporary;
  EXPECT_TRUE(print_commands_until([&] { return stat(temporary.c_str(), &st) != 0; }));
  EXPECT_STREQ(printer_remembered_command(), r.command);
}

TEST_F(WaveformPrint, ACommandTheShellCannotRunIsForgotten) {
  AttributeRecord* item = item_of({sine(1764, 300)}, 44100, 5000);
  PrintRequest r{};
  std::snprintf(r.command, sizeof r.command, "/nonexistent/print-command");
  sound_waveform_print(&r, item, 0, 0, 0, 6400, 0, "x");
  EXPECT_TRUE(print_commands_until([] { return printer_remembered_command()[0] == 0; }));
}

TEST_F(WaveformPrint, AnEmptyRangePrintsNothingAndLeavesThePrinterFree) {
  AttributeRecord* item = item_of({sine(1764, 300)}, 44100, 5000);
  PrintRequest r = to_file("empty.ps", 0);
  sound_waveform_print(&r, item, 1000, 1000, 0, 6400, 0, "x");
  struct stat st;
  EXPECT_NE(stat((dir_ + "/empty.ps").c_str(), &st), 0);
  ASSERT_EQ(printer_open(&r, 0), STATUS_OK);
  PrintRequest second = to_file("second.ps", 0);
  EXPECT_EQ(printer_open(&second, 0), STATUS_REFUSED);
  printer_close();
}

// An output that does not open is answered to the caller, which tells the user; nothing is
// written. Fault: the print returned nothing, so a failed print looked like a printed one.
TEST_F(WaveformPrint, AnOutputThatDoesNotOpenIsAnswered) {
  AttributeRecord* item = item_of({sine(1764, 300)}, 44100, 5000);
  PrintRequest missing = to_file("no-folder/sound.ps", 0);
  EXPECT_EQ(sound_waveform_print(&missing, item, 0, 0, 0, 6400, 0, "x"), STATUS_DENIED);
  struct stat st;
  EXPECT_NE(stat((dir_ + "/no-folder").c_str(), &st), 0);
  PrintRequest open = to_file("open.ps", 0);
  ASSERT_EQ(printer_open(&open, 0), STATUS_OK);
  PrintRequest second = to_file("second.ps", 0);
  EXPECT_EQ(sound_waveform_print(&second, item, 0, 0, 0, 6400, 0, "x"), STATUS_REFUSED);
  EXPECT_NE(stat((dir_ + "/second.ps").c_str(), &st), 0);
  printer_close();
  PrintRequest whole = to_file("whole.ps", 0);
  EXPECT_EQ(sound_waveform_print(&whole, item, 0, 0, 0, 6400, 0, "x"), STATUS_OK);
  EXPECT_EQ(stat((dir_ + "/whole.ps").c_str(), &st), 0);
}

}  // namespace
