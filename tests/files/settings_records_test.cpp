// Settings records: the family head, the monitor settings body and the format presets body,
// with the packed modes byte whose bit 6 both the stereoscopic and the render mode use.
#include "files/settings_records.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/file_requests.h"
#include "foundation/byte_order.h"
#include "tests/files/presets_request.h"

namespace {

using presets_request::fill;

TEST(SettingsRecords, HeadNamesFamilyKindAndNumber) {
  uint8_t head[12];
  settings_head_put(head, make_tag("MGMA"), 41);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(head), 8), "ZEMBMGMA");
  uint32_t number = 0;
  EXPECT_EQ(settings_head_check(head, 12, make_tag("MGMA"), &number), STATUS_OK);
  EXPECT_EQ(number, 41u);
  EXPECT_EQ(settings_head_check(head, 12, make_tag("FDEF"), &number), STATUS_DAMAGED);
  EXPECT_EQ(settings_head_check(head, 11, make_tag("MGMA"), &number), STATUS_DAMAGED);
  head[0] = 'X';
  EXPECT_EQ(settings_head_check(head, 12, make_tag("MGMA"), &number), STATUS_DAMAGED);
}

TEST(SettingsRecords, MonitorBodyPlacesPointsFromTheLastAndKeepsFlag0x20) {
  GammaRecord gamma;
  gamma_record_init(&gamma);
  gamma.flags = 0x1B | 0x20;
  for (int c = 0; c < 4; ++c)
    for (int k = 0; k < 10; ++k) gamma.curves[c][k] = uint8_t(10 * c + k);
  uint8_t body[kMonitorBodySize];
  monitor_body_put(&gamma, body);
  EXPECT_EQ(body[0], 0x3B);
  // Offsets 1-4: point 9 of curves 0-3; offsets 37-40: point 0.
  EXPECT_EQ(body[1], 9);
  EXPECT_EQ(body[4], 39);
  EXPECT_EQ(body[37], 0);
  EXPECT_EQ(body[40], 30);

  GammaRecord loaded;
  gamma_record_init(&loaded);
  monitor_body_take(body, &loaded);
  EXPECT_EQ(std::memcmp(loaded.curves, gamma.curves, sizeof gamma.curves), 0);
  // Bit 0x20 is the record's own, never the file's.
  EXPECT_EQ(loaded.flags, 0x1Bu);
  loaded.flags = 0x20;
  body[0] = 0x01;
  monitor_body_take(body, &loaded);
  EXPECT_EQ(loaded.flags, 0x21u);
}

FormatPresets sample() {
  FormatPresets p{};
  p.flags = 0xFFFFFFFF;
  p.quality = 200;
  p.gamma_mode = 3;
  p.width = 1920;
  p.height = 1080;
  std::strcpy(p.extension, "jpeg");
  std::strcpy(p.pattern, "<F>.<0000>.<X>");
  return p;
}

TEST(SettingsRecords, EveryStereoAndRenderPairReadsBackUnchanged) {
  // Stereoscopic modes 8-13 and odd render modes both own bit 6 of the packed byte.
  for (uint8_t stereo = 0; stereo <= 13; ++stereo)
    for (uint8_t render = 0; render <= 3; ++render)
      for (uint8_t overlay : {0, 2}) {
        FormatPresets p = sample();
        p.stereo_mode = stereo;
        p.render_mode = render;
        p.overlay_mode = overlay;
        uint8_t body[kPresetsBodyMax];
        uint32_t length = format_presets_encode(p, body);
        FormatPresets back;
        ASSERT_EQ(format_presets_decode(body, length, &back), STATUS_OK);
        SCOPED_TRACE(testing::Message() << "stereo " << int(stereo) << " render " << int(render));
        EXPECT_EQ(back.stereo_mode, stereo);
        EXPECT_EQ(back.render_mode, render);
        EXPECT_EQ(back.overlay_mode, overlay);
        EXPECT_EQ(back.has_modes, stereo || render || overlay);
        // The packed byte keeps the stored layout: overlay in bits 0-2, stereoscopic from bit 3,
        // render from bit 6.
        if (back.has_modes) {
          uint32_t at = 14 + 5 + 15;
          EXPECT_EQ(body[at] & 7, overlay);
          EXPECT_EQ(body[at] & 0x38, (stereo << 3) & 0x38);
          EXPECT_EQ(body[at] & 0x80, (render << 6) & 0x80);
        }
      }
}

TEST(SettingsRecords, PackedByteAloneReadsAsStored) {
  // A record written without the byte that follows: both modes read from the shared bit.
  FormatPresets p = sample();
  uint8_t body[kPresetsBodyMax];
  uint32_t length = format_presets_encode(p, body);
  body[length] = uint8_t(2 | (5 << 3) | (2 << 6));
  FormatPresets back;
  ASSERT_EQ(format_presets_decode(body, length + 1, &back), STATUS_OK);
  EXPECT_TRUE(back.has_modes);
  EXPECT_EQ(back.overlay_mode, 2);
  EXPECT_EQ(back.stereo_mode, 5);
  EXPECT_EQ(back.render_mode, 2);
}

