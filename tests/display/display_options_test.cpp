// The option keywords of the GUI configuration lines, parsed without a display.
#include <gtest/gtest.h>

#include <string>

#include "display/display_options.h"
#include "display/display_state.h"
#include "display/engine_hooks.h"

namespace {

// Feeds configuration lines to the option parsers and reads the results from g_display_options,
// g_display and the tablet slots, with no X connection. These globals last for the whole process,
// so SetUp puts them into a known state before each test, while within a test the values carry
// over from one line to the next. A device name found in a window line arrives here through the
// preferred_display_device hook.
std::string g_device;
// Keeps the first name it is given and answers with that one from then on. The returned pointer
// refers to g_device's own text, so it is good only until that string changes.
const char* remember_device(const char* name) {
  if (g_device.empty()) g_device = name;
  return g_device.c_str();
}

class DisplayOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_display_options.flags = DISPLAY_UTF8;
    g_display_options.guiscale = 100;
    g_display_options.palette = 0;
    display_options_reset();
    // Without the Motif hints atom a new GUI scale leaves the window sizes alone; the scale test
    // sets it when it wants them to follow.
    g_display.motif_wm_hints = None;
    g_display.min_width = g_display.min_height = 20;
    g_display.grip_width = g_display.grip_height = 0;
    for (TabletSlot& slot : g_display.tablets) slot.pressure_axis = 2;
    // A name left from an earlier test would make remember_device ignore the new one.
    g_device.clear();
    g_display_hooks.preferred_display_device = remember_device;
  }
  void TearDown() override { display_hooks_reset(); }
};

// Of zimage and xyimage the first on the line wins, while a later utf8 overrides noutf8. The lines
// also mix blanks, commas and tabs as separators.
TEST_F(DisplayOptionsTest, FlagKeywords) {
  struct Case {
    const char* line;
    uint32_t set;
    uint32_t clear;
  } cases[] = {
      {"zimage xyimage", DISPLAY_ZIMAGE, DISPLAY_XYIMAGE},
      {"xyimage,zimage", DISPLAY_XYIMAGE, DISPLAY_ZIMAGE},
      {"noshared\tdither rgb gray", DISPLAY_NOSHARED | DISPLAY_DITHER | DISPLAY_RGB | DISPLAY_GRAY, 0},
      {"lowtohigh slow oldwheel flipzoom",
       DISPLAY_LOWTOHIGH | DISPLAY_SLOW | DISPLAY_OLDWHEEL | DISPLAY_FLIPZOOM, 0},
      {"noutf8", 0, DISPLAY_UTF8},
      {"noutf8 utf8", DISPLAY_UTF8, 0},
      {"noxinput", DISPLAY_NOXINPUT, 0},
      {"bogus dither", 0, DISPLAY_DITHER},  // an unknown word ends the line
  };
  for (const Case& c : cases) {
    // Each case starts with only the UTF-8 flag, so that noutf8 has something to clear and no case
    // sees another's flags.
    g_display_options.flags = DISPLAY_UTF8;
    display_options_parse(c.line);
    EXPECT_EQ(g_display_options.flags & c.set, c.set) << c.line;
    EXPECT_EQ(g_display_options.flags & c.clear, 0u) << c.line;
  }
}

TEST_F(DisplayOptionsTest, Values) {
  display_options_parse("palette=0x20 distortion120,speed=010");
  // Numbers follow the C prefixes: 0x20 is 32, and 010 below is octal 8.
  EXPECT_EQ(g_display_options.palette, 32);
  EXPECT_EQ(g_display_options.distortion, 120);
  EXPECT_EQ(g_display_options.speed, 8);
  display_options_parse("speed=junk");
  EXPECT_EQ(g_display_options.speed, 0);
  // A value follows its keyword directly or after '='; a separate word is no value.
  display_options_parse("distortion 130");
  // The bare keyword stores 0 over the 120 from the first line.
  EXPECT_EQ(g_display_options.distortion, 0);
}

TEST_F(DisplayOptionsTest, Utf8Text) {
  display_options_parse("utf8=\"DejaVu Sans 12\" dither");
  EXPECT_STREQ(g_display_options.utf8_text, "DejaVu Sans 12");
  EXPECT_TRUE(g_display_options.flags & DISPLAY_DITHER);
  display_options_parse("utf8=Sans,Noto gray");
  // Unquoted text ends at a blank but keeps its comma, although a comma separates keywords
  // elsewhere.
  EXPECT_STREQ(g_display_options.utf8_text, "Sans,Noto");
  display_options_parse("utf8=0123456789012345678901234567890123456789ABCDEF");
  // Of the 46 characters given, 39 are kept.
  EXPECT_EQ(std::string(g_display_options.utf8_text), "012345678901234567890123456789012345678");
}

