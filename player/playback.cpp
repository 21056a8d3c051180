// The playback engine: holds, pacing, cycles, clappers, steps and jumps over a picture source.
#include "player/playback.h"

#include "player/playback_counter.h"

namespace {

constexpr uint32_t kJumpFrames = 10;

uint32_t span(const Playback* play) { return play->end - play->first; }

void compose_prepared(Playback* play) {
  play->pictures.compose(play->pictures.data);
}

// Makes frame t the start of a fresh hold and composes it.
void hold_from(Playback* play, uint32_t t) {
  play->hold_end = t;
  playback_prepare_next(play);
}

void put_on_screen(Playback* play, uint32_t frame) {
  play->current = frame;
  play->pictures.show(play->pictures.data, frame);
  play->shown += 1;
}

void counter_lower(Playback* play) {
  while (play->raised > 0) {
    playback_busy(kPlaybackCountDown);
    play->raised -= 1;
  }
}

}  // namespace

uint32_t playback_speed_factor(uint32_t speed) {
  // Speed 126 gives (15876 + 508) >> 6 = 256; the ends of the scale give 7 at 0 and 1000 at 252,
  // so the slowest speed still moves.
  if (speed > kSpeedMax) speed = kSpeedMax;
  return (speed * speed + 508) >> 6;
}

uint32_t playback_effective_rate(uint32_t rate, uint32_t speed) {
  const uint64_t r = (uint64_t(rate) * playback_speed_factor(speed)) >> 8;
  return r ? uint32_t(r) : 1;
}

// raised is reset without lowering the counter, so a playing playback has to be stopped before it
// is initialised again.
void playback_init(Playback* play, const PlaybackPictures& pictures, uint32_t rate) {
  *play = Playback{};
  play->pictures = pictures;
  play->rate = rate ? rate : kRateDefault;
  play->speed = kSpeedNormal;
  play->effective_rate = playback_effective_rate(play->rate, play->speed);
}

void playback_range(Playback* play, uint32_t first, uint32_t length, uint32_t entries_length) {
  play->first = first;
  play->length = length;
  play->end = length ? first + length : (entries_length > first ? entries_length : first);
  play->last_stop = play->end > play->first ? play->end - 1 : play->first;
}

uint32_t playback_wrap(const Playback* play, uint32_t frame) {
  // Frames before first come back unchanged. In the range 10 to 30, frame 32 becomes 12 by the one
  // subtraction, while 75 becomes 55, still past the end, and then 10 + 45 % 20 = 15.
  if (frame < play->end) return frame;
  const uint32_t n = span(play);
  if (n == 0) return play->first;
  frame -= n;
  if (frame >= play->end) frame = play->first + (frame - play->first) % n;
  return frame;
}

void playback_prepare_next(Playback* play) {
  const uint32_t start = play->hold_end;
  // next_start stays unwrapped because playback_tick compares it with an unwrapped frame, while
  // hold_end is built from the wrapped one. With the range 0 to 100 and a hold end of 100,
  // next_start is 100, composed is 0, and four equal frames make hold_end 4.
  play->next_start = start;
  const uint32_t p = playback_wrap(play, start);
  play->composed = p;
  const uint32_t limit = play->end > p ? play->end - p : 1;
  uint32_t n = play->pictures.prepare(play->pictures.data, p, limit);
  if (n == 0) n = 1;
  play->hold_end = p + n;
  compose_prepared(play);
}

void playback_show(Playback* play, uint32_t frame) {
  play->hold_end = frame;
  playback_prepare_next(play);
  put_on_screen(play, play->composed);
  // Cleared only now, so that a clapper board flagged before the call still stands while the
  // picture is composed and shown.
  play->flags &= ~(kPlayStepped | kPlayClapperHold | kPlayClapBoard | kPlayClosingClap);
}

void playback_play(Playback* play, uint32_t frame) {
  if (play->flags & kPlayPlaying) return;
  if (span(play) == 0) return;
  play->last_start = frame;
  playback_busy(kPlaybackCountUp);
  play->raised += 1;
  play->flags |= kPlayPlaying;
  play->flags &= ~(kPlayScrub | kPlayStepped);
  play->lamp = 0;
  play->elapsed = 0;
  if ((play->flags & kPlayClappers) && frame == play->first) {
    // One second of frames at the effective rate, rounded: 6400 gives 25.
    const uint32_t hold = (play->effective_rate + 128) >> 8;
    play->clapper_count = hold ? hold : 1;
    play->flags |= kPlayClapperHold;
  }
  play->hold_end = frame;
  if (play->flags & kPlayClapperHold) {
    // The clapper board shows for its hold while the first frame itself is composed ahead.
    play->flags |= kPlayClapBoard;
    // No prepare runs before the board, so hold_end still names the first frame for the prepare
    // below.
    compose_prepared(play);
    play->flags &= ~kPlayClapBoard;
    put_on_screen(play, frame);
    playback_prepare_next(play);
    return;
  }
  // The first picture is shown at once and the next hold composed ahead of its tick.
  playback_prepare_next(play);
  put_on_screen(play, play->composed);
  playback_prepare_next(play);
}

