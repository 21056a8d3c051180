// The sound content of a level window: the lip-sync strip showing the window's sound item, the
// panel of base point, block, breakdown, conversion, capture and fragmenting commands, the label
// editor on the strip, and playback of the block through the sound player.
#pragma once
#include <cstdint>

#include "gui/button.h"
#include "gui/centred_slider.h"
#include "scene/movie_watchers.h"
#include "gui/label.h"
#include "player/speed_text.h"
#include "gui/scroller.h"
#include "gui/text_input.h"
#include "gui/timer.h"
#include "sound/sound_mix.h"
#include "sound/sound_player.h"
#include "files/printer_output.h"
#include "foundation/file_request.h"
#include "foundation/text_format.h"
#include "windows/camera/sound/lipsync_strip.h"
#include "windows/camera/sound/sound_fragments.h"
#include "windows/camera/sound/sound_mode_state.h"
#include "windows/level/level_window.h"
#include "windows/level/sound_preview.h"

// Gadget value codes of the content.
enum SoundGadgetCode : uint32_t {
  kSoundPlay = 102,
  kSoundStop = 103,
  kSoundContinue = 104,
  kSoundBaseName = 121,
  kSoundNewBaseLeft = 122,
  kSoundNewBaseRight = 123,
  kSoundRename = 124,
  kSoundRemove = 125,
  kSoundFitBlock = 126,
  kSoundFragment = 127,
  kSoundZoom = 120,
  kSoundBlockStart = 128,
  kSoundBlockLength = 129,
  kSoundAlign = 130,
  kSoundSpeed = 131,
  kSoundPrint = 132,
  kSoundCapture = 133,
  kSoundConvert = 134,
  kSoundClear = 135,
  kSoundUndo = 136,
  kSoundCategory = 137,
  kSoundLabel = 138,
  kSoundStrip = 139,
};

// What a press in the strip started.
enum SoundDrag : int32_t {
  kSoundDragNone = 0,
  kSoundDragBlock = 1,
  kSoundDragBase = 2,
  kSoundDragLabel = 3,   // a press on the label band: the editor opens on release
  kSoundDragView = 4,    // "drag_only": the view follows the pointer
  kSoundDragZoom = 5,    // "drag_zoom": vertical motion zooms about the pressed sample
};

// Pointer shapes of the view drags.
constexpr uint32_t kSoundCursorZoom = 5, kSoundCursorPan = 6;

// The help texts of the panel's tips.
enum : uint32_t {
  kSoundTipZoom = 0x10004301,
  kSoundTipSpeed = 0x10004303,
  kSoundTipDefaultSpeed = 0x10004305,
  kSoundTipPlay = 0x10004307,
  kSoundTipStop = 0x10004309,
  kSoundTipContinue = 0x1000430B,
  kSoundTipPrint = 0x1000430D,
};

constexpr uint32_t kSoundButtonCount = 16;
// The panel's captions, in order: "Base name:", "Block start:", "Block length:", "Align to:",
// "Category:".
constexpr uint32_t kSoundCaptionCount = 5;
constexpr uint32_t kSoundFieldBytes = 16;
constexpr uint32_t kSoundLabelBytes = 500;

struct SoundContent {
  SoundModeState state;
  LevelWindow* level;
  LipsyncStrip strip;
  ButtonGadget buttons[kSoundButtonCount];
  GadgetValue button_values[kSoundButtonCount];
  const char* button_texts[kSoundButtonCount][5];
  bool button_made[kSoundButtonCount];
  InputGadget base_input, label_input, start_input, length_input;
  TextValue base_value, label_value, start_value, length_value;
  char start_text[kSoundFieldBytes], length_text[kSoundFieldBytes];
  ScrollerGadget zoom_slider;
  CentredSlider speed_slider;  // its triangle puts the speed back to 100 %
  LabelGadget speed_label;
  LabelGadget captions[kSoundCaptionCount];  // "Base name:", "Block start:", ... before their fields
  GadgetValue caption_values[kSoundCaptionCount];
  GadgetValue speed_label_value;
  char speed_text[kSpeedTextBytes];
  RangeValue zoom_value, speed_value;
  uint32_t previous_zoom;
  char label_text[kSoundLabelBytes + 1];
  FaceDrawer glyphs;  // the Play and Stop faces
  const char* const* convert_menu;
  bool gadgets_built;
  bool reload;            // read the item again on the next idle pass
  int32_t drag;           // a SoundDrag
  int32_t drag_base;
  // The press that started a view drag: its pointer place, the sample under it and the zoom.
  int32_t press_x, press_y;
  uint32_t press_sample, press_zoom;
  bool editing;           // the label editor is open
  bool edit_pending;      // it opens on the next idle pass
  uint32_t edit_position, edit_row;
  uint32_t speed;         // 0..252, 126 normal
  // Playback of the block (or the whole sound). The timer counts frames at the play rate; the
  // cursor shows the start plus the sound those frames stand for, while the sound player's fill
  // callback mixes ahead of it from its own position, paced by the frames counted.
  SoundSource source;
  SoundCursor mixer;
  TimerRecord play_timer;
  bool playing, acquired;
  bool first_fill;        // the next fill is the first since playback (re)started
  bool restart;           // the output ran dry: start again from the cursor on the idle pass
  bool stopped_at_known;  // a stop remembered where it was, for Continue
  uint32_t stopped_at;
  uint32_t play_start;     // where the cursor stood when playback (re)started
  uint32_t play_position;  // the cursor
  uint32_t play_end;
  uint32_t mix_position;   // the next sample the fill mixes
  uint32_t play_rate;      // frames per second x 256 at the chosen speed, at least 1
  int64_t frames_played;   // frames heard since the start (timer frames while the output cannot tell)
  uint64_t heard_anchor;   // the output frame at which the sound of this start begins
  bool anchored;           // heard_anchor is set (by the first fill)
  SoundFillPace pace;      // the fills paced by the frames counted
  int64_t play_remainder;  // of the division turning frames into samples
  MovieWatcher rate_watcher;  // the x-sheet's frame rate, which the movie's settings may give
  MessageRequest* questions;
  FileRequest timecode_request;            // the timecode list to fragment by
  PrintRequest print_request;              // the waveform's printer dialog
  std::vector<FragmentSpan>* pending_spans;  // the spans waiting for the question's answer
  FormatItem replaced_count;
};

