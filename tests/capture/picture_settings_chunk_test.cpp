// The picture window's settings chunk: written from the remembered values and read back, short
// and earlier chunks, screen scaling, and the capture options handed to and taken from a window.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "capture/capture_services.h"
#include "capture/picture_panel.h"
#include "capture/picture_settings_chunk.h"
#include "capture_fixture.h"
#include "compositor/fx_module.h"
#include "files/file_module.h"
#include "files/window_placement.h"
#include "gui/graf_settings.h"
#include "foundation/byte_order.h"

namespace {

using ChunkBytes = std::vector<uint8_t>;

// The chunk the writer builds, in a buffer of exactly its size (length byte + 6).
ChunkBytes chunk_written() {
  // A null chunk asks for writing, and the ratios are in eighths, so 8 leaves sizes unscaled. The
  // byte at offset 4 counts what follows the first 6 bytes: a value of 112 means 118 bytes in all.
  // Copying them gives the test bytes it can shorten or patch.
  const uint8_t* out = picture_settings_chunk(nullptr, 8, 8);
  return ChunkBytes(out, out + out[4] + 6);
}

// The vector is taken by value, so the reader works on a private copy and a test can use its chunk
// again.
void chunk_read(ChunkBytes bytes, int32_t x_ratio = 8, int32_t y_ratio = 8) {
  picture_settings_chunk(bytes.data(), x_ratio, y_ratio);
}

// Remembered values with every field set apart from its default.
void settings_fill(PictureSettings* s, int32_t further_sets) {
  // The negative x exercises the sign handling of stored positions; the other values are positive
  // and differ from one another, so swapped fields would show.
  s->level_x = -120, s->level_y = 64, s->level_width = 700, s->level_height = 500;
  s->level_layout = 3, s->pane_width = 181;
  s->resolution = 3000, s->field_aspect = 41943;
  s->level_mode = 0x25;
  s->options_a = 0x84 | 0x28, s->options_b = 0x40 | 0x01 | 0x18 | 0x80, s->options_c = 0xAD;
  // Sets without a tag are not stored; they keep the defaults.
  for (int32_t k = 0; k <= further_sets; ++k) {
    // The loop includes further_sets itself, so 0 fills one set and 2 fills three, each with a tag
    // of its own.
    s->memory.tags[k] = make_tag("DEV0") + uint32_t(k);
    // Each entry encodes its place and is never 0: set 1, bank 1, entry 0 becomes 100 + 20 + 0 + 1
    // = 121. An entry read into the wrong set or bank therefore fails the comparison.
    for (int32_t bank = 0; bank < 2; ++bank)
      for (int32_t i = 0; i < kCaptureRememberedCount; ++i)
        s->memory.sets[k].banks[bank][i] = uint32_t(100 * k + 20 * bank + i + 1);
  }
  s->field_width = 1920, s->field_height = 1080, s->transparency = 77;
  s->dialog_value1 = 300, s->dialog_value2 = 410;
  for (int32_t i = 0; i < 7; ++i) s->panel[i] = uint8_t(0x31 + i);
  s->new_picture_width = 640, s->new_picture_height = 360;
}

// Compares the values that settings_fill sets. The onion strength is left out because it is not
// stored with three sets, and it has a test of its own; drawing states and slots are not compared
// either.
bool same_settings(const PictureSettings& a, const PictureSettings& b) {
  return a.level_x == b.level_x && a.level_y == b.level_y && a.level_width == b.level_width &&
         a.level_height == b.level_height && a.level_layout == b.level_layout && a.pane_width == b.pane_width &&
         a.resolution == b.resolution && a.field_aspect == b.field_aspect && a.level_mode == b.level_mode &&
         a.options_a == b.options_a && a.options_b == b.options_b && a.options_c == b.options_c &&
         std::memcmp(&a.memory, &b.memory, sizeof a.memory) == 0 && a.field_width == b.field_width &&
         a.field_height == b.field_height && a.transparency == b.transparency &&
         a.dialog_value1 == b.dialog_value1 && a.dialog_value2 == b.dialog_value2 &&
         std::memcmp(a.panel, b.panel, sizeof a.panel) == 0 && a.new_picture_width == b.new_picture_width &&
         a.new_picture_height == b.new_picture_height;
}

// The settings are one shared object, so they are reset on both sides of a test to keep values
// from leaking into the next.
class PictureSettingsChunkTest : public testing::Test {
 protected:
  void SetUp() override { picture_settings_reset(); }
  void TearDown() override { picture_settings_reset(); }
};

TEST_F(PictureSettingsChunkTest, EveryValueSurvivesTheChunkWithOneTwoOrThreeSets) {
  for (int32_t further = 0; further < 3; ++further) {
    SCOPED_TRACE(further);
    picture_settings_reset();
    settings_fill(picture_settings(), further);
    // This has to be a copy by value, because the reset below clears the object that
    // picture_settings() points to.
    const PictureSettings written = *picture_settings();
    const ChunkBytes chunk = chunk_written();
    // The onion strength's byte follows while the length byte has room for it.
    EXPECT_EQ(chunk[4], kPictureChunkLength + kPictureChunkSetLength * further +
                            (further < 2 ? kPictureChunkOnionLength : 0));
    EXPECT_LE(int32_t(chunk[4]), kPictureChunkLengthMax);
    EXPECT_EQ(chunk[25] & 0x80, 0x80) << "the writer marks its layout";
    // With the defaults back in place, equality after reading can only come from the chunk.
    picture_settings_reset();
    chunk_read(chunk);
    EXPECT_TRUE(same_settings(*picture_settings(), written));
  }
}

TEST_F(PictureSettingsChunkTest, OneSetOfLength111RestoresEverythingThroughTheDialogSize) {
  settings_fill(picture_settings(), 0);
  ChunkBytes chunk = chunk_written();
  // That is 6 bytes of frame, the 111 of the test's name and one more for the onion strength.
  ASSERT_EQ(chunk.size(), 118u);
  EXPECT_EQ(be16_read(&chunk[5]), 0x8000 | 120) << "x stored as sign and magnitude";
  EXPECT_EQ(be32_read(&chunk[21]), make_tag("DEV0"));
  // Entry 0 of bank 0 in the first set was filled with 100 * 0 + 20 * 0 + 0 + 1 = 1.
  EXPECT_EQ(be16_read(&chunk[29]), 1) << "set 1 begins with bank 0";
  // With one set the tail starts at offset 97. It opens with the field width, and the new
  // picture's width follows 16 bytes later, at 113.
  EXPECT_EQ(be16_read(&chunk[97]), 1920);
  EXPECT_EQ(be16_read(&chunk[113]), 640);
  picture_settings_reset();
  chunk_read(chunk);
  const PictureSettings& s = *picture_settings();
  EXPECT_EQ(s.level_x, -120);
  EXPECT_EQ(s.new_picture_width, 640);
  EXPECT_EQ(s.new_picture_height, 360);
  EXPECT_EQ(s.dialog_value2, 410);
}

TEST_F(PictureSettingsChunkTest, TheOnionStrengthRidesAfterTheTailWhileThereIsRoom) {
  // Negative strengths check that the byte is read back as signed. With two further sets the byte
  // is no longer written.
  const struct {
    int32_t further;
    int8_t strength;
    bool stored;
  } cases[] = {{0, -100, true}, {0, 96, true}, {1, -1, true}, {2, 40, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.further);
    picture_settings_reset();
    settings_fill(picture_settings(), c.further);
    picture_settings()->onion_strength = c.strength;
    const ChunkBytes chunk = chunk_written();
    picture_settings_reset();
    // A value used by none of the cases tells "read from the chunk" apart from "left alone": the
    // case with strength 40 must end at 7.
    picture_settings()->onion_strength = 7;
    chunk_read(chunk);
    EXPECT_EQ(picture_settings()->onion_strength, c.stored ? c.strength : 7);
    EXPECT_EQ(picture_settings()->new_picture_height, 360) << "the tail before it is read as before";
  }
  // A chunk of the length without the byte (an earlier writer) keeps the remembered strength.
  picture_settings_reset();
  settings_fill(picture_settings(), 0);
  picture_settings()->onion_strength = -50;
  ChunkBytes older = chunk_written();
  // The last byte and the length byte have to change together, since the reader learns the size
  // from offset 4. The result is 117 bytes with a length of 111.
  older.pop_back();
  older[4] = uint8_t(kPictureChunkLength);
  picture_settings_reset();
  picture_settings()->onion_strength = 12;
  chunk_read(older);
  EXPECT_EQ(picture_settings()->onion_strength, 12);
  EXPECT_EQ(picture_settings()->new_picture_width, 640);
}

TEST_F(PictureSettingsChunkTest, ShortChunksAreIgnoredAndShorterTailsKeepWhatTheyLack) {
  settings_fill(picture_settings(), 0);
  const ChunkBytes whole = chunk_written();
  // Length 90 or less: nothing is taken.
  picture_settings_reset();
  // The length is 96 - 6 = 90. The placement bytes near the start are present, yet the defaults -1
  // and 0 must remain: a chunk this short is dropped as a whole.
  ChunkBytes short_chunk(whole.begin(), whole.begin() + 96);
  short_chunk[4] = 90;
  chunk_read(short_chunk);
  EXPECT_EQ(picture_settings()->level_width, -1);
  EXPECT_EQ(picture_settings()->memory.tags[0], 0u);
  // A tail of 14 bytes: the field size and the panel bytes, not the second value or the size.
  picture_settings_reset();
  // The first 14 tail bytes end exactly with panel[6] at tail offset 13; the second dialog value
  // would start at 14 and the new picture's width at 16. The length becomes 97 + 14 - 6 = 105.
  ChunkBytes partial(whole.begin(), whole.begin() + 97 + 14);
  partial[4] = uint8_t(partial.size() - 6);
  chunk_read(partial);
  const PictureSettings& s = *picture_settings();
  EXPECT_EQ(s.field_width, 1920);
  EXPECT_EQ(s.dialog_value1, 300);
  EXPECT_EQ(s.panel[6], 0x37);
  EXPECT_EQ(s.dialog_value2, -1);
  EXPECT_EQ(s.new_picture_width, -1);
}

TEST_F(PictureSettingsChunkTest, AnEarlierChunkRestoresItsSetsWithTheNoiseFilterOff) {
  settings_fill(picture_settings(), 1);
  ChunkBytes chunk = chunk_written();
  // Clearing the layout mark in bit 7 of byte 25 turns the chunk into one from an earlier writer.
  chunk[25] &= 0x7F;
  picture_settings_reset();
  chunk_read(chunk);
  const CaptureParameterMemory& m = picture_settings()->memory;
  for (int32_t k = 0; k < 2; ++k) {
    EXPECT_EQ(m.sets[k].banks[0][kCapNoise], 0u);
    EXPECT_EQ(m.sets[k].banks[1][kCapNoise], 0u);
    // Only the noise entry is zeroed; a neighbour such as gamma keeps its filled value in both
    // sets, for example 100 + 20 + kCapGamma + 1 in set 1.
    EXPECT_EQ(m.sets[k].banks[1][kCapGamma], uint32_t(100 * k + 20 + kCapGamma + 1));
  }
}

TEST_F(PictureSettingsChunkTest, PlacementAndSizesScaleWithTheScreen) {
  settings_fill(picture_settings(), 0);
  picture_settings()->level_x = 1000, picture_settings()->level_width = 1600;
  const ChunkBytes chunk = chunk_written();
  picture_settings_reset();
  // In eighths, 4 halves and 16 doubles: x goes from 1000 to 500, y from 64 to 128, and the height
  // from 500 to 1000.
  chunk_read(chunk, 4, 16);  // 1600 wide then, 800 now; twice the height now
  const PictureSettings& s = *picture_settings();
  EXPECT_EQ(s.level_x, 500);
  EXPECT_EQ(s.level_width, 800);
  EXPECT_EQ(s.level_y, 128);
  EXPECT_EQ(s.level_height, 1000);
  EXPECT_EQ(s.dialog_value2, 820) << "the second dialog value scales by the height";
  EXPECT_EQ(s.dialog_value1, 300) << "the first does not";
  // The new picture's width follows the horizontal ratio, 640 * 4 / 8.
  EXPECT_EQ(s.new_picture_width, 320);
}

TEST_F(PictureSettingsChunkTest, NoPlacementAndUnsetValuesAreMarkedAndStayUnset) {
  const ChunkBytes chunk = chunk_written();
  // A high byte of 255 means "not stored". Offset 9 is that byte of the window width, and the tail
  // offsets 5, 14 and 16 are those of the two dialog values and the new picture's width.
  EXPECT_EQ(chunk[9], 255);
  EXPECT_EQ(chunk[97 + 5], 255);
  EXPECT_EQ(chunk[97 + 14], 255);
  EXPECT_EQ(chunk[97 + 16], 255);
  // A value other than the default shows that reading leaves the width alone and does not write -1
  // over it.
  picture_settings()->level_width = 77;
  chunk_read(chunk);
  EXPECT_EQ(picture_settings()->level_width, 77) << "a chunk without placement leaves the remembered one";
  EXPECT_EQ(picture_settings()->dialog_value1, -1);
}

TEST_F(PictureSettingsChunkTest, CaptureOptionsGoToTheWindowAndComeBack) {
  CaptureWindow w;
  // This refers to the live settings, so the checks after the remember call see what it wrote.
  PictureSettings& s = *picture_settings();
  s.options_a = kOptionsAAverage | kOptionsAMirrorY | 0x28;
  s.options_b = uint8_t(kOptionsBRotationHigh | 1 | 5 << 3 | kOptionsBShadowMask);
  s.options_c = kOptionsCWhitePaper | kOptionsCNegative | kOptionsCMirrorX | 0x12;
  s.field_aspect = 41943;
  s.memory.tags[0] = make_tag("CAMS");
  picture_settings_capture_restore(w.state.get());
  // The rotation is split: the low three bits of options B give 1 and the separate high bit adds
  // 8. The sub-layer sits above them in the same byte, from bit 3.
  EXPECT_EQ(w.capture->rotation, 9) << "\"Original\"";
  EXPECT_EQ(w.capture->sublayer, 5);
  EXPECT_EQ(w.parameter(kCapAverage), 1);
  EXPECT_EQ(w.parameter(kCapMirrorY), 1);
  EXPECT_EQ(w.parameter(kCapShadowMask), 1);
  EXPECT_EQ(w.parameter(kCapWhitePaper), 1);
  EXPECT_EQ(w.parameter(kCapColourMode), 0);
  EXPECT_EQ(w.parameter(kCapNegative), 1);
  // The window's parameter runs 100 below the remembered aspect, 41943 against 41843, so the two
  // numbers cannot be swapped for one another.
  EXPECT_EQ(w.parameter(kCapFieldAspect), 41843);
  EXPECT_EQ(w.capture->memory.tags[0], make_tag("CAMS"));

  // Rotation 8 has its low three bits clear, so only the high bit may remain set; this catches a
  // writer that leaves the old 1 behind.
  w.capture->rotation = 8;
  w.parameter(kCapColourMode) = 1;
  w.parameter(kCapAverage) = 0;
  picture_settings_capture_remember(w.state.get());
  EXPECT_EQ(s.options_b & 7, 0);
  EXPECT_EQ(s.options_b & kOptionsBRotationHigh, kOptionsBRotationHigh);
  // Colour joins the bits because the window's mode was set to 1, while 0x12, which matches no
  // window parameter here, has to pass through untouched.
  EXPECT_EQ(s.options_c, kOptionsCWhitePaper | kOptionsCColour | kOptionsCNegative | kOptionsCMirrorX | 0x12)
      << "the page's other option bits are kept";
  EXPECT_EQ(s.options_a, kOptionsAMirrorY | 0x28) << "the side-panel value in bits 3-6 is kept";
}

}  // namespace

