// The player window: a list of compositor entries (one x-sheet, or the scenes of a playlist)
// shown in a picture view with transport buttons, a position slider for scrubbing and the
// "Play in cycle" and "Render before play" boxes. Playing is paced by a GUI timer; while the
// sound of the entries plays, the frame shown follows the frames the audio device has played
// (an atomic count kept by its render thread), so picture and sound stay together.
#pragma once
#include <cstdint>

#include "compositor/compositor_context.h"
#include "display/view_colour.h"
#include "display/window_record.h"
#include "files/message_request.h"
#include "files/printer_output.h"
#include "gui/button.h"
#include "gui/check_box.h"
#include "gui/gadget_value.h"
#include "gui/gauge.h"
#include "gui/label.h"
#include "gui/list_view.h"
#include "gui/scroller.h"
#include "gui/sizer.h"
#include "gui/text_input.h"
#include "gui/timer.h"
#include "gui/twin_lamp.h"
#include "player/frame_cache.h"
#include "player/layer_rows.h"
#include "player/playback.h"
#include "player/player_layer_menu.h"
#include "player/player_options.h"
#include "player/player_settings_window.h"
#include "player/speed_text.h"
#include "scene/movie_watchers.h"
#include "scene/xsheet_format.h"
#include "sound/sound_player.h"

// Gadget value ids (they come back in the change notices).
enum PlayerGadgetId : uint32_t {
  kPlayerLayerList = 100,
  kPlayerStepBack = 101,
  kPlayerPlay = 102,
  kPlayerStop = 103,
  kPlayerContinue = 104,
  kPlayerStepForward = 105,
  kPlayerFinalQuality = 106,
  kPlayerPrint = 107,
  kPlayerFrameField = 108,
  kPlayerHelp = 110,
  kPlayerClose = 111,
  kPlayerSpeed = 109,
  kPlayerPosition = 112,
  kPlayerFullScreen = 113,
  kPlayerRenderAhead = 114,
  kPlayerCycle = 115,
  kPlayerSettings = 116,
  kPlayerSizerLeft = 117,
  kPlayerSizerRight = 118,
  kPlayerThumbnails = 119,
  kPlayerToFile = 120,
};
constexpr int kThumbnailKinds = 3;
constexpr int kPlayerTransport = 5;

struct PlayerWindow;

// The owner's pick callback: told the item of a layer the user picked in the player (mode 1,
// by its row or in the picture) or asked properties of (mode 0), with the player and the
// layer list's left and top position.
struct PlayerPickCallback {
  void (*call)(PlayerPickCallback* self, ObjectSlot* item, PlayerWindow* player, int32_t x,
               int32_t y, int32_t mode);
  void* data;
};

// The owner's frame-information callback: told the frame the player shows (not on every frame
// while playing fast), or -1 when the user asks the owner to reveal the picked layer's item.
struct PlayerFrameCallback {
  void (*call)(PlayerFrameCallback* self, PlayerWindow* player, int32_t frame);
  void* data;
};

constexpr int kRemainingTextBytes = 80;