TEST_F(DisplayOptionsTest, GuiScale) {
  display_options_parse("guiscale=20");
  // The scale is held to 50 through 500, so 20 is raised here and 9000 is lowered at the end.
  EXPECT_EQ(g_display_options.guiscale, 50);
  EXPECT_EQ(g_display.min_width, 20);  // no Motif hints: the sizes stay
  g_display.motif_wm_hints = 1;
  display_options_parse("guiscale=150");
  EXPECT_EQ(g_display_options.guiscale, 150);
  // 20 * 150 / 100 = 30.
  EXPECT_EQ(g_display.min_width, 30);
  EXPECT_EQ(g_display.min_height, 30);
  EXPECT_EQ(g_display.grip_width, 26);
  display_options_parse("guiscale=9000");
  EXPECT_EQ(g_display_options.guiscale, 500);
}

TEST_F(DisplayOptionsTest, XInputAxis) {
  display_options_parse("xinput14");
  // The first digit picks the slot and the second the axis, so 14 means slot 1, axis 4. An axis
  // digit of 9 stores -1.
  EXPECT_EQ(g_display.tablets[1].pressure_axis, 4);
  display_options_parse("xinput=19 dither");
  EXPECT_EQ(g_display.tablets[1].pressure_axis, -1);
  EXPECT_TRUE(g_display_options.flags & DISPLAY_DITHER);
  display_options_parse("xinput=9");  // no such slot, and the line ends right after it
  for (int i = 2; i < TABLET_SLOTS; ++i) EXPECT_EQ(g_display.tablets[i].pressure_axis, 2);
}

TEST_F(DisplayOptionsTest, PlaybackScreen) {
  window_options_parse("shape=16:9");
  // The values match width * 65536 / (width + height) cut to an integer: 16 / 25 gives 41943 and 4
  // / 7 gives 37449. A shape with no second number gives 0.
  EXPECT_EQ(g_display_options.play_shape, 41943);
  window_options_parse("shape=4:3");
  EXPECT_EQ(g_display_options.play_shape, 37449);
  window_options_parse("shape=16");
  EXPECT_EQ(g_display_options.play_shape, 0);
  window_options_parse("shape=4000000000:4000000000");
  // The two sides add up to more than 32 bits hold, yet the result stays next to 32768, the half
  // that equal sides stand for.
  EXPECT_EQ(g_display_options.play_shape, 32767);

  g_display_options.flags |= DISPLAY_DITHER;
  window_options_parse("vt=0x7f percent=80");
  // The number sits from bit 8 up and keeps six bits, so 0x7f reads back as 0x3f << 8. The dither
  // flag set beforehand is gone after this line.
  EXPECT_EQ(g_display_options.flags & DISPLAY_VT_MASK, 0x3F00u);
  EXPECT_FALSE(g_display_options.flags & DISPLAY_DITHER);
  EXPECT_EQ(g_display_options.play_percent, 80);

  window_options_parse("left=10 mydevice top=5");
  EXPECT_EQ(g_display_options.play_left, 10);
  EXPECT_EQ(g_display_options.play_top, 50);
  // A word that is no keyword starts the device name and takes the rest of the line with it, so
  // top=5 is not parsed and play_top stays 50.
  EXPECT_EQ(g_device, "mydevice top=5");
}

TEST_F(DisplayOptionsTest, PrinterAudioCaptureLines) {
  printer_options_parse("distortion=95");
  EXPECT_EQ(g_display_options.printer_distortion, 95);
  // Printer devices for plain text, in the order given.
  display_options_reset();
  EXPECT_STREQ(g_display_options.printer_devices, "");
  printer_options_parse("device=/dev/usb/lp1 distortion=90,device=/dev/lp2");
  // The comma ends the first name, and the devices are joined with a colon.
  EXPECT_STREQ(g_display_options.printer_devices, "/dev/usb/lp1:/dev/lp2");
  EXPECT_EQ(g_display_options.printer_distortion, 90);

  g_display_options.audio_flags = AUDIO_MONO;
  audio_options_parse("stereo hifi speed=2");
  // Stereo removes the mono flag set above, and the speed is stored from bit 8 up: 2 << 8 = 512.
  EXPECT_EQ(g_display_options.audio_flags, AUDIO_HIFI | (2u << 8));
  audio_options_parse("mono off hifi");
  // Off drops the mono before it and keeps the hifi after it from being added.
  EXPECT_EQ(g_display_options.audio_flags, AUDIO_OFF);

  capture_options_parse("qt_width=640,qt_height=480 nogphoto2 gphoto2_reset gphoto2_nogui");
  EXPECT_EQ(g_display_options.qt_width, 640);
  EXPECT_EQ(g_display_options.qt_height, 480);
  EXPECT_EQ(g_display_options.capture_flags,
            CAPTURE_NOGPHOTO2 | CAPTURE_GPHOTO2_RESET | CAPTURE_GPHOTO2_NOGUI);
  // Nothing is checked here beyond the call returning for arbitrary text.
  cammotor_options_parse("anything at all");
}

}  // namespace
