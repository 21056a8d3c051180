// The player window: gadgets, layout, messages, the composed pictures put into the view, the
// playback timer and the sound of the entries.
#include "player/player_window.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "camera/column_layer.h"
#include "compositor/compositor_flags.h"
#include "compositor/compositor_sound.h"
#include "compositor/display_views.h"
#include "compositor/fx_module.h"
#include "display/display_framebuffer.h"
#include "display/draw_target.h"
#include "display/top_window.h"
#include "display/view_colour.h"
#include "files/message_texts.h"
#include "files/printer_requests.h"
#include "files/progress_estimate.h"
#include "foundation/charmap.h"
#include "foundation/handle_memory.h"
#include "foundation/key_map.h"
#include "foundation/log.h"
#include "foundation/service_hooks.h"
#include "foundation/text_format.h"
#include "gui/gadget.h"
#include "gui/gadget_services.h"
#include "gui/input_task.h"
#include "gui/layout_box.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "gui/rect_ops.h"
#include "gui/theme.h"
#include "gui/widget_support.h"
#include "gui/window_list.h"
#include "gui/window_paint.h"
#include "player/drawing_step.h"
#include "player/original_pictures.h"
#include "player/playback_counter.h"
#include "player/player_layer_menu.h"
#include "player/player_layout.h"
#include "player/player_services.h"
#include "player/player_watchers.h"
#include "player/render_progress.h"
#include "renderer/compositor_step.h"
#include "renderer/frame_pipeline.h"
#include "renderer/render_slot.h"
#include "scene/exposure_column.h"
#include "scene/scene_record.h"
#include "scene/xsheet_format.h"
#include "sound/sample_arrays.h"

namespace {

constexpr int32_t kViewWidth = 320, kViewHeight = 240;
// With the clap frame flag: the compositor draws the clapper plain black instead of the slate.
constexpr int32_t kMargin = kPlayerMargin;
constexpr int32_t kListWidth = 150;
constexpr uint32_t kThumbnailsText = 4263;
const char* const kThumbnailFaces[kThumbnailKinds] = {"-", "#", "="};
constexpr uint32_t kRenderingText = 12347;
constexpr uint32_t kButtonContext = 0x100, kThirdButtonAction = 0x10A, kAltMenu2Action = 26;
// Above this effective rate or speed value the owner is not told of every frame while playing.
constexpr uint32_t kTellEveryFrameRate = 2560, kTellEveryFrameSpeed = 94;
constexpr uint32_t kTellFramesApart = 10;
constexpr uint32_t kTitleScene = 12288, kTitlePlaylist = 12290;
constexpr uint32_t kTitleScratch = 1024;  // of the 8 KB scratch buffer
constexpr uint32_t kFinalTexts[3] = {12291, 12349, 12351};
constexpr uint32_t kPrintTexts[3] = {12293, 4297, 4299};
constexpr uint32_t kFileTexts[3] = {12373, 12371, 12291};
constexpr uint32_t kCycleText = 12305, kRenderAheadText = 12297, kSettingsText = 12307;
constexpr uint32_t kFullScreenText = 12295, kHelpText = 3, kCloseText = 1;
constexpr uint32_t kPlayerKeyContext = 0x20C00, kPlayerOutputKeyContext = 0x20900;
constexpr uint32_t kPlayerHelpTopic = 0x10080002;
constexpr uint8_t kKeyPause = 108, kKeyHelp = 107;
// Actions of the player's key context.
enum PlayerAction : uint32_t {
  kActionHelp = 5,
  kActionFullWindow = 24,
  kActionSave = 0x105,
  kActionPrint = 0x107,
  kActionClose = 0x40A,
  kActionStart = 0x800,
  kActionStop = 0x801,
  kActionPlay = 0x802,
  kActionContinue = 0x803,
  kActionIncrement = 0x20000,
  kActionDecrement = 0x20001,
  kActionFirst = 0x20002,
  kActionLast = 0x20003,
  kActionLastStart = 0x20004,
  kActionLastStop = 0x20005,
  kActionJumpForwards = 0x20006,
  kActionJumpBack = 0x20007,
  kActionNextDrawing = 0x20008,
  kActionPreviousDrawing = 0x20009,
  kActionPlStart = 0x2000A,
  kActionPlStop = 0x2000B,
  kActionPlPlay = 0x2000C,
  kActionPlContinue = 0x2000D,
  kActionPickLayer = 0x2000E,
  kActionRenderFrame = 0x2000F,
  kActionRenderPlay = 0x20010,
  kActionRenderContinue = 0x20011,
  kActionLaunchSettings = 0x20012,
  kActionCycle = 0x20013,
  kActionLaunchFullScreen = 0x20014,
  kActionFullScreenContinue = 0x20015,
};
const char* const kTransportTexts[kPlayerTransport] = {"-", "P", "S", "C", "+"};

PlayerWindow* player_of(void* data) { return static_cast<PlayerWindow*>(data); }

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

// Copies a run-coded picture of n words into buffer k and makes the head name it; false when
// the buffer cannot grow.
bool picture_copy(PlayerWindow* p, int k, const uint32_t* words, uint32_t n, int32_t width,
                  int32_t height, ImageDescriptor* head) {
  if (n > p->capacities[k]) {
    auto* grown = static_cast<uint32_t*>(std::realloc(p->buffers[k], size_t(n) * 4));
    if (!grown) return false;
    p->buffers[k] = grown;
    p->capacities[k] = n;
  }
  std::memcpy(p->buffers[k], words, size_t(n) * 4);
  picture_head_set(head, p->buffers[k], width, height, n);
  return true;
}

// The device the compositor hands finished frames to: the run-coded picture is kept in the
// buffer ahead until the playback shows it.
Status picture_keep(void* target, int32_t code, int64_t) {
  if (code != kFbRender) return STATUS_OK;
  PlayerWindow* p = player_of(target);
  FramebufferDevice* d = p->context.output;
  const uint32_t n = d->head.word_count > 0 ? uint32_t(d->head.word_count)
                                            : uint32_t(d->head.width * d->head.height);
  const bool kept = picture_copy(p, p->ahead, d->head.picture.words, n, d->head.width,
                                 d->head.height, &p->ahead_head);
  return kept ? STATUS_OK : STATUS_NO_MEMORY;
}

// The cache's pictures are about to be freed: a picture on screen or composed ahead that came
// from the cache is copied into the player's own buffers first (the one on screen into the
// buffer compositions do not use), so the window still draws it.
void cache_pictures_keep(PlayerWindow* p) {
  p->cached = nullptr;
  if (p->cache.count == 0) return;
  const bool ahead_is_screen = p->ahead_head.picture.words == p->screen_head.picture.words;
  struct Keep {
    ImageDescriptor* head;
    int buffer;
  };
  const Keep keeps[2] = {{&p->screen_head, 1 - p->ahead}, {&p->ahead_head, p->ahead}};
  for (const Keep& k : keeps) {
    ImageDescriptor* head = k.head;
    const uint32_t* words = head->picture.words;
    if (!words || words == p->buffers[0] || words == p->buffers[1]) continue;
    if (head == &p->ahead_head && ahead_is_screen) {
      p->ahead_head = p->screen_head;
      continue;
    }
    if (!picture_copy(p, k.buffer, words, uint32_t(head->word_count), head->width, head->height, head))
      head->picture.words = nullptr;  // nothing to draw until the next composition
  }
}

uint32_t pictures_prepare(void* data, uint32_t frame, uint32_t limit) {
  PlayerWindow* p = player_of(data);
  p->cached = p->rendering ? nullptr : frame_cache_find(&p->cache, frame);
  if (p->cached) return std::min(p->cached->frame + p->cached->hold - frame, limit);
  return player_layers_prepare(p, frame, limit);
}

// The clapper board in place of a picture: the slate naming the movie, scene and range at the
// start of a play, plain black as the closing clapper.
Status clapper_compose(PlayerWindow* p) {
  CompositorContext* c = &p->context;
  c->flags &= ~kContextAbort;
  c->flags |= kContextClapFrame;
  if (p->play.flags & kPlayClosingClap) c->flags |= kContextClapBlack;
  // The slate names the range played, counted from 1.
  c->range_first = p->play.last_start;
  c->range_end = p->play.end;
  const Status status = render_frame(c);
  c->flags &= ~(kContextClapFrame | kContextClapBlack);
  return status;
}

Status pictures_compose(void* data) {
  PlayerWindow* p = player_of(data);
  if (p->play.flags & kPlayClapBoard) return clapper_compose(p);
  if (const CachedPicture* c = p->cached) {
    picture_head_set(&p->ahead_head, c->words, c->width, c->height, c->word_count);
    return STATUS_OK;
  }
  CompositorContext* c = &p->context;
  c->flags &= ~kContextAbort;
  if (!p->pick_requested) return render_frame(c);
  // The compositor counts the rows as it composes and names the last layer that covers the
  // probe point.
  c->flags2 |= kContext2Pick;
  c->selected_item = -1;
  const Status status = render_frame(c);
  c->flags2 &= ~kContext2Pick;
  p->pick_requested = false;
  p->composed_row = c->selected_item;
  return status;
}

int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

const char* entry_row_text(const CompositorEntry* e) {
  const SceneRecord* scene = e->xsheet ? e->xsheet->scene : nullptr;
  return scene && scene->name && *scene->name ? scene->name : "?";
}

// An entry the picture of the frame shows: one that covers the frame, as the compositor takes
// it when it prepares the frame, and is not skipped.
bool entry_shown(const CompositorEntry* e, uint32_t frame) {
  if (!e->xsheet || (e->flags & kEntryDisabled) || frame < e->start) return false;
  return frame < e->end || (e->flags & kEntryStaysActive);
}

// The layer list's settings word: the chosen row kind, and the checkered look with the checkered
// background; with thumbnails the rows are picture rows, which show the thumbnail of the picture
// a level shows in the room they keep for it.
uint32_t rows_settings(const PlayerWindow* p) {
  const uint32_t symbol = (p->row_kind & kLayerRowThumbnail) ? 'P' : 0;
  return layer_list_settings(p->row_kind, p->options.checkered ? kLayerListChecker : 0, symbol);
}

// The layer list's rows for the frame on screen: each entry covering it, then its layers, in
// the order the compositor counts them when it picks. The list is told only of a change of
// rows; stopped, the same rows are drawn again, since each shows its layer's cell at the new
// frame. While playing, the list follows the scenes played but leaves each frame's cells alone.
void rows_refresh(PlayerWindow* p, uint32_t frame) {
  uint32_t n = 0;
  for (const CompositorEntry* e = p->context.entries; e; e = e->next) {
    if (!entry_shown(e, frame)) continue;
    n += 1;
    for (const ColumnLayer* l = e->layers; l; l = l->next) n += 1;
  }
  // The list keeps its old rows when the table cannot grow; the next frame tries again.
  if (!player_rows_reserve(p, n)) return;
  bool same = !p->rows_stale && n == p->row_count;
  p->rows_stale = false;
  uint32_t i = 0;
  for (CompositorEntry* e = p->context.entries; e; e = e->next) {
    if (!entry_shown(e, frame)) continue;
    const LayerRowItem entry_row{nullptr, nullptr, kLayerRowWide | kLayerRowSceneLabel, 0, 0};
    same = same && p->rows[i].layer == nullptr && p->row_texts[i] == entry_row_text(e);
    p->rows[i] = entry_row;
    p->row_texts[i++] = entry_row_text(e);
    for (ColumnLayer* l = e->layers; l; l = l->next) {
      same = same && p->rows[i].layer == l;
      p->rows[i] = LayerRowItem{nullptr, l, 0, 0, 0};
      p->row_texts[i++] = "";
    }
  }
  p->row_texts[n] = nullptr;
  p->row_count = n;
  if (same) {
    if (p->built && !(p->play.flags & kPlayPlaying))
      for (uint32_t r = 0; r < n; ++r)
        if (p->rows[r].layer) list_redraw_row(&p->layer_list, r);
    return;
  }
  p->list_value.source = p->row_texts;
  p->layer_list.list_flags &= ~LIST_COUNT_KNOWN;
  if (!p->built) return;
  layer_list_rows_attach(&p->row_attachment, &p->layer_list, p->rows, n, rows_settings(p));
  list_update(&p->layer_list);
}

void owner_tell_frame(PlayerWindow* p, uint32_t frame);

}  // namespace

