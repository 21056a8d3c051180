// The player window: gadgets, layout, messages, the composed pictures put into the view, the
// playback timer and the sound of the entries.
#include "player/player_window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "compositor/compositor_flags.h"
#include "compositor/compositor_sound.h"
#include "compositor/display_views.h"
#include "compositor/frame_prepare.h"
#include "compositor/render_frame.h"
#include "display/top_window.h"
#include "files/message_texts.h"
#include "foundation/log.h"
#include "foundation/text_format.h"
#include "gui/gadget.h"
#include "gui/gadget_services.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "gui/window_list.h"
#include "gui/window_paint.h"
#include "player/playback_counter.h"
#include "scene/scene_record.h"
#include "scene/xsheet_format.h"
#include "sound/sample_arrays.h"

namespace {

constexpr int32_t kViewWidth = 320, kViewHeight = 240;
constexpr int32_t kMargin = 8;
constexpr int32_t kButtonWidth = 48, kButtonHeight = 26;
constexpr uint32_t kTitleScene = 12288, kTitlePlaylist = 12290;
constexpr uint32_t kCycleText = 12305, kRenderAheadText = 12297;
const char* const kTransportTexts[kPlayerTransport] = {"-", "P", "S", "C", "+"};

PlayerWindow* player_of(void* data) { return static_cast<PlayerWindow*>(data); }

CompositorEntry* first_placed(CompositorEntry* list) {
  while (list && !list->xsheet) list = list->next;
  return list;
}

const char* name_or_mark(const char* name) { return name && *name ? name : "?"; }

void picture_head_set(ImageDescriptor* head, uint32_t* words, int32_t width, int32_t height,
                      uint32_t count) {
  image_desc_init(head);
  head->width = width;
  head->height = height;
  head->word_count = int32_t(count);
  head->picture.words = words;
  head->picture.form = kPictureRunCoded;
}

// The device the compositor hands finished frames to: the run-coded picture is kept in the
// buffer ahead until the playback shows it.
Status picture_keep(void* target, int32_t code, int64_t) {
  if (code != kFbRender) return STATUS_OK;
  PlayerWindow* p = player_of(target);
  FramebufferDevice* d = p->context.output;
  const uint32_t n = d->head.word_count > 0 ? uint32_t(d->head.word_count)
                                            : uint32_t(d->head.width * d->head.height);
  const int k = p->ahead;
  if (n > p->capacities[k]) {
    auto* grown = static_cast<uint32_t*>(std::realloc(p->buffers[k], size_t(n) * 4));
    if (!grown) return STATUS_NO_MEMORY;
    p->buffers[k] = grown;
    p->capacities[k] = n;
  }
  std::memcpy(p->buffers[k], d->head.picture.words, size_t(n) * 4);
  picture_head_set(&p->ahead_head, p->buffers[k], d->head.width, d->head.height, n);
  return STATUS_OK;
}

uint32_t pictures_prepare(void* data, uint32_t frame, uint32_t limit) {
  PlayerWindow* p = player_of(data);
  p->cached = p->rendering ? nullptr : frame_cache_find(&p->cache, frame);
  if (p->cached) return std::min(p->cached->frame + p->cached->hold - frame, limit);
  p->context.frame = frame;
  return frame_layers_prepare(&p->context, limit);
}

Status pictures_compose(void* data) {
  PlayerWindow* p = player_of(data);
  if (const CachedPicture* c = p->cached) {
    picture_head_set(&p->ahead_head, c->words, c->width, c->height, c->word_count);
    return STATUS_OK;
  }
  p->context.flags &= ~kContextAbort;
  return render_frame(&p->context);
}

void position_show(PlayerWindow* p) {
  const uint32_t span = p->play.end - p->play.first;
  const uint32_t at = p->play.current > p->play.first ? p->play.current - p->play.first : 0;
  if (p->position_value.position == at && p->position_value.total + 1 == span) return;
  p->position_value.position = at;
  p->position_value.total = span ? span - 1 : 0;
  scroller_update(&p->position);
}

void screen_draw(PlayerWindow* p) {
  if (p->screen_head.picture.words && (p->window.flags & WINDOW_OPEN))
    picture_display_show(&p->window, &p->screen_head, p->context.movie, p->view_x, p->view_y);
}

// Puts the picture composed ahead on screen; compositions go on in the other buffer.
void pictures_show(void* data, uint32_t frame) {
  PlayerWindow* p = player_of(data);
  p->shown_frame = frame;
  p->screen_head = p->ahead_head;
  p->ahead = p->screen_head.picture.words == p->buffers[0] ? 1 : 0;
  screen_draw(p);
  position_show(p);
  const int64_t heard = player_sound_clock(p);
  if (heard >= 0 && (p->play.flags & kPlayPlaying)) {
    const int64_t lag = std::abs(int64_t(p->play.elapsed) - heard);
    p->largest_lag = std::max(p->largest_lag, lag);
  }
}

// The sound of the entries from the playback's sound position, one half at a time.
void sound_fill(SoundSource* source, int64_t) {
  PlayerWindow* p = player_of(source->owner);
  SoundPlayer* sp = source->player;
  if (!p->sound_anchored) {
    p->sound_anchor = audio_out_halves(sp) * sp->frames;
    p->sound_anchored = true;
  }
  CompositorContext* c = &p->context;
  CompositorSound* s = &c->sound;
  MixView* view = &c->mix_view;
  const uint32_t h = sp->frames;
  if (!view->left_samples || uint64_t(c->sample_capacity) < h) {
    std::free(view->left_samples);
    auto* block = static_cast<int64_t*>(std::malloc((size_t(h) + 2) * 2 * sizeof(int64_t)));
    view->left_samples = block;
    view->right_samples = block ? block + h + 2 : nullptr;
    c->sample_capacity = block ? int32_t(h + 2) : 0;
    if (!block) return;  // silence this half
  }
  const uint64_t t = uint64_t(h) * s->frame_rate + p->sound_remainder;
  s->sound_chunk = uint32_t(t / sp->rate);
  p->sound_remainder = uint32_t(t % sp->rate);
  view->sample_rate = sp->rate;
  view->sample_count = int32_t(h);
  samples_clear(view->left_samples, h);
  samples_clear(view->right_samples, h);
  if (s->sound_frame < s->end_frame) entry_sound_mix(s);
  const uint32_t at = s->sound_frame * 256 + s->sound_fraction + s->sound_chunk;
  s->sound_frame = at / 256;
  s->sound_fraction = at % 256;
  if (s->sound_frame >= s->end_frame && (p->play.flags & kPlayCycle)) {
    const uint32_t span = p->play.end - p->play.first;
    if (span) s->sound_frame = p->play.first + (s->sound_frame - p->play.first) % span;
  }
  for (uint32_t i = 0; i < h; ++i) {
    sp->left[i] += view->left_samples[i];
    sp->right[i] += view->right_samples[i];
  }
}

void sound_begin(PlayerWindow* p, uint32_t frame) {
  if (!p->sound_wanted || p->sound.link || p->play.speed != kSpeedNormal) return;
  CompositorSound* s = &p->context.sound;
  s->sound_frame = frame;
  s->sound_fraction = 0;
  s->end_frame = p->play.end;
  p->sound_start = frame;
  p->sound_remainder = 0;
  p->sound_anchored = false;
  sound_source_start(&p->sound);
}

void sound_end(PlayerWindow* p) { sound_source_stop(&p->sound); }

// The playback timer: at the effective rate, or every 4 ms tick while the sound is the clock
// (the frames come from the sound, the timer only looks).
void timer_begin(PlayerWindow* p) {
  timer_stop(&p->timer);
  const bool sound_clock = p->sound_wanted && p->play.speed == kSpeedNormal;
  timer_init(&p->timer, &p->window, nullptr, sound_clock ? TICK_DIVISOR : p->play.effective_rate);
  timer_start(&p->timer);
}

// Composes the next picture of the range into the cache; the whole range cached starts play.
void render_ahead_step(PlayerWindow* p) {
  if (p->render_next >= p->play.end) {
    p->rendering = false;
    window_add(&p->window);
    player_play(p, p->play.first);
    return;
  }
  const uint32_t frame = p->render_next;
  p->context.frame = frame;
  const uint32_t hold = std::max(1u, frame_layers_prepare(&p->context, p->play.end - frame));
  p->context.flags &= ~kContextAbort;
  const ImageDescriptor& made = p->ahead_head;
  if (render_frame(&p->context) == STATUS_OK && made.picture.words &&
      frame_cache_add(&p->cache, frame, hold, made.width, made.height, made.picture.words,
                      uint32_t(made.word_count)) == STATUS_OK) {
    p->render_next = frame + hold;
    return;
  }
  // The cache gave up (memory or budget): play by composing.
  frame_cache_free(&p->cache);
  p->render_next = p->play.end;
}

void layout(PlayerWindow* p) {
  p->view_x = kMargin;
  p->view_y = kMargin;
  p->view_width = kViewWidth;
  p->view_height = kViewHeight;
  int32_t y = p->view_y + p->view_height + kMargin;
  const int32_t slider_height = std::max(p->position.pref_height, 12);
  p->position.gadget.box.rect = {kMargin, y, kMargin + kViewWidth, y + slider_height};
  y += slider_height + kMargin;
  for (int i = 0; i < kPlayerTransport; ++i) {
    const int32_t x = kMargin + i * (kButtonWidth + kMargin);
    p->transport[i].gadget.box.rect = {x, y, x + kButtonWidth, y + kButtonHeight};
  }
  y += kButtonHeight + kMargin;
  const int32_t box_height = std::max(p->cycle_box.gadget.box.min_height, 16);
  p->cycle_box.gadget.box.rect = {kMargin, y, kMargin + 150, y + box_height};
  p->render_box.gadget.box.rect = {kMargin + 160, y, kMargin + kViewWidth, y + box_height};
}

void attach(PlayerWindow* p, GadgetRecord* g) {
  g->next = nullptr;
  g->flags |= GADGET_ACTIVE;
  gadgets_attach(g, &p->window);
}

void gadgets_build(PlayerWindow* p) {
  WindowRecord* w = &p->window;
  for (int i = 0; i < kPlayerTransport; ++i) {
    p->transport_values[i] = GadgetValue{kPlayerStepBack + uint32_t(i), 0, VALUE_TEXT_RAW,
                                         kTransportTexts[i]};
    button_init(&p->transport[i], &p->transport_values[i], w);
  }
  p->position_value = RangeValue{kPlayerPosition, 0, 1, 0};
  slider_init(&p->position, &p->position_value, w);
  p->cycle_value = GadgetValue{kPlayerCycle, 0, VALUE_TEXT, message_text_or_empty(kCycleText)};
  control_init(&p->cycle_box, &p->cycle_value, w);
  p->render_value =
      GadgetValue{kPlayerRenderAhead, 0, VALUE_TEXT, message_text_or_empty(kRenderAheadText)};
  control_init(&p->render_box, &p->render_value, w);
  layout(p);
  for (ButtonGadget& b : p->transport) attach(p, &b.gadget);
  attach(p, &p->position.gadget);
  attach(p, &p->cycle_box.gadget);
  attach(p, &p->render_box.gadget);
  for (ButtonGadget& b : p->transport) button_update(&b);
  scroller_update(&p->position);
  control_update(&p->cycle_box);
  control_update(&p->render_box);
}

void gadgets_release(PlayerWindow* p) {
  for (ButtonGadget& b : p->transport) button_release(&b);
  scroller_release(&p->position);
  control_release(&p->cycle_box);
  control_release(&p->render_box);
  p->window.gadgets = nullptr;
  p->window.focus_gadget = nullptr;
}

void title_build(PlayerWindow* p) {
  CompositorEntry* first = first_placed(p->entries);
  p->title[0] = 0;
  if (!first) return;
  SceneRecord* scene = first->xsheet->scene;
  const char* movie = scene && scene->movie ? scene->movie->name : nullptr;
  if (first->next) {
    const FormatItem items[] = {format_text(name_or_mark(movie), true)};
    text_format(message_text_or_empty(kTitlePlaylist), items, p->title, sizeof p->title, 0);
  } else {
    const FormatItem items[] = {format_text(name_or_mark(scene ? scene->name : nullptr)),
                                format_text(name_or_mark(first->xsheet->name), true)};
    text_format(message_text_or_empty(kTitleScene), items, p->title, sizeof p->title, 0);
  }
}

void gadget_changed(PlayerWindow* p, uint32_t id) {
  Playback* play = &p->play;
  const bool playing = play->flags & kPlayPlaying;
  switch (id) {
    case kPlayerStepBack:
    case kPlayerStepForward:
      if (playing) {
        player_request_stop(p);
      } else {
        playback_step(play, id == kPlayerStepForward ? 1 : -1);
      }
      break;
    case kPlayerPlay:
      if (playing)
        player_request_stop(p);
      else
        player_play(p, play->first);
      break;
    case kPlayerStop:
      player_request_stop(p);
      break;
    case kPlayerContinue:
      if (playing)
        player_request_stop(p);
      else
        player_play(p, play->current + 1 >= play->end ? play->first : play->current);
      break;
    case kPlayerPosition:
      if (!playing && play->first + p->position_value.position != play->current)
        playback_goto(play, play->first + p->position_value.position);
      break;
    case kPlayerCycle:
      if (p->cycle_value.choice)
        play->flags |= kPlayCycle;
      else
        play->flags &= ~kPlayCycle;
      break;
    case kPlayerRenderAhead:
      if (playing) player_request_stop(p);
      p->render_ahead = p->render_value.choice != 0;
      if (!p->render_ahead) player_cache_drop(p);
      break;
    default:
      break;
  }
}

// A timer tick: the frames elapsed come from the sound the device played while the player's
// sound runs (the picture keeps to the sound and drops pictures when late), else from the
// timer.
void tick(PlayerWindow* p, int64_t steps) {
  Playback* play = &p->play;
  if (p->rendering) {
    render_ahead_step(p);
    return;
  }
  if (!(play->flags & kPlayPlaying)) {
    timer_stop(&p->timer);
    return;
  }
  if (!(play->flags & kPlayClapperHold)) sound_begin(p, play->current);
  const int64_t heard = player_sound_clock(p);
  int64_t n = steps;
  if (heard >= 0) {
    n = heard - int64_t(play->elapsed);
    play->flags |= kPlayRealTime;
  }
  if (n > 0) {
    playback_tick(play, uint32_t(n));
    position_show(p);
  }
  if (!(play->flags & kPlayPlaying)) {
    timer_stop(&p->timer);
    sound_end(p);
    position_show(p);
  }
}

}  // namespace

