// The fx module's settings: the 'FBFX' chunk written with the defaults and read back, short and
// damaged chunks read only within their length (each in a buffer of exactly its own size, so a
// read past it is caught), the screen ratios, the trigger address kept as plain data, and the
// setting, display-flag and crop accessors.
#include <gtest/gtest.h>

#include "tests/compositor/fx_fixture.h"

#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "compositor/fx_module.h"
#include "foundation/class_registry.h"
#include "foundation/status.h"

namespace {

// Drives the fx module's settings through its public calls and looks at the results in the live
// FxSettings record. The chunk tests share one path: written() serialises the current settings, a
// test alters or shortens the bytes, and read() feeds them back. exit_fx followed by init_fx puts
// the defaults back in between, so a value seen afterwards came from the chunk. After such a
// restart the record must be fetched again with fx_settings(). The remaining tests use the trigger
// address, selector, display-flag and crop calls directly, and the last one checks the module's
// reference count.
class FxSettingsTest : public FxFixture {
 protected:

  // The written chunk, tag and all (L + 6 bytes).
  static std::vector<uint8_t> written() {
    // A null chunk asks for writing, any other pointer for reading. The two numbers are screen
    // ratios in eighths, so 8 and 8 leave positions as they are. The bytes are copied out, so a
    // test can keep them across a module restart.
    const uint8_t* c = fx_settings_chunk(nullptr, 8, 8);
    return std::vector<uint8_t>(c, c + c[4] + 6);
  }

  // Reads a chunk held in a heap buffer of exactly its size.
  static void read(const std::vector<uint8_t>& bytes, int32_t h = 8, int32_t v = 8) {
    std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size()]);
    std::memcpy(exact.get(), bytes.data(), bytes.size());
    fx_settings_chunk(exact.get(), h, v);
  }

  // A chunk of length byte L whose bytes are the written defaults as far as they reach.
  static std::vector<uint8_t> cut(std::vector<uint8_t> full, uint8_t L) {
    // Shortening leaves one byte of the full chunk behind the payload, at index L + 5, where the
    // pad would be. A reader that goes one byte too far therefore picks up a real value and not a
    // harmless zero.
    full.resize(size_t(L) + 6, 0);
    full[4] = L;
    return full;
  }

  static std::string trigger(int which) {
    char host[64], port[64];
    // The last argument picks the direction: 1 copies the stored texts out, 0 stores the given
    // ones. 64 bytes are enough, as a stored text has at most 49 bytes and its terminator.
    timelapse_trigger_address(host, port, 1);
    return which == 0 ? host : port;
  }
};

TEST_F(FxSettingsTest, TheDefaultsAreWrittenWithTheirAbsenceMarks) {
  std::vector<uint8_t> c = written();
  // The payload is 50 fixed bytes, the two texts with their terminators (10 + 5 = 15) and a tail
  // of 32: 97 in all. The tag, the length byte and the pad add 6, giving 103.
  EXPECT_EQ(c[4], 97) << "S = 15 for \"127.0.0.1\" and \"5451\"";
  EXPECT_EQ(c.size(), 103u);
  for (int at : {15, 19, 34, 41}) EXPECT_EQ(c[at], 0xFF) << at;
  for (int at : {11, 12, 13, 14, 16, 17, 18, 20, 21, 22, 35, 36, 37}) EXPECT_EQ(c[at], 0) << at;
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&c[55])), "127.0.0.1");
  // The second text has no fixed place: it starts after the first one's terminator, 55 + 9 + 1 =
  // 65. The tail in turn starts at 65 + 5 = 70.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&c[65])), "5451");
  EXPECT_EQ(c[7], 0x02) << "player options least significant byte first";
  EXPECT_EQ(c[10], 0x37);
  EXPECT_EQ(c[31], 0x40) << "crop bottom 0x4000 stored as its high byte";
  // The tail holds entries 1 to 3 of the kind settings in 24 bytes, then four scene list rows and
  // four file selector rows. Entry 0 lies in the fixed part before the texts.
  EXPECT_EQ(c[70 + 24 + 3], 0xFF) << "scene list row 3";
  EXPECT_EQ(c[102], 0) << "pad byte";
}