// The slider's position counts from the range's first frame over the range; the frame field
// shows the frame counted from 1 (not while it is being edited) and takes the end frame as its
// largest value. The owner hears of the frame.
void player_position_update(PlayerWindow* p) {
  const uint32_t span = p->play.end - p->play.first;
  const uint32_t at = p->play.current > p->play.first ? p->play.current - p->play.first : 0;
  if (p->position_value.position != at || p->position_value.total + 1 != span) {
    p->position_value.position = at;
    p->position_value.total = span ? span - 1 : 0;
    if (p->built) scroller_update(&p->position);
  }
  const uint32_t shown = p->play.current + 1;
  const bool editing = p->frame_field.input_flags & INPUT_EDITING;
  if (p->frame_value.magnitude != shown || p->frame_value.maximum != p->play.end) {
    p->frame_value.maximum = p->play.end;
    if (!editing) {
      p->frame_value.magnitude = shown;
      if (p->built) input_update(&p->frame_field);
    }
  }
  owner_tell_frame(p, p->play.current);
}

namespace {

// The speed slider and its text for the playback's speed and rate.
void speed_show(PlayerWindow* p) {
  p->speed_value.position = p->play.speed;
  playback_speed_text(p->play.speed, p->play.effective_rate, p->speed_text);
  if (!p->built) return;
  scroller_update(&p->speed);
  label_update(&p->speed_label);
}

void screen_draw(PlayerWindow* p);

// The window's background: the gaps between the gadgets, and the picture at its place, so that
// the server's exposures of the window show the picture again too.
void background_paint(LayoutBox* box, const Rect* clip) {
  layout_row_paint(box, clip);
  const DrawTarget* target = draw_current();
  auto* p = target ? reinterpret_cast<PlayerWindow*>(target->owner) : nullptr;
  if (!p || p->rendering || p->view_resized || p->full_screen) return;
  Rect view = p->view_area;
  if (!clip || rect_intersect(clip, &view) == STATUS_OK) screen_draw(p);
}

// The window's background box over the whole window, from before its first exposure: every
// repaint, also one the server asks for before the first layout, puts the picture back.
void background_attach(PlayerWindow* p) {
  box_init(&p->background);
  box_init(&p->picture_box);
  p->background.rect = {0, 0, p->window.width, p->window.height};
  p->background.colour = p->window.style | BOX_NO_FRAME;
  p->background.draw = background_paint;
  p->background.child = &p->picture_box;
  p->window.background_boxes = &p->background;
}

}  // namespace

// The window is cleared in its own background colour, then its gadgets and the picture are drawn
// again; the background's painter puts the picture, for the server's exposures as well.
void player_window_redraw(PlayerWindow* p) {
  background_attach(p);
  window_redraw_rect(&p->window, &p->background.rect);
}

