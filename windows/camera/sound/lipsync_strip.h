// The lip-sync strip: a gadget that shows a sound item over a window of samples, with a ruler
// band at the top, the waveform, the block, the base points as flags across its height and a
// band at the bottom with the phoneme and word markers. It owns no sound data: its owner sets the
// item and the view and gets presses, drags and releases as sample positions.
#pragma once
#include <cstdint>
#include <vector>

#include "display/draw_target.h"
#include "gui/gadget.h"
#include "gui/gadget_value.h"
#include "gui/timer.h"
#include "windows/camera/sound/lipsync_view.h"

struct SoundModeState;
struct LipsyncStrip;

// Pointer events the owner gets.
constexpr int32_t kStripPress = 0, kStripDrag = 1, kStripRelease = 2;

struct LipsyncStrip {
  GadgetRecord gadget;
  GadgetValue value;
  SoundModeState* state;  // the item, the block and the view
  void (*owner)(LipsyncStrip* strip, int32_t event, int32_t x, int32_t y, uint32_t flags);
  void* owner_data;
  Rect inner;            // window coordinates
  int32_t band_height;   // the marker band at the bottom
  int32_t ruler_height;  // the ruler band at the top
  int32_t flag_width;
  int32_t flag_x[256];   // from the inner left, -1 when not in view
  int32_t hovered_base, selected_base;
  bool band_small;     // the band cannot hold three lines of labels
  bool labels_hidden;  // too small a band or too many samples in view
  bool wave_stale;
  std::vector<int64_t>* wave;  // peak values per column
  int64_t cursor_x;            // play cursor from the inner left, -1 none
  uint32_t gain;               // of the waveform, 1024 unity
  int32_t drag_cursor;         // the pointer shape the owner's drag asks for, 0 none
  GadgetRecord* editor;        // the owner's label editor while it is open over the strip
  // The off-screen copy of the inner area (at theme complexity above 0): drawn whole when the
  // content changed, copied to the window on every redraw.
  DrawTarget pixmap;
  bool pixmap_present;
  bool full_redraw;
  // The completion flash: two timer ticks, the first ending the lit phase, the second the flash.
  TimerRecord flash_timer;
  bool flash, flash_phase;
};

void lipsync_strip_create(LipsyncStrip* strip, uint32_t value, WindowRecord* window,
                          SoundModeState* state);
// The inner area and bands from the gadget's rect; the waveform is mixed again.
void lipsync_strip_layout(LipsyncStrip* strip);
// Draws the strip again from its content (the off-screen copy is brought up to date).
void lipsync_strip_redraw(LipsyncStrip* strip);
// Draws the flag of a base point (0 to 255) and its name box again; a base out of view, or an
// index above 255, draws nothing.
void lipsync_strip_base_redraw(LipsyncStrip* strip, int32_t index);
// Takes the strip out of the content's view (it answers nothing until it is laid out again).
void lipsync_strip_hide(LipsyncStrip* strip);
// Shows the strip again as drawn, with the play cursor where it is now.
void lipsync_strip_show(LipsyncStrip* strip);
// Starts the completion flash; a running one starts over.
void lipsync_strip_flash(LipsyncStrip* strip);
void lipsync_strip_flash_stop(LipsyncStrip* strip);
void lipsync_strip_release(LipsyncStrip* strip);
int lipsync_strip_handler(MessageRecord* message, GadgetRecord* gadget);
// The base whose flag is under x (from the inner left), -1 none: the last in chain order.
int32_t lipsync_strip_flag_at(const LipsyncStrip* strip, int32_t x);
// The row of the label band under window y: 0 phonemes (upper half), 1 words, -1 outside.
int32_t lipsync_strip_band_row(const LipsyncStrip* strip, int32_t y);