int64_t player_sound_clock(const PlayerWindow* p) {
  if (!p->sound.link || !p->sound_anchored) return -1;
  const SoundPlayer* sp = p->sound.player;
  if (!sp || sp->rate == 0) return -1;
  const uint64_t h = sp->output.halves.load();
  if (h == 0) return 0;
  const uint64_t played = (h - 1) * sp->frames + sp->output.position.load();
  if (played <= p->sound_anchor) return 0;
  return int64_t((played - p->sound_anchor) * p->context.sound.frame_rate /
                 (uint64_t(sp->rate) * 256));
}

Status open_player(PlayerWindow* p, CompositorEntry* entries, WindowRecord* owner,
                   uint32_t frame, uint32_t first, uint32_t length) {
  std::memset(static_cast<void*>(p), 0, sizeof *p);
  p->entries = entries;
  p->owner = owner;
  window_init(&p->window);
  p->window.handler = player_handler;
  p->window.x = 40;
  p->window.y = 40;
  title_build(p);
  p->window.title = p->title;
  p->window.width = kViewWidth + 2 * kMargin;
  p->window.height = kViewHeight + 4 * kMargin + 2 * kButtonHeight + 20;
  window_add(&p->window);
  if (window_open(&p->window) != STATUS_OK) {
    window_remove(&p->window);
    return STATUS_DENIED;
  }
  gadgets_build(p);
  p->open = true;
  frame_cache_init(&p->cache, kCacheDefaultBudget);
  compositor_init(&p->context, entries, kViewWidth, kViewHeight);
  p->context.flags |= kContextSwapProxies;
  p->context.output->head.control = picture_keep;
  p->context.output->head.target = p;
  CompositorEntry* placed = first_placed(entries);
  const uint32_t rate = placed ? xsheet_frame_rate(placed->xsheet) : kRateDefault;
  p->context.sound.frame_rate = rate;
  p->context.frame_rate_copy = rate;
  playback_init(&p->play, {pictures_prepare, pictures_compose, pictures_show, p}, rate);
  playback_range(&p->play, first, length, entry_list_length(entries));
  sound_source_init(&p->sound);
  p->sound.fill = sound_fill;
  p->sound.owner = p;
  p->audio_acquired = audio_player_acquire() == STATUS_OK;
  p->sound_wanted = p->audio_acquired && audio_player_get()->left &&
                    entry_list_sound_check(entries) != STATUS_CONTINUE;
  playback_goto(&p->play, frame);
  return STATUS_OK;
}