struct PlayerWindow {
  WindowRecord window;  // first: the engine's window is the record
  CompositorContext context;
  CompositorEntry* entries;
  WindowRecord* owner;
  Playback play;
  TimerRecord timer;
  SoundSource sound;
  bool open;
  bool built;  // the gadgets exist (not between the two passes of a language change)
  bool audio_acquired;
  bool sound_wanted;      // the entries have sound and the device is open
  bool sound_anchored;    // the first half of the player's sound was written
  uint64_t sound_anchor;  // device frames played before the player's sound
  int64_t sound_heard;    // the sound clock's last answer: it never goes back
  uint32_t sound_start;   // frame the sound began at
  uint64_t scrub_sound_end;  // output frames from the anchor up to the end of a step's sound
  uint32_t sound_rate;    // x256 frames a second the sound plays: the rate at the speed it began
  uint32_t sound_remainder;
  bool render_ahead;  // "Render before play"
  bool rendering;     // the range is being composed into the cache
  bool render_retried;  // this render ahead was started again after memory ran short
  uint32_t render_next;
  FrameCache cache;
  const CachedPicture* cached;  // the prepared picture came from the cache
  // Two picture buffers: the one on screen and the one the next hold is composed into ahead.
  uint32_t* buffers[2];
  uint32_t capacities[2];
  int ahead;                    // the buffer compositions go into
  ImageDescriptor ahead_head;   // the picture composed ahead (a buffer or a cached picture)
  ImageDescriptor screen_head;  // the picture on screen
  int32_t view_x, view_y, view_width, view_height;  // the picture's place in the window
  LayoutBox background;   // the window's background: all of it but the picture on screen
  LayoutBox picture_box;  // the picture on screen
  Rect view_area;    // the window's part the view takes (the picture centred in it)
  bool view_resized;  // the layout gave the frames a new size: the frame is composed again
  uint32_t shown_frame;       // the frame whose picture is on screen
  int64_t largest_lag;        // frames between the picture and the sound, the largest seen
  ButtonGadget transport[kPlayerTransport];
  GadgetValue transport_values[kPlayerTransport];
  ScrollerGadget position;
  RangeValue position_value;
  CheckBoxGadget cycle_box, render_box, full_box;
  GadgetValue cycle_value, render_value, full_value;
  // Full screen: the display's output window covering the screen; compositions are made at its
  // size while it is open.
  FramebufferDevice full_device;
  bool full_screen;
  bool full_window;  // the view alone fills the window
  int32_t window_frame_width, window_frame_height;  // the composing size outside full screen
  ButtonGadget settings_button;
  GadgetValue settings_value;
  ButtonGadget final_quality;  // "This frame" or "Play" through the 16-bit renderer
  GadgetValue final_value;
  const char* final_texts[4];
  ButtonGadget help_button, close_button;
  GadgetValue help_value, close_value;
  ButtonGadget print_choice;  // "Print", only with the printer device
  GadgetValue print_value;
  const char* print_texts[4];
  bool print_present;
  ButtonGadget file_choice;  // "To file", only with the frame saver device
  GadgetValue file_value;
  const char* file_texts[4];
  bool file_present;
  bool write_final;  // "To file" renders the frame in final quality
  uint32_t deferred_flags;  // the message flags of the deferred action's press
  ScrollerGadget speed;  // the speed value 0 to 252 with its text beside
  RangeValue speed_value;
  LabelGadget speed_label;
  GadgetValue speed_label_value;
  char speed_text[kSpeedTextBytes];
  TwinLamp lamp;  // the pacing: in time, late, pictures dropped
  GadgetValue lamp_value;
  FaceDrawer glyphs;  // the transport buttons' faces
  // The layer list: a row for each entry covering the frame, then one for each of its layers.
  ListGadget layer_list;
  GadgetValue list_value;
  LayerRowAttachment row_attachment;
  // The sizers on both sides of the layer list; the split is the width right of the list (the
  // view's part), kept between sessions.
  // "Thumbnails": the row kind of the layer list (bit 0 rows with pictures), three buttons under
  // the list when its theme is rich enough.
  LabelGadget thumb_label;
  GadgetValue thumb_label_value;
  ButtonGadget thumb_buttons[kThumbnailKinds];
  GadgetValue thumb_values[kThumbnailKinds];
  bool thumbs_present;
  uint32_t row_kind;
  SizerGadget split_sizers[2];
  SizerValue split_values[2];
  int32_t split;
  LayerRowItem* rows;
  const char** row_texts;  // the list's source, ended by a null pointer
  uint32_t row_count, row_capacity;
  int32_t composed_row;  // the row picked in the last composition, -1 none
  bool pick_requested;   // the next composition looks for the layer under the probe point
  bool highlighted;      // the frame shows a dragged row's layer highlighted
  PlayerPickCallback* pick_callback;  // the owner's, filled after opening
  PlayerFrameCallback* frame_callback;  // the owner's, filled after opening
  uint32_t told_frame;                  // the frame the owner was last told of
  // A step button held down repeats its step from the repeat timer's ticks.
  TimerRecord repeat_timer;
  int32_t repeat_direction;  // 0 no repeat
  bool repeat_by_drawing;
  PlayerLayerMenu layer_menu;  // the list's right-click menu, the window's popup menu
  // The frame number field (counted from 1).
  InputGadget frame_field;
  NumberValue frame_value;
  // Shown in the view's place while the range is rendered ahead.
  GaugeGadget gauge;
  RangeValue gauge_value;
  LabelGadget rendering_label, remaining_label;
  GadgetValue rendering_value, remaining_value;
  char remaining_text[kRemainingTextBytes];
  int64_t remaining_estimate;  // the seconds left shown
  uint64_t remaining_total;    // the bytes the whole range takes, as shown
  int64_t render_started_ms;
  // "Print": the printer dialog's request (its data is the player while the dialog is open),
  // the wide density, and the header line in the printer's characters.
  PrintRequest print_request;
  bool print_wide;
  char print_header[256];
  MessageRequest* printing_note;  // "Printing..." while a page is made
  bool contents_changed;  // a watcher reported a change; served at the next idle pass
  bool rows_stale;        // the layers were built again: the list takes its rows anew
  // The layers and their watchers (player/player_watchers.h).
  bool layers_prepared;   // built with the player's watchers, the row table large enough
  bool marks_cleared;     // the levels' player marks were cleared since opening
  bool release_all;       // the next idle pass builds every entry again
  bool close_pending;     // the scene went away: the next idle pass closes the player
  bool cache_flushed;     // the context dropped its cache: the next idle pass drops the player's
  FrameFormat format_seen;  // the first x-sheet's format when last looked at
  MovieWatcher movie_watch;
  ColourListener colour_listen;
  char title[200];
  // The options kept between sessions, with the view channel and stereo mode bytes.
  PlayerOptions options;
  uint8_t view_channel, stereo_mode;
  bool original_present;  // "Original pictures" exists (the picture cache is configured)
  uint32_t deferred_action;  // pressed; carried out at its key's release
  PlayerSettingsWindow settings;
};