TEST_F(FxSettingsTest, EveryValueReadsBackFromItsOwnChunk) {
  FxSettings& s = *fx_settings();
  s.player_split = 300;
  s.player_options = 0x12345678;
  s.player_panel_x = -40;
  s.player_panel_y = 25;
  s.player_panel_width = 220;
  s.player_panel_height = 180;
  s.crop_window_x = 600;
  s.crop_window_y = 500;
  s.display_options = 0x9FC5;
  s.crop_left = 100;
  s.crop_top = 200;
  s.crop_right = 0x3000;
  // The low byte must be zero here, because the chunk keeps only the high byte of the bottom edge;
  // 0x3134 could not come back whole.
  s.crop_bottom = 0x3100;
  s.stereo_mode = 13;
  s.player_render_mode = 4;
  s.capture_width = 640;
  s.capture_height = 480;
  s.capture_option_a = 3;
  s.capture_option_b = 5;
  s.window_flags = 0x21;
  s.colour_width = 300;
  s.colour_height = 200;
  for (int e = 0; e < 4; ++e)
    for (int i = 0; i < 8; ++i) s.kind_settings[e][i] = uint8_t(e * 16 + i);
  for (int i = 0; i < 4; ++i) s.scene_list_rows[i] = uint8_t(10 + i), s.file_selector_rows[i] = uint8_t(20 + i);
  s.display_byte_a = 0x5A;
  s.display_byte_b = 0x03;
  char host[] = "trigger.local", port[] = "7000";
  timelapse_trigger_address(host, port, 0);
  // This has to be a copy: s refers to the module's own record, which the restart below replaces
  // with defaults.
  const FxSettings wrote = s;
  std::vector<uint8_t> c = written();
  exit_fx();
  ASSERT_EQ(init_fx(), STATUS_OK);
  read(c);
  const FxSettings& r = *fx_settings();
  EXPECT_EQ(r.player_split, 300);
  EXPECT_EQ(r.player_options, 0x12345678u);
  EXPECT_EQ(r.player_panel_x, -40);
  EXPECT_EQ(r.player_panel_y, 25);
  EXPECT_EQ(r.player_panel_width, 220);
  EXPECT_EQ(r.player_panel_height, 180);
  EXPECT_EQ(r.crop_window_x, 600);
  EXPECT_EQ(r.crop_window_y, 500);
  EXPECT_EQ(r.display_options, 0x9FC5u);
  EXPECT_EQ(r.crop_left, 100);
  EXPECT_EQ(r.crop_top, 200);
  EXPECT_EQ(r.crop_right, 0x3000);
  EXPECT_EQ(r.crop_bottom, 0x3100);
  EXPECT_EQ(r.stereo_mode, 13);
  EXPECT_EQ(r.player_render_mode, 4);
  EXPECT_EQ(r.capture_width, 640);
  EXPECT_EQ(r.capture_height, 480);
  EXPECT_EQ(r.capture_option_a, 3);
  EXPECT_EQ(r.capture_option_b, 5);
  EXPECT_EQ(r.window_flags, 0x21);
  EXPECT_EQ(r.colour_width, 300);
  EXPECT_EQ(r.colour_height, 200);
  EXPECT_EQ(0, std::memcmp(r.kind_settings, wrote.kind_settings, sizeof r.kind_settings));
  EXPECT_EQ(0, std::memcmp(r.scene_list_rows, wrote.scene_list_rows, 4));
  EXPECT_EQ(0, std::memcmp(r.file_selector_rows, wrote.file_selector_rows, 4));
  EXPECT_EQ(r.display_byte_a, 0x5A);
  EXPECT_EQ(r.display_byte_b, 0x03);
  EXPECT_EQ(trigger(0), "trigger.local");
  EXPECT_EQ(trigger(1), "7000");
}

