// The display settings window: opening and placement, the gadgets, layout, the test image, the
// handler with its coalesced slider writes, the "Reset all" question, and closing.
#include "windows/display_settings_window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/display_state.h"
#include "display/draw_target.h"
#include "display/theme_fonts.h"
#include "display/top_window.h"
#include "files/file_module.h"
#include "files/file_requests.h"
#include "files/message_texts.h"
#include "files/settings_records.h"
#include "foundation/key_map.h"
#include "foundation/text_format.h"
#include "foundation/text_string.h"
#include "gui/gadget_services.h"
#include "gui/message_codes.h"
#include "gui/theme.h"
#include "gui/window_list.h"
#include "gui/window_paint.h"
#include "scene/movie_ops.h"
#include "scene/movie_settings_change.h"
#include "scene/movie_record.h"
#include "windows/selector/file_selector_window.h"
#include "windows/message/message_window.h"
#include "windows/settings_record_files.h"

namespace {

// Edits the gamma record of a movie or, without one, of the display: per-target curves through ten
// sliders, plus flag bits through check boxes. A slider message only sets a bit in the pending
// word; the idle message then stores the values and redraws the test image, so a drag costs one
// write per idle pass. Each change reads a fresh record, alters it and stores it whole. Opening
// builds the gadgets, grows the window, fills in the values and lays everything out, and closing
// writes what is pending before it takes the window apart. Stored size and position pass from one
// opening to the next through the file module's state.
constexpr uint32_t kTitleDisplay = 65537, kTitleMovie = 65539, kTextTarget = 65541,
                   kTextEnable = 65543, kTextExternal = 65545, kTextRed = 65547,
                   kTextGreen = 65549, kTextBlue = 65551, kTextTransient = 65553,
                   kTextLoad = 65555, kTextSave = 65557, kTitleLoad = 65559,
                   kTitleSave = 65561, kTextReset = 65563, kTextResetButton = 65565,
                   kTextMin = 65568, kTextMiddle = 65570, kTextMax = 65572,
                   kTextValue = 65574, kTextWindow = 65585, kTextCancel = 9, kTextCloseId = 1;
constexpr uint32_t kResetQuestion = 0x200060;
constexpr uint32_t kQuestionFlags = 0x200000;
constexpr uint32_t kExternalBit = 0x04;
constexpr int32_t kMinimumSize = 20;
constexpr int32_t kSliderLeast = 48;
constexpr int32_t kMargin = 4;

// The flag bit of each target, by its number 0 to 3. The value 0x04 is left out because
// kExternalBit shares the same flags word.
const uint32_t kTargetBits[4] = {0x01, 0x02, 0x08, 0x10};
// The list ends at the 0, which must stay last.
const uint32_t kResetButtons[3] = {kTextResetButton, kTextCancel, 0};

GadgetValue text_value(uint32_t value, uint32_t id) { return dialog_text_value(value, id); }

void attach(DisplaySettingsWindow* w, GadgetRecord* g) { dialog_attach(&w->window, g); }

// Sliders 0 to 8 come in threes, one group per colour channel, and slider 9 stands alone. Slider 4
// has 4 % 3 = 1 and so gets the middle text of the second channel.
uint32_t slider_text_id(int32_t n) {
  if (n == 9) return kTextValue;
  return n % 3 == 0 ? kTextMin : n % 3 == 1 ? kTextMiddle : kTextMax;
}

// The text a channel's value label is measured on: the longest of "Min.", "Middle" and "Max."
// with 255, in the language shown, so no translation of them is cut.
void slider_label_widest(char* out, size_t size) {
  out[0] = 0;
  uint32_t longest = 0;
  for (uint32_t id : {kTextMin, kTextMiddle, kTextMax}) {
    // The buffer has the size of the texts later shown, so the measured text is cut at the same
    // length as they are.
    char formatted[sizeof DisplaySettingsWindow::slider_texts[0]];
    FormatItem item = format_int(255, true);
    text_format(message_text_or_empty(id), &item, formatted, sizeof formatted, 0);
    // Length is compared in characters, not bytes, so letters that take several bytes in a
    // translation do not count more than once.
    const uint32_t count = text_char_count(formatted);
    if (count > longest) {
      longest = count;
      std::snprintf(out, size, "%s", formatted);
    }
  }
}

void slider_label_set(DisplaySettingsWindow* w, int32_t n, uint32_t value) {
  FormatItem item = format_int(int32_t(value), true);
  // The text is written in place: slider_label_values[n] points at this same buffer, so updating
  // the label is enough to show it.
  text_format(message_text_or_empty(slider_text_id(n)), &item, w->slider_texts[n],
              sizeof w->slider_texts[n], 0);
  if (w->built) label_update(&w->slider_labels[n]);
}

// Stores the record for the window's movie (waiting for the database lock in steps when another
// station holds it), or for the display.
void record_store(DisplaySettingsWindow* w, const GammaRecord* gamma) {
  if (w->movie) movie_gamma_change(w->movie, gamma, &w->window);
  else movie_set_gamma(nullptr, gamma);
}

void image_request(DisplaySettingsWindow* w) {
  // Requests made before the next idle message collapse into this one bit and lead to a single
  // drawing.
  w->pending |= kDisplayPendingImage;
  window_add_polled(&w->window);
}

// Stores the slider moves still waiting. Slider n has the bit 4 << n and is applied as n + 2, so
// slider 4 has bit 0x40 and is applied as 6. Call it before anything that changes the target or
// relies on the stored record.
void pending_write(DisplaySettingsWindow* w) {
  for (int32_t n = 0; n < kDisplaySliders; ++n)
    if (w->pending & (4u << n)) {
      // The bit is cleared before the value is applied, so a request made meanwhile is not wiped
      // out afterwards.
      w->pending &= ~(4u << n);
      display_settings_apply(w, n + 2);
    }
}

void image_draw(DisplaySettingsWindow* w) {
  uint32_t* pixels = view_picture_at_size(&w->view, &w->image);
  // Null also covers a hidden view, so a request left over from before the view was hidden draws
  // nothing.
  if (!pixels) return;
  display_test_image(pixels, w->image.width, w->image.height);
  view_picture_attach(&w->view, &w->image);
  // The test image itself is drawn without regard to the settings; they are applied to the view's
  // device, which has to happen before the rendering.
  view_colour_apply(&w->view.device, w->movie, w->target + 1);
  view_picture_render(&w->view);
}

void gadgets_release(DisplaySettingsWindow* w) {
  // The built flag makes a second release harmless, as when a rebuild follows a message that
  // already released the gadgets.
  if (!w->built) return;
  label_release(&w->target_label);
  button_release(&w->target_menu);
  control_release(&w->enable_box);
  // The external box is built only without a movie, so w->movie must not change between building
  // and releasing.
  if (!w->movie) control_release(&w->external_box);
  view_close(&w->view);
  for (LabelGadget& l : w->channel_labels) label_release(&l);
  for (int32_t n = 0; n < kDisplaySliders; ++n) {
    scroller_release(&w->sliders[n]);
    label_release(&w->slider_labels[n]);
  }
  button_release(&w->load_button);
  button_release(&w->save_button);
  button_release(&w->reset_button);
  button_release(&w->close_button);
  // The gadgets are members of the window's own structure and stay in memory; clearing the list
  // and the focus keeps the window from reaching them after their release.
  w->window.gadgets = nullptr;
  w->window.focus_gadget = nullptr;
  w->built = false;
}

// Builds the gadgets in their values' order of need: each value is filled in before the init call
// that takes its address. The values and texts live in the window structure because the gadgets
// keep using them.
void gadgets_build(DisplaySettingsWindow* w) {
  WindowRecord* window = &w->window;
  w->target_label_value = text_value(0, kTextTarget);
  label_init(&w->target_label, &w->target_label_value, window);
  attach(w, &w->target_label.gadget);
  // The four target names have every second id from kTextWindow on: 65585, 65587, 65589 and 65591.
  // Odd ids are raw texts, which is why the menu's value is a raw array.
  for (int32_t k = 0; k < 4; ++k) w->target_texts[k] = message_text_or_empty(kTextWindow + 2 * k);
  w->target_texts[4] = nullptr;
  // The menu starts at the present target, so a rebuild keeps the user's choice.
  w->target_menu_value =
      GadgetValue{kDisplayTargetMenu, uint32_t(w->target), VALUE_ARRAY_RAW, w->target_texts};
  button_menu_init(&w->target_menu, &w->target_menu_value, window);
  attach(w, &w->target_menu.gadget);
  w->enable_value = text_value(kDisplayEnable, kTextEnable);
  control_init(&w->enable_box, &w->enable_value, window);
  attach(w, &w->enable_box.gadget);
  if (!w->movie) {
    w->external_value = text_value(kDisplayExternal, kTextExternal);
    control_init(&w->external_box, &w->external_value, window);
    attach(w, &w->external_box.gadget);
  }
  view_init(&w->view, nullptr, window);
  attach(w, &w->view.gadget);
  const uint32_t channels[4] = {kTextRed, kTextGreen, kTextBlue, kTextTransient};
  for (int32_t c = 0; c < 4; ++c) {
    w->channel_values[c] = text_value(0, channels[c]);
    label_init(&w->channel_labels[c], &w->channel_values[c], window);
    attach(w, &w->channel_labels[c].gadget);
    // The first three channels get three sliders each, 0 to 8; the fourth gets only slider 9, as
    // the limit is 10 there.
    for (int32_t n = 3 * c; n < std::min(3 * c + 3, c == 3 ? 10 : 9); ++n) {
      w->slider_values[n] = RangeValue{kDisplaySliderFirst + uint32_t(n), 0, 255, 0};
      slider_init(&w->sliders[n], &w->slider_values[n], window);
      attach(w, &w->sliders[n].gadget);
      // The labels' texts are formatted from texts in their own form: the label converts them.
      w->slider_label_values[n] = GadgetValue{0, 0, VALUE_TEXT, w->slider_texts[n]};
      // This text only gives the label its width. display_settings_apply must follow the building
      // to put the real value in.
      slider_label_widest(w->slider_texts[n], sizeof w->slider_texts[n]);
      label_init(&w->slider_labels[n], &w->slider_label_values[n], window);
      w->slider_labels[n].align = LABEL_LEFT | LABEL_VCENTRE;
      attach(w, &w->slider_labels[n].gadget);
    }
  }
  w->load_value = text_value(kDisplayLoad, kTextLoad);
  button_file_init(&w->load_button, &w->load_value, window);
  attach(w, &w->load_button.gadget);
  w->save_value = text_value(kDisplaySave, kTextSave);
  button_file_init(&w->save_button, &w->save_value, window);
  attach(w, &w->save_button.gadget);
  w->reset_value = text_value(kDisplayReset, kTextReset);
  button_danger_init(&w->reset_button, &w->reset_value, window);
  attach(w, &w->reset_button.gadget);
  w->close_value = text_value(kDisplayClose, kTextCloseId);
  button_exit_init(&w->close_button, &w->close_value, window);
  attach(w, &w->close_button.gadget);
  // Set last, since boxes_show, slider_label_set and display_settings_apply update gadgets as soon
  // as it is true.
  w->built = true;
}

// The width of a text in the parent's font, framed as a button.
int32_t framed_width(WindowRecord* parent, uint32_t id) {
  const char* text = message_text_or_empty(id);
  DrawStackEntry entry;
  draw_push(&entry, &parent->target);
  draw_set_font(0x20 | (THEME_LOOK_DIALOG & 0x10));
  Rect r{};
  text_extent(text, uint32_t(std::strlen(text)), &r);
  draw_pop();
  // The frame adds four margins, 16 pixels, to the text's width.
  return r.x2 - r.x1 + 4 * kMargin;
}

// The default size: with a parent from the widths of the button and box rows, else from the
// screen; at least 20 each.
void size_compute(DisplaySettingsWindow* w, WindowRecord* parent, int32_t* width,
                  int32_t* height) {
  DisplayGeometry g{};
  display_geometry_get(&g);
  // With an open parent the width is five quarters of the wider row and the height is 20 text
  // lines of at least 12 pixels. Otherwise a screen of 1920 by 1080 gives 896 by 756.
  if (parent && (parent->flags & WINDOW_OPEN)) {
    int32_t buttons = 0;
    for (uint32_t id : {kTextCloseId, kTextLoad, kTextSave, kTextReset})
      buttons += framed_width(parent, id) + 2 * kMargin;
    // Each box gets 24 pixels beside its text, and the external box counts only for the display's
    // window.
    int32_t boxes = framed_width(parent, kTextEnable) + 24 +
                    (w->movie ? 0 : framed_width(parent, kTextExternal) + 24);
    DrawStackEntry entry;
    draw_push(&entry, &parent->target);
    Rect r{};
    text_extent("Ag", 2, &r);
    draw_pop();
    *width = std::max(buttons, boxes) * 5 / 4;
    *height = 20 * std::max(r.y2 - r.y1 + 4, 12);
  } else {
    *width = g.width * 70 / 150;
    *height = g.height * 70 / 100;
  }
  *width = std::max(*width, kMinimumSize);
  *height = std::max(*height, kMinimumSize);
}

void placement_set(DisplaySettingsWindow* w, WindowRecord* parent) {
  FileModuleState* s = file_state();
  int32_t width, height;
  // A negative stored width means that no size has been remembered yet.
  if (s && s->settings_width >= 0) {
    width = s->settings_width;
    height = s->settings_height;
  } else {
    size_compute(w, parent, &width, &height);
    if (s) {
      // The offsets run from the parent's centre to the window's top left corner, so minus half
      // the size centres it. A width of 400 gives -200, and with the centre at 960 the window
      // starts at 760.
      s->settings_dx = width < kMinimumSize ? -10 : -width / 2;
      s->settings_dy = height < kMinimumSize ? -10 : -height / 2;
    }
  }
  DisplayGeometry g{};
  display_geometry_get(&g);
  int32_t cx = g.width / 2, cy = g.height / 2;
  // Without a parent the centre of the screen takes its place.
  if (parent) {
    cx = parent->x + parent->width / 2;
    cy = parent->y + parent->height / 2;
  }
  w->window.x = cx + (s ? s->settings_dx : -width / 2);
  w->window.y = cy + (s ? s->settings_dy : -height / 2);
  w->window.width = width;
  w->window.height = height;
}

void values_request_open(DisplaySettingsWindow* w, bool save) {
  // Slider moves still waiting are stored first, so that a saved file holds the values on show.
  pending_write(w);
  // The window has a single request record, so a selector still open on it is closed before the
  // record is set up again.
  if (w->values.selector) file_request_close(&w->values, 0);
  file_request_init(&w->values);
  file_request_remember(&w->values, 0);
  w->values.kind = 3;
  w->values.title = int32_t(save ? kTitleSave : kTitleLoad);
  w->values.parent = &w->window;
  w->values.data = w;
  w->values.flags |= save ? kRequestSave : 0;
  w->values.done = save ? monitor_settings_save : monitor_settings_load;
  // Marked open before the call and taken back if the selector could not be opened.
  w->values_open = true;
  if (file_select(&w->values, 0) != STATUS_OK) w->values_open = false;
}

void reset_question_open(DisplaySettingsWindow* w) {
  // At most one question is kept per window; an earlier one is closed first.
  if (w->question) message_window_close(w->question, 0);
  MessageRequest* q = message_request_new();
  if (!q) return;
  q->text_id = kResetQuestion;
  q->flags = kQuestionFlags;
  q->button_ids = kResetButtons;
  q->completion = display_settings_reset_answer;
  // display_settings_close clears this pointer when the window goes away before the answer.
  q->data = w;
  q->parent = &w->window;
  w->question = q;
  if (message_open(q, 0) != STATUS_OK) {
    // The completion is swapped for one that does nothing before closing, so a question that
    // failed to open does not reach display_settings_reset_answer.
    q->completion = message_no_reply;
    message_window_close(q, 0);
    w->question = nullptr;
    return;
  }
  display_bell();
}

void display_settings_movie_changed(MovieWatcher* watcher, MovieRecord* movie, int32_t code) {
  // The watcher carries the window's address as an integer, put there by display_settings_open.
  auto* w = reinterpret_cast<DisplaySettingsWindow*>(watcher->word);
  if (movie != w->movie) return;
  if (code == kMovieDeleted) {
    // Closing may free w, so nothing may touch it after this call.
    display_settings_close(w);
    return;
  }
  // Until the end of display_settings_open the listener has no user data, and the refresh then
  // returns at once.
  if (code == kMovieSettingsChanged || code == kMovieListRead) display_settings_refresh(&w->listener, movie);
}

void boxes_show(DisplaySettingsWindow* w, const GammaRecord& gamma) {
  // The enable box belongs to the selected target alone, so it has to be set again whenever the
  // target changes.
  w->enable_value.choice = (gamma.flags & display_target_bit(w->target)) ? 1 : 0;
  if (w->built) control_update(&w->enable_box);
  if (!w->movie) {
    w->external_value.choice = (gamma.flags & kExternalBit) ? 1 : 0;
    if (w->built) control_update(&w->external_box);
  }
}

}  // namespace

