// The player's settings word and what its options mean for the compositor.
#include "player/player_options.h"

#include "compositor/compositor_flags.h"
#include "compositor/fx_module.h"

namespace {

// Bits of the settings word.
constexpr uint32_t kFullScreen = 1u << 0, kRealTime = 1u << 1, kRenderAhead = 1u << 2,
                   kOptimalSize = 1u << 3, kCycle = 1u << 4, kCounter = 1u << 5,
                   kClappers = 1u << 6, kCheckered = 1u << 7, kOriginal = 1u << 8,
                   kEffects = 1u << 9, kBlur = 1u << 10, kThumbnails = 1u << 20,
                   kWaveform = 1u << 21, kViewGrey = 1u << 22, kSafety = 1u << 23,
                   kSound = 1u << 24, kNoSoundFx = 1u << 27, kNoMusic = 1u << 30,
                   kNoDialogue = 1u << 31;
// First bits of the fields wider than one bit: the sublayers take bits 11 to 18, the counter mode
// 25 and 26, the quality 28 and 29. They must stay clear of the single bits above.
constexpr int kSublayerShift = 11, kCounterModeShift = 25, kQualityShift = 28;

// Render flags of the counter modes and the visual qualities.
constexpr uint32_t kCounterModeFlags[3] = {0x1000, 0x6000, 0x7000};
// Indexed by the quality: 1 adds the width flag alone, 2 adds width and height.
constexpr uint32_t kQualityFlags[3] = {0, kContext2SuperWidth,
                                       kContext2SuperWidth | kContext2SuperHeight};
// A position in the context's second flag word; that it equals the counter mode's shift in the
// settings word means nothing.
constexpr int kViewChannelShift = 25;

// Two bits can hold 3, but the flag tables have three entries, so 3 falls back to 0.
uint8_t two_bits(uint32_t word, int shift) {
  const uint8_t v = uint8_t((word >> shift) & 3);
  return v == 3 ? 0 : v;
}

void flag_set(uint32_t* flags, uint32_t bit, bool on) { *flags = on ? *flags | bit : *flags & ~bit; }

}  // namespace

PlayerOptions player_options_read(uint32_t w) {
  PlayerOptions o{};
  o.full_screen = w & kFullScreen;
  o.real_time = w & kRealTime;
  o.render_ahead = w & kRenderAhead;
  o.optimal_size = w & kOptimalSize;
  o.cycle = w & kCycle;
  o.counter = w & kCounter;
  o.clappers = w & kClappers;
  o.checkered = w & kCheckered;
  o.original = w & kOriginal;
  o.effects = w & kEffects;
  o.blur = w & kBlur;
  o.thumbnails = w & kThumbnails;
  o.waveform = w & kWaveform;
  o.view_grey = w & kViewGrey;
  o.safety = w & kSafety;
  o.sound = w & kSound;
  o.no_sound_fx = w & kNoSoundFx;
  o.no_music = w & kNoMusic;
  o.no_dialogue = w & kNoDialogue;
  // The cast keeps eight bits and cuts off the options above them: 0x00180800 shifted by 11 is
  // 0x301, which leaves 0x01.
  o.sublayers = uint8_t(w >> kSublayerShift);
  o.counter_mode = two_bits(w, kCounterModeShift);
  o.quality = two_bits(w, kQualityShift);
  return o;
}

// The inverse of player_options_read, so a new option needs its bit in both. Bit 19 belongs to no
// option and is written as 0.
uint32_t player_options_word(const PlayerOptions& o) {
  uint32_t w = uint32_t(o.sublayers) << kSublayerShift;
  // The remainder keeps the value inside its two bits: 2 becomes 0x04000000, while 3 wraps to 0,
  // as it does on reading.
  w |= uint32_t(o.counter_mode % 3) << kCounterModeShift;
  w |= uint32_t(o.quality % 3) << kQualityShift;
  const struct {
    bool on;
    uint32_t bit;
  } bits[] = {{o.full_screen, kFullScreen}, {o.real_time, kRealTime},
              {o.render_ahead, kRenderAhead}, {o.optimal_size, kOptimalSize},
              {o.cycle, kCycle},            {o.counter, kCounter},
              {o.clappers, kClappers},      {o.checkered, kCheckered},
              {o.original, kOriginal},      {o.effects, kEffects},
              {o.blur, kBlur},              {o.thumbnails, kThumbnails},
              {o.waveform, kWaveform},      {o.view_grey, kViewGrey},
              {o.safety, kSafety},          {o.sound, kSound},
              {o.no_sound_fx, kNoSoundFx},  {o.no_music, kNoMusic},
              {o.no_dialogue, kNoDialogue}};
  for (const auto& b : bits)
    if (b.on) w |= b.bit;
  return w;
}

void player_options_apply(const PlayerOptions& o, uint8_t view_channel, uint8_t stereo,
                          CompositorContext* c) {
  uint32_t f = c->flags;
  // These three are inverted: the option says that something is on, the context's flag that it is
  // off.
  flag_set(&f, kContextNoOpacity, !o.effects);
  flag_set(&f, kContextNoFocus, !o.blur);
  flag_set(&f, kContextSoundOff, !o.sound);
  flag_set(&f, kContextViewFlag6, o.optimal_size);
  flag_set(&f, kContextChecker, o.checkered);
  flag_set(&f, kContextInfoText, o.counter);
  flag_set(&f, kContextWaveform, o.waveform);
  flag_set(&f, kContextSafeArea, o.safety);
  flag_set(&f, kContextSwapProxies, o.original);
  c->flags = f;
  // The old mode bits go first because the new ones are only added: going from quality 2 to 1
  // would otherwise leave the height flag set.
  uint32_t r = c->flags2 & ~(kContext2InfoLayout | kContext2InfoRelative | kContext2SuperWidth |
                             kContext2SuperHeight | kContext2GreyChannel);
  r |= kCounterModeFlags[o.counter_mode % 3] | kQualityFlags[o.quality % 3];
  // Channels 0 to 4 pass and higher ones become 0; channel 3, for example, is 0x06000000 before
  // the mask confines it to its field.
  r |= (uint32_t(view_channel > 4 ? 0 : view_channel) << kViewChannelShift) & kContext2GreyChannel;
  c->flags2 = r;
  c->sublayer_mask = o.sublayers;
  c->stereo_mode = stereo > 13 ? 0 : stereo;
}

// Cycling is inverted, as sound plays once unless it is on. The general sound switch is not among
// these bits; player_options_apply puts it into the context's flags.
uint32_t player_sound_options(const PlayerOptions& o) {
  return (o.cycle ? 0 : kSoundOnce) | (o.no_dialogue ? kSoundNoDialogue : 0) |
         (o.no_music ? kSoundNoMusic : 0) | (o.no_sound_fx ? kSoundNoEffects : 0);
}

// Held to the same 0 to 13 as the stereo argument of player_options_apply, which therefore takes
// this answer unchanged.
uint8_t global_display_mode() {
  const uint8_t mode = fx_settings()->stereo_mode;
  return mode > 13 ? 0 : mode;
}