// Opens the window on the entries (the caller keeps them until the player is closed) and shows
// `frame`: 0; 14 when the window does not open. first and length give the range (length 0: to
// the end of the entries). rebuild -1 builds the gadgets of an open player again after a
// language change (the other arguments are not read): the title and the gadgets take the new
// texts, the frame, range, speed and options stay.
Status open_player(PlayerWindow* player, CompositorEntry* entries, WindowRecord* owner,
                   uint32_t frame, uint32_t first, uint32_t length, int32_t rebuild = 0);
int player_handler(MessageRecord* message);
// Stops playing and the sound, releases the gadgets, the cache and the context, and closes the
// window. Nothing when it is not open. flag -1 only drops the render-ahead cache and releases
// the gadgets, before a rebuild.
void player_close(PlayerWindow* player, int32_t flag = 0);
// Composes and shows a frame while stopped, or starts playing from it when playing.
void player_show_frame(PlayerWindow* player, uint32_t frame);
// Playback requests of the window's buttons and keys.
void player_play(PlayerWindow* player, uint32_t frame);
void player_request_stop(PlayerWindow* player);
// Frames of the player's sound heard since it began: what the device has been handed less what
// it still holds; never less than its previous answer; -1 without sound.
int64_t player_sound_clock(PlayerWindow* player);
// Frees the render-ahead cache and ends a rendering in progress.
void player_cache_drop(PlayerWindow* player);
// Frees only the player's cache of composed pictures (its context's); a picture on screen or
// composed ahead that came from the cache is first copied into the player's own buffers, so the
// window still draws it.
void player_cache_free(CompositorContext* context);
// A render ahead lost its cache part-way (why: 1000 memory ran short, 41487 the cache's budget
// or count, else the composition failed): everything stored is freed. After a first shortage of
// memory the range is composed again from its first frame; otherwise the player plays by
// composing, and renders ahead again only after the cache is dropped.
void player_cache_dropped(PlayerWindow* player, Status why);
// The options changed: the context, the sound and the playback follow them; with show_again the
// render-ahead cache is dropped and the frame on screen composed again.
void player_options_changed(PlayerWindow* player, bool show_again);
// Final quality through the 16-bit renderer: the frame on screen composed once with it, or the
// range rendered ahead with it and played. Nothing while playing or when it does not install.
void player_final_frame(PlayerWindow* player);
void player_final_play(PlayerWindow* player);
// Carries out a key-map action of the player's context; answers whether it was one.
bool player_action(PlayerWindow* player, uint32_t action, bool repeated);
// Brings the position slider and the frame field up to date for the frame on screen and tells
// the owner's frame-information callback (while playing fast, of frames ten apart).
void player_position_update(PlayerWindow* player);
// Builds the window title from the entries (the scene and x-sheet of one entry, the movie of a
// playlist) and sets it on an open window.
void player_title_build(PlayerWindow* player);
// Places the gadgets for the window's size (the layer list takes its height), or only the view in
// full-window mode, and redraws them; the view part follows (player_view_layout).
void player_layout(PlayerWindow* player);
// The view's part of the window, nothing while a file or print is written: the render-ahead
// gauge, "Rendering frames..." and the remaining time centred in the view's area while rendering
// ahead; else the window drawn again with the picture, composed again at a new view size. In full
// screen a lost output window is opened again, or full screen left; a view without room has
// nothing composed for it.
void player_view_layout(PlayerWindow* player);
// A tick of the playback timer with the frames it counted: the frames shown follow the sound the
// device played while the player's sound runs, else the timer; a step's sound ends here, and a
// render ahead goes on.
void player_tick(PlayerWindow* player, int64_t frames);
// Full screen: the frame on screen fills the display's output window; false when the display
// gives none (the option stays off). Leaving closes the output window and shows the frame in the
// view again. Neither while playing.
bool player_fullscreen_enter(PlayerWindow* player);
void player_fullscreen_leave(PlayerWindow* player);
// Applies a new speed value (0 to 252): the timer's period, the speed text, and the slider.
void player_speed_changed(PlayerWindow* player, uint32_t speed);
// A step forwards (+1) or backwards (-1); by drawing it goes to the start of the next or previous
// run of cells of the picked layer (a plain step without a picked layer). While playing it stops.
void player_step(PlayerWindow* player, int32_t direction, bool by_drawing);
// A sizer beside the layer list moved: the split follows it (the list at least its minimum, the
// view's part at least the view) and the window is laid out again.
void player_split_moved(SizerGadget* sizer);
// Tells the owner's pick callback about the layer of a layer-list row of the last composition:
// mode 1 a pick, 0 its properties. Nothing without a callback, a composed row or a layer there.
void player_pick_notify(PlayerWindow* player, int32_t mode, int32_t row);
// Asks for the layer under a point of the picture (relative to its top left corner) and shows
// the frame again: its row becomes the list's selection and the owner is told. Nothing while
// playing.
void player_pick_at(PlayerWindow* player, int32_t x, int32_t y);
// The remaining-time text of the render-ahead gauge from the time since rendering began and the
// progress, with the bytes stored and the bytes the whole range will take; 41487 when the
// estimate or the total changed and the text was made again, else 0.
Status render_progress_text(PlayerWindow* player);