// The mask keeps any number within the table of four.
uint32_t display_target_bit(int32_t target) { return kTargetBits[target & 3]; }

void display_settings_record(DisplaySettingsWindow* w, GammaRecord* record) {
  if (w->movie) {
    *record = w->movie->gamma;
  } else if (view_colour_tables(record, kColourTablesRead, nullptr) != STATUS_OK) {
    // If the display's tables cannot be read, the window works on a freshly initialised record.
    gamma_record_init(record);
  }
  // The caller gets a copy, which must not carry the source's block pointer.
  record->block = nullptr;
}

void display_test_image(uint32_t* pixels, int32_t width, int32_t height) {
  // The image has four bands of a quarter of the height and twelve segments of a twelfth of the
  // width. Pixels past the twelfth segment, and a width below 12 where s is 0, are black in the
  // bands that use segments.
  const int32_t s = width / 12, q = height / 4;
  // The grey step per pixel in 16.16 fixed point. A width of 1200 gives 16711680 / 1200 = 13926,
  // so x = 600 has grey 127 and x = 1199 has 254.
  const uint32_t d = s > 0 ? 0xFF0000u / uint32_t(12 * s) : 0;
  auto row = [&](int32_t y) { return pixels + size_t(y) * size_t(width); };
  for (int32_t y = 0; y < height; ++y) {
    uint32_t* p = row(y);
    if (y < q) {
      for (int32_t x = 0; x < width; ++x) {
        uint32_t grey = x < 12 * s ? (uint32_t(x) * d) >> 16 : 0;
        p[x] = 0xFF000000u | grey * 0x010101u;
      }
    } else if (y < 2 * q) {
      // The second band alternates black and white lines over the whole width, starting with
      // black.
      uint32_t c = ((y - q) & 1) ? 0xFFFFFFFFu : 0xFF000000u;
      for (int32_t x = 0; x < width; ++x) p[x] = c;
    } else if (y < 3 * q) {
      static const uint32_t colours[4] = {0xFFFFFFFFu, 0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u};
      static const int32_t widths[3] = {4, 2, 1};
      // Flipping the stripes on odd lines turns them into a checkerboard whose cells are one line
      // high.
      bool swap = ((y - 2 * q) & 1) != 0;
      for (int32_t x = 0; x < width; ++x) {
        // Segment 12 stands for the black rest at the right. At width 1200, x = 250 lies in
        // segment 2: the first colour with stripes of one pixel.
        int32_t segment = s > 0 ? x / s : 12;
        if (segment >= 12) {
          p[x] = 0xFF000000u;
          continue;
        }
        int32_t stripe = widths[segment % 3];
        bool on = (((x - segment * s) / stripe) & 1) == 0;
        p[x] = (on != swap) ? colours[segment / 3] : 0xFF000000u;
      }
    } else {
      static const uint32_t bars[4] = {0xFFBBBBBBu, 0xFF0000BBu, 0xFF00BB00u, 0xFFBB0000u};
      for (int32_t x = 0; x < width; ++x) {
        // Each solid bar is three segments wide and so lies under the three patterns of the same
        // colour in the band above.
        int32_t bar = s > 0 ? x / (3 * s) : 4;
        p[x] = bar < 4 ? bars[bar] : 0xFF000000u;
      }
    }
  }
}