namespace {

// Puts the picture on screen: into the full-screen output window, else into the view.
void screen_draw(PlayerWindow* p) {
  const ImageDescriptor& picture = p->screen_head;
  if (!picture.picture.words || !(p->window.flags & WINDOW_OPEN)) return;
  if (!p->full_screen) {
    // A picture of an older size that would reach out of the view waits for the next one.
    const Rect& area = p->view_area;
    if (picture.width > area.x2 - area.x1 || picture.height > area.y2 - area.y1) return;
    player_picture_place(p, picture.width, picture.height);
    p->picture_box.rect = {p->view_x, p->view_y, p->view_x + p->view_width, p->view_y + p->view_height};
    picture_display_show(&p->window, &picture, p->context.movie, p->view_x, p->view_y);
    return;
  }
  FramebufferDevice& d = p->full_device;
  if (picture.width != d.head.width || picture.height != d.head.height) return;
  d.head.picture.words = picture.picture.words;
  d.head.picture.form = picture.picture.form;
  d.flags |= kFbDirty;
  view_colour_apply(&d, p->context.movie, kDisplayTypeAuto);
  d.head.control(d.head.target, kFbRender, 0);
  d.update_rect = {0, 0, d.head.width, d.head.height};
  d.output_origin = {0, 0};
  if (d.flags & kFbBeginEachPut) d.head.control(d.head.target, kFbBeginUpdate, 0);
  d.head.control(d.head.target, kFbPut, 0);
}

// The owner's frame-information callback hears of the frame shown; while playing above ten frames
// a second or fast, only of frames at least ten apart (or going back).
void owner_tell_frame(PlayerWindow* p, uint32_t frame) {
  PlayerFrameCallback* callback = p->frame_callback;
  if (!callback || !callback->call) return;
  const Playback& play = p->play;
  const bool fast = play.effective_rate > kTellEveryFrameRate || play.speed > kTellEveryFrameSpeed;
  if ((play.flags & kPlayPlaying) && fast && frame >= p->told_frame &&
      frame - p->told_frame < kTellFramesApart)
    return;
  p->told_frame = frame;
  callback->call(callback, p, int32_t(frame));
}

// Puts the picture composed ahead on screen; compositions go on in the other buffer.
void pictures_show(void* data, uint32_t frame) {
  PlayerWindow* p = player_of(data);
  p->shown_frame = frame;
  rows_refresh(p, frame);
  p->screen_head = p->ahead_head;
  p->ahead = p->screen_head.picture.words == p->buffers[0] ? 1 : 0;
  screen_draw(p);
  player_position_update(p);
  if (p->built && p->lamp_value.choice != p->play.lamp) {
    p->lamp_value.choice = p->play.lamp;
    twin_lamp_update(&p->lamp);
  }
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
  // At another speed than 100 % the frames of a half are fewer or more, and their sound is
  // stretched or pressed into the half, so that it keeps pace with the pictures.
  const uint64_t t = uint64_t(h) * p->sound_rate + p->sound_remainder;
  s->sound_chunk = uint32_t(t / sp->rate);
  p->sound_remainder = uint32_t(t % sp->rate);
  view->sample_rate = sp->rate;
  view->sample_count = int32_t(h);
  samples_clear(view->left_samples, h);
  samples_clear(view->right_samples, h);
  const uint32_t from = s->sound_frame * 256 + s->sound_fraction;
  const bool scrub = p->play.flags & kPlayScrub;
  if (s->sound_frame < s->end_frame) {
    entry_sound_mix(s);
    if (scrub) {
      // Where in the player's output the stepped frames' sound ends: the half written now is
      // played from the output frame of the device's half count times the half's frames.
      const uint64_t rest = uint64_t(s->end_frame) * 256 - from;
      const uint64_t samples =
          std::min<uint64_t>(h, (rest * sp->rate + p->sound_rate - 1) / p->sound_rate);
      p->scrub_sound_end = audio_out_halves(sp) * h - p->sound_anchor + samples;
    }
  }
  const uint32_t at = from + s->sound_chunk;
  s->sound_frame = at / 256;
  s->sound_fraction = at % 256;
  // A step's sound waits at its end for the frames of the steps that follow.
  if (scrub && s->sound_frame >= s->end_frame) {
    s->sound_frame = s->end_frame;
    s->sound_fraction = 0;
  }
  if (s->sound_frame >= s->end_frame && (p->play.flags & kPlayCycle) &&
      !(p->play.flags & kPlayScrub)) {
    const uint32_t span = p->play.end - p->play.first;
    if (span) s->sound_frame = p->play.first + (s->sound_frame - p->play.first) % span;
  }
  for (uint32_t i = 0; i < h; ++i) {
    sp->left[i] += view->left_samples[i];
    sp->right[i] += view->right_samples[i];
  }
}

// Links the sound of the entries from the frame up to end (exclusive).
void player_sound_start(PlayerWindow* p, uint32_t frame, uint32_t end) {
  if (!p->sound_wanted || !p->options.sound || p->sound.link) return;
  CompositorSound* s = &p->context.sound;
  s->sound_frame = frame;
  s->sound_fraction = 0;
  s->end_frame = end;
  p->sound_start = frame;
  p->sound_rate = p->play.effective_rate;
  p->sound_remainder = 0;
  p->sound_anchored = false;
  p->sound_heard = 0;
  sound_source_start(&p->sound);
}

void sound_end(PlayerWindow* p) {
  sound_source_stop(&p->sound);
  p->play.flags &= ~kPlayScrub;
}

void timer_begin(PlayerWindow* p);

// The sound of a single step: the frames the stepped picture holds, heard through the playback
// timer until the sound has been produced up to the hold's end and played.
void scrub_begin(PlayerWindow* p) {
  Playback* play = &p->play;
  if ((play->flags & kPlayPlaying) || !(play->flags & kPlayStepped)) return;
  const uint32_t end = std::min(play->hold_end, play->end);
  CompositorSound* s = &p->context.sound;
  if ((play->flags & kPlayScrub) && p->sound.link) {
    // A step while the last step's sound plays (a step key or button held): the output goes on
    // and the frames follow in it, a step forward after the frames not yet produced. Started
    // again, the output would play each step only behind its lead of silence and drop it at the
    // next step, so a held step was silent.
    if (play->composed != s->end_frame) {
      s->sound_frame = play->composed;
      s->sound_fraction = 0;
      p->sound_remainder = 0;
    }
    s->end_frame = end;
    return;
  }
  sound_end(p);
  timer_stop(&p->timer);
  play->flags |= kPlayScrub;
  player_sound_start(p, play->composed, end);
  if (!p->sound.link) {
    play->flags &= ~kPlayScrub;
    return;
  }
  timer_begin(p);
}

// The playback timer: at the effective rate, or every 4 ms tick while the player's sound plays
// and is the clock (the frames come from the sound, the timer only looks). Until the sound
// plays (the clapper hold, "Sound enabled" off) the timer counts the frames itself.
void timer_begin(PlayerWindow* p) {
  timer_stop(&p->timer);
  const bool sound_clock = p->sound.link != nullptr;
  timer_init(&p->timer, &p->window, nullptr, sound_clock ? TICK_DIVISOR : p->play.effective_rate);
  timer_start(&p->timer);
}

// The gauge's value and remaining time for the frames rendered so far.
void gauge_progress(PlayerWindow* p) {
  const uint32_t span = p->play.end - p->play.first;
  const uint32_t done = p->render_next > p->play.first ? p->render_next - p->play.first : 0;
  const uint32_t value = span ? uint32_t(uint64_t(std::min(done, span)) * 256 / span) : 256;
  const bool text_changed = render_progress_text(p) == STATUS_NONE;
  if (!p->built) return;
  if (value != p->gauge_value.position) {
    p->gauge_value.position = value;
    gauge_update(&p->gauge);
  }
  if (text_changed) label_update(&p->remaining_label);
}

// Composes the next picture of the range into the cache; the whole range cached starts play.
void render_ahead_step(PlayerWindow* p) {
  if (p->render_next >= p->play.end) {
    p->rendering = false;
    render_callback_remove(&p->context, 0);
    player_view_layout(p);
    window_add(&p->window);
    player_play(p, p->play.first);
    return;
  }
  const uint32_t frame = p->render_next;
  const uint32_t hold = std::max(1u, player_layers_prepare(p, frame, p->play.end - frame));
  p->context.flags &= ~kContextAbort;
  const ImageDescriptor& made = p->ahead_head;
  Status status = render_frame(&p->context);
  if (status == STATUS_OK && made.picture.words)
    status = frame_cache_add(&p->cache, frame, hold, made.width, made.height, made.picture.words,
                             uint32_t(made.word_count));
  if (status != STATUS_OK) {
    player_cache_dropped(p, status);
    return;
  }
  p->render_next = frame + hold;
  gauge_progress(p);
}

// A render ahead starts from the range's first frame with its progress at 0.
void render_progress_reset(PlayerWindow* p) {
  p->render_next = p->play.first;
  p->render_started_ms = now_ms();
  p->remaining_estimate = 0;
  p->remaining_total = 0;
  p->remaining_text[0] = 0;
  p->gauge_value.position = 0;
}

}  // namespace

void player_cache_dropped(PlayerWindow* p, Status why) {
  cache_pictures_keep(p);
  frame_cache_give_up(&p->cache);
  if (why == STATUS_NO_MEMORY && !p->render_retried) {
    // Memory may have been short for a moment: the range is composed again, once.
    p->render_retried = true;
    frame_cache_free(&p->cache);
    render_progress_reset(p);
    gauge_progress(p);
    return;
  }
  p->render_next = p->play.end;  // the next idle pass plays by composing
}

namespace {

void attach(PlayerWindow* p, GadgetRecord* g) {
  g->next = nullptr;
  g->flags |= GADGET_ACTIVE;
  gadgets_attach(g, &p->window);
}

void thumbnails_show(PlayerWindow* p);

}  // namespace

// Every gadget drawn again at its place with its value.
void player_gadgets_update(PlayerWindow* p) {
  for (ButtonGadget& b : p->transport) button_update(&b);
  scroller_update(&p->position);
  control_update(&p->full_box);
  control_update(&p->cycle_box);
  control_update(&p->render_box);
  button_update(&p->settings_button);
  button_update(&p->final_quality);
  if (p->file_present) button_update(&p->file_choice);
  if (p->print_present) button_update(&p->print_choice);
  button_update(&p->help_button);
  button_update(&p->close_button);
  scroller_update(&p->speed);
  label_update(&p->speed_label);
  twin_lamp_update(&p->lamp);
  list_update(&p->layer_list);
  if (p->thumbs_present) label_update(&p->thumb_label);
  thumbnails_show(p);
  for (SizerGadget& s : p->split_sizers) sizer_update(&s);
  input_update(&p->frame_field);
  gauge_update(&p->gauge);
  label_update(&p->rendering_label);
  label_update(&p->remaining_label);
}

