// The option panel's rules on requests alone: the quality control a format's labels ask for,
// which gadgets a capability word allows, the standard-size menus with the full and half sizes,
// the rate menu, the gamma, stereoscopic and frame-by-frame values, and the typed name's
// extension following the quality for a '<' list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "files/file_handler.h"
#include "files/file_requests.h"
#include "files/file_selector_option_rules.h"
#include "tests/support/base_texts.h"

namespace {

class OptionRules : public BaseTextsTest {
 protected:
  void SetUp() override {
    BaseTextsTest::SetUp();
    file_request_init(&r_);
    handler_options_init(&options_);
  }
  FileRequest r_{};
  HandlerOptions options_{};
};

TEST_F(OptionRules, QualityControlFollowsTheFormatsLabels) {
  struct Case {
    std::vector<int> first, second;  // slots labelled with a first or a second label
    uint32_t mode;
    int32_t levels;
  } cases[] = {
      {{}, {}, kQualitySlider, 0},
      {{9}, {}, kQualityFormatSlider, 0},
      {{9, 10, 11, 12}, {}, kQualityMenu, 3},
      {{10}, {}, kQualityBox, 0},
      {{}, {10}, kQualityBox, 0},
      {{10}, {11}, kQualityMenu, 1},  // first labels are taken when slot 10 has one
      {{}, {10, 11}, kQualityMenu, 2},
  };
  for (const Case& c : cases) {
    HandlerOptions o;
    handler_options_init(&o);
    for (int s : c.first) o.first_labels[s] = "first";
    for (int s : c.second) o.second_labels[s] = "second";
    QualityChoice q = quality_choice(&o);
    EXPECT_EQ(q.mode, c.mode) << c.first.size() << " " << c.second.size();
    EXPECT_EQ(q.level_count, c.levels);
  }
  EXPECT_EQ(quality_choice(nullptr).mode, kQualitySlider);
}

TEST_F(OptionRules, CapabilityWordsDecideTheActiveGadgets) {
  uint32_t words[] = {0x10000 | 0x10000000, 0x1000 | 0x400};
  r_.capabilities = words;
  r_.flags = kGroupQuality | kGroupFrameSize | kGroupMovie;
  r_.chosen_format = 0;
  uint32_t a = option_parts_active(&r_);
  EXPECT_TRUE(a & kPartRenderStereo);
  EXPECT_TRUE(a & kPartGamma);
  EXPECT_TRUE(a & kPartQuality);
  EXPECT_TRUE(a & kPartRange);
  EXPECT_FALSE(a & kPartPattern);
  EXPECT_FALSE(a & option_part_of_slot(0));
  r_.chosen_format = 1;
  a = option_parts_active(&r_);
  EXPECT_TRUE(a & kPartPattern);
  EXPECT_TRUE(a & option_part_of_slot(7));  // display preview
  EXPECT_FALSE(a & kPartQuality);           // no level texts, no 0x10000
  EXPECT_FALSE(a & kPartFrameSize);
  // A preview-only word with the frame-size group alone keeps the quality off; level texts
  // turn it on.
  r_.flags = kGroupQuality | kGroupFrameSize;
  const HandlerOptions* records[] = {nullptr, &options_};
  r_.options = records;
  EXPECT_FALSE(option_parts_active(&r_) & kPartQuality);
  options_.first_labels[10] = "low";
  EXPECT_TRUE(option_parts_active(&r_) & kPartQuality);
  // Without capability words every bit but 0x40000 counts: gamma is active.
  r_.capabilities = nullptr;
  EXPECT_TRUE(option_parts_active(&r_) & kPartGamma);
}

TEST_F(OptionRules, DitheringOfAFormatWithASecondLabelNeedsTheFinalRenderMode) {
  options_.second_labels[8] = "Dither";
  const HandlerOptions* records[] = {&options_};
  uint32_t words[] = {0x40000000};
  r_.options = records;
  r_.capabilities = words;
  r_.chosen_format = 0;
  render_mode_set(&r_, 2);
  EXPECT_FALSE(option_parts_active(&r_) & kPartDither);
  render_mode_set(&r_, 3);
  EXPECT_TRUE(option_parts_active(&r_) & kPartDither);
  words[0] = 0x10000;
  EXPECT_FALSE(option_parts_active(&r_) & kPartDither);
}

TEST_F(OptionRules, SizeMenusEndWithTheFullAndHalfSizes) {
  const char* texts[kSizeMenuMax + 1];
  int32_t values[kSizeMenuMax];
  char buffer[200];
  struct Case {
    int32_t full;
    uint64_t flags;
    const char* full_text;
    const char* half_text;
    int32_t half;
  } cases[] = {
      {1920, 0, "Full width (1920)", "Half width (960)", 960},
      {1919, 0, "Full width (1919)", "Half width (960)", 960},
      {1920, kRequestMovieWidth, "Width of movie (1920)", "Half width (960)", 960},
  };
  for (const Case& c : cases) {
    r_.size_word = c.full << 16 | 1080;
    r_.flags = c.flags;
    uint32_t used = 0;
    int32_t n = size_menu_entries(&r_, false, texts, values, buffer, sizeof buffer, &used);
    ASSERT_EQ(n, 19);
    EXPECT_STREQ(texts[0], "176 (QCIF)");
    EXPECT_EQ(values[16], 4096);
    EXPECT_STREQ(texts[17], c.full_text);
    EXPECT_EQ(values[17], c.full);
    EXPECT_STREQ(texts[18], c.half_text);
    EXPECT_EQ(values[18], c.half);
    EXPECT_EQ(texts[19], nullptr);
  }
  uint32_t used = 0;
  int32_t n = size_menu_entries(&r_, true, texts, values, buffer, sizeof buffer, &used);
  EXPECT_EQ(n, 15);
  EXPECT_STREQ(texts[12], "2160 (UHD, 4k Flat)");
  EXPECT_STREQ(texts[13], "Full height (1080)");
  EXPECT_EQ(values[14], 540);
  // Without a full size only the standard sizes; an entry that does not fit the shared buffer
  // ends the menu.
  r_.size_word = 0;
  used = 0;
  EXPECT_EQ(size_menu_entries(&r_, false, texts, values, buffer, sizeof buffer, &used), 17);
  r_.size_word = 1920 << 16;
  used = sizeof buffer - 10;
  EXPECT_EQ(size_menu_entries(&r_, false, texts, values, buffer, sizeof buffer, &used), 17);
}

TEST_F(OptionRules, RateMenuOffersTheSourceRateOnlyWhenGiven) {
  const char* texts[8];
  int32_t values[6];
  char buffer[200];
  uint32_t used = 0;
  EXPECT_EQ(rate_menu_entries(&r_, texts, values, buffer, sizeof buffer, &used), 4);
  EXPECT_STREQ(texts[3], "48000 Hz");
  EXPECT_EQ(values[0], 11025);
  r_.size_word = 32000;
  EXPECT_EQ(rate_menu_entries(&r_, texts, values, buffer, sizeof buffer, &used), 5);
  EXPECT_STREQ(texts[4], "Original (32000 Hz)");
  EXPECT_EQ(values[4], 32000);
  request_rate_set(&r_, 96000);
  EXPECT_EQ(request_rate(&r_), 96000u);
}

TEST_F(OptionRules, MenuValuesOfGammaStereoAndFrameByFrame) {
  EXPECT_EQ(gamma_mode_of_entry(0), 8);  // "Off"
  EXPECT_EQ(gamma_mode_of_entry(3), 3);
  r_.gamma_mode = 8;
  EXPECT_EQ(gamma_entry(&r_), 0);
  r_.gamma_mode = 4;
  EXPECT_EQ(gamma_entry(&r_), 4);
  r_.mode_word = 15 << 10 | 0x80;
  EXPECT_EQ(stereo_mode(&r_), 0);
  stereo_mode_set(&r_, 11);
  EXPECT_EQ(stereo_mode(&r_), 11);
  EXPECT_EQ(quality_byte(&r_), 0x80u);  // the quality byte stays
  // Frame-by-frame: state 2 is bit 31 of the option word, state 1 the slot's bit.
  frame_by_frame_set(&r_, 2);
  EXPECT_EQ(frame_by_frame_state(&r_), 2);
  EXPECT_FALSE(r_.flags & 0x2000000);
  frame_by_frame_set(&r_, 1);
  EXPECT_EQ(frame_by_frame_state(&r_), 1);
  EXPECT_TRUE(r_.flags & 0x2000000);
  EXPECT_FALSE(r_.option_word & 0x80000000u);
  // A format that gives slot 0 an option bit keeps the state there.
  options_.bits[0] = 5;
  const HandlerOptions* records[] = {&options_};
  r_.options = records;
  r_.chosen_format = 0;
  r_.flags = 0;
  toggle_set(&r_, 0, true);
  EXPECT_EQ(r_.option_word & 0x20, 0x20u);
  EXPECT_FALSE(r_.flags & 0x2000000);
}

TEST_F(OptionRules, QualityKeepsTheExtensionOfALessThanListInStep) {
  const char* lists[] = {"<jpg/jpeg", nullptr};
  r_.extension_lists = lists;
  r_.chosen_format = 0;
  std::strcpy(r_.name, "shot.jpg");
  quality_byte_set(&r_, 100);
  EXPECT_FALSE(quality_name_follow(&r_));
  quality_byte_set(&r_, 200);
  EXPECT_TRUE(quality_name_follow(&r_));
  EXPECT_STREQ(r_.name, "shot.jpeg");
  quality_byte_set(&r_, 100);
  EXPECT_TRUE(quality_name_follow(&r_));
  EXPECT_STREQ(r_.name, "shot.jpg");
  std::strcpy(r_.name, "shot.png");
  quality_byte_set(&r_, 200);
  EXPECT_FALSE(quality_name_follow(&r_));
  EXPECT_STREQ(r_.name, "shot.png");
}

// A format whose quality group is one check box kept in an option bit ("Encode to AVI" of DV):
// the box, not the quality byte, picks the extension of its '<' list, and a name given without
// extension gets the one the box asks for. Fault: the bare name always got the first extension
// (.dv, a raw stream) whatever the box, and the box never moved the extension.
TEST_F(OptionRules, AQualityBoxInAnOptionBitPicksTheExtensionOfALessThanList) {
  const char* lists[] = {"", "<dv/dv.avi/dvcam/avi", nullptr};
  options_.first_labels[kLevelSlot] = "Encode to AVI";
  options_.more[1] = 5;
  const HandlerOptions* records[] = {nullptr, &options_, nullptr};
  r_.extension_lists = lists;
  r_.options = records;
  r_.chosen_format = 1;
  r_.flags = kGroupQuality;
  quality_byte_set(&r_, 255);
  const struct {
    const char* name;
    bool box;
    const char* want;
  } cases[] = {
      {"dvmovie", true, "dvmovie.dv.avi"}, {"dvmovie", false, "dvmovie.dv"},
      {"clip.dv", true, "clip.dv.avi"},    {"clip.dv.avi", false, "clip.dv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::strcpy(r_.name, c.name);
    quality_box_set(&r_, c.box);
    EXPECT_EQ(quality_high(&r_, 1), c.box);
    if (std::strchr(c.name, '.')) quality_name_follow(&r_);
    else EXPECT_EQ(request_extension_add(&r_, lists[1]), STATUS_OK);
    EXPECT_STREQ(r_.name, c.want);
  }
  // Without the quality group shown the first extension is added.
  r_.flags = 0;
  quality_box_set(&r_, true);
  std::strcpy(r_.name, "dvmovie");
  EXPECT_EQ(request_extension_add(&r_, lists[1]), STATUS_OK);
  EXPECT_STREQ(r_.name, "dvmovie.dv");
}

TEST_F(OptionRules, QualityBoxAndLevelsUseTheOptionBitOrTheQualityByte) {
  EXPECT_FALSE(quality_box_state(&r_));
  quality_box_set(&r_, true);
  EXPECT_EQ(quality_byte(&r_), 255u);
  quality_level_set(&r_, 1, 3);
  EXPECT_EQ(quality_byte(&r_), 127u);
  EXPECT_EQ(quality_level(&r_, 3), 1);
  options_.more[1] = 3;  // slot 9 names bits 3 and 4
  const HandlerOptions* records[] = {&options_};
  r_.options = records;
  r_.chosen_format = 0;
  quality_level_set(&r_, 2, 4);
  EXPECT_EQ(r_.option_word, 2u << 3);
  EXPECT_EQ(quality_level(&r_, 2), 1);  // clamped to the number of levels
}

}  // namespace