// Moves values between the record and the gadgets. With n = 0 the sliders are loaded from the
// record, with 1 the boxes and the image are renewed too, and from 2 on slider n - 2 is written to
// the record.
void display_settings_apply(DisplaySettingsWindow* w, int32_t n) {
  GammaRecord gamma;
  display_settings_record(w, &gamma);
  // This points into the local record, so the comparison below must come before the new value is
  // written.
  const uint8_t* set = gamma.curves[w->target & 3];
  if (n == 0 || n == 1) {
    if (n == 1) boxes_show(w, gamma);
    for (int32_t k = 0; k < kDisplaySliders; ++k) {
      w->slider_values[k].position = set[k];
      slider_label_set(w, k, set[k]);
      if (w->built) scroller_update(&w->sliders[k]);
    }
    if (n == 1) image_request(w);
    return;
  }
  int32_t k = n - 2;
  if (k < 0 || k >= kDisplaySliders) return;
  uint32_t value = std::min(w->slider_values[k].position, 255u);
  // An unchanged value is not stored, which spares a write and a redraw when a slider ends where
  // it began.
  if (value == set[k]) return;
  gamma.curves[w->target & 3][k] = uint8_t(value);
  // The whole record is stored, with the curves of the other targets as they were just read.
  record_store(w, &gamma);
  slider_label_set(w, k, value);
  image_request(w);
}

