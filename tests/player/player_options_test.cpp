// The player's settings word: what each bit means, the two-bit fields where 3 reads as 0, the
// round trip through the options, and what the options turn into for the compositor and the
// sound.
#include <gtest/gtest.h>

#include "compositor/compositor_flags.h"
#include "compositor/display_settings.h"
#include "compositor/fx_module.h"
#include "player/player_options.h"

namespace {

TEST(PlayerOptions, TheFirstWordReadsAsTheDefaultOptions) {
  const PlayerOptions o = player_options_read(kPlayerOptionsDefault);
  EXPECT_TRUE(o.real_time);
  EXPECT_TRUE(o.effects);
  EXPECT_TRUE(o.blur);
  EXPECT_TRUE(o.sound);
  EXPECT_EQ(o.sublayers, 0xFF);
  EXPECT_EQ(o.counter_mode, 0) << "a counter mode of 3 reads as 0";
  EXPECT_EQ(o.quality, 0) << "a visual quality of 3 reads as 0";
  EXPECT_FALSE(o.full_screen || o.render_ahead || o.optimal_size || o.cycle || o.counter ||
               o.clappers || o.checkered || o.original || o.thumbnails || o.waveform ||
               o.view_grey || o.safety || o.no_sound_fx || o.no_music || o.no_dialogue);
}

TEST(PlayerOptions, WordsReadBackToTheSameWord) {
  struct Case {
    uint32_t word, back;
  } cases[] = {
      {kPlayerOptionsDefault, kPlayerOptionsDefault & ~(3u << 25) & ~(3u << 28)},
      {0x0107FE02, 0x0107FE02},
      // Counter mode 2 and quality 2 are kept; 1 and 1 as well.
      {(2u << 25) | (2u << 28), (2u << 25) | (2u << 28)},
      {(1u << 25) | (1u << 28) | 0x1, (1u << 25) | (1u << 28) | 0x1},
      // Bit 19 means nothing and is not kept.
      {0xFFFFFFFF, 0xFFFFFFFF & ~(3u << 25) & ~(3u << 28) & ~(1u << 19)},
      {0x80000000, 0x80000000},
      {0x40000000 | 0x08000000, 0x40000000 | 0x08000000},
      {0x00F00000, 0x00F00000},
      {0x000001FF, 0x000001FF},
  };
  for (const Case& c : cases)
    EXPECT_EQ(player_options_word(player_options_read(c.word)), c.back) << std::hex << c.word;
}

TEST(PlayerOptions, OptionsBecomeContextFlagsRenderFlagsAndSoundOptions) {
  CompositorContext context{};
  context.flags = kContextAbort;  // not the options': kept
  context.flags2 = kContext2Pick;
  PlayerOptions o = player_options_read(0);
  o.counter = o.waveform = o.checkered = o.safety = o.optimal_size = o.original = true;
  o.counter_mode = 1;
  o.quality = 2;
  o.sublayers = 0x81;
  player_options_apply(o, 2, 13, &context);
  EXPECT_EQ(context.flags, kContextSwapProxies | kContextAbort | kContextNoOpacity |
                               kContextNoFocus | kContextSoundOff | kContextInfoText |
                               kContextWaveform | kContextChecker | kContextSafeArea |
                               kContextViewFlag6);
  EXPECT_EQ(context.flags2, kContext2Pick | 0x6000u | 0x600u | (2u << 25));
  EXPECT_EQ(context.sublayer_mask, 0x81);
  EXPECT_EQ(context.stereo_mode, 13);

  // Back to the defaults: every option flag cleared again, the others kept.
  player_options_apply(player_options_read(kPlayerOptionsDefault), 0, 0, &context);
  EXPECT_EQ(context.flags, kContextAbort);
  EXPECT_EQ(context.flags2, kContext2Pick | 0x1000u);
  EXPECT_EQ(context.sublayer_mask, 0xFF);
  EXPECT_EQ(context.stereo_mode, 0);

  // A view channel or stereo mode out of range applies none.
  player_options_apply(o, 9, 14, &context);
  EXPECT_EQ(context.flags2 & kContext2GreyChannel, 0u);
  EXPECT_EQ(context.stereo_mode, 0);

  struct Sound {
    bool cycle, dialogue, music, effects;
    uint32_t want;
  } sounds[] = {{true, false, false, false, 0},
                {false, false, false, false, kSoundOnce},
                {true, true, false, true, kSoundNoDialogue | kSoundNoEffects},
                {false, true, true, true, 0x1D}};
  for (const Sound& s : sounds) {
    PlayerOptions so{};
    so.cycle = s.cycle;
    so.no_dialogue = s.dialogue;
    so.no_music = s.music;
    so.no_sound_fx = s.effects;
    EXPECT_EQ(player_sound_options(so), s.want);
  }
}

}  // namespace

namespace {

TEST(PlayerOptions, TheGlobalDisplayModeIsTheKeptStereoMode) {
  FxSettings& kept = *fx_settings();
  const uint8_t before = kept.stereo_mode;
  const struct {
    uint8_t kept, mode;
  } cases[] = {{0, 0}, {11, 11}, {13, 13}, {14, 0}, {200, 0}};
  for (const auto& c : cases) {
    kept.stereo_mode = c.kept;
    EXPECT_EQ(global_display_mode(), c.mode) << int(c.kept);
  }
  kept.stereo_mode = before;
}

}  // namespace