void player_close(PlayerWindow* p) {
  if (!p->open) return;
  p->open = false;
  sound_end(p);
  if (p->audio_acquired) audio_player_release();
  p->audio_acquired = false;
  timer_stop(&p->timer);
  playback_stop(&p->play);
  gadgets_release(p);
  frame_cache_free(&p->cache);
  compositor_free(&p->context);
  for (int k = 0; k < 2; ++k) {
    std::free(p->buffers[k]);
    p->buffers[k] = nullptr;
    p->capacities[k] = 0;
  }
  display_views_close();
  window_close_if_open(&p->window);
  window_remove(&p->window);
}

void player_show_frame(PlayerWindow* p, uint32_t frame) {
  if (p->play.flags & kPlayPlaying)
    playback_play(&p->play, frame);
  else
    playback_show(&p->play, frame);
}

void player_play(PlayerWindow* p, uint32_t frame) {
  Playback* play = &p->play;
  if (play->flags & kPlayPlaying) return;
  if (p->render_ahead && p->cache.count == 0 && !p->rendering) {
    // Compose the whole range first; idle passes go on with it.
    p->rendering = true;
    p->render_next = play->first;
    window_add_polled(&p->window);
    return;
  }
  p->largest_lag = 0;
  play->flags &= ~kPlayRealTime;
  playback_play(play, frame);
  if (!(play->flags & kPlayPlaying)) return;
  timer_begin(p);
  if (!(play->flags & kPlayClapperHold)) sound_begin(p, play->current);
}