namespace {

// The "Thumbnails" control exists only when the list's theme is rich enough; the button of the
// chosen kind shows pressed.
void thumbnails_build(PlayerWindow* p) {
  WindowRecord* w = &p->window;
  p->thumbs_present = theme_complexity(widget_look(&p->layer_list.gadget)) >= 2;
  if (!p->thumbs_present) return;
  p->thumb_label_value = GadgetValue{0, 0, VALUE_TEXT, message_text_or_empty(kThumbnailsText)};
  label_init(&p->thumb_label, &p->thumb_label_value, w);
  for (uint32_t i = 0; i < kThumbnailKinds; ++i) {
    p->thumb_values[i] = GadgetValue{kPlayerThumbnails, 0, VALUE_TEXT_RAW, kThumbnailFaces[i]};
    button_init(&p->thumb_buttons[i], &p->thumb_values[i], w);
    p->thumb_buttons[i].button_flags |= BUTTON_STATE;
  }
}

void thumbnails_show(PlayerWindow* p) {
  if (!p->thumbs_present) return;
  for (uint32_t i = 0; i < kThumbnailKinds; ++i) {
    ButtonGadget& b = p->thumb_buttons[i];
    b.button_flags = i == p->row_kind ? b.button_flags | BUTTON_ON : b.button_flags & ~BUTTON_ON;
    if (p->built) button_update(&b);
  }
}

// A "Thumbnails" button: the list's rows are attached again with its row kind and redrawn.
void thumbnails_chosen(PlayerWindow* p, uint32_t kind) {
  p->row_kind = kind;
  p->options.thumbnails = kind & kLayerRowThumbnail;
  thumbnails_show(p);
  if (!p->built) return;
  layer_list_rows_attach(&p->row_attachment, &p->layer_list, p->rows, p->row_count, rows_settings(p));
  list_update(&p->layer_list);
}

void gadgets_build(PlayerWindow* p) {
  WindowRecord* w = &p->window;
  for (int i = 0; i < kPlayerTransport; ++i) {
    p->transport_values[i] = GadgetValue{kPlayerStepBack + uint32_t(i), 0, VALUE_TEXT_RAW,
                                         kTransportTexts[i]};
    button_init(&p->transport[i], &p->transport_values[i], w);
    p->transport[i].face_drawer = &p->glyphs;
    // The step buttons act at the press and repeat while held.
    if (i == 0 || i == kPlayerTransport - 1) p->transport[i].button_flags |= BUTTON_AT_PRESS;
  }
  p->position_value = RangeValue{kPlayerPosition, 0, 1, 0};
  slider_init(&p->position, &p->position_value, w);
  p->cycle_value =
      GadgetValue{kPlayerCycle, p->options.cycle, VALUE_TEXT, message_text_or_empty(kCycleText)};
  control_init(&p->cycle_box, &p->cycle_value, w);
  p->render_value =
      GadgetValue{kPlayerRenderAhead, p->options.render_ahead, VALUE_TEXT,
                  message_text_or_empty(kRenderAheadText)};
  control_init(&p->render_box, &p->render_value, w);
  p->full_value = GadgetValue{kPlayerFullScreen, p->full_screen, VALUE_TEXT,
                              message_text_or_empty(kFullScreenText)};
  control_init(&p->full_box, &p->full_value, w);
  p->settings_value =
      GadgetValue{kPlayerSettings, 0, VALUE_TEXT, message_text_or_empty(kSettingsText)};
  button_init(&p->settings_button, &p->settings_value, w);
  for (int i = 0; i < 3; ++i) p->final_texts[i] = message_text_or_empty(kFinalTexts[i]);
  p->final_texts[3] = nullptr;
  p->final_value = GadgetValue{kPlayerFinalQuality, 0, VALUE_ARRAY, p->final_texts};
  button_choice_init(&p->final_quality, &p->final_value, w);
  p->help_value = GadgetValue{kPlayerHelp, 0, VALUE_TEXT, message_text_or_empty(kHelpText)};
  button_help_init(&p->help_button, &p->help_value, w);
  p->close_value = GadgetValue{kPlayerClose, 0, VALUE_TEXT, message_text_or_empty(kCloseText)};
  button_exit_init(&p->close_button, &p->close_value, w);
  p->file_present = player_file_device_present();
  if (p->file_present) {
    for (int i = 0; i < 3; ++i) p->file_texts[i] = message_text_or_empty(kFileTexts[i]);
    p->file_texts[3] = nullptr;
    p->file_value = GadgetValue{kPlayerToFile, 0, VALUE_ARRAY, p->file_texts};
    // A click on the face writes in normal quality, the menu opens when the pointer leaves it.
    button_choice_init(&p->file_choice, &p->file_value, w);
  }
  p->print_present = player_printer_device() != nullptr;
  if (p->print_present) {
    for (int i = 0; i < 3; ++i) p->print_texts[i] = message_text_or_empty(kPrintTexts[i]);
    p->print_texts[3] = nullptr;
    p->print_value = GadgetValue{kPlayerPrint, 0, VALUE_ARRAY, p->print_texts};
    // A click on the face prints in the normal density.
    button_choice_init(&p->print_choice, &p->print_value, w);
  }
  p->speed_value = RangeValue{kPlayerSpeed, p->play.speed, kSpeedMax, 0};
  slider_init(&p->speed, &p->speed_value, w);
  playback_speed_text(p->play.speed, p->play.effective_rate, p->speed_text);
  p->speed_label_value = GadgetValue{0, 0, VALUE_TEXT_RAW, p->speed_text};
  label_init(&p->speed_label, &p->speed_label_value, w);
  p->lamp_value = GadgetValue{0, p->play.lamp, VALUE_PLAIN, nullptr};
  twin_lamp_init(&p->lamp, &p->lamp_value, w);
  for (int i = 0; i < 2; ++i) {
    p->split_values[i] = SizerValue{kPlayerSizerLeft + uint32_t(i), 0, 1, 0};
    sizer_init(&p->split_sizers[i], &p->split_values[i], w);
    p->split_sizers[i].moved_fn = player_split_moved;
  }
  // The scene rows hold the scenes' own names: the list shows them in the display's encoding.
  p->list_value = GadgetValue{kPlayerLayerList, 0, VALUE_ARRAY, p->row_texts};
  list_objects_init(&p->layer_list, &p->list_value, w);
  thumbnails_build(p);
  p->layer_list.list_flags |= LIST_NOTIFY_MOVES;  // a dragged row highlights its layer
  // A row wider than the list (long names, the cell's text after them) is reached sideways.
  p->layer_list.list_flags |= LIST_WANT_HSCROLL;
  player_layer_menu_bind(p);
  p->frame_value = NumberValue{kPlayerFrameField, p->play.current + 1, 0x7FFFFFFF, 0};
  input_init(&p->frame_field, &p->frame_value, w);
  p->frame_field.input_flags |= INPUT_NUMERIC;
  p->gauge_value = RangeValue{0, 0, 256, 0};
  gauge_init(&p->gauge, &p->gauge_value, w);
  p->rendering_value = GadgetValue{0, 0, VALUE_TEXT, message_text_or_empty(kRenderingText)};
  label_init(&p->rendering_label, &p->rendering_value, w);
  p->remaining_value = GadgetValue{0, 0, VALUE_TEXT_RAW, p->remaining_text};
  label_init(&p->remaining_label, &p->remaining_value, w);
  player_gadgets_place(p);
  for (ButtonGadget& b : p->transport) attach(p, &b.gadget);
  attach(p, &p->position.gadget);
  attach(p, &p->cycle_box.gadget);
  attach(p, &p->render_box.gadget);
  attach(p, &p->full_box.gadget);
  attach(p, &p->settings_button.gadget);
  attach(p, &p->final_quality.gadget);
  if (p->file_present) attach(p, &p->file_choice.gadget);
  if (p->print_present) attach(p, &p->print_choice.gadget);
  attach(p, &p->help_button.gadget);
  attach(p, &p->close_button.gadget);
  attach(p, &p->speed.gadget);
  attach(p, &p->speed_label.gadget);
  attach(p, &p->lamp.gadget);
  p->layer_list.gadget.flags |= GADGET_ACTIVE;
  list_gadgets_attach(&p->layer_list, &p->window);
  if (p->thumbs_present) {
    attach(p, &p->thumb_label.gadget);
    for (ButtonGadget& b : p->thumb_buttons) attach(p, &b.gadget);
  }
  for (SizerGadget& s : p->split_sizers) attach(p, &s.gadget);
  attach(p, &p->frame_field.gadget);
  attach(p, &p->gauge.gadget);
  attach(p, &p->rendering_label.gadget);
  attach(p, &p->remaining_label.gadget);
  player_gauge_place(p);
  if (p->rows) layer_list_rows_attach(&p->row_attachment, &p->layer_list, p->rows, p->row_count, rows_settings(p));
  p->built = true;
  player_gadgets_update(p);
}

void gadgets_release(PlayerWindow* p) {
  if (!p->built) return;
  p->built = false;
  for (ButtonGadget& b : p->transport) button_release(&b);
  scroller_release(&p->position);
  control_release(&p->cycle_box);
  control_release(&p->render_box);
  control_release(&p->full_box);
  button_release(&p->settings_button);
  button_release(&p->final_quality);
  if (p->file_present) button_release(&p->file_choice);
  if (p->print_present) button_release(&p->print_choice);
  button_release(&p->help_button);
  button_release(&p->close_button);
  scroller_release(&p->speed);
  label_release(&p->speed_label);
  twin_lamp_release(&p->lamp);
  player_layer_menu_release(p);
  layer_list_rows_attach(&p->row_attachment, &p->layer_list, nullptr, 0, 0);
  list_release(&p->layer_list);
  if (p->thumbs_present) {
    label_release(&p->thumb_label);
    for (ButtonGadget& b : p->thumb_buttons) button_release(&b);
  }
  for (SizerGadget& s : p->split_sizers) sizer_release(&s);
  input_release(&p->frame_field);
  gauge_release(&p->gauge);
  label_release(&p->rendering_label);
  label_release(&p->remaining_label);
  p->window.gadgets = nullptr;
  p->window.focus_gadget = nullptr;
}

void title_format(PlayerWindow* p, CompositorEntry* first);

}  // namespace