namespace {

// A size whose stored high byte would be 255 reads as "not stored"; the writer keeps sizes and
// positions inside what the chunk can tell apart.
TEST_F(PictureSettingsChunkTest, OversizedValuesAreStoredAsTheLargestTheChunkCanTellApart) {
  PictureSettings& s = *picture_settings();
  // 65400 is 0xFF78, whose high byte 255 would read back as unset, and 70000 does not fit 16 bits
  // at all; both are held at 0xFEFF. The position keeps 15 bits of magnitude beside its sign, so
  // -40000 becomes -32767.
  s.level_x = -40000, s.level_y = 10, s.level_width = 65400, s.level_height = 70000;
  s.dialog_value1 = 65300, s.new_picture_width = 0xFF00, s.new_picture_height = 50;
  const ChunkBytes chunk = chunk_written();
  EXPECT_NE(chunk[9], 255);
  picture_settings_reset();
  chunk_read(chunk);
  EXPECT_EQ(s.level_width, 0xFEFF);
  EXPECT_EQ(s.level_height, 0xFEFF);
  EXPECT_EQ(s.level_x, -0x7FFF);
  EXPECT_EQ(s.dialog_value1, 0xFEFF);
  EXPECT_EQ(s.new_picture_width, 0xFEFF);
}

}  // namespace