namespace {

// The sizes the layout works with: the row height and the widths of the channel rows' parts.
struct LayoutMeasures {
  int32_t row, label, value, button_row, channel_row;
};

// Collects the least sizes from the gadgets, so they must be built first. With a label of 50 and a
// value label of 60, a channel row needs 8 + 50 + 3 * (48 + 60 + 12) = 418 pixels.
LayoutMeasures measures(DisplaySettingsWindow* w) {
  // A row is at least 12 pixels high even if a gadget reports less.
  auto height_of = [](const GadgetRecord& g) { return std::max(g.box.min_height, 12); };
  LayoutMeasures l{};
  l.row = std::max({height_of(w->target_menu.gadget), height_of(w->enable_box.gadget),
                    height_of(w->close_button.gadget)});
  for (LabelGadget& g : w->channel_labels) l.label = std::max(l.label, g.gadget.box.min_width);
  for (LabelGadget& g : w->slider_labels) l.value = std::max(l.value, g.gadget.box.min_width);
  l.button_row = kMargin;
  for (ButtonGadget* b : {&w->load_button, &w->save_button, &w->reset_button, &w->close_button})
    l.button_row += b->gadget.box.min_width + 4 * kMargin;
  // A column holds a slider wide enough to drag and its value's label, however long the
  // translation of the label.
  l.channel_row = 2 * kMargin + l.label + 3 * (kSliderLeast + l.value + 3 * kMargin);
  return l;
}

// The top row's gadgets in their order, with the widths they take.
int32_t top_gadgets(DisplaySettingsWindow* w, GadgetRecord** gadgets, int32_t* widths) {
  // Both arrays need room for four entries; the fourth is used only without a movie.
  int32_t n = 0;
  gadgets[n] = &w->target_label.gadget;
  widths[n++] = w->target_label.gadget.box.min_width;
  gadgets[n] = &w->target_menu.gadget;
  widths[n++] = w->target_menu.gadget.box.min_width + 2 * kMargin;
  gadgets[n] = &w->enable_box.gadget;
  widths[n++] = w->enable_box.gadget.box.min_width;
  if (!w->movie) {
    gadgets[n] = &w->external_box.gadget;
    widths[n++] = w->external_box.gadget.box.min_width;
  }
  return n;
}

// Flows the top gadgets into rows of the width W (a gadget that would pass the right edge starts
// a row of its own); with place set, rows that end below bottom and gadgets wider than the
// window are hidden. Answers the y below the last row shown.
int32_t top_rows(DisplaySettingsWindow* w, int32_t W, int32_t row, int32_t bottom, bool place) {
  GadgetRecord* gadgets[4];
  int32_t widths[4];
  const int32_t n = top_gadgets(w, gadgets, widths), m = kMargin;
  int32_t x = m, y = m, end = m;
  for (int32_t i = 0; i < n; ++i) {
    // The first gadget of a row stays where it is even if it is too wide; moving it down would
    // only leave an empty row. With W = 300, rows of 20 and widths 100, 120 and 90, the third
    // would end at 330, so it moves to y = 28 and the answer is 52.
    if (x > m && x + widths[i] > W - m) {
      x = m;
      y += row + m;
    }
    bool fits = y + row <= bottom && x + widths[i] <= W - m;
    if (place) gadgets[i]->box.rect = fits ? Rect{x, y, x + widths[i], y + row} : Rect{0, 0, 0, 0};
    // When only measuring, rows that do not fit count as well, so the answer is the full height
    // needed.
    if (fits || !place) end = y + row + m;
    x += widths[i] + 2 * m;
  }
  return end;
}

void hide(GadgetRecord& g) { g.box.rect = {0, 0, 0, 0}; }

}  // namespace