void player_title_build(PlayerWindow* p) {
  p->window.title = p->title;
  p->title[0] = 0;
  if (CompositorEntry* first = entry_list_first_placed(p->entries)) title_format(p, first);
  if (p->window.flags & WINDOW_OPEN) x11_window_title_set(&p->window);
}

namespace {

// The title is formatted in the scratch buffer and converted into the window's title text in
// the external encoding, cut to its size.
void title_format(PlayerWindow* p, CompositorEntry* first) {
  SceneRecord* scene = first->xsheet->scene;
  const char* movie = scene && scene->movie ? scene->movie->name : nullptr;
  char* scratch = static_cast<char*>(scratch_buffer());
  if (first->next) {
    const FormatItem items[] = {format_text(name_or_mark(movie), true)};
    text_format(message_text_or_empty(kTitlePlaylist), items, scratch, kTitleScratch, 0);
  } else {
    const FormatItem items[] = {format_text(name_or_mark(scene ? scene->name : nullptr)),
                                format_text(name_or_mark(first->xsheet->name), true)};
    text_format(message_text_or_empty(kTitleScene), items, scratch, kTitleScratch, 0);
  }
  uint32_t written = 0;
  text_encode_into(scratch, p->title, sizeof p->title, &written);
}

// The playback flags of the options: cycling and clappers at once, "Real time" for the next play.
void playback_options_follow(PlayerWindow* p) {
  uint32_t& f = p->play.flags;
  f = p->options.cycle ? f | kPlayCycle : f & ~kPlayCycle;
  f = p->options.clappers ? f | kPlayClappers : f & ~kPlayClappers;
  if (!(f & kPlayPlaying)) f = p->options.real_time ? f | kPlayRealTime : f & ~kPlayRealTime;
}

void settings_reopen(PlayerWindow* p) {
  player_window_release(p, false);
  player_settings_open(p);
}

// The options of the settings word and bytes kept by the fx module.
void options_load(PlayerWindow* p) {
  const FxSettings& kept = *fx_settings();
  p->options = player_options_read(kept.player_options);
  p->view_channel = kept.player_render_mode > 4 ? 0 : kept.player_render_mode;
  p->stereo_mode = kept.stereo_mode > 13 ? 0 : kept.stereo_mode;
  if (!p->original_present) p->options.original = false;
  p->split = kept.player_split > 0 ? kept.player_split : kViewWidth + kMargin;
  p->row_kind = p->options.thumbnails ? kLayerRowThumbnail : 0;
}

void options_store(const PlayerWindow* p) {
  FxSettings& kept = *fx_settings();
  PlayerOptions o = p->options;
  o.view_grey = p->view_channel == 1;
  // Without the picture cache the option is not offered: the stored choice waits for a session
  // that has the cache.
  if (!p->original_present) o.original = player_options_read(kept.player_options).original;
  kept.player_options = player_options_word(o);
  kept.player_render_mode = p->view_channel;
  kept.stereo_mode = p->stereo_mode;
  kept.player_split = p->split;
}

// A row of the layer list was clicked: the frame is shown again with it as the selection; the
// button bound to "third_mb" tells the owner of the pick.
// While a row of the layer list is dragged the frame shows that row's layer highlighted (the
// others dimmed); once the drag ends it is shown again normally.
void list_row_dragged(PlayerWindow* p) {
  const int32_t row = int32_t(p->layer_list.current_row);
  if ((p->play.flags & kPlayPlaying) || (p->highlighted && row == p->composed_row)) return;
  p->highlighted = true;
  p->context.selected_item = row;
  p->composed_row = row;
  p->context.flags2 |= kContext2Highlight;
  playback_show(&p->play, p->play.current);
  p->context.flags2 &= ~kContext2Highlight;
}

void list_highlight_check(PlayerWindow* p) {
  if (!p->highlighted || (p->built && (p->layer_list.gadget.flags & GADGET_PRESS_GRAB))) return;
  p->highlighted = false;
  if (p->open && !(p->play.flags & kPlayPlaying)) playback_show(&p->play, p->play.current);
}

void list_row_chosen(PlayerWindow* p, uint32_t message_flags) {
  if (p->layer_list.gadget.flags & GADGET_PRESS_GRAB) {
    list_row_dragged(p);
    return;
  }
  const int32_t row = int32_t(p->list_value.choice);
  if (!(p->play.flags & kPlayPlaying) && row != p->composed_row) {
    p->context.selected_item = row;
    p->composed_row = row;
    playback_show(&p->play, p->play.current);
  }
  if (keymap_lookup_buttons(message_flags, kButtonContext) == kThirdButtonAction &&
      !(message_flags & MESSAGE_SHIFT))
    player_pick_notify(p, 1, row);
}

// A step button pressed: one step at once, then again at each tick of the repeat timer while the
// button stays down.
void step_repeat_start(PlayerWindow* p, int32_t direction, bool by_drawing) {
  player_step(p, direction, by_drawing);
  p->repeat_direction = direction;
  p->repeat_by_drawing = by_drawing;
  gadget_timer_restart(&p->repeat_timer, nullptr);
}

void step_repeat_stop(PlayerWindow* p) {
  timer_stop(&p->repeat_timer);
  p->repeat_direction = 0;
}

// Before every message: a repeat ends once neither step button is held.
void step_repeat_check(PlayerWindow* p) {
  if (!p->repeat_direction) return;
  const GadgetRecord& back = p->transport[0].gadget;
  const GadgetRecord& forward = p->transport[kPlayerStepForward - kPlayerStepBack].gadget;
  if (!p->built || !((back.flags | forward.flags) & GADGET_GRAB)) step_repeat_stop(p);
}

void gadget_changed(PlayerWindow* p, uint32_t id, uint32_t message_flags) {
  Playback* play = &p->play;
  const bool playing = play->flags & kPlayPlaying;
  switch (id) {
    case kPlayerStepBack:
    case kPlayerStepForward:
      if (playing)
        player_request_stop(p);
      else
        step_repeat_start(p, id == kPlayerStepForward ? 1 : -1,
                          keymap_lookup_buttons(message_flags, kButtonContext) == kAltMenu2Action);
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
    case kPlayerFullScreen:
      if (p->full_value.choice)
        player_fullscreen_enter(p);
      else
        player_fullscreen_leave(p);
      break;
    case kPlayerCycle:
      p->options.cycle = p->cycle_value.choice != 0;
      player_options_changed(p, false);
      break;
    case kPlayerRenderAhead:
      if (playing) player_request_stop(p);
      p->options.render_ahead = p->render_value.choice != 0;
      player_options_changed(p, false);
      if (!p->render_ahead) player_cache_drop(p);
      break;
    case kPlayerSettings:
      settings_reopen(p);
      break;
    case kPlayerSpeed:
      player_speed_changed(p, p->speed_value.position);
      break;
    case kPlayerHelp:
      hook_help_show(kPlayerHelpTopic);
      break;
    case kPlayerClose:
      player_action(p, kActionClose, false);
      break;
    case kPlayerToFile:
      // "Final quality", or a click on the face bound to the second alternative, writes the
      // frame in final quality; the face otherwise and "Normal quality" in the normal one.
      if (!playing) {
        const uint32_t choice = p->file_value.choice;
        p->write_final = choice == 2 || (choice == 0 && keymap_lookup_buttons(message_flags, kButtonContext) ==
                                                            kAltMenu2Action);
        player_write_file(p);
      }
      p->file_value.choice = 0;
      if (p->built) button_update(&p->file_choice);
      break;
    case kPlayerPrint:
      // "100 rows/page" prints in the wide density; the face and "50 rows/page" in the normal.
      if (!playing) player_print_start(p, p->print_value.choice == 2);
      p->print_value.choice = 0;
      if (p->built) button_update(&p->print_choice);
      break;
    case kPlayerFrameField:
      // After an entry: the typed frame, counted from 1.
      if (p->frame_field.input_flags & INPUT_ENDED) {
        p->frame_field.input_flags &= ~INPUT_ENDED;
        const uint32_t typed = p->frame_value.negative ? 0 : p->frame_value.magnitude;
        const uint32_t f = std::max(play->first, typed ? typed - 1 : 0);
        if (!playing && f != play->current) playback_goto(play, f);
        // The field shows the frame on screen again, also when the typed one was clamped.
        p->frame_value.magnitude = play->current + 1;
        p->frame_value.negative = 0;
        if (p->built) input_update(&p->frame_field);
      }
      break;
    case kPlayerLayerList:
      list_row_chosen(p, message_flags);
      break;
    case kPlayerFinalQuality:
      if (p->final_value.choice == 2)
        player_final_play(p);
      else
        player_final_frame(p);
      p->final_value.choice = 0;  // the face names the choice again
      if (p->built) button_update(&p->final_quality);
      break;
    default:
      break;
  }
}

// Whether a step's sound has been heard up to the hold's end. The device plays what it is
// handed behind what it holds already and drops what it still holds when it stops, so the
// output stops only once the frames have been played, not as soon as they were produced.
bool scrub_heard(PlayerWindow* p) {
  const CompositorSound& s = p->context.sound;
  if (s.sound_frame < s.end_frame) return false;
  if (!p->sound.link || !p->sound_anchored) return true;
  const uint64_t heard = audio_out_heard(p->sound.player);
  return heard >= p->sound_anchor && heard - p->sound_anchor >= p->scrub_sound_end;
}

// A timer tick: the frames elapsed come from the sound the device played while the player's
// sound runs (the picture keeps to the sound and drops pictures when late), else from the
// timer.
}  // namespace