TEST(SettingsRecords, PresetsBodyFieldsAndLengths) {
  FormatPresets p = sample();
  uint8_t body[kPresetsBodyMax];
  uint32_t length = format_presets_encode(p, body);
  EXPECT_EQ(be32_read(body), 0xFFFFFFFFu);
  EXPECT_EQ(body[4], 200);
  EXPECT_EQ(body[5], 3);
  EXPECT_EQ(be16_read(body + 6), 1920);
  EXPECT_EQ(be16_read(body + 8), 1080);
  EXPECT_STREQ(reinterpret_cast<char*>(body + 14), "jpeg");
  EXPECT_STREQ(reinterpret_cast<char*>(body + 19), "<F>.<0000>.<X>");
  EXPECT_EQ(length, 19u + 15u);  // no modes: no packed byte

  FormatPresets back;
  for (uint32_t bad : {0u, 15u, 1001u})
    EXPECT_EQ(format_presets_decode(body, bad, &back), STATUS_DAMAGED) << bad;
  // An extension that runs to the end of the body is damage.
  uint8_t open_ended[16];
  std::memset(open_ended, 'x', sizeof open_ended);
  EXPECT_EQ(format_presets_decode(open_ended, 16, &back), STATUS_DAMAGED);
  // The shortest body: empty extension and no pattern.
  FormatPresets empty{};
  length = format_presets_encode(empty, body);
  EXPECT_EQ(length, kPresetsBodyMin);
  ASSERT_EQ(format_presets_decode(body, length, &back), STATUS_OK);
  EXPECT_FALSE(back.has_modes);
  EXPECT_EQ(back.stereo_mode, 0);
  EXPECT_EQ(back.render_mode, 0);
}

TEST(SettingsRecords, RequestValuesRoundTripWithTheFirstExtension) {
  char pattern_a[501] = "shot_<0000>", pattern_b[501] = "";
  FileRequest a, b;
  fill(&a, pattern_a);
  fill(&b, pattern_b);
  a.flags = 0x10 | 0x40 | 0x2000 | 0x4000 | 0x2000000 | 0x1;  // size pair, movie options
  a.chosen_format = 1;
  a.mode_word = 177 | (11 << 10) | (1 << 14);
  a.frame_width = 720;
  a.frame_height = 576;
  a.gamma_mode = 2;
  a.overlay_counter = 2;
  FormatPresets p;
  format_presets_from_request(&a, &p);
  EXPECT_STREQ(p.extension, "jpeg");
  uint8_t body[kPresetsBodyMax];
  uint32_t length = format_presets_encode(p, body);
  FormatPresets back;
  ASSERT_EQ(format_presets_decode(body, length, &back), STATUS_OK);
  b.flags = 0x10 | 0x40 | 0x1;
  b.option_word = 0x80000000;
  format_presets_to_request(back, &b, false);
  EXPECT_EQ(b.chosen_format, 1);
  EXPECT_EQ(b.mode_word, a.mode_word);
  EXPECT_EQ(b.frame_width, 720);
  EXPECT_EQ(b.frame_height, 576);
  EXPECT_EQ(b.gamma_mode, 2);
  EXPECT_EQ(b.overlay_counter, 2);
  EXPECT_EQ(b.flags, a.flags);
  EXPECT_EQ(b.option_word, 0u);  // frame by frame: state 1, not 2
  EXPECT_STREQ(pattern_b, "shot_<0000>");

  // Twelve characters are stored as their first ten.
  a.chosen_format = 2;
  format_presets_from_request(&a, &p);
  EXPECT_STREQ(p.extension, "abcdefghij");
}

TEST(SettingsRecords, ModesOutOfRangeAndWithoutMovieOptions) {
  char pattern[501] = "";
  FileRequest r;
  fill(&r, pattern);
  r.flags = 0x40;
  FormatPresets p{};
  p.has_modes = true;
  p.overlay_mode = 5;
  p.stereo_mode = 14;
  p.render_mode = 3;
  format_presets_to_request(p, &r, false);
  EXPECT_EQ(r.overlay_counter, 0);
  EXPECT_EQ(r.mode_word, 0);
  format_presets_to_request(p, &r, true);
  EXPECT_EQ(r.mode_word, 3 << 14);
  // Without the movie options the modes stay cleared.
  r.flags = 0;
  p.stereo_mode = 4;
  format_presets_to_request(p, &r, true);
  EXPECT_EQ(r.mode_word, 0);
  EXPECT_EQ(r.gamma_mode, 8);  // a stored 0 is "none"
}

}  // namespace