void display_settings_size_needed(DisplaySettingsWindow* w, int32_t* width, int32_t* height) {
  // The result matches what display_settings_layout uses up: with rows of 20, the parts below the
  // top rows take 5 * 24 + 12 + 4 = 136 pixels, which leaves exactly 12 lines for the image.
  const LayoutMeasures l = measures(w);
  GadgetRecord* gadgets[4];
  int32_t widths[4];
  int32_t widest = 0;
  for (int32_t i = 0, n = top_gadgets(w, gadgets, widths); i < n; ++i) widest = std::max(widest, widths[i]);
  *width = std::max({l.button_row, l.channel_row, widest + 2 * kMargin, kMinimumSize});
  // The top rows, the four channel rows, the button row and a test image of 12 rows.
  *height = top_rows(w, *width, l.row, 1 << 30, false) + 5 * (l.row + kMargin) + 12 + kMargin;
}

// Places the gadgets from the outside in: buttons at the bottom, top rows, channel rows above the
// buttons, and the image in what remains. It can return 10, which asks the caller to run it once
// more.
Status display_settings_layout(DisplaySettingsWindow* w) {
  if (!w->built) return STATUS_OK;
  const int32_t W = w->window.width, H = w->window.height, m = kMargin;
  const LayoutMeasures l = measures(w);
  const int32_t rh = l.row;
  // The button row at the bottom, "Close" at its right; a button that would reach "Close" is
  // hidden, and so is the whole row when the window is too low for it.
  int32_t bottom = H - m - rh;
  // The row is left out when it would start above the top margin.
  const bool buttons = bottom >= m;
  int32_t cw = w->close_button.gadget.box.min_width + 2 * m;
  int32_t close_left = W - m - cw;
  if (buttons && close_left >= m) w->close_button.gadget.box.rect = {close_left, bottom, W - m, H - m};
  else hide(w->close_button.gadget);
  int32_t x = m;
  for (ButtonGadget* b : {&w->load_button, &w->save_button, &w->reset_button}) {
    int32_t bw = b->gadget.box.min_width + 2 * m;
    if (buttons && x + bw <= close_left - m) {
      b->gadget.box.rect = {x, bottom, x + bw, H - m};
      x += bw + 2 * m;
    } else {
      hide(b->gadget);
      // Moving x to the right edge hides the buttons after this one too, so the row has no gap in
      // it.
      x = W;
    }
  }
  // Without buttons the channel rows may use the space down to the bottom edge.
  if (!buttons) bottom = H;
  // The top rows, then as many channel rows as fit between them and the buttons, in their order,
  // each shown whole: its label, sliders and values, or nothing.
  const int32_t image_top = top_rows(w, W, rh, bottom - m, true);
  // The clamp also covers a negative room, when the top rows already reach past the bottom.
  int32_t rows = std::clamp((bottom - image_top) / (rh + m), 0, 4);
  // Below the least width the sliders would be too narrow to drag, so no channel row is shown.
  if (W < l.channel_row) rows = 0;
  int32_t rows_top = bottom - rows * (rh + m);
  // The width is shared by three columns in each row, so the single slider of the fourth row lines
  // up with the first column.
  int32_t column = std::max(1, (W - 2 * m - l.label) / 3);
  for (int32_t c = 0; c < 4; ++c) {
    int32_t ry = rows_top + c * (rh + m);
    const bool shown = c < rows;
    if (shown) w->channel_labels[c].gadget.box.rect = {m, ry, m + l.label, ry + rh};
    else hide(w->channel_labels[c].gadget);
    for (int32_t n = 3 * c; n < (c == 3 ? 10 : 3 * c + 3); ++n) {
      if (!shown) {
        hide(w->sliders[n].gadget);
        hide(w->slider_labels[n].gadget);
        continue;
      }
      int32_t cx = 2 * m + l.label + (n - 3 * c) * column;
      // At the least width of 418 from a label of 50 and a value of 60, a column is 120 wide and
      // the slider gets 120 - 60 - 8 = 52 pixels, above the 48 it needs.
      int32_t slider_right = cx + column - l.value - 2 * m;
      w->sliders[n].gadget.box.rect = {cx, ry, slider_right, ry + rh};
      w->slider_labels[n].gadget.box.rect = {slider_right + m, ry, cx + column - m, ry + rh};
    }
  }
  // The test image in the room left between the top rows and the channel rows: a multiple of 12
  // rows high, at least 12; without that room it is not shown.
  int32_t image_height = (rows_top - m - image_top) / 12 * 12;
  int32_t image_width = W - 2 * m;
  GammaRecord gamma;
  display_settings_record(w, &gamma);
  // For target 1 of the display, the image is also hidden when the external flag is set and the
  // framebuffer check succeeds.
  bool hidden = (w->target == 1 && !w->movie && (gamma.flags & kExternalBit) &&
                 view_hw_framebuffer_check(&w->view) == STATUS_OK) ||
                image_height < 12 || image_width < 8;
  Status status = STATUS_OK;
  if (hidden) {
    // The flag goes off as well as the rectangle, because view_picture_at_size tests it before
    // giving out a buffer.
    w->view.gadget.flags &= ~kViewShown;
    hide(w->view.gadget);
    view_close(&w->view);
  } else {
    w->view.gadget.box.rect = {m, image_top, m + image_width, image_top + image_height};
    w->view.gadget.flags |= kViewShown;
    view_framebuffer(&w->view);
    // Only the first showing of the image returns 10. The flag stays set, so the second run
    // returns STATUS_OK and callers need no loop.
    if (!w->image_shown) {
      w->image_shown = true;
      status = 10;
    }
    // The view may have a new size, for which image_draw fetches a new buffer at the next idle
    // message.
    image_request(w);
  }
  label_update(&w->target_label);
  button_update(&w->target_menu);
  control_update(&w->enable_box);
  if (!w->movie) control_update(&w->external_box);
  for (LabelGadget& l : w->channel_labels) label_update(&l);
  for (int32_t n = 0; n < kDisplaySliders; ++n) {
    scroller_update(&w->sliders[n]);
    label_update(&w->slider_labels[n]);
  }
  for (ButtonGadget* b : {&w->load_button, &w->save_button, &w->reset_button, &w->close_button})
    button_update(b);
  // The redraw comes last, when each gadget has its final rectangle and state.
  dialog_redraw(&w->window);
  return status;
}