void player_tick(PlayerWindow* p, int64_t steps) {
  Playback* play = &p->play;
  if (p->rendering) {
    render_ahead_step(p);
    return;
  }
  if (play->flags & kPlayScrub) {
    if (scrub_heard(p)) {
      timer_stop(&p->timer);
      sound_end(p);
    }
    return;
  }
  if (!(play->flags & kPlayPlaying)) {
    timer_stop(&p->timer);
    return;
  }
  if (!(play->flags & kPlayClapperHold) && !p->sound.link) {
    player_sound_start(p, play->current, play->end);
    if (p->sound.link) timer_begin(p);
  }
  const int64_t heard = player_sound_clock(p);
  int64_t n = steps;
  if (heard >= 0) {
    n = heard - int64_t(play->elapsed);
    play->flags |= kPlayRealTime;
  }
  if (n > 0) {
    playback_tick(play, uint32_t(n));
    player_position_update(p);
  }
  if (!(play->flags & kPlayPlaying)) {
    timer_stop(&p->timer);
    sound_end(p);
    player_position_update(p);
  }
}

namespace {

// Help, close and the settings window act when their key is released, so that the key's release
// does not reach the window that comes up or lies below.
bool action_deferred(uint32_t action) {
  return action == kActionHelp || action == kActionClose || action == kActionLaunchSettings ||
         action == kActionPrint || action == kActionSave || action == kActionLaunchFullScreen;
}

void key(PlayerWindow* p, MessageRecord* m) {
  KeyPayload* k = key_payload(m);
  const KeyInput input{k->key_code, k->character, k->count, m->flags};
  bool release = m->flags & MESSAGE_RELEASE;
  if (k->key_code == kKeyWheel) {
    if (k->count == 0) return;
    release = false;
  }
  uint32_t action = k->key_code == kKeyPause  ? uint32_t(kActionContinue)
                    : k->key_code == kKeyHelp ? uint32_t(kActionHelp)
                                              : 0;
  if (!action && (p->print_present || p->file_present)) {
    // The output keys first, while their gadgets exist.
    action = keymap_lookup(input, kPlayerOutputKeyContext);
    if (action != kActionPrint && action != kActionSave) action = 0;
  }
  if (!action) action = keymap_lookup(input, kPlayerKeyContext);
  if (action == kActionPickLayer) {
    // A press in the picture asks for the layer under it.
    const bool inside = m->x >= p->view_x && m->x < p->view_x + p->view_width &&
                        m->y >= p->view_y && m->y < p->view_y + p->view_height;
    if (!release && k->key_code == kKeyMouseButton && (m->flags & MF_POSITION) && inside)
      player_pick_at(p, m->x - p->view_x, m->y - p->view_y);
    return;
  }
  if (release) {
    if (action_deferred(action) && p->deferred_action == action) {
      p->deferred_action = 0;
      player_action(p, action, false);
    }
    return;
  }
  // Any key with a slot leaves full screen; modifier keys have none.
  if (p->full_screen && action != kActionFullScreenContinue && action != kActionClose &&
      k->key_code != kKeyMouseButton && k->key_code != kKeyWheel && key_slot_of(input) >= 0) {
    player_fullscreen_leave(p);
    return;
  }
  if (action_deferred(action)) {
    p->deferred_action = action;
    p->deferred_flags = m->flags;
    return;
  }
  player_action(p, action, m->flags & MESSAGE_REPEAT);
}

uint32_t from_current(const Playback* play) {
  return play->current + 1 >= play->end ? play->first : play->current;
}

}  // namespace

bool player_action(PlayerWindow* p, uint32_t action, bool repeated) {
  Playback* play = &p->play;
  const bool playing = play->flags & kPlayPlaying;
  switch (action) {
    case kActionHelp:
      hook_help_show(kPlayerHelpTopic);
      return true;
    case kActionClose:
      if (p->full_screen)
        player_fullscreen_leave(p);
      else
        player_close(p);
      return true;
    case kActionLaunchFullScreen:
      if (!p->full_screen) player_fullscreen_enter(p);
      return true;
    case kActionFullWindow:
      // The view alone fills the window, or the controls come back.
      if (p->full_screen) player_fullscreen_leave(p);
      p->full_window = !p->full_window;
      player_layout(p);
      pointer_recheck(&p->window);
      return true;
    case kActionFullScreenContinue:
      if (repeated) return true;
      if (playing) {
        player_request_stop(p);
      } else if (!p->full_screen) {
        // The range is composed ahead at the full-screen size.
        if (player_fullscreen_enter(p)) {
          p->options.render_ahead = true;
          player_options_changed(p, false);
        }
      } else {
        player_play(p, from_current(play));
      }
      return true;
    case kActionStart:
    case kActionPlStart:
      if (!playing && !repeated) player_play(p, from_current(play));
      return true;
    case kActionStop:
    case kActionPlStop:
      if (playing) player_request_stop(p);
      return true;
    case kActionPlay:
    case kActionPlPlay:
      if (!playing && !repeated) player_play(p, play->first);
      return true;
    case kActionContinue:
    case kActionPlContinue:
      if (repeated) return true;
      if (playing)
        player_request_stop(p);
      else
        player_play(p, from_current(play));
      return true;
    case kActionIncrement:
    case kActionDecrement:
      player_step(p, action == kActionIncrement ? 1 : -1, false);
      return true;
    case kActionNextDrawing:
    case kActionPreviousDrawing:
      player_step(p, action == kActionNextDrawing ? 1 : -1, true);
      return true;
    case kActionFirst:
      if (!playing) playback_goto(play, play->first);
      return true;
    case kActionLast:
      if (!playing && play->end > play->first) playback_goto(play, play->end - 1);
      return true;
    case kActionLastStart:
    case kActionLastStop: {
      if (playing) {
        player_request_stop(p);
        return true;
      }
      if (repeated) return true;
      uint32_t f = action == kActionLastStart ? play->last_start : play->last_stop;
      if (f < play->first || f + 1 >= play->end) f = play->first;
      player_play(p, f);
      return true;
    }
    case kActionJumpForwards:
    case kActionJumpBack:
      playback_jump(play, action == kActionJumpForwards ? 1 : -1);
      return true;
    case kActionRenderFrame:
      player_final_frame(p);
      return true;
    case kActionRenderContinue:
      player_final_play(p);
      return true;
    case kActionRenderPlay:
      if (playing) return true;
      p->options.render_ahead = true;
      player_options_changed(p, false);
      player_play(p, play->first);
      return true;
    case kActionLaunchSettings:
      settings_reopen(p);
      return true;
    case kActionSave:
      // The first modifier asks for final quality.
      if (p->file_present && !playing) {
        p->write_final = (p->deferred_flags & MESSAGE_SHIFT) != 0;
        player_write_file(p);
      }
      return true;
    case kActionPrint:
      // The first modifier asks for the wide density.
      if (p->print_present && !playing) player_print_start(p, p->deferred_flags & MESSAGE_SHIFT);
      return true;
    case kActionCycle:
      p->options.cycle = !p->options.cycle;
      player_options_changed(p, false);
      return true;
    default:
      return false;
  }
}

