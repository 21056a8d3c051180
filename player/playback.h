// The scene player's playback engine: the range of frames, the frame on screen, the hold of
// pictures composed ahead, pacing by ticks of elapsed frames, stepping, jumping, cycling,
// clapper holds and scrubbing. It composes one picture per change of pictures: the picture
// source says how many frames from a frame show the same pictures, composes them and puts the
// composed picture on screen. Everything here runs on the main thread.
#pragma once
#include <cstdint>

#include "foundation/status.h"

// The pictures a playback shows.
struct PlaybackPictures {
  // Makes `frame` the one composed next; answers how many frames from it show the same
  // pictures, 1 to limit.
  uint32_t (*prepare)(void* data, uint32_t frame, uint32_t limit);
  // Composes the prepared frame; the picture waits until shown.
  Status (*compose)(void* data);
  // Puts the last composed picture on screen as `frame`.
  void (*show)(void* data, uint32_t frame);
  void* data;
};

// Playback flags.
constexpr uint32_t kPlayPlaying = 0x1;
constexpr uint32_t kPlayCycle = 0x2;
constexpr uint32_t kPlayRealTime = 0x4;
constexpr uint32_t kPlayClappers = 0x8;      // the "Clappers" option
constexpr uint32_t kPlayClapperHold = 0x10;  // the first frame is being held
constexpr uint32_t kPlayScrub = 0x20;        // a step's sound plays through the timer
constexpr uint32_t kPlayStepped = 0x40;      // the last request was a step
constexpr uint32_t kPlayClapBoard = 0x80;    // the next composition is the clapper board
constexpr uint32_t kPlayClosingClap = 0x100;  // the board is the closing one (plain black)

struct Playback {
  uint32_t flags;
  uint32_t first;       // first frame of the range
  uint32_t length;      // 0: up to the end of the entries
  uint32_t end;         // exclusive
  uint32_t current;     // the frame on screen
  uint32_t hold_end;    // the composed picture holds up to here
  uint32_t next_start;  // where the composed picture begins, not wrapped into the range
  uint32_t composed;    // the same frame wrapped into the range
  uint32_t last_start, last_stop;
  uint32_t rate;            // x256 frames a second of the x-sheet
  uint32_t speed;           // 0 to 252, 126 = the x-sheet's rate
  uint32_t effective_rate;  // x256 frames a second the timer runs at
  uint64_t elapsed;         // frames counted by ticks
  uint32_t last_step;       // frames of the last tick
  uint32_t clapper_count;   // frames of the clapper hold left
  uint8_t lamp;             // 0 in time, 1 late, 2 pictures dropped
  uint64_t shown, dropped;  // pictures put on screen, frames that never showed a picture
  int32_t raised;           // what this playback added to the playback counter
  PlaybackPictures pictures;
};

constexpr uint32_t kSpeedNormal = 126;
constexpr uint32_t kSpeedMax = 252;
constexpr uint32_t kRateDefault = 6400;  // 25 frames a second

// Speed factor of a speed value in 1/256: 126 gives 256 (100 %).
uint32_t playback_speed_factor(uint32_t speed);
// The rate the timer runs at for a rate and speed value; at least 1.
uint32_t playback_effective_rate(uint32_t rate, uint32_t speed);

// A stopped playback of the range at the rate; nothing composed yet.
void playback_init(Playback* play, const PlaybackPictures& pictures, uint32_t rate);
// Sets the range; `entries_length` is the length of the entry list. Computes the end (first +
// length, or with length 0 the larger of entries_length and first) and the last stop frame.
void playback_range(Playback* play, uint32_t first, uint32_t length, uint32_t entries_length);
// The range wrapping of frames at or past the end (modulo its length).
uint32_t playback_wrap(const Playback* play, uint32_t frame);
// Prepares the hold that begins at the hold end (wrapped into the range) and composes it.
void playback_prepare_next(Playback* play);
// Composes and shows frame f while stopped.
void playback_show(Playback* play, uint32_t frame);
// Starts playing from f (nothing while playing); raises the playback counter.
void playback_play(Playback* play, uint32_t frame);
// Stops playing (nothing when stopped); lowers the playback counter; the current frame stays.
void playback_stop(Playback* play);
// One tick of n elapsed frames while playing.
void playback_tick(Playback* play, uint32_t frames);
// Step forwards (+1) or backwards (-1) with wrapping at the range's ends; while playing it
// stops instead.
void playback_step(Playback* play, int32_t direction);
// Goes to the frame, clamped into the range (not while playing).
void playback_goto(Playback* play, uint32_t frame);
// Shows the frame a step by drawing reached (the caller found it from the picked layer's runs of
// cells); while playing it stops instead.
void playback_step_to(Playback* play, uint32_t frame);
// Jumps ten frames forwards (past the end: the first frame) or back (not while playing).
void playback_jump(Playback* play, int32_t direction);