Status display_settings_open(DisplaySettingsWindow* w, WindowRecord* parent,
                             DisplaySettingsWindow** slot, MovieRecord* movie, int32_t target,
                             int rebuild) {
  // A rebuild renews only the gadgets of an open window; parent, slot, movie and target are not
  // read here, so the window keeps its own.
  if (rebuild) {
    if (!w || !(w->window.flags & WINDOW_OPEN)) return STATUS_DENIED;
    gadgets_release(w);
    gadgets_build(w);
    display_settings_apply(w, 1);
    if (display_settings_layout(w) == 10) display_settings_layout(w);
    return STATUS_OK;
  }
  bool allocated = false;
  if (!w) {
    // A window allocated here needs a slot, as the caller learns its address in no other way.
    if (!slot) return STATUS_DENIED;
    w = static_cast<DisplaySettingsWindow*>(std::calloc(1, sizeof(DisplaySettingsWindow)));
    if (!w) return STATUS_NO_MEMORY;
    allocated = true;
  } else {
    // Storage passed in is wiped, so it must not hold a window that is still open.
    std::memset(w, 0, sizeof *w);
  }
  // Remembered so that display_settings_close frees only what was allocated here.
  w->allocated = allocated;
  w->slot = slot;
  if (slot) *slot = w;
  w->movie = movie;
  w->target = target & 3;
  window_init(&w->window);
  w->window.style = THEME_LOOK_DIALOG;
  w->window.owner = parent;
  w->window.handler = display_settings_handler;
  w->window.flags |= WINDOW_SIZE_MESSAGES;
  file_request_init(&w->values);
  file_request_path(&w->values, kRequestResetWalk);
  // Initialised even without a movie, because both the failure path and closing remove the watcher
  // unconditionally.
  movie_watcher_init(&w->watcher);
  if (movie) {
    w->watcher.word = reinterpret_cast<uintptr_t>(w);
    w->watcher.callback = display_settings_movie_changed;
    movie_watcher_add(&w->watcher);
  }
  std::snprintf(w->title, sizeof w->title, "%s",
                message_text_or_empty(movie ? kTitleMovie : kTitleDisplay));
  w->window.title = w->title;
  placement_set(w, parent);
  window_add(&w->window);
  if (window_open(&w->window) != STATUS_OK) {
    // A failed opening undoes the steps above: the watcher and the window are taken out and the
    // slot is cleared before the memory goes.
    movie_watcher_remove(&w->watcher);
    window_remove(&w->window);
    if (slot) *slot = nullptr;
    if (allocated) std::free(w);
    return STATUS_DENIED;
  }
  gadgets_build(w);
  // A size (remembered, or made from the texts) too small for every row grows to one that
  // shows them all.
  int32_t width, height;
  // The need is known only now, since it comes from the least sizes of the built gadgets. Growing
  // before the layout lets the first layout use the final size.
  display_settings_size_needed(w, &width, &height);
  x11_window_grow(&w->window, width, height);
  display_settings_apply(w, 0);
  // Applying 0 leaves the boxes alone, so they are set here; the layout that follows updates them
  // and asks for the image.
  boxes_show(w, [&] {
    GammaRecord g;
    display_settings_record(w, &g);
    return g;
  }());
  if (display_settings_layout(w) == 10) display_settings_layout(w);
  colour_listener_init(&w->listener);
  w->listener.callback = display_settings_refresh;
  // From here on display_settings_refresh can find the window.
  w->listener.user_data = w;
  w->listener.mask = 5;
  return STATUS_OK;
}