void player_step(PlayerWindow* p, int32_t direction, bool by_drawing) {
  Playback* play = &p->play;
  if (play->flags & kPlayPlaying) {
    player_request_stop(p);
    return;
  }
  const int32_t row = p->composed_row;
  const ColumnLayer* layer =
      by_drawing && row >= 0 && uint32_t(row) < p->row_count ? p->rows[row].layer : nullptr;
  if (layer)
    playback_step_to(play, drawing_step_frame(layer, play->current, direction, play->first, play->end));
  else
    playback_step(play, direction);
  scrub_begin(p);
}

void player_options_changed(PlayerWindow* p, bool show_again) {
  const PlayerOptions& o = p->options;
  p->render_ahead = o.render_ahead;
  if (p->cycle_value.choice != uint32_t(o.cycle) || p->render_value.choice != uint32_t(o.render_ahead)) {
    p->cycle_value.choice = o.cycle;
    p->render_value.choice = o.render_ahead;
    if (p->built) {
      control_update(&p->cycle_box);
      control_update(&p->render_box);
    }
  }
  player_options_apply(o, p->view_channel, p->stereo_mode, &p->context);
  p->context.sound.sound_mode = player_sound_options(o);
  playback_options_follow(p);
  if (!o.sound) sound_end(p);
  if (!show_again || !p->open) return;
  player_cache_drop(p);
  if (!(p->play.flags & kPlayPlaying)) playback_show(&p->play, p->play.current);
}

void player_final_frame(PlayerWindow* p) {
  if (!p->open || (p->play.flags & kPlayPlaying)) return;
  player_cache_drop(p);
  render_callback_install(&p->context);
  if (!(p->context.flags & kContextRenderer16)) return;
  // One composition with the renderer; the normal one is back for the next.
  playback_show(&p->play, p->play.current);
  render_callback_remove(&p->context, 0);
}

void player_final_play(PlayerWindow* p) {
  if (!p->open || (p->play.flags & kPlayPlaying)) return;
  player_cache_drop(p);
  render_callback_install(&p->context);
  if (!(p->context.flags & kContextRenderer16)) return;
  p->options.render_ahead = true;
  player_options_changed(p, false);
  player_play(p, p->play.first);
}

int64_t player_sound_clock(PlayerWindow* p) {
  if (!p->sound.link || !p->sound_anchored) return -1;
  SoundPlayer* sp = p->sound.player;
  if (!sp || sp->rate == 0) return -1;
  const uint64_t heard = audio_out_heard(sp);
  if (heard > p->sound_anchor) {
    const int64_t frames =
        int64_t((heard - p->sound_anchor) * p->sound_rate / (uint64_t(sp->rate) * 256));
    p->sound_heard = std::max(p->sound_heard, frames);
  }
  return p->sound_heard;
}

Status open_player(PlayerWindow* p, CompositorEntry* entries, WindowRecord* owner,
                   uint32_t frame, uint32_t first, uint32_t length, int32_t rebuild) {
  if (rebuild == -1) {
    if (!p->open) return STATUS_DENIED;
    player_title_build(p);
    gadgets_build(p);
    player_window_redraw(p);
    return STATUS_OK;
  }
  std::memset(static_cast<void*>(p), 0, sizeof *p);
  p->entries = entries;
  p->owner = owner;
  p->composed_row = -1;
  window_init(&p->window);
  timer_init(&p->repeat_timer, &p->window, nullptr, 2048);
  p->window.handler = player_handler;
  p->window.flags |= WINDOW_SIZE_MESSAGES;  // moves too: the picture keeps an even corner
  p->window.x = 40;
  p->window.y = 40;
  player_title_build(p);
  p->window.title = p->title;
  p->window.width = kListWidth + kViewWidth + 3 * kMargin;
  p->window.height = kViewHeight + 9 * kMargin + 7 * kPlayerButtonHeight + 20;
  background_attach(p);
  window_add(&p->window);
  if (window_open(&p->window) != STATUS_OK) {
    window_remove(&p->window);
    return STATUS_DENIED;
  }
  transport_glyphs_init(&p->glyphs.measure, &p->glyphs.paint);
  p->original_present = player_original_present();
  options_load(p);
  gadgets_build(p);
  p->open = true;
  frame_cache_init(&p->cache, kCacheDefaultBudget);
  compositor_init(&p->context, entries, kViewWidth, kViewHeight);
  player_watchers_install(p);
  p->context.output->head.control = picture_keep;
  p->context.output->head.target = p;
  player_view_area_set(p, p->view_area);  // the frames take the view's size
  p->view_resized = false;          // the first frame is composed below
  CompositorEntry* placed = entry_list_first_placed(entries);
  const uint32_t rate = placed ? xsheet_frame_rate(placed->xsheet) : kRateDefault;
  p->context.sound.frame_rate = rate;
  p->context.frame_rate_copy = rate;
  playback_init(&p->play, {pictures_prepare, pictures_compose, pictures_show, p}, rate);
  p->play.first = first;
  p->play.length = length;
  player_layers_ready(p);
  playback_range(&p->play, first, length, entry_list_length(entries));
  speed_show(p);
  player_options_apply(p->options, p->view_channel, p->stereo_mode, &p->context);
  p->context.sound.sound_mode = player_sound_options(p->options);
  p->render_ahead = p->options.render_ahead;
  playback_options_follow(p);
  sound_source_init(&p->sound);
  p->sound.fill = sound_fill;
  p->sound.owner = p;
  p->audio_acquired = audio_player_acquire() == STATUS_OK;
  p->sound_wanted = p->audio_acquired && audio_player_get()->left &&
                    entry_list_sound_check(entries) != STATUS_CONTINUE;
  playback_goto(&p->play, frame);
  return STATUS_OK;
}

void player_close(PlayerWindow* p, int32_t flag) {
  if (!p->open) return;
  if (flag == -1) {
    player_cache_drop(p);
    gadgets_release(p);
    return;
  }
  p->open = false;
  player_fullscreen_leave(p);
  player_window_release(p, false);
  if (p->print_request.dialog) printer_dialog_cancel(&p->print_request);
  options_store(p);
  sound_end(p);
  if (p->audio_acquired) audio_player_release();
  p->audio_acquired = false;
  timer_stop(&p->timer);
  step_repeat_stop(p);
  playback_stop(&p->play);
  gadgets_release(p);
  frame_cache_free(&p->cache);
  player_watchers_remove(p);
  render_callback_remove(&p->context, 0);
  compositor_free(&p->context);
  std::free(p->rows);
  std::free(p->row_texts);
  p->rows = nullptr;
  p->row_texts = nullptr;
  p->row_count = p->row_capacity = 0;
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
  if (play->flags & kPlayScrub) {
    timer_stop(&p->timer);
    sound_end(p);
  }
  if (p->render_ahead && p->cache.count == 0 && !p->cache.gave_up && !p->rendering) {
    // Compose the whole range first; idle passes go on with it.
    p->rendering = true;
    p->render_retried = false;
    render_progress_reset(p);
    player_view_layout(p);
    window_add_polled(&p->window);
    return;
  }
  p->largest_lag = 0;
  playback_options_follow(p);
  playback_play(play, frame);
  if (!(play->flags & kPlayPlaying)) return;
  if (!(play->flags & kPlayClapperHold)) player_sound_start(p, play->current, play->end);
  timer_begin(p);
}

void player_request_stop(PlayerWindow* p) {
  if (p->rendering) {
    p->rendering = false;
    player_view_layout(p);
    window_add(&p->window);
  }
  timer_stop(&p->timer);
  sound_end(p);
  playback_stop(&p->play);
  if (!p->render_ahead) player_cache_free(&p->context);
  player_position_update(p);
}

void player_cache_drop(PlayerWindow* p) {
  if (p->rendering) {
    p->rendering = false;
    player_view_layout(p);
    window_add(&p->window);
  }
  player_cache_free(&p->context);
  render_callback_remove(&p->context, 0);
}

void player_cache_free(CompositorContext* c) {
  PlayerWindow* p = player_of(c->user_data);
  cache_pictures_keep(p);
  frame_cache_free(&p->cache);
}