TEST_F(FxSettingsTest, ShortChunksTakeOnlyTheGroupsTheirLengthReaches) {
  FxSettings& s = *fx_settings();
  s.player_split = 77;
  s.player_options = 0x00400011;  // bit 22: an old chunk's render mode 1
  s.player_panel_width = 50;
  s.window_flags = 0x42;
  s.colour_width = 90;
  s.kind_settings[0][0] = 9;
  s.player_render_mode = 0;
  // Written once before the loop, since each round restarts the module and loses the values set
  // above.
  const std::vector<uint8_t> full = written();
  struct Case {
    uint8_t L;
    uint32_t options;      // as read, from defaults 0x3707FE02
    int32_t panel_width;   // -1: untouched
    uint8_t render_mode;
    uint8_t window_flags;  // 0xFF: untouched default
    int32_t colour_width;
    uint8_t kind0;
    bool texts_default;
  };
  for (const Case c : {Case{1, 0x3707FE02, -1, 0, 0xFF, -1, 0xFF, true},
                       Case{12, 0x3707FE11, -1, 0, 0xFF, -1, 0xFF, true},
                       Case{13, 0x00400011, 50, 1, 0xFF, -1, 0xFF, true},
                       Case{34, 0x00400011, 50, 0, 0xFF, -1, 0xFF, true},
                       Case{35, 0x00400011, 50, 0, 0x42, -1, 0xFF, true},
                       Case{39, 0x00400011, 50, 0, 0x42, 90, 0xFF, true},
                       Case{49, 0x00400011, 50, 0, 0x42, 90, 9, true},
                       Case{50, 0x00400011, 50, 0, 0x42, 90, 9, false}}) {
    exit_fx();
    ASSERT_EQ(init_fx(), STATUS_OK);
    FxSettings& r = *fx_settings();
    // These fields get known values by hand, so that one the chunk does not reach can be told from
    // one that was read.
    r.player_options = 0x3707FE02;
    r.player_split = 0;
    r.player_render_mode = 0;
    r.player_panel_width = -1;
    read(cut(full, c.L));
    SCOPED_TRACE("L = " + std::to_string(c.L));
    EXPECT_EQ(r.player_split, c.L >= 2 ? 77 : 0);
    EXPECT_EQ(r.player_options, c.options);
    EXPECT_EQ(r.player_panel_width, c.panel_width);
    EXPECT_EQ(r.player_render_mode, c.render_mode);
    EXPECT_EQ(r.window_flags, c.window_flags) << "no byte beyond the chunk is taken";
    EXPECT_EQ(r.colour_width, c.colour_width);
    EXPECT_EQ(r.kind_settings[0][0], c.kind0);
    EXPECT_EQ(trigger(0), c.texts_default ? "127.0.0.1" : "");
    EXPECT_EQ(trigger(1), c.texts_default ? "5451" : "");
  }
}

TEST_F(FxSettingsTest, DamagedValuesAreClampedOrFallBack) {
  std::vector<uint8_t> c = written();
  // The crop edges are stored high byte first, unlike the player options.
  c[25] = 0x30, c[26] = 0x00;  // left 0x3000
  c[29] = 0x10, c[30] = 0x00;  // right 0x1000 < left
  c[27] = 0x7F, c[28] = 0xFF;  // top above the full size
  c[32] = 14;                  // stereo mode out of range
  c[33] = 7;                   // render mode out of range
  read(c);
  const FxSettings& r = *fx_settings();
  EXPECT_EQ(r.crop_left, 0x3000);
  EXPECT_EQ(r.crop_right, 0x3000) << "right raised to left";
  EXPECT_EQ(r.crop_top, 0x4000);
  EXPECT_EQ(r.crop_bottom, 0x4000);
  EXPECT_EQ(r.stereo_mode, 0);
  EXPECT_EQ(r.player_render_mode, 0);
  // The 27-byte form keeps a full 16-bit bottom in bytes 31-32.
  fx_settings()->crop_top = 0;
  std::vector<uint8_t> old = cut(written(), 27);
  // A length of 27 makes 33 bytes, so these are the last two. In the longer form index 32 is the
  // stereo mode, which is why the length must decide how it is read.
  old[31] = 0x20, old[32] = 0x34;
  read(old);
  EXPECT_EQ(fx_settings()->crop_bottom, 0x2034);
}