namespace {

// The service callbacks below capture nothing, so they record their calls in this shared list. It
// outlives a test, which is why SetUp empties it.
std::vector<std::string>& window_calls() {
  static std::vector<std::string> calls;
  return calls;
}

// Replaces the window services with recorders, so the order of setup, store and release can be
// checked without real windows. The window gets the fixture's panel, and TearDown puts the
// services back for later tests.
class PictureSettingsWindowTest : public PictureSettingsChunkTest {
 protected:
  void SetUp() override {
    PictureSettingsChunkTest::SetUp();
    window_calls().clear();
    CaptureServices* s = capture_services();
    s->picture_window_setup = [](PictureWindowState*, int32_t rebuild) {
      window_calls().push_back("setup " + std::to_string(rebuild));
    };
    s->picture_window_release = [](PictureWindowState*, int32_t keep) {
      window_calls().push_back("release " + std::to_string(keep));
    };
    s->drawing_state_store = [](PictureWindowState*, uint8_t* slot) {
      // A recognisable fill shows later which slot received the state.
      std::memset(slot, 0x5A, 56);
      window_calls().push_back("store");
    };
    w.capture->panel = &panel;
  }
  void TearDown() override {
    capture_services_reset();
    PictureSettingsChunkTest::TearDown();
  }