Status sound_mode_open(LevelWindow* level, int32_t rebuild);
Status sound_content_handler(LevelWindow* level, int32_t code);
int sound_mode_handler(MessageRecord* message);
// The content of a level window in sound mode, or none.
SoundContent* sound_content_of(LevelWindow* level);
// Reads the shown item again (its rate, length and breakdown) and lays the strip out.
void sound_view_update(SoundContent* content, bool reload);
// Starts playing the block (or the whole sound) from its start, or with part -1 or 1 only its
// first or last two seconds; stops a running playback first.
void sound_play_start(SoundContent* content, int32_t part = 0);
// Continue: stops a running playback; else plays on from where the last one stopped when that
// lies in the block (or the sound), from the block's start otherwise.
void sound_play_continue(SoundContent* content);
void sound_play_stop(SoundContent* content);
// The sound player's fill callback: mixes the amount of sound the frames counted since the
// last fill stand for (halves: output halves played since then; more than one restarts).
void sound_source_fill(SoundSource* source, int64_t halves);
// The completion of the warning before fragmenting at base points: on Continue (1), one new
// item from each base point of the block (or the whole sound) to the next, named by the base.
void fragment_at_bases(MessageRequest* request, int32_t answer);
// Fragments the block (or the whole sound) by the spans of a timecode list file: when items of
// the names exist, one question naming how many would be replaced comes first.
void fragment_by_timecode_list(SoundContent* content, const char* path);
// The movie watcher's callback: a changed frame rate of the window's x-sheet realigns the block
// and updates the speed label (notices 5, 6 and 7 are ignored).
void sound_rate_watch(MovieWatcher* watcher, MovieRecord* movie, int32_t code);
// Kinds of sound_cursor_update: the play position (0), the play position moved on by the frames
// played (1), the press position (2 to 4).
constexpr int32_t kCursorPosition = 0, kCursorPlaying = 1, kCursorPress = 2;
// Shows the play cursor at the play or press position, scrolling the view so that it stays
// inside; kind 1 first sets the play position to the start plus the sound of the frames played
// (never past the range end). STATUS_NONE for kind 1 once the range is used up, else 0.
Status sound_cursor_update(SoundContent* content, int32_t kind);
// The x-sheet's frame rate read again: a changed rate goes into the strip, realigns the block and
// updates the speed label.
void sound_rate_changed(SoundContent* content);
// The speed control's value taken: the play rate and its label (the panel laid out again when
// the text outgrows it), a running playback restarted at its position.
void sound_speed_update(SoundContent* content);
// The printer dialog's completion: unless cancelled, the block (or the whole sound) printed as
// a breakdown sheet with "Printing..." shown meanwhile.
void sound_print_done(PrintRequest* request, int32_t result);
// The label editor over the strip: opened at a sample on a row (0 phonemes, 1 words; 2 and 3
// the same rows when stepping, with the tighter snap), closed storing its text, and stepped a
// frame forward or back.
void lipsync_strip_edit_start(SoundContent* content, uint32_t sample, uint32_t row);
void lipsync_strip_edit_end(SoundContent* content);
void lipsync_strip_edit_step(SoundContent* content, bool forward);
// The enabled states of the panel's commands: Rename and Remove need a selected base point, New
// base left and right and Fit block a block, the item's commands a shown item; changed buttons
// are drawn again.
void sound_panel_enable(SoundContent* content);
// Puts the sound content into the level window's content openers.
void sound_content_opener_fill(LevelContentOpeners* openers);