void playback_stop(Playback* play) {
  if (!(play->flags & kPlayPlaying)) return;
  play->flags &= ~(kPlayPlaying | kPlayClapperHold);
  counter_lower(play);
  play->last_stop = play->current;
}

void playback_tick(Playback* play, uint32_t n) {
  if (!(play->flags & kPlayPlaying) || n == 0) return;
  if (play->flags & kPlayClapperHold) {
    if (n < play->clapper_count) {
      play->clapper_count -= n;
      return;
    }
    play->clapper_count = 0;
    play->flags &= ~kPlayClapperHold;
    // Frames beyond the end of the clapper hold are not carried over; the first frame begins with
    // this tick.
    put_on_screen(play, play->composed);
    playback_prepare_next(play);
    return;
  }
  play->last_step = n;
  play->elapsed += n;
  const uint32_t t = play->current + n;
  if (t < play->next_start) {
    play->current = t;
    return;
  }
  if (t >= play->end && !(play->flags & kPlayCycle)) {
    // With "Clappers" the last frame is shown as the closing clapper.
    playback_stop(play);
    if (play->flags & kPlayClappers) play->flags |= kPlayClapBoard | kPlayClosingClap;
    playback_show(play, play->end - 1);
    return;
  }
  // The lateness is added to the frame now due: with next_start and composed at 10 and t at 13,
  // shown is 13. Without real time the 3 late frames are taken back from elapsed and frame 10 is
  // shown.
  uint32_t shown = playback_wrap(play, play->composed + (t - play->next_start));
  if (shown == play->composed) {
    play->lamp = 0;
  } else if (!(play->flags & kPlayRealTime)) {
    // Late: every picture is seen and time stretches.
    const uint32_t late = t - play->next_start;
    play->elapsed -= late;
    play->last_step = n - late;
    play->lamp = 1;
    shown = play->composed;
  } else if (shown < play->hold_end && shown > play->composed) {
    // The lower bound matters when cycling: with the range 0 to 100, a hold from 90 to 95 and 12
    // frames late, shown wraps to 2, which is below hold_end but outside the hold.
    play->lamp = 1;  // the composed picture still holds there
  } else {
    play->lamp = 2;  // pictures dropped to keep time
    // Goes up by one for the tick, however many frames it skipped.
    play->dropped += 1;
    hold_from(play, shown);
  }
  // Showing comes before the next prepare, which replaces the composed picture.
  put_on_screen(play, shown);
  playback_prepare_next(play);
}

void playback_step(Playback* play, int32_t direction) {
  if (play->flags & kPlayPlaying) {
    playback_stop(play);
    return;
  }
  if (span(play) == 0) {
    playback_show(play, play->first);
    return;
  }
  uint32_t f = play->current;
  if (direction > 0) {
    f = f + 1 >= play->end ? play->first : f + 1;
  } else {
    // A current frame left past the end by a change of range also lands on the last frame.
    f = f <= play->first || f > play->end ? play->end - 1 : f - 1;
  }
  playback_show(play, f);
  // Set after playback_show, which clears it.
  play->flags |= kPlayStepped;
}

void playback_step_to(Playback* play, uint32_t frame) {
  if (play->flags & kPlayPlaying) {
    playback_stop(play);
    return;
  }
  playback_goto(play, frame);
  play->flags |= kPlayStepped;
}

void playback_goto(Playback* play, uint32_t frame) {
  if (play->flags & kPlayPlaying) return;
  if (frame >= play->end) frame = play->end > play->first ? play->end - 1 : play->end;
  if (frame < play->first) frame = play->first;
  playback_show(play, frame);
}

void playback_jump(Playback* play, int32_t direction) {
  if (play->flags & kPlayPlaying) return;
  uint32_t f;
  if (direction > 0) {
    f = play->current + kJumpFrames;
    if (f >= play->end) f = play->first;
  } else if (play->current > play->first + kJumpFrames) {
    // Going back needs more than ten frames before the current one: in the range 0 to 100, frame
    // 11 goes to 1 but frame 10 goes to 90. A range of ten frames or fewer goes to its first.
    f = play->current - kJumpFrames;
  } else if (span(play) > kJumpFrames) {
    f = play->end - kJumpFrames;
  } else {
    f = play->first;
  }
  playback_show(play, f);
}