  CaptureWindow w;
  PicturePanel panel{};
};

TEST_F(PictureSettingsWindowTest, ANewWindowTakesTheSidePanelValuesAndARebuildKeepsItsOwn) {
  PictureSettings& s = *picture_settings();
  settings_fill(&s, 0);
  s.drawing_states[2][7] = 99;
  s.slots[5] = 3;
  w.state->stroke_prev_width = 12;
  w.state->flags |= kPictureFlagPointerPressed;
  picture_settings_restore(w.state.get(), 0);
  EXPECT_EQ(panel.drawing_states[2][7], 99);
  EXPECT_EQ(panel.slots[5], 3);
  // Slot 0 was not set in the settings, so the panel shows its default.
  EXPECT_EQ(panel.slots[0], -1);
  EXPECT_EQ(panel.side_panel[6], 0x37);
  // Options A is 0x84 | 0x28 = 0xAC; shifted right by 3 and masked to four bits that gives 5.
  EXPECT_EQ(panel.panel_value, 5) << "bits 3-6 of capture options A";
  EXPECT_EQ(panel.dialog_values[1], 410);
  EXPECT_EQ(w.state->stroke_prev_width, -1) << "transient tool state reset";
  EXPECT_FALSE(w.state->flags & kPictureFlagPointerPressed);
  // The panel now differs from the settings (1 against 0x37), so a rebuild that loaded them again
  // would be noticed.
  panel.side_panel[6] = 1;
  picture_settings_restore(w.state.get(), 1);
  EXPECT_EQ(panel.side_panel[6], 1) << "a rebuild keeps the window's values";
  EXPECT_EQ(window_calls(), (std::vector<std::string>{"setup 0", "setup 1"}));
}

TEST_F(PictureSettingsWindowTest, AClosingWindowGivesItsValuesBackWithThePackingOfTheChunk) {
  PictureSettings& s = *picture_settings();
  settings_fill(&s, 0);
  s.panel[4] = 0x08;  // the guide lines in byte 11 bit 3 belong to the capture page
  s.options_a = 0x84 | 0x28;
  picture_settings_restore(w.state.get(), 0);
  // The slot in use decides where the drawing state goes: the recorder's bytes must turn up in
  // drawing_states[4].
  panel.drawing_slot = 4;
  panel.slots[1] = 6;
  panel.slots[2] = -1;
  s.slots[2] = 7;
  // Bit 3 is clear here but set in the remembered 0x08, and the result must be 0xF0 | 0x08 = 0xF8.
  panel.side_panel[4] = 0xF0;
  panel.side_panel[0] = 0x11;
  panel.panel_value = 0x0A;
  panel.dialog_values[0] = -1;
  picture_settings_remember(w.state.get());
  // The store has to come before the release, while the window still has a drawing state to give.
  EXPECT_EQ(window_calls(), (std::vector<std::string>{"setup 0", "store", "release 0"}));
  EXPECT_EQ(s.drawing_states[4][0], 0x5A) << "the current state was stored into its slot";
  EXPECT_EQ(s.slots[1], 6);
  EXPECT_EQ(s.slots[2], 7) << "a negative slot number is not taken back";
  EXPECT_EQ(s.panel[0], 0x11);
  EXPECT_EQ(s.panel[4], 0xF8) << "bit 3 of byte 11 stays as it was";
  // The shift binds tighter than the bitwise or, so this is 0x84 | 0x50 = 0xD4.
  EXPECT_EQ(s.options_a, 0x84 | 0x0A << 3) << "the other bits of capture options A stay";
  // Unlike a negative slot number, a dialog value of -1 is taken back and replaces the remembered
  // 300. The chunk then marks it as not stored with 255.
  EXPECT_EQ(s.dialog_value1, -1);
  // And the chunk carries them.
  const ChunkBytes chunk = chunk_written();
  EXPECT_EQ(chunk[97 + 11], 0xF8);
  EXPECT_EQ(chunk[97 + 5], 255);
}

TEST_F(PictureSettingsWindowTest, TheViewWindowDisplayAndGuiOptionValuesGoBackAndComeToTheNextWindow) {
  ASSERT_EQ(init_file(), STATUS_OK);
  // This option byte and the display flag are shared state, so the old values are kept here and
  // put back at the end of the test.
  uint8_t& gui = gui_options()[7];
  const uint8_t gui_before = gui;
  gui = 0xF4;  // bit 2 and the high bits are not the panel's
  // Passing -1 reads the flag without changing it; other values set it.
  const int32_t flag_before = display_flag_access(kPanelDisplayFlagSelector, -1);
  display_flag_access(kPanelDisplayFlagSelector, 0);
  picture_settings_restore(w.state.get(), 0);
  panel.drawing_slot = -1;
  const uint8_t values[4] = {0x12, 0x34, 0x56, 0xFD};
  std::memcpy(panel.view_values, values, 4);
  // The flag and the two GUI bits start as 0 and are set in the panel, so the checks below can
  // only pass if the closing window wrote them. For the byte that gives 0xF4 | 0x03 = 0xF7.
  panel.display_flag = 1;
  panel.gui_bits = 0x03;
  picture_settings_remember(w.state.get());

  uint8_t byte = 0;
  const int32_t get_codes[4] = {2, 4, 6, 8};
  // The last value was 0xFD, and 0xFD & 7 = 5. The other bits of that byte may hold anything, so
  // the loop masks them before comparing.
  const uint8_t stored[4] = {0x12, 0x34, 0x56, 0x05};  // only bits 0-2 of byte D are the panel's
  for (int32_t i = 0; i < 4; ++i) {
    view_window_prefs(nullptr, &byte, get_codes[i]);
    EXPECT_EQ(byte & (i == 3 ? 7 : 0xFF), stored[i]) << "view value " << i;
  }
  EXPECT_NE(display_flag_access(kPanelDisplayFlagSelector, -1), 0);
  EXPECT_EQ(gui, 0xF7);

  // A fresh, zeroed panel stands for the next window: what it shows after the restore must have
  // come from the shared options.
  PicturePanel next{};
  w.capture->panel = &next;
  picture_settings_restore(w.state.get(), 0);
  EXPECT_EQ(std::memcmp(next.view_values, stored, 4), 0);
  EXPECT_EQ(next.display_flag, 1);
  EXPECT_EQ(next.gui_bits, 0x03);
  next.gui_bits = 0;
  next.display_flag = 0;
  next.drawing_slot = -1;
  picture_settings_remember(w.state.get());
  EXPECT_EQ(gui, 0xF4) << "cleared bits are taken back too";
  EXPECT_EQ(display_flag_access(kPanelDisplayFlagSelector, -1), 0);

  // The panel called next is local to this test, so the window must point at the fixture's panel
  // again before next goes out of scope.
  w.capture->panel = &panel;
  display_flag_access(kPanelDisplayFlagSelector, flag_before);
  gui = gui_before;
  exit_file();
}

}  // namespace