void player_speed_changed(PlayerWindow* p, uint32_t speed) {
  speed = std::min(speed, kSpeedMax);
  const uint32_t rate = playback_effective_rate(p->play.rate, speed);
  p->play.speed = speed;
  if (p->built && p->speed_value.position != speed) {
    p->speed_value.position = speed;
    scroller_update(&p->speed);
  }
  if (rate == p->play.effective_rate) return;
  p->play.effective_rate = rate;
  playback_speed_text(speed, rate, p->speed_text);
  if (p->built) label_update(&p->speed_label);
  if (!(p->play.flags & kPlayPlaying)) return;
  // The sound goes on from the frame shown at the new pace, the frames counted from there.
  if (p->sound.link) {
    sound_end(p);
    p->play.elapsed = 0;
    player_sound_start(p, p->play.current, p->play.end);
  }
  timer_begin(p);
}

Status player_full_output_open(PlayerWindow* p) {
  FramebufferDevice& d = p->full_device;
  if (fb_image(&d)) return STATUS_OK;
  FramebufferDevice& out = p->context.output_device;
  fb_device_init(&d);
  d.head.width = out.head.width;
  d.head.height = out.head.height;
  d.aspect = out.aspect ? out.aspect : 37449;
  d.size_percent = 100;
  d.draw_target = &p->window.target;
  const bool made = display_fb_open(&d) == STATUS_OK;
  if (!made || !(d.flags & kFbOutputWindowMade)) {
    // Another output window is in use, or the display gives none.
    if (made) d.head.control(d.head.target, kFbClose, 0);
    log_remark("player: full screen: the display gives no output window");
    return STATUS_FAILED;
  }
  if (!p->full_screen) return STATUS_OK;
  // Opened again: the frame is put into the new output window, measured again for its size.
  if (out.head.width != d.head.width || out.head.height != d.head.height) {
    out.head.width = d.head.width;
    out.head.height = d.head.height;
    player_frames_remeasure(p);
  }
  p->view_resized = true;
  return STATUS_OK;
}

bool player_fullscreen_enter(PlayerWindow* p) {
  if (!p->open || p->full_screen || (p->play.flags & kPlayPlaying)) return p->full_screen;
  if (player_full_output_open(p) != STATUS_OK) {
    p->full_value.choice = 0;
    if (p->built) control_update(&p->full_box);
    return false;
  }
  FramebufferDevice& out = p->context.output_device;
  const FramebufferDevice& d = p->full_device;
  p->full_screen = true;
  p->options.full_screen = true;
  player_colour_listen_follow(p);
  p->window_frame_width = out.head.width;
  p->window_frame_height = out.head.height;
  out.head.width = d.head.width;
  out.head.height = d.head.height;
  // The frames are composed at the output window's size from now on.
  player_frames_remeasure(p);
  p->full_value.choice = 1;
  if (p->built) control_update(&p->full_box);
  playback_show(&p->play, p->play.current);
  return true;
}

void player_fullscreen_leave(PlayerWindow* p) {
  if (!p->full_screen) return;
  if (p->play.flags & kPlayPlaying) player_request_stop(p);
  FramebufferDevice& d = p->full_device;
  d.head.control(d.head.target, kFbClose, 0);
  p->full_screen = false;
  p->options.full_screen = false;
  player_colour_listen_follow(p);
  FramebufferDevice& out = p->context.output_device;
  out.head.width = p->window_frame_width;
  out.head.height = p->window_frame_height;
  p->full_value.choice = 0;
  if (p->built) control_update(&p->full_box);
  player_frames_remeasure(p);
  if (p->open) {
    player_window_redraw(p);
    playback_show(&p->play, p->play.current);
  }
}

void player_pick_notify(PlayerWindow* p, int32_t mode, int32_t row) {
  PlayerPickCallback* callback = p->pick_callback;
  if (!callback || !callback->call || p->composed_row < 0 || row < 0 ||
      uint32_t(row) >= p->row_count)
    return;
  ColumnLayer* layer = p->rows[row].layer;
  if (!layer) return;
  const Rect& list = p->layer_list.gadget.box.rect;
  callback->call(callback, layer->item, p, list.x1, list.y1, mode);
}

void player_pick_at(PlayerWindow* p, int32_t x, int32_t y) {
  if (!p->open || (p->play.flags & kPlayPlaying)) return;
  player_cache_drop(p);
  p->context.probe_x = x;
  p->context.probe_y = y;
  p->pick_requested = true;
  playback_show(&p->play, p->play.current);
  const int32_t row = p->composed_row;
  if (row < 0) return;
  p->list_value.choice = uint32_t(row);
  if (p->built) list_select_row(&p->layer_list, uint32_t(row));
  player_pick_notify(p, 1, row);
}

Status render_progress_text(PlayerWindow* p) {
  const uint32_t done = p->render_next > p->play.first ? p->render_next - p->play.first : 0;
  const uint32_t progress = render_progress_byte(done, p->play.end - p->play.first);
  const int64_t elapsed = std::max<int64_t>(0, now_ms() - p->render_started_ms) / 1000;
  const int64_t estimate = render_estimate_next(p->remaining_estimate, elapsed, progress);
  const uint64_t stored = p->cache.bytes;
  const uint64_t total = render_total_bytes(stored, progress);
  if (estimate == p->remaining_estimate && total == p->remaining_total) return STATUS_OK;
  p->remaining_estimate = estimate;
  p->remaining_total = total;
  auto bytes = [](uint64_t n) { return uint32_t(std::min<uint64_t>(n, 0xFFFFFFFFu)); };
  progress_time_text(uint32_t(std::clamp<int64_t>(estimate, 0, 0xFFFFFFFF)), bytes(stored),
                     bytes(total), p->remaining_text, sizeof p->remaining_text, 0);
  return STATUS_NONE;
}

namespace {

// A new size lays the window out; a move only places the picture again, and only when its corner
// now falls on a screen pixel of the other parity: when the window moved an odd number of pixels
// either way. The message carries the window's place before the move; the window record already
// holds the new one.
void window_moved_or_resized(PlayerWindow* p, const MessageRecord* m) {
  Rect before;
  std::memcpy(&before, m->payload, sizeof before);
  if (before.x2 - before.x1 != p->window.width || before.y2 - before.y1 != p->window.height) {
    player_layout(p);
    return;
  }
  if (((p->window.x - before.x1) | (p->window.y - before.y1)) & 1) player_view_layout(p);
}

// A choice's notice carries the entry taken (0 for its face) and its value record: the entry
// becomes the value's choice and the answer is the gadget's id. Other notices carry the id.
uint32_t menu_choice_taken(PlayerWindow* p, const MessageRecord* m) {
  const void* value = payload_pointer(m, 8);
  for (GadgetValue* v : {&p->final_value, &p->file_value, &p->print_value}) {
    if (value != v) continue;
    v->choice = payload_u32(m);
    return v == &p->final_value ? kPlayerFinalQuality : v == &p->file_value ? kPlayerToFile : kPlayerPrint;
  }
  return payload_u32(m);
}

}  // namespace

int player_handler(MessageRecord* m) {
  auto* p = reinterpret_cast<PlayerWindow*>(m->target);
  step_repeat_check(p);
  list_highlight_check(p);
  switch (m->code) {
    case MSG_CHANGED:
      for (uint32_t i = 0; i < kThumbnailKinds; ++i)
        if (payload_pointer(m, 8) == &p->thumb_values[i]) {
          thumbnails_chosen(p, i);
          return 0;
        }
      if (player_layer_menu_message(p, m)) return 0;
      gadget_changed(p, menu_choice_taken(p, m), m->flags);
      return 0;
    case MSG_KEY:
      key(p, m);
      return 0;
    case MESSAGE_RESIZED:
      window_moved_or_resized(p, m);
      return 0;
    case MSG_ACTIVATION:
      // Full screen ends when the player loses the focus, whatever keys or buttons are held.
      if (p->full_screen && (m->flags & MF_OFF)) player_fullscreen_leave(p);
      return window_default_handler(m);
    case MSG_REBUILD:
      // A language change: full screen ends and the gadgets are released, then built again
      // with the new texts.
      if (m->flags & MF_OFF) {
        player_fullscreen_leave(p);
        player_close(p, -1);
      } else {
        open_player(p, nullptr, nullptr, 0, 0, 0, -1);
      }
      return 0;
    case MSG_TIMER_STEP:
    case MSG_TIMER_END:
      if (payload_pointer(m, 8) == &p->repeat_timer) {
        if (p->repeat_direction) player_step(p, p->repeat_direction, p->repeat_by_drawing);
        return 0;
      }
      player_tick(p, payload_i64(m));
      return 0;
    case MSG_IDLE:
      if (p->contents_changed) {
        player_changes_serve(p);
        if (p->open && !p->rendering) window_add(&p->window);
      } else if (p->rendering) {
        render_ahead_step(p);
      }
      return 0;
    case MSG_CLOSE_REQUEST:
    case MSG_CLOSE:
      player_close(p);
      return 0;
    default:
      return window_default_handler(m);
  }
}