TEST_F(FxSettingsTest, PositionsScaleWithTheScreenSizesDoNot) {
  FxSettings& s = *fx_settings();
  s.player_split = 100;
  s.player_panel_x = -30;
  s.player_panel_y = 11;
  s.player_panel_width = 200;
  s.player_panel_height = 150;
  s.crop_window_x = 320;
  s.crop_window_y = 240;
  s.capture_width = 640;
  s.capture_height = 480;
  s.colour_width = 100;
  s.colour_height = 80;
  std::vector<uint8_t> c = written();
  // 16 eighths double the values. The split, the crop window's position and the panel's place,
  // width and height all scale; the capture and colour sizes do not.
  read(c, 16, 16);
  const FxSettings& r = *fx_settings();
  EXPECT_EQ(r.player_split, 200);
  EXPECT_EQ(r.player_panel_x, -60);
  EXPECT_EQ(r.player_panel_y, 22);
  EXPECT_EQ(r.player_panel_width, 400);
  EXPECT_EQ(r.player_panel_height, 300);
  EXPECT_EQ(r.crop_window_x, 640);
  EXPECT_EQ(r.crop_window_y, 480);
  EXPECT_EQ(r.capture_width, 640);
  EXPECT_EQ(r.capture_height, 480);
  EXPECT_EQ(r.colour_width, 100);
  EXPECT_EQ(r.colour_height, 80);
  // A negative placement on a narrower screen rounds toward zero.
  read(c, 3, 3);
  EXPECT_EQ(fx_settings()->player_panel_x, -11) << "-30 * 3 / 8";
}

// Texts a hostile settings file might carry: shell syntax stays text, over-long texts are cut to
// whole characters, and a text without its terminator ends at the chunk's end.
TEST_F(FxSettingsTest, TriggerTextsFromAHostileChunkStayData) {
  const std::string marker = std::string(getenv("TAMLO_TEST_OUTPUT") ? getenv("TAMLO_TEST_OUTPUT") : "/tmp") +
                             "/fx_trigger_ran";
  // A marker left by an earlier run would make the final check fail although nothing ran.
  unlink(marker.c_str());
  const std::string host = "$(touch " + marker + ");`touch " + marker + "`";
  const std::string port = "5451; touch " + marker;
  std::vector<uint8_t> c = written();
  // Keeps the tag, the length byte and the 50 fixed payload bytes; new texts, a tail and a pad are
  // then built behind them.
  c.resize(55);
  c.insert(c.end(), host.begin(), host.end());
  c.push_back(0);
  c.insert(c.end(), port.begin(), port.end());
  c.push_back(0);
  for (int i = 0; i < 32; ++i) c.push_back(uint8_t(0x40 + i));
  c.push_back(0);
  // The length is a single byte, so the payload must stay within 255. With the marker in /tmp, a
  // path of 19 bytes, the chunk has 177 bytes and the length is 171.
  c[4] = uint8_t(c.size() - 6);
  read(c);
  EXPECT_EQ(trigger(0), host.substr(0, 49)) << "cut to 49 bytes and a terminator";
  EXPECT_EQ(trigger(1), port.substr(0, 49));
  // The reader must step over the full stored texts, not their cut copies, or the tail would be
  // read from the middle of a text. Its first byte belongs to entry 1 and its last, 0x40 + 31 =
  // 0x5F, to the last file selector row.
  EXPECT_EQ(fx_settings()->kind_settings[1][0], 0x40) << "the tail follows the texts as stored";
  EXPECT_EQ(fx_settings()->file_selector_rows[3], 0x5F);
  struct stat st;
  EXPECT_NE(stat(marker.c_str(), &st), 0) << "nothing ran the texts";

  // A host that runs to the chunk's end without a terminator: the port is empty and nothing
  // after it is taken.
  exit_fx();
  ASSERT_EQ(init_fx(), STATUS_OK);
  std::vector<uint8_t> open = written();
  open.resize(55);
  for (int i = 0; i < 20; ++i) open.push_back('h');
  open[4] = uint8_t(open.size() - 5 - 1 + 1);  // the last byte is the pad
  open.push_back(0);
  // 55 + 20 + 1 bytes less 6 give 70, so the payload ends at index 74, on the last 'h', and the
  // pad's zero lies outside it and cannot serve as a terminator.
  open[4] = uint8_t(open.size() - 6);
  read(open);
  EXPECT_EQ(trigger(0), std::string(20, 'h'));
  EXPECT_EQ(trigger(1), "");
  EXPECT_EQ(fx_settings()->scene_list_rows[3], 0xFF);
}

