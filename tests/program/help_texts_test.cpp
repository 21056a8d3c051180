// The help texts the program ships, as its tips and window help show them: read from the shipped
// English help file at start-up and put into the display's encoding the way a tip draws them,
// each reads as written, its blanks after colons and its apostrophes kept.
#include "tests/support/program_fixture.h"

#include <string>

#include "foundation/charmap.h"
#include "gui/graf_settings.h"

namespace {

class HelpTextsProgram : public ProgramFixture {};

// Fault: in the language file a colon or an apostrophe leads an accented letter, and one followed
// by a blank stands for itself with the blank dropped, so the shipped file showed "movie:click"
// and an apostrophe before an s became an accent on it ("windows gadgets").
TEST_F(HelpTextsProgram, TipsReadAsWritten) {
  const struct {
    uint32_t id;
    const char* shown;
  } cases[] = {
      {0x100040F7, "A scene of the movie: click to choose it, drag it to move it"},
      {0x100040FB, "An exposure sheet of the scene: click to choose it, drag it to move it"},
      {0x100080F1, "The current movie: click to choose another one or to make a new one"},
      {0x10004237, "Drawing states: click to use one, hold the button for its menu"},
      {0x10080000, "The exposure sheet: each column is a level, each row a frame."},
      {0x10080014, "The level properties: its name, mode and group."},
      {0x100021E5, "Shows or hides more of the window's gadgets"},
      {0x1000423B, "Fills an area with the pen's colour"},
      {0x10080032, "The playback settings of the scene, in place of the movie's."},
  };
  for (const auto& c : cases) {
    const char* text = gui_text_by_id(c.id, nullptr);
    ASSERT_NE(text, nullptr) << std::hex << c.id;
    char shown[1024] = {};
    ASSERT_EQ(text_encode_into(text, shown, sizeof shown, nullptr), STATUS_OK) << std::hex << c.id;
    EXPECT_EQ(std::string(shown), c.shown) << std::hex << c.id;
  }
}

}  // namespace