void display_settings_refresh(ColourListener* listener, MovieRecord* movie) {
  auto* w = static_cast<DisplaySettingsWindow*>(listener->user_data);
  // The display's own window has a null movie and so answers only to changes reported with a null
  // movie.
  if (!w || movie != w->movie) return;
  // Waiting slider moves are dropped, as the positions they refer to are about to be overwritten
  // from the changed record.
  w->pending &= ~kDisplayPendingSliders;
  GammaRecord gamma;
  display_settings_record(w, &gamma);
  // Both choices are packed into one number so that a single comparison tells whether either box
  // changed. The external one can hide or show the image, which needs a new layout.
  uint32_t before = w->enable_value.choice | (w->external_value.choice << 1);
  boxes_show(w, gamma);
  display_settings_apply(w, 0);
  if ((w->enable_value.choice | (w->external_value.choice << 1)) != before)
    display_settings_layout(w);
  image_request(w);
}

void display_settings_reset_answer(MessageRequest* question, int32_t answer) {
  auto* w = static_cast<DisplaySettingsWindow*>(question->data);
  // The data is null when the window was closed while the question was still up.
  if (!w) return;
  // Forgotten on each answer, so that closing the window later does not close the question a
  // second time.
  w->question = nullptr;
  if (answer != 1) return;
  GammaRecord gamma;
  gamma_record_init(&gamma);
  // The record is stored whole, so the reset covers all four targets and the flags, not just the
  // selected target.
  record_store(w, &gamma);
  display_settings_apply(w, 1);
}

