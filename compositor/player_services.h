// Services the scene player keeps in the compositor: its window title, the transport glyphs, the
// position slider and frame counter kept in step with the compositor, the release of the
// "Playback settings" window with its placement remembered in the fx settings, the remaining-time
// text and the frame cache of "Render before play", the start of the sound at the first shown
// frame, the reaction to a dropped frame cache, and the row of a level in the player's layer
// list. The player record holds what these services use, each field by its role.
#pragma once
#include <cstdint>

#include "compositor/compositor_context.h"
#include "compositor/prerendered_frame.h"
#include "display/window_record.h"
#include "foundation/date_stamp.h"
#include "gui/button.h"
#include "gui/check_box.h"
#include "gui/label.h"
#include "image/pixel_map.h"
#include "sound/sound_player.h"

struct GadgetRecord;
struct XsheetRecord;

// The "Playback settings" window: the picture sublayer boxes under their label, then the rows
// of the view, visual quality and stereoscopic choices with their labels and the playback
// option boxes, and the close button. The player opens the window and handles its changes;
// the compositor builds, lays out and releases its gadgets.
constexpr int kPanelSublayers = 8;
enum PanelChoice { kPanelView, kPanelQuality, kPanelStereo, kPanelChoices };
enum PanelOption {
  kPanelRealTime,
  kPanelOptimalSize,
  kPanelOriginal,  // only when the picture cache is configured
  kPanelCheckered,
  kPanelCounter,
  kPanelClappers,
  kPanelSafety,
  kPanelOptions
};
constexpr int kPanelChoiceTexts = 15;  // the longest choice list and its end

struct PlayerPanel {
  WindowRecord window;  // first: the engine's window is the record
  LabelGadget sublayer_label;
  GadgetValue sublayer_label_value;
  CheckBoxGadget sublayers[kPanelSublayers];
  GadgetValue sublayer_values[kPanelSublayers];
  LabelGadget choice_labels[kPanelChoices];
  GadgetValue choice_label_values[kPanelChoices];
  ButtonGadget choices[kPanelChoices];
  GadgetValue choice_values[kPanelChoices];
  const char* choice_texts[kPanelChoices][kPanelChoiceTexts + 1];
  CheckBoxGadget options[kPanelOptions];
  GadgetValue option_values[kPanelOptions];
  bool original_present;
  ButtonGadget close;
  GadgetValue close_value;
  bool built;
  int32_t margin;
  LayoutBox flow;  // the container the rows below the sublayers are flowed in
  LayoutBox choice_rows[kPanelChoices];  // each choice with its label, kept on one line
};

// Player flags the services use.
constexpr uint32_t kPlayerRenderAgain = 0x2;
constexpr uint32_t kPlayerSound = 0x4;
constexpr uint32_t kPlayerSoundStarted = 0x10;
constexpr uint32_t kPlayerSoundRunning = 0x30;
constexpr uint32_t kPlayerNoStartCallback = 0x40001;

constexpr int kDeltasPerKey = 16;

struct PlayerNode {
  PlayerNode* next;
  XsheetRecord* xsheet;
};

// A slider or counter: its value and range, and the gadget told when they change.
struct PlayerGauge {
  uint32_t value, range;
  GadgetRecord* gadget;
  uint32_t flags;  // 4: the counter keeps its own value
};

struct PlayerRecord {
  CompositorContext context;
  SoundSource sound;
  WindowRecord* window;
  PlayerPanel* settings_window;
  PlayerNode* list;
  uint32_t frame, first_frame, end_frame;
  uint32_t stored_frame;  // the frame the render sink stores next
  uint32_t flags;
  uint32_t frame_rate;  // x256
  uint32_t speed_percent;
  char title[200];
  char progress_text[80];
  PlayerGauge slider, counter;
  uint8_t progress;  // 0-255
  GadgetRecord* progress_gauge;
  GadgetRecord* progress_label;
  DateStamp render_start;
  int64_t estimate_shown;
  uint32_t total_shown;
  uint64_t stored_bytes;
  MemHandle cache_head;
  MemHandle cache_tail;  // the last record, 0 while the chain is empty
  PixelMap reference;    // the key frame the deltas are marked against
  PixelMap bar_picture;
  FramebufferDevice* view;  // the player's display view
  FramebufferDevice sink;   // the output device of "Render before play"
  int32_t key_width, key_height;
  int32_t delta_countdown;
  int32_t interval_countdown;
  MemHandle interval_record;
  int32_t bar_drawn;
  uint32_t render_state;  // bit 0: "Render before play" is on
  GadgetRecord* render_state_gadget;
  int32_t memory_failures;  // passes ended by short memory since the last complete one
};

// Builds the window title from the first node with an x-sheet and sets it.
void player_title_build(PlayerRecord* player);
void player_position_update(PlayerRecord* player);
// 0 when nothing changed, 41487 when the progress text was rebuilt.
Status render_progress_text(PlayerRecord* player);
// Makes the player's sink the output device of "Render before play" and starts an empty chain.
void render_cache_begin(PlayerRecord* player);
// The sink's operation (target: the player): message 1 stores the frame in the device's picture
// slot, 1007 goes on to the player's display view, others answer 0.
Status render_cache_sink(void* target, int32_t message, int64_t value);
void player_sound_start(CompositorContext* context);
void player_sound_refill(CompositorContext* context);
void player_cache_dropped(CompositorContext* context);
// The 1-based row of the level in the player's layer list at the frame, or 0.
uint32_t player_layer_row(CompositorEntry* entries, uint32_t frame, const ColumnEntry* level);
// Frees the cache chain of the player (nothing when empty).
void player_cache_free(PlayerRecord* player);

struct FaceDrawer;

// The face drawer of a transport button: its content is the whole box; the glyph by the symbol
// code in the drawer's value (101 minus, 102 play, 103 stop, 104 bar and play, 105 plus) in the
// colour of its text code, centred.
int player_glyph_layout(FaceDrawer* drawer);
int player_glyph_draw(FaceDrawer* drawer);
// Builds the gadgets of the "Playback settings" window with their texts and attaches them; with
// original set the "Original pictures" box is among them. The window itself is the player's.
void player_panel_gadgets_build(PlayerPanel* panel, bool original);
// Lays the "Playback settings" window out again for its present size and clears it to be
// redrawn.
void player_panel_layout(PlayerRecord* player);
// Releases the gadgets of the "Playback settings" window; unless kept, remembers its placement
// against the player window's right edge in the fx settings and closes and removes it.
void player_window_release(PlayerRecord* player, bool keep);
