// The player's "Playback settings" window: the enabled picture sublayers, the effects, the
// soundtrack filters and the playback parameters with the view, counter, quality and stereo
// choices. Every change goes straight into the player's options and its next frame.
#pragma once
#include <cstdint>

#include "display/window_record.h"
#include "gui/button.h"
#include "gui/check_box.h"
#include "gui/gadget_value.h"
#include "gui/label.h"
#include "gui/layout_box.h"

struct PlayerWindow;

// The boxes by their value ids, in the order they stand in the window.
enum SettingsBox {
  kBoxSublayer1,  // to kBoxSublayer1 + 7
  kBoxEffects = 8,
  kBoxBlur,
  kBoxSound,
  kBoxNoDialogue,
  kBoxNoMusic,
  kBoxNoSoundFx,
  kBoxRealTime,
  kBoxOptimalSize,
  kBoxOriginal,  // only when the picture cache is configured
  kBoxCheckered,
  kBoxClappers,
  kBoxSafety,
  kBoxWaveform,
  kBoxCounter,
  kSettingsBoxes
};
enum SettingsChoice { kChoiceCounterMode, kChoiceView, kChoiceQuality, kChoiceStereo, kSettingsChoices };
// The choices' value ids (they come back in the change notices).
constexpr uint32_t kChoiceValueIds[kSettingsChoices] = {213, 210, 214, 218};
enum SettingsLabel { kLabelSublayers, kLabelEffects, kLabelFilters, kLabelParameters, kLabelView,
                     kLabelQuality, kLabelStereo, kSettingsLabels };
constexpr int kSettingsChoiceTexts = 14;

struct PlayerSettingsWindow {
  WindowRecord window;  // first: the engine's window is the record
  PlayerWindow* player;
  bool open;
  bool original_present;
  bool close_deferred;  // "close" was pressed; the release closes
  bool built;  // the gadgets exist (not between the two passes of a language change)
  LabelGadget labels[kSettingsLabels];
  GadgetValue label_values[kSettingsLabels];
  CheckBoxGadget boxes[kSettingsBoxes];
  GadgetValue box_values[kSettingsBoxes];
  ButtonGadget choices[kSettingsChoices];
  GadgetValue choice_values[kSettingsChoices];
  const char* choice_texts[kSettingsChoices][kSettingsChoiceTexts + 1];
  ButtonGadget close;
  GadgetValue close_value;
  // Each choice kept on one line with what it belongs to: the counter mode beside "Frame
  // counter:", the view, quality and stereo choices beside their labels.
  LayoutBox choice_rows[kSettingsChoices];
  LayoutBox flow;  // the container the rows under a heading are flowed in
};

// Opens the window beside the player (at its kept placement when there is one) with the
// player's present options; 0, or 14 when the window does not open. rebuild -1 builds the
// gadgets of the open window again with the new texts of a language change.
Status player_settings_open(PlayerWindow* player, int32_t rebuild = 0);
int player_settings_handler(MessageRecord* message);
// Lays the window out for its size: the sublayer boxes in one, two, four or eight columns by
// the width, the other rows flowed under their headings and centred in the width the sublayers
// use, and the height left over spread between the rows; the close button at the bottom right.
void player_panel_layout(PlayerSettingsWindow* settings);
// Releases the window's gadgets; unless kept (a rebuild follows), remembers its placement
// against the player window's right edge in the fx settings and closes it. Nothing when the
// window is closed.
void player_window_release(PlayerWindow* player, bool keep);