int display_settings_handler(MessageRecord* m) {
  // The cast holds only while the target's address is that of the whole DisplaySettingsWindow, so
  // the window record must not move to another offset in it.
  auto* w = reinterpret_cast<DisplaySettingsWindow*>(m->target);
  switch (m->code) {
    case MSG_KEY:
      // The window may be freed by this call, so the handler returns without using w again; the
      // other closing cases do the same.
      if (dialog_close_key(m, &w->close_armed)) display_settings_close(w);
      return 0;
    case MESSAGE_RESIZED:
      if (display_settings_layout(w) == 10) display_settings_layout(w);
      return 0;
    case MSG_IDLE:
      // The sliders are written first because applying one asks for a new image, which is then
      // drawn in this same pass.
      pending_write(w);
      if (w->pending & kDisplayPendingImage) {
        w->pending &= ~kDisplayPendingImage;
        image_draw(w);
      }
      window_add(&w->window);
      return 0;
    case MSG_CLOSE_REQUEST:
    case MSG_CLOSE:
      display_settings_close(w);
      return 0;
    case MSG_REBUILD:
      // A rebuild arrives as two messages: with MF_OFF the gadgets are released, and without it
      // they are built again and the title is read anew.
      if (m->flags & MF_OFF) {
        gadgets_release(w);
      } else {
        std::snprintf(w->title, sizeof w->title, "%s",
                      message_text_or_empty(w->movie ? kTitleMovie : kTitleDisplay));
        x11_window_title_set(&w->window);
        display_settings_open(w, nullptr, nullptr, w->movie, w->target, 1);
      }
      return 0;
    case MSG_CHANGED: {
      uint32_t id;
      // The id is copied out bytewise, which asks nothing of the payload's alignment.
      std::memcpy(&id, m->payload, sizeof id);
      GammaRecord gamma;
      switch (id) {
        case kDisplayTargetMenu:
          // Waiting moves must be stored before the target changes, since display_settings_apply
          // writes to the curves of the target set at that moment.
          pending_write(w);
          w->target = int32_t(w->target_menu_value.choice & 3);
          // The low five bits of the device's flags are replaced by the new target's bit and the
          // external bit; the higher ones, such as the view's other states, stay.
          w->view.device.flags = (w->view.device.flags & ~0x1Fu) |
                                 display_target_bit(w->target) | kExternalBit;
          display_settings_apply(w, 1);
          return 0;
        case kDisplayEnable:
          pending_write(w);
          display_settings_record(w, &gamma);
          // The bit is flipped in the record just read instead of being copied from the box.
          gamma.flags ^= display_target_bit(w->target);
          record_store(w, &gamma);
          image_request(w);
          return 0;
        case kDisplayExternal:
          display_settings_record(w, &gamma);
          gamma.flags ^= kExternalBit;
          record_store(w, &gamma);
          return 0;
        case kDisplayLoad:
        case kDisplaySave:
          values_request_open(w, id == kDisplaySave);
          return 0;
        case kDisplayReset:
          reset_question_open(w);
          return 0;
        case kDisplayClose:
          display_settings_close(w);
          return 0;
        default:
          if (id >= kDisplaySliderFirst && id < kDisplaySliderFirst + kDisplaySliders) {
            // Only the bit is noted; the position is read when the move is applied, so many
            // messages from one drag end in one write of the latest value.
            w->pending |= 4u << (id - kDisplaySliderFirst);
            window_add_polled(&w->window);
          }
          return 0;
      }
    }
    default:
      return window_default_handler(m);
  }
}

void display_settings_close(DisplaySettingsWindow* w) {
  if (!w) return;
  // The last slider moves are stored while the window and its movie are still in place.
  pending_write(w);
  movie_watcher_remove(&w->watcher);
  if (w->question) {
    MessageRequest* q = w->question;
    // The link is cut from both sides before the question is closed, so an answer arriving during
    // the close finds no window.
    w->question = nullptr;
    q->data = nullptr;
    message_window_close(q, 0);
  }
  if (w->values.selector) {
    // The file request is cut off in the same way, so its completion gets no pointer to the
    // closing window.
    w->values.data = nullptr;
    file_request_close(&w->values, 0);
  }
  gadgets_release(w);
  colour_listener_unlink(&w->listener);
  view_picture_free(&w->image);
  FileModuleState* s = file_state();
  // The size and the offset from the parent's centre are kept, the reverse of placement_set: x =
  // 760 with the centre at 960 stores -200.
  if (s && w->window.width > 0 && w->window.height > 0) {
    s->settings_width = w->window.width;
    s->settings_height = w->window.height;
    WindowRecord* parent = w->window.owner;
    DisplayGeometry g{};
    display_geometry_get(&g);
    int32_t cx = parent ? parent->x + parent->width / 2 : g.width / 2;
    int32_t cy = parent ? parent->y + parent->height / 2 : g.height / 2;
    s->settings_dx = w->window.x - cx;
    s->settings_dy = w->window.y - cy;
  }
  window_remove(&w->window);
  // The owner's pointer is cleared before the memory is freed; w is not valid after this when it
  // was allocated by the opening.
  if (w->slot) *w->slot = nullptr;
  if (w->allocated) std::free(w);
}

void display_settings_close_if_open(DisplaySettingsWindow* w) {
  // A null pointer or a window that is not open is left alone, so callers need not test first.
  if (w && (w->window.flags & WINDOW_OPEN)) display_settings_close(w);
}