TEST_F(FxSettingsTest, StoredTriggerTextsAreCutToWholeCharacters) {
  std::string host;
  for (int i = 0; i < 30; ++i) host += "\xC3\xA9";  // 60 bytes of two-byte characters
  std::string port = "12345";
  EXPECT_EQ(timelapse_trigger_address(host.data(), port.data(), 0), STATUS_OK)
      << "the answer is the port's copy";
  // The limit of 49 bytes would split the 25th two-byte character, so the cut falls back to 24
  // characters, 48 bytes.
  EXPECT_EQ(trigger(0), host.substr(0, 48));
  EXPECT_EQ(trigger(1), "12345");
  std::string long_port(70, '9');
  // The host is cut in both calls, yet only this one answers STATUS_NONE, because here the port is
  // cut too.
  EXPECT_EQ(timelapse_trigger_address(host.data(), long_port.data(), 0), STATUS_NONE);
  EXPECT_EQ(trigger(1), std::string(49, '9'));
}

TEST_F(FxSettingsTest, SettingAccessBySelector) {
  // For the kind settings the value packs two things: the high byte names the entry and the low
  // byte is the default or the value to store. 0x0130 asks for entry 1 with default 0x30.
  EXPECT_EQ(fx_setting_access(0x0130, 16), 0x30u) << "unset: the default in the low byte";
  EXPECT_EQ(fx_setting_access(0x0107, 17), 0u);
  EXPECT_EQ(fx_setting_access(0x0130, 16), 0x07u);
  EXPECT_EQ(fx_setting_access(0x0244, 29), 0u);
  EXPECT_EQ(fx_setting_access(0x0200, 28), 0x44u) << "setting 6 of entry 2";
  EXPECT_EQ(fx_settings()->kind_settings[2][6], 0x44);
  // Selectors 0 and 1 answer with the caller's own value until 2 and 3 have stored a width and a
  // height.
  EXPECT_EQ(fx_setting_access(640, 0), 640u) << "no capture size remembered";
  fx_setting_access(320, 2);
  fx_setting_access(200, 3);
  EXPECT_EQ(fx_setting_access(640, 0), 320u);
  EXPECT_EQ(fx_setting_access(480, 1), 200u);
  // Selector 10 clears the given bits and 9 sets them. From the default 0xFF, clearing 0x0F leaves
  // 0xF0, and setting 0x01 makes 0xF1.
  fx_setting_access(0x0F, 10);
  EXPECT_EQ(fx_setting_access(0, 8), 0xF0u);
  fx_setting_access(0x01, 9);
  EXPECT_EQ(fx_setting_access(0, 8), 0xF1u);
  fx_setting_access(0x0305, 35);
  EXPECT_EQ(fx_setting_access(0x0300, 34), 5u);
  EXPECT_EQ(fx_setting_access(0x0500, 17), 0u) << "entries beyond 3 change nothing";
  EXPECT_EQ(fx_setting_access(0x0500, 16), 0u);
  // Selectors 11 and 36 answer 0; passing 1 shows that the value is not simply handed back.
  EXPECT_EQ(fx_setting_access(1, 11), 0u);
  EXPECT_EQ(fx_setting_access(1, 36), 0u);
}