void player_request_stop(PlayerWindow* p) {
  p->rendering = false;
  timer_stop(&p->timer);
  sound_end(p);
  playback_stop(&p->play);
  if (!p->render_ahead) frame_cache_free(&p->cache);
  position_show(p);
}

void player_cache_drop(PlayerWindow* p) {
  if (p->rendering) {
    p->rendering = false;
    window_add(&p->window);
  }
  frame_cache_free(&p->cache);
}

void player_speed_changed(PlayerWindow* p, uint32_t speed) {
  const uint32_t rate = playback_effective_rate(p->play.rate, speed);
  p->play.speed = speed;
  if (rate == p->play.effective_rate) return;
  p->play.effective_rate = rate;
  if (p->play.flags & kPlayPlaying) timer_begin(p);
}

int player_handler(MessageRecord* m) {
  auto* p = reinterpret_cast<PlayerWindow*>(m->target);
  switch (m->code) {
    case MSG_CHANGED:
      gadget_changed(p, payload_u32(m));
      return 0;
    case MSG_TIMER_STEP:
    case MSG_TIMER_END:
      tick(p, payload_i64(m));
      return 0;
    case MSG_IDLE:
      if (p->rendering) render_ahead_step(p);
      return 0;
    case MSG_CLOSE_REQUEST:
    case MSG_CLOSE:
      player_close(p);
      return 0;
    case MSG_DRAW: {
      const int answer = window_default_handler(m);
      screen_draw(p);
      return answer;
    }
    default:
      return window_default_handler(m);
  }
}
