// The display settings window: edits the colour correction that picture views apply on screen
// and in playback, for the display itself or as a movie's extra correction. For each of four
// playback targets (window, fullscreen, video, film) it shows whether correction is on, the
// minimum, middle and maximum of red, green and blue and a transient strength, and a test image
// corrected as the settings say. Every change is stored at once; slider drags are written once
// per idle pass. Values are loaded from and saved to monitor settings files.
#pragma once
#include <cstdint>

#include "display/view_colour.h"
#include "display/window_record.h"
#include "foundation/file_request.h"
#include "foundation/status.h"
#include "gui/button.h"
#include "gui/check_box.h"
#include "gui/framebuffer_view.h"
#include "gui/label.h"
#include "gui/scroller.h"
#include "scene/movie_watchers.h"
#include "windows/dialog_parts.h"

struct MessageRequest;
struct MovieRecord;

constexpr int32_t kDisplaySliders = 10;

// Gadget values.
enum DisplaySettingsGadget : uint32_t {
  kDisplayTargetMenu = 1,
  kDisplayEnable = 2,
  kDisplayExternal = 3,
  kDisplaySliderFirst = 4,  // the ten sliders: 4 to 13
  kDisplayLoad = 20,
  kDisplaySave = 21,
  kDisplayReset = 22,
  kDisplayClose = 23,
};

// Pending bits: the test image; slider n at bit n + 2.
constexpr uint32_t kDisplayPendingImage = 0x1;
constexpr uint32_t kDisplayPendingSliders = 0xFFC;

struct DisplaySettingsWindow {
  WindowRecord window;  // first: the engine's window is the record
  MovieRecord* movie;   // none: the display's own correction
  int32_t target;       // 0 window, 1 fullscreen, 2 video, 3 film
  uint32_t pending;
  bool built;
  bool allocated;       // reached through a slot: freed at closing
  bool close_armed;     // the close key was pressed
  bool values_open;     // the values request has a selector open
  bool image_shown;     // the test image has been laid out once
  DisplaySettingsWindow** slot;
  LabelGadget target_label;
  GadgetValue target_label_value;
  ButtonGadget target_menu;
  GadgetValue target_menu_value;
  const char* target_texts[5];
  CheckBoxGadget enable_box, external_box;
  GadgetValue enable_value, external_value;
  FramebufferView view;
  LabelGadget channel_labels[4];
  GadgetValue channel_values[4];
  ScrollerGadget sliders[kDisplaySliders];
  RangeValue slider_values[kDisplaySliders];
  LabelGadget slider_labels[kDisplaySliders];
  GadgetValue slider_label_values[kDisplaySliders];
  char slider_texts[kDisplaySliders][64];  // in the texts' own form: room for escapes
  ButtonGadget load_button, save_button, reset_button, close_button;
  GadgetValue load_value, save_value, reset_value, close_value;
  ViewPicture image;  // the test image at the view's size
  ColourListener listener;
  MovieWatcher watcher;
  MessageRequest* question;  // the open "Reset all" question
  FileRequest values;        // loading and saving values files
  char title[104];
};

// Opens the window (or, with rebuild, rebuilds an open one's gadgets after a language change).
// With a record the caller's is used; otherwise one is allocated and stored through slot.
// 1000 without memory, 14 without record and slot or when the window cannot open.
Status display_settings_open(DisplaySettingsWindow* window, WindowRecord* parent,
                             DisplaySettingsWindow** slot, MovieRecord* movie, int32_t target,
                             int rebuild);
int display_settings_handler(MessageRecord* message);
// 0, or 10 when the test image appeared for the first time and the layout must run again. Rows
// that do not fit are hidden whole.
Status display_settings_layout(DisplaySettingsWindow* window);
// The smallest size at which the layout shows every row and a test image (the gadgets built).
void display_settings_size_needed(DisplaySettingsWindow* window, int32_t* width, int32_t* height);
// 0 fills the sliders; 1 refreshes boxes and sliders from the record and redraws the image;
// 2-11 writes slider n - 2 into the record.
void display_settings_apply(DisplaySettingsWindow* window, int32_t n);
void display_settings_refresh(ColourListener* listener, MovieRecord* movie);
void display_settings_reset_answer(MessageRequest* question, int32_t answer);
void display_settings_close(DisplaySettingsWindow* window);
void display_settings_close_if_open(DisplaySettingsWindow* window);

// The record the window edits (the movie's, else the display's), without its table block.
void display_settings_record(DisplaySettingsWindow* window, GammaRecord* record);
// The flag bit that enables a target's correction.
uint32_t display_target_bit(int32_t target);
// Draws the test image: a grey ramp, alternating black and white rows, fine stripes in white,
// blue, green and red, and four colour bars, each a quarter of the height.
void display_test_image(uint32_t* pixels, int32_t width, int32_t height);