TEST_F(FxSettingsTest, DisplayFlagsKeepTheirInvertedFields) {
  // 5 is 0b101: the low bit goes to 0x2000 of the display options, and the upper two, 0b10, are
  // stored inverted as 0b01 in bits 6 and 7 of a separate byte. A value of -1 reads the parts back
  // joined.
  display_flag_access(0, 5);
  EXPECT_TRUE(fx_settings()->display_options & 0x2000);
  EXPECT_EQ((fx_settings()->display_byte_a >> 6) & 3, 1) << "0b10 stored inverted";
  EXPECT_EQ(display_flag_access(0, -1), 5);
  display_flag_access(1, 0b111);
  EXPECT_TRUE(fx_settings()->display_options & 0x4000);
  // The upper bits 0b11 invert to zero, so the byte is empty when the field is at its largest.
  EXPECT_EQ(fx_settings()->display_byte_b, 0);
  EXPECT_EQ(display_flag_access(1, -1), 0b111);
  struct Case {
    int32_t selector;
    uint32_t bit;
  };
  for (const Case c : {Case{2, 0x8000}, Case{3, 0x1000}, Case{4, 0x2000}}) {
    // Nine stands for any nonzero value: these selectors keep a single bit and answer with its
    // mask, not with the number passed in.
    display_flag_access(c.selector, 9);
    EXPECT_EQ(uint32_t(display_flag_access(c.selector, -1)), c.bit);
    display_flag_access(c.selector, 0);
    EXPECT_EQ(display_flag_access(c.selector, -1), 0);
  }
  EXPECT_EQ(display_flag_access(7, 1), 0);
}

TEST_F(FxSettingsTest, CropSettingsTravelInShortAndFullForms) {
  CropPanel panel{};
  // 21 fills low bits that travel in both forms together with 0x40; the four higher bits are the
  // part that only the full form carries.
  panel.options = 0x8000 | 0x400 | 0x200 | 0x100 | 0x40 | 21;
  panel.crop_left = 10;
  panel.crop_top = 20;
  panel.crop_right = 3000;
  panel.crop_bottom = 4000;
  fx_settings()->display_options |= 0x1800;
  // The second argument picks the action: 0 stores the panel's settings, 1 loads all of them, 2
  // loads the short form without the crop edges.
  crop_settings_exchange(&panel, 0);
  EXPECT_EQ(fx_settings()->display_options, 0x8000u | 0x1800 | 0x400 | 0x200 | 0x100 | 0x40 | 21)
      << "bits 11-14 stay";
  CropPanel loaded{};
  crop_settings_exchange(&loaded, 2);
  EXPECT_EQ(loaded.options, 0x40u | 21) << "the short form";
  EXPECT_EQ(loaded.crop_right, 0);
  crop_settings_exchange(&loaded, 1);
  // The 0x1800 set in the module's options beforehand does not reach the panel, just as storing
  // did not clear it.
  EXPECT_EQ(loaded.options, 0x8000u | 0x400 | 0x200 | 0x100 | 0x40 | 21);
  EXPECT_EQ(loaded.crop_right, 3000);
  EXPECT_EQ(loaded.crop_bottom, 4000);
}

TEST_F(FxSettingsTest, TheModuleIsCountedAndRegistersItsClass) {
  EXPECT_NE(class_find(make_tag("BASE")), nullptr);
  // The fixture's SetUp already holds one reference, so this is the second. The exit_fx below
  // gives it back, and TearDown releases the first.
  ASSERT_EQ(init_fx(), STATUS_OK);
  exit_fx();
  EXPECT_NE(fx_state(), nullptr) << "one reference is still held";
  // ASSERT and not EXPECT, so that a wrong page stops at its first bad word and does not report
  // every one.
  for (uint32_t w : fx_state()->default_page) ASSERT_EQ(w, 0xFF000000u);
  EXPECT_EQ(*fx_playback_busy(), 0);
}

}  // namespace
