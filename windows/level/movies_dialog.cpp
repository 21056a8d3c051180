// The Movies dialog: its gadgets, layout, the selection of the current movie, the refresh of
// the gadgets from the movie, closing, and the main window's side (opening with the remembered
// placement, closing on the dialog's answer 11).
#include "windows/level/movies_dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "capture/capture_page.h"
#include "display/theme_fonts.h"
#include "files/file_requests.h"
#include "display/display_state.h"
#include "display/draw_target.h"
#include "display/top_window.h"
#include "files/message_request.h"
#include "files/message_texts.h"
#include "files/rights_file.h"
#include "foundation/key_map.h"
#include "foundation/number_text.h"
#include "foundation/text_string.h"
#include "gui/gadget.h"
#include "gui/gadget_measure.h"
#include "gui/gadget_services.h"
#include "gui/theme.h"
#include "gui/window_list.h"
#include "gui/window_paint.h"
#include "scene/access_rights.h"
#include "scene/movie_list.h"
#include "scene/movie_ops.h"
#include "scene/movie_record.h"
#include "windows/dialog_parts.h"
#include "windows/display_settings_window.h"

namespace {

// Runs a dialog around one current movie: builds the gadgets, places them, fills them from the
// movie and takes them down again. movies_dialog_build keeps a fixed order of gadgets, window
// size, current movie, refresh and layout, since later steps use what earlier ones set. The
// remembered id leads back to the movie after the list has changed, and the selected row follows
// it. The gadgets' values and text buffers live in the MoviesDialog, so it has to outlast them.
// Two row callbacks mark movies in the list, and the window handler closes the dialog when the
// message handler asks for it.
constexpr uint32_t kTextTitle = 36865, kTextList = 36867, kTextMore = 36869, kTextName = 15,
                   kTextPassword = 36871, kTextNew = 36873, kTextDelete = 36875,
                   kTextRename = 36877, kTextCleanup = 36879, kTextClearPassword = 36881,
                   kTextRate = 36883, kTextAspect = 36884, kTextWidth = 36885,
                   kTextHeight = 36887, kTextSharpness = 36889, kTextUnfocus = 36891,
                   kTextNoise = 36893, kTextInterlace = 36895, kTextOwners = 36897,
                   kTextReaders = 36899, kTextDisabled = 36901, kTextGamma = 36903,
                   kTextReadersSave = 36905, kTextMarker = 36907, kTextLoad = 36909,
                   kTextSave = 36911, kTextSetup = 20563, kTextCopySettings = 37121,
                   kTextFirstPreset = 37123, kTextHelp = 3, kTextOk = 7, kTextAccess = 0x100048,
                   kTextRatioSeparator = 8832;
// A menu array holds two command texts, then these 18 presets, then the closing null at
// kMoviesChoices, so that index has to be 20 for the null to follow directly.
constexpr uint32_t kPresetCount = 18;
constexpr int32_t kMinimumSize = 20;
// The slider counts from kAspectLow: position 0 means 100, and the last position, 65334, means
// 65434.
constexpr uint32_t kAspectDefault = 37449, kAspectLow = 100, kAspectHigh = 65434;
constexpr uint32_t kGammaExtra = 0x20;
// The theme elements of the marked movie rows: "sheet_pic" and "sheet_sound".
constexpr uint32_t kSheetPicElement = 48 << 5, kSheetSoundElement = 49 << 5;

// The 15 named field shapes, w / (w + h) x 65536, in ascending order.
constexpr uint32_t kAspectPresets[15] = {25032, 27145, 32767, 37317, 37394, 37449, 37913, 38390,
                                         40503, 40898, 41148, 41943, 42540, 42908, 46186};
// Shares its index with kAspectPresets, so both tables must change together. For instance, TV 4:3
// stands at index 5 in each, with the value 4/7 x 65536 = 37449.
constexpr const char* kAspectNames[15] = {
    "Golden ratio 1:1.618", "Paper (A4) 1:1.41", "Square 1:1", "Super35 24.69:18.67",
    "16mm 9.7:7.3", "TV 4:3", "35mm 21:15.3", "Paper (A4) 1.41:1", "Golden ratio 1.618:1",
    "European 1.66:1", "Super16 12.52:7.42", "HDTV 16:9", "DCP Flat 1.85:1", "DCP Full 1.896:1",
    "DCP Scope 2.39:1"};


const char* text(uint32_t id) { return message_text_or_empty(id); }

GadgetValue text_value(uint32_t command, uint32_t id) {
  return GadgetValue{command, 0, dialog_text_kind(id), text(id)};
}

void attach(MoviesDialog* d, GadgetRecord* g) { dialog_attach(&d->window, g); }

// A row is only a place in the movie list, so the same number can mean another movie once the list
// has changed.
MovieRecord* movie_at_row(uint32_t row) {
  NameNode* node = movie_list_head();
  for (uint32_t i = 0; node && i < row; ++i) node = node->next;
  return movie_of(node);
}

// Answers -1 for a movie that is not listed, which movies_dialog_find_current takes as a failure.
int32_t row_of(const MovieRecord* movie) {
  int32_t i = 0;
  for (NameNode* node = movie_list_head(); node; node = node->next, ++i) {
    if (movie_of(node) == movie) return i;
  }
  return -1;
}

bool may_view(const MovieRecord* movie) {
  return movie && object_access_check(movie, kAccessView) == STATUS_OK;
}

// The station's owner list is empty, or names the user.
bool administrator() { return name_list_match(login_name(), nullptr, nullptr) == STATUS_OK; }

// The preset texts have ids two apart: i = 3 takes 37123 + 6 = 37129. The array keeps pointers to
// the texts, not copies.
void texts_fill(const char** list, uint32_t first_id, uint32_t second_id) {
  list[0] = text(first_id);
  list[1] = text(second_id);
  for (uint32_t i = 0; i < kPresetCount; ++i) list[2 + i] = text(kTextFirstPreset + 2 * i);
  list[kMoviesChoices] = nullptr;
}

// The built flag makes a second call harmless. The window's links to its gadgets are cleared as
// well, since they would otherwise lead to released ones.
void gadgets_release(MoviesDialog* d) {
  if (!d->built) return;
  for (LabelGadget& l : d->labels) label_release(&l);
  list_release(&d->list);
  button_release(&d->more);
  for (InputGadget* in : {&d->name_field, &d->password_field, &d->owners_field, &d->readers_field,
                          &d->disabled_field, &d->rate_field, &d->width_field, &d->height_field}) {
    input_release(in);
  }
  for (ButtonGadget* b : {&d->new_button, &d->delete_button, &d->rename_button,
                          &d->cleanup_button, &d->setup_button, &d->load_button, &d->save_button,
                          &d->help_button, &d->ok_button, &d->popup_menu}) {
    button_release(b);
  }
  scroller_release(&d->aspect_slider);
  for (ScrollerGadget& s : d->finish) scroller_release(&s);
  control_release(&d->marker_box);
  control_release(&d->readers_save_box);
  control_release(&d->gamma_box);
  d->window.popup_menu = nullptr;
  d->window.gadgets = nullptr;
  d->window.focus_gadget = nullptr;
  d->built = false;
}

// The value refers to the buffer instead of holding the text; the callers here pass buffers inside
// the MoviesDialog, which live as long as the field.
void input_make(MoviesDialog* d, InputGadget* in, TextValue* value, uint32_t command, char* buffer,
                uint32_t capacity) {
  *value = TextValue{command, 0, buffer, capacity, capacity - 1};
  input_init(in, value, &d->window);
  attach(d, &in->gadget);
}

// The constructor passed in chooses the kind of button. The text id serves as the tip too, and a
// null action leaves what the constructor set.
void button_make(MoviesDialog* d, ButtonConstructor make, ButtonGadget* b, GadgetValue* v,
                 uint32_t command, uint32_t id, const char* action) {
  *v = text_value(command, id);
  make(b, v, &d->window);
  if (action) b->gadget.action = action_by_name(action);
  b->gadget.tip_text = id;
  attach(d, &b->gadget);
}

// Also runs when an open dialog is rebuilt. Values are written anew, but the choices, positions
// and magnitudes are carried over from the old ones, so that state such as the selected row is
// kept.
void gadgets_build(MoviesDialog* d) {
  WindowRecord* w = &d->window;
  d->margin = theme_frame(THEME_LOOK_DIALOG) + 2;
  d->gap = std::max(gui_scale(d->margin), 1);
  d->exists_lists = owner_names()[0] != 0;
  // The owners field needs both a station owner list and a user that list accepts; the other two
  // user lists need only the former.
  d->exists_owners = d->exists_lists && administrator();
  d->popup_texts[0] = nullptr;
  d->popup_value = GadgetValue{0, 99, VALUE_ARRAY_RAW, d->popup_texts};
  button_init(&d->popup_menu, &d->popup_value, w);
  d->popup_menu.button_flags |= BUTTON_CHOICE;
  popup_menu_bind(&d->popup_menu, &d->popup_value, w);
  // The field-shape label is measured with its text.
  movies_dialog_refresh_aspect_label(d);
  const uint32_t label_ids[kMoviesLabels] = {
      kTextList, kTextName, kTextPassword, kTextOwners, kTextReaders, kTextDisabled, kTextRate,
      kTextAspect, kTextWidth, kTextHeight, kTextSharpness, kTextUnfocus, kTextNoise, kTextInterlace};
  for (int i = 0; i < kMoviesLabels; ++i) {
    d->label_values[i] = text_value(0, label_ids[i]);
    // This label points at the dialog's own buffer instead of a fixed message, because its text
    // changes with the field shape.
    if (i == kLabelAspect) d->label_values[i] = GadgetValue{0, 0, VALUE_TEXT, d->aspect_label};
    label_init(&d->labels[i], &d->label_values[i], w);
    attach(d, &d->labels[i].gadget);
  }
  d->list_value = GadgetValue{kMoviesList, d->list_value.choice, VALUE_ENTRIES, movie_list_head()};
  list_objects_init(&d->list, &d->list_value, w);
  d->list.row_drawer = nullptr;
  // Rows are marked only where the station has an owner list and the theme is complex enough;
  // otherwise the list draws its rows by itself.
  if (d->exists_lists && theme_complexity(d->list.list_code) > 1) {
    d->row_drawer = ListRowDrawer{};
    d->row_drawer.measure = movie_row_measure;
    d->row_drawer.paint = movie_row_draw;
    d->row_drawer.owner = d;
    d->list.row_drawer = &d->row_drawer;
  }
  dialog_list_attach(w, &d->list);
  // The command is 0 in the expanded dialog, where the layout gives this button no place.
  d->more_value = GadgetValue{d->link.collapsed ? kMoviesMore : 0u, 0, dialog_text_kind(kTextMore),
                              text(kTextMore)};
  button_danger_init(&d->more, &d->more_value, w);
  attach(d, &d->more.gadget);
  input_make(d, &d->name_field, &d->name_value, kMoviesName, d->name, kMoviesTextBytes);
  input_make(d, &d->password_field, &d->password_value, kMoviesPassword, d->link.password,
             sizeof d->link.password);
  d->password_field.input_flags |= INPUT_PASSWORD;
  input_make(d, &d->owners_field, &d->owners_value, kMoviesOwners, d->owners, kMoviesTextBytes);
  input_make(d, &d->readers_field, &d->readers_value, kMoviesReaders, d->readers, kMoviesTextBytes);
  input_make(d, &d->disabled_field, &d->disabled_value, kMoviesDisabled, d->disabled,
             kMoviesTextBytes);
  texts_fill(d->new_texts, kTextNew, kTextCopySettings);
  d->new_value = GadgetValue{kMoviesNew, d->new_value.choice, VALUE_ARRAY, d->new_texts};
  button_choice_init(&d->new_button, &d->new_value, w);
  attach(d, &d->new_button.gadget);
  button_make(d, button_danger_init, &d->delete_button, &d->delete_value, kMoviesDelete,
              kTextDelete, nullptr);
  texts_fill(d->rename_texts, kTextRename, kTextClearPassword);
  d->rename_value = GadgetValue{kMoviesRename, d->rename_value.choice, VALUE_ARRAY, d->rename_texts};
  button_choice_init(&d->rename_button, &d->rename_value, w);
  attach(d, &d->rename_button.gadget);
  button_make(d, button_danger_init, &d->cleanup_button, &d->cleanup_value, kMoviesCleanup,
              kTextCleanup, nullptr);
  input_make(d, &d->rate_field, &d->rate_value, kMoviesRate, d->rate_text, sizeof d->rate_text);
  d->rate_field.menu_texts = movies_menu_texts(kMoviesRate);
  d->aspect_value = RangeValue{kMoviesAspect, d->aspect_value.position, kAspectHigh - kAspectLow, 0};
  slider_init(&d->aspect_slider, &d->aspect_value, w);
  d->aspect_slider.scroll_flags |= SCROLL_CONTEXT_MENU;
  // Steps of the slider go through aspect_slider_step, with the dialog as its data.
  d->aspect_slider.step_fn = aspect_slider_step;
  d->aspect_slider.step_data = d;
  attach(d, &d->aspect_slider.gadget);
  movies_dialog_refresh_aspect_label(d);
  for (uint32_t k = 0; k < 2; ++k) {
    InputGadget* in = k ? &d->height_field : &d->width_field;
    NumberValue* v = k ? &d->height_value : &d->width_value;
    *v = NumberValue{k ? kMoviesHeight : kMoviesWidth, v->magnitude, uint32_t(kMovieSizeMax), 0};
    input_init(in, v, w);
    in->input_flags |= INPUT_NUMERIC;
    in->menu_texts = movies_menu_texts(k ? kMoviesHeight : kMoviesWidth);
    attach(d, &in->gadget);
  }
  for (uint32_t i = 0; i < kFinishSliders; ++i) {
    d->finish_values[i] = RangeValue{kMoviesSharpness + i, d->finish_values[i].position, 255, 0};
    slider_init(&d->finish[i], &d->finish_values[i], w);
    attach(d, &d->finish[i].gadget);
  }
  const struct {
    CheckBoxGadget* box;
    GadgetValue* value;
    uint32_t command, id;
  } boxes[3] = {{&d->marker_box, &d->marker_value, kMoviesMarker, kTextMarker},
                {&d->readers_save_box, &d->readers_save_value, kMoviesReadersSave, kTextReadersSave},
                {&d->gamma_box, &d->gamma_value, kMoviesGamma, kTextGamma}};
  for (const auto& b : boxes) {
    // text_value fills in the whole value with a choice of 0, so the state of the box is saved
    // before and put back after.
    const uint32_t state = b.value->choice;
    *b.value = text_value(b.command, b.id);
    b.value->choice = state;
    control_init(b.box, b.value, w);
    b.box->gadget.tip_text = b.id;
    attach(d, &b.box->gadget);
  }
  button_make(d, button_init, &d->setup_button, &d->setup_value, kMoviesSetup, kTextSetup, nullptr);
  button_make(d, button_file_init, &d->load_button, &d->load_value, kMoviesLoad, kTextLoad, nullptr);
  button_make(d, button_file_init, &d->save_button, &d->save_value, kMoviesSave, kTextSave, nullptr);
  button_make(d, button_help_init, &d->help_button, &d->help_value, kMoviesHelp, kTextHelp, "help");
  button_make(d, button_exit_init, &d->ok_button, &d->ok_value, kMoviesOk, kTextOk, "close");
  // Set last, because release, refresh, layout and update do their gadget work only when it is
  // true.
  d->built = true;
}

void inactive_set(GadgetRecord* g, bool inactive) {
  if (inactive) g->flags |= GADGET_INACTIVE_LOOK;
  else g->flags &= ~GADGET_INACTIVE_LOOK;
}

// Places a label and its gadget in one row; answers the y below it.
int32_t row_place(MoviesDialog* d, GadgetRecord* label, GadgetRecord* field, int32_t y,
                  int32_t label_w, int32_t rh) {
  const int32_t W = d->window.width, m = d->margin;
  if (label) label->box.rect = {m, y, m + label_w, y + rh};
  // With a margin of 6 and a label 80 wide the field starts at 92; without a label it starts at 6.
  if (field) field->box.rect = {label ? 2 * m + label_w : m, y, W - m, y + rh};
  return y + rh + d->gap;
}

// Splits a row into equal halves. A window 320 wide with a margin of 6 gives halves of 151: the
// first from 6 to 157, the second from 163 to 314. Without b the right half stays empty.
void place_pair(MoviesDialog* d, GadgetRecord* a, GadgetRecord* b, int32_t y, int32_t rh) {
  const int32_t W = d->window.width, m = d->margin;
  const int32_t half = (W - 3 * m) / 2;
  a->box.rect = {m, y, m + half, y + rh};
  if (b) b->box.rect = {2 * m + half, y, W - m, y + rh};
}

// The height of one row of the layout: the tallest of a text field and a button.
int32_t row_height(const MoviesDialog* d) {
  return std::max({d->name_field.gadget.box.min_height, d->ok_button.gadget.box.min_height, 12});
}

// The rows the expanded layout places between the list and the bottom row: Name, Password, the
// user lists that exist, New/Delete, Rename/Cleanup, Frames/sec, the field-shape label and its
// slider, Width, Height, the check boxes, the four finish sliders, Extra gamma correction/Setup,
// Load values/Save values.
int expanded_rows(const MoviesDialog* d) {
  // Must agree with the rows movies_dialog_layout places, which takes the list's bottom edge from
  // this count; a row too few here would push the last one into Help and OK. An administrator on a
  // station with an owner list gets 19.
  return 16 + (d->exists_owners ? 1 : 0) + (d->exists_lists ? 2 : 0);
}

// The list's smallest height.
int32_t list_minimum(const MoviesDialog* d) { return 3 * row_height(d); }

// The widest text a label column holds: every row label but the field-shape label, which has a
// row of its own.
int32_t label_column(const MoviesDialog* d) {
  int32_t w = 0;
  for (int i = 0; i < kMoviesLabels; ++i) {
    if (i != kLabelAspect && i != kLabelList) w = std::max(w, d->labels[i].gadget.box.min_width);
  }
  return w;
}

// The smallest window that shows every gadget of the expanded dialog (and so of the collapsed
// one) at its natural size.
void needed_size(const MoviesDialog* d, int32_t* width, int32_t* height) {
  // With rows of 20, a gap of 4 and no user lists the height is 12 + 60 + 16 x 24 + 20 = 476, the
  // very height at which the layout still places the expanded rows.
  const int32_t rh = row_height(d), m = d->margin, g = d->gap;
  *height = 3 * g + list_minimum(d) + expanded_rows(d) * (rh + g) + rh;
  // Paired gadgets get equal halves, so the widest of them decides for both sides.
  int32_t pair = 0;
  for (const ButtonGadget* b : {&d->new_button, &d->delete_button, &d->rename_button,
                                &d->cleanup_button, &d->setup_button, &d->load_button,
                                &d->save_button, &d->help_button, &d->ok_button}) {
    pair = std::max(pair, b->gadget.box.min_width);
  }
  for (const CheckBoxGadget* b : {&d->marker_box, &d->readers_save_box, &d->gamma_box}) {
    pair = std::max(pair, b->gadget.box.min_width);
  }
  *width = std::max({3 * m + 2 * pair, 2 * m + d->labels[kLabelAspect].gadget.box.min_width,
                     2 * m + d->more.gadget.box.min_width,
                     3 * m + label_column(d) + 4 * rh});
}

// An opening smaller than the gadgets need (an estimate, or a placement remembered from a
// smaller window) grows to the needed size, as far as the screen allows.
void size_fit(MoviesDialog* d) {
  int32_t width = 0, height = 0;
  needed_size(d, &width, &height);
  x11_window_grow(&d->window, width, height);
}

// The values of the current movie (or the defaults without one) into the gadgets' values.
void values_take(MoviesDialog* d) {
  const MovieRecord* m = d->movie;
  // A null list is skipped below, so without this the previous movie's text would stay in its
  // buffer.
  d->name[0] = d->owners[0] = d->readers[0] = d->disabled[0] = 0;
  if (m) {
    text_copy_chars(m->name ? m->name : "", d->name, kMoviesTextBytes);
    const struct {
      const char* list;
      char* into;
    } lists[3] = {{m->owners, d->owners}, {m->readers, d->readers}, {m->disabled, d->disabled}};
    for (const auto& l : lists) {
      if (l.list) text_unescape(l.list, l.into, kMoviesTextBytes, nullptr);
    }
    // The rate has 8 fraction bits: 25 frames per second is stored as 6400.
    fixed_to_text(m->frame_rate, 8, d->rate_text);
  } else {
    d->rate_text[0] = 0;
  }
  // The clamp keeps the subtraction below from wrapping and the position inside the slider's
  // range.
  const uint32_t aspect = m ? std::clamp(m->aspect, kAspectLow, kAspectHigh) : kAspectDefault;
  d->aspect_value.position = aspect - kAspectLow;
  movies_dialog_refresh_aspect_label(d);
  d->width_value.magnitude = m ? uint32_t(std::max(m->width, 0)) : 0;
  d->height_value.magnitude = m ? uint32_t(std::max(m->height, 0)) : 0;
  // The order is that of the sliders: sharpness, unfocus, noise, interlace. render[1] is left out
  // because it holds option bits, and interlace comes from version[3].
  const uint8_t finish[kFinishSliders] = {uint8_t(m ? m->render[0] : 0), uint8_t(m ? m->render[2] : 0),
                                          uint8_t(m ? m->render[3] : 0), uint8_t(m ? m->version[3] : 0)};
  for (int i = 0; i < kFinishSliders; ++i) d->finish_values[i].position = finish[i];
  d->gamma_value.choice = m && (m->gamma.flags & kGammaExtra) ? 1 : 0;
  d->readers_save_value.choice = m && (m->render[1] & 1) ? 1 : 0;
  // This bit has the opposite sense of the one above: set, it clears the box. Without a movie the
  // box is therefore ticked.
  d->marker_value.choice = !m || !(m->render[1] & 2) ? 1 : 0;
}

// Leaves at once before the gadgets are built or while the window is closed, so callers need not
// test for either.
void gadgets_update(MoviesDialog* d) {
  if (!d->built || !movies_dialog_is_open(d)) return;
  for (LabelGadget& l : d->labels) label_update(&l);
  list_update(&d->list);
  button_update(&d->more);
  for (InputGadget* in : {&d->name_field, &d->password_field, &d->owners_field, &d->readers_field,
                          &d->disabled_field, &d->rate_field, &d->width_field, &d->height_field}) {
    input_update(in);
  }
  for (ButtonGadget* b : {&d->new_button, &d->delete_button, &d->rename_button,
                          &d->cleanup_button, &d->setup_button, &d->load_button, &d->save_button,
                          &d->help_button, &d->ok_button}) {
    button_update(b);
  }
  scroller_update(&d->aspect_slider);
  for (ScrollerGadget& s : d->finish) scroller_update(&s);
  control_update(&d->marker_box);
  control_update(&d->readers_save_box);
  control_update(&d->gamma_box);
}

}  // namespace


// Only an exact match gets a name and its index; any other value is written as a ratio and
// answered with 99, which no preset has.
uint32_t field_aspect_name(uint32_t aspect, char* out, uint32_t capacity) {
  for (uint32_t i = 0; i < 15; ++i) {
    if (kAspectPresets[i] == aspect) {
      std::snprintf(out, capacity, "%s", kAspectNames[i]);
      return i;
    }
  }
  // The two sides as fixed-point numbers with 14 fraction bits: w:h scaled so that h is 1.
  char w[24], h[24];
  // The aspect is the width's share of 65536 and the height is the rest. For 49152 the height is
  // 16384, so the first number is 3 and the second 1. The cap at 65535 keeps the divisor at 1 or
  // more.
  const uint64_t width = aspect, height = 65536u - std::min<uint64_t>(aspect, 65535);
  fixed_to_text(uint32_t((width << 14) / height), 14, w);
  fixed_to_text(1u << 14, 14, h);
  std::snprintf(out, capacity, "%s%s%s", w, text(kTextRatioSeparator), h);
  return 99;
}

// Leaves its finding in d->row_mark for movie_row_draw, so a row has to be measured right before
// it is painted. The mark is 2 without the right to view, 1 when the movie's owner list names the
// user and 0 otherwise; a missing view right comes before ownership.
int32_t movie_row_measure(ListRowDrawer* drawer) {
  auto* d = static_cast<MoviesDialog*>(drawer->owner);
  const MovieRecord* m = movie_of(static_cast<NameNode*>(const_cast<void*>(drawer->entry)));
  d->row_mark = 0;
  if (m && !may_view(m)) d->row_mark = 2;
  else if (m && m->owners && name_list_match(login_name(), m->owners, nullptr) == STATUS_OK)
    d->row_mark = 1;
  drawer->height = d->list.row_height;
  draw_set_font(d->list.row_text_code);
  Rect e{};
  if (drawer->text && drawer->length) text_extent(drawer->text, drawer->length, &e);
  // The text offset counts twice, once for each side.
  return e.x2 + 2 * d->list.row_text_x;
}

int32_t movie_row_draw(ListRowDrawer* drawer) {
  if (drawer->mode & (16 | 32)) return -1;
  auto* d = static_cast<MoviesDialog*>(drawer->owner);
  const ListGadget& l = d->list;
  const int32_t top = drawer->y, bottom = drawer->y + drawer->row.y2;
  // The list's sideways offset is taken off, so the name moves with scrolling, and with it the
  // mark behind a name.
  const int32_t x = drawer->x + l.row_text_x - l.h_offset, baseline = top + l.row_baseline;
  draw_set_font(l.row_text_code);
  Rect e{};
  if (drawer->text && drawer->length) text_extent(drawer->text, drawer->length, &e);
  uint32_t ink = theme_role(drawer->background, THEME_ROLE_TEXT);
  uint32_t code = 0;
  // A row with the lowest mode bit set gets no mark and keeps its background and normal ink.
  if (d->row_mark && !(drawer->mode & 1)) {
    code = (d->row_mark == 1 ? kSheetPicElement : kSheetSoundElement) | (l.list_code & THEME_LOOK_DIALOG);
    // A row the user owns is marked across the list; one the user may not view behind its name.
    const Rect r = d->row_mark == 1 ? Rect{drawer->x, top, drawer->x + drawer->row.x2, bottom}
                                    : Rect{x - l.row_text_x / 2, top, x + e.x2 + l.row_text_x, bottom};
    draw_set_colour(code);
    draw_fill_rect(&r);
    // The ink is chosen again because the text now stands on the mark's colour and no longer on
    // the row's background.
    ink = theme_role(code, THEME_ROLE_TEXT);
  }
  if (!drawer->text || !drawer->length) return 0;
  if (code && d->row_mark == 2) {
    if (theme_complexity(ink) > 3) {
      draw_set_colour((code & ~0xFu) | THEME_PLANE_SELECT);
      draw_text(drawer->text, drawer->length, x, baseline);
    } else {
      // The ink copy goes down first, one pixel off, and the name follows in the colour of the
      // mark itself, so only the edges of the lower copy stay visible.
      draw_set_colour(ink);
      draw_text(drawer->text, drawer->length, x + 1, baseline + 1);
      draw_set_colour(code);
      draw_text(drawer->text, drawer->length, x, baseline);
    }
    return 0;
  }
  draw_set_colour(ink);
  draw_text(drawer->text, drawer->length, x, baseline);
  return 0;
}

// An index outside the table, such as the 99 that field_aspect_name can answer, gives the first
// preset.
uint32_t field_aspect_preset(uint32_t index) { return kAspectPresets[index < 15 ? index : 0]; }

// Modes 1 and 2 take their target from field_aspect_step, starting at the present position; other
// modes keep the proposed one. A negative answer becomes 0, since the result is unsigned.
uint32_t aspect_slider_step(ScrollerGadget* slider, uint32_t mode, uint32_t proposed, uint32_t,
                            uint32_t) {
  if (mode != 1 && mode != 2) return proposed;
  const auto* range = static_cast<const RangeValue*>(slider->gadget.value);
  const int32_t next = field_aspect_step(&slider->gadget, mode == 1 ? 0 : 3, int32_t(range->position));
  return next < 0 ? 0 : uint32_t(next);
}

// With a width or height of 0 there is no ratio, so the fallback is answered and the slider stays
// as it was. Otherwise the slider and its label follow the size.
uint32_t movies_dialog_aspect_from_size(MoviesDialog* d, uint32_t fallback) {
  const uint32_t w = d->width_value.magnitude, h = d->height_value.magnitude;
  if (!w || !h) return fallback;
  const int64_t c = frame_aspect_fraction(int32_t(w), int32_t(h));
  // Clamped before kAspectLow is taken off, since a smaller result would wrap the unsigned
  // position.
  const uint32_t aspect = uint32_t(std::clamp<int64_t>(c, kAspectLow, kAspectHigh));
  d->aspect_value.position = aspect - kAspectLow;
  movies_dialog_refresh_aspect_label(d);
  return aspect;
}

// Sets the movie and the selected row together. On failure the movie is null while the row and the
// remembered id stay as they were.
Status movies_dialog_find_current(MoviesDialog* d) {
  d->movie = nullptr;
  // An id of 0 means nothing is remembered. The first row is then taken without a look at the view
  // right, which movies_dialog_refresh checks.
  if (!d->remembered_id) {
    d->movie = movie_at_row(0);
    if (d->movie) d->remembered_id = d->movie->id;
    d->list_value.choice = 0;
    return STATUS_OK;
  }
  MovieRecord* m = movie_find(d->remembered_id);
  // Being found by id is not enough: the movie also needs a row, because that row becomes the
  // selection.
  if (!m || row_of(m) < 0 || !may_view(m)) return STATUS_FAILED;
  d->movie = m;
  d->list_value.choice = uint32_t(row_of(m));
  return STATUS_OK;
}

void movies_dialog_refresh(MoviesDialog* d) {
  d->list_value.source = movie_list_head();
  // Runs at most twice. If the selected movie may not be viewed, the user is told and the
  // remembered movie is tried in the second pass; if that one is refused too, the dialog is left
  // without a movie.
  for (int pass = 0;; ++pass) {
    MovieRecord* m = movie_at_row(d->list_value.choice);
    if (m && may_view(m)) {
      d->movie = m;
      d->remembered_id = m->id;
      break;
    }
    // A row without a movie, as in an empty list, brings no message and goes straight to the state
    // without a movie.
    if (m && pass == 0) {
      message_show_once(kTextAccess, &d->access_messages, &d->window);
      if (movies_dialog_find_current(d) == STATUS_OK && d->movie) continue;
    }
    d->movie = nullptr;
    d->remembered_id = 0;
    break;
  }
  // Comes before the built test, so the values match the movie even when there are no gadgets to
  // show them.
  values_take(d);
  if (!d->built) return;
  // The source may have new rows (a movie made or removed): the list counts them anew and shows
  // the selected one.
  d->list.list_flags &= ~LIST_COUNT_KNOWN;
  d->list.cached_entry = nullptr;
  d->list.current_row = d->list_value.choice;
  list_update(&d->list);
  const bool none = d->movie == nullptr;
  for (ButtonGadget* b : {&d->delete_button, &d->rename_button, &d->cleanup_button,
                          &d->load_button, &d->save_button}) {
    inactive_set(&b->gadget, none);
  }
  // The fields the user types numbers into are told their value anew: a refused change puts the
  // movie's own value back while the field is being edited.
  for (InputGadget* in : {&d->rate_field, &d->width_field, &d->height_field}) {
    if (movies_dialog_is_open(d) && (in->gadget.flags & GADGET_ACTIVE)) notify_value(&in->gadget);
  }
  // Testing none first keeps a null movie away from the access check.
  const bool may_change = !none && object_access_check(d->movie, kAccessSettings) == STATUS_OK;
  // Relies on the order of the labels: those before kLabelReaders keep their look whatever the
  // user's rights.
  for (int i = kLabelReaders; i < kMoviesLabels; ++i) inactive_set(&d->labels[i].gadget, !may_change);
  for (CheckBoxGadget* b : {&d->marker_box, &d->readers_save_box, &d->gamma_box}) {
    inactive_set(&b->gadget, !may_change);
  }
  gadgets_update(d);
}

Status movies_dialog_layout(MoviesDialog* d) {
  if (!d->built) return STATUS_OK;
  // Clears the last layout completely. A gadget becomes active again only by being put into
  // placed, so one that has no room this time stays empty and inactive.
  for (GadgetRecord* g = d->window.gadgets; g; g = g->next) {
    g->box.rect = Rect{0, 0, 0, 0};
    g->flags &= ~GADGET_ACTIVE;
  }
  const int32_t W = d->window.width, H = d->window.height, m = d->margin, g = d->gap;
  const int32_t rh = row_height(d);
  // The cap at a third of the width keeps room for the fields when a label is long or the window
  // narrow.
  const int32_t label_w = std::min(label_column(d), W / 3);
  // The bottom row: Help and OK.
  const int32_t bottom = H - g - rh;
  place_pair(d, &d->help_button.gadget, &d->ok_button.gadget, bottom, rh);
  std::vector<GadgetRecord*> placed = {&d->help_button.gadget, &d->ok_button.gadget,
                                       &d->list.gadget};
  const int32_t list_min = list_minimum(d);
  int32_t y = g;
  int32_t list_top = y;
  if (d->link.collapsed) {
    // The three rows are the list's label, More and the bottom row. With rows of 20 and a gap of
    // 4, a height of 200 leaves 124 for the list, above the minimum of 60, while 130 leaves 54 and
    // the label is dropped.
    if (H - 3 * rh - 4 * g >= list_min) {
      d->labels[kLabelList].gadget.box.rect = {m, y, W - m, y + rh};
      placed.push_back(&d->labels[kLabelList].gadget);
      list_top = y + rh + g;
    }
    const int32_t more_y = bottom - g - rh;
    d->more.gadget.box.rect = {m, more_y, W - m, more_y + rh};
    placed.push_back(&d->more.gadget);
    // However low the window is, the list keeps at least one row of height.
    d->list.gadget.box.rect = {m, list_top, W - m, std::max(list_top + rh, more_y - g)};
  } else {
    const int32_t rows_h = expanded_rows(d) * (rh + g);
    // The rows are placed all together or not at all. With rows of 20, a gap of 4 and no user
    // lists, a height of 475 gives 63 < 64, so the list takes the whole space above Help and OK.
    if (bottom - g - rows_h < list_top + list_min) {
      d->list.gadget.box.rect = {m, list_top, W - m, std::max(list_top + rh, bottom - g)};
    } else {
      const int32_t list_bottom = bottom - g - rows_h;
      d->list.gadget.box.rect = {m, list_top, W - m, list_bottom};
      y = list_bottom + g;
      // Each call moves y down by one row, so the order of the calls is the order on the screen.
      auto row = [&](LabelGadget* label, GadgetRecord* field) {
        y = row_place(d, label ? &label->gadget : nullptr, field, y, label_w, rh);
        if (label) placed.push_back(&label->gadget);
        if (field) placed.push_back(field);
      };
      row(&d->labels[kLabelName], &d->name_field.gadget);
      row(&d->labels[kLabelPassword], &d->password_field.gadget);
      if (d->exists_owners) row(&d->labels[kLabelOwners], &d->owners_field.gadget);
      if (d->exists_lists) {
        row(&d->labels[kLabelReaders], &d->readers_field.gadget);
        row(&d->labels[kLabelDisabled], &d->disabled_field.gadget);
      }
      place_pair(d, &d->new_button.gadget, &d->delete_button.gadget, y, rh);
      y += rh + g;
      place_pair(d, &d->rename_button.gadget, &d->cleanup_button.gadget, y, rh);
      y += rh + g;
      for (GadgetRecord* x : {&d->new_button.gadget, &d->delete_button.gadget,
                              &d->rename_button.gadget, &d->cleanup_button.gadget}) {
        placed.push_back(x);
      }
      row(&d->labels[kLabelRate], &d->rate_field.gadget);
      // The field-shape label names the shape and is long: it takes a row of its own.
      row(&d->labels[kLabelAspect], nullptr);
      // row_place gave the label only the label column, so its right edge is moved out to the
      // margin.
      d->labels[kLabelAspect].gadget.box.rect.x2 = W - m;
      row(nullptr, &d->aspect_slider.gadget);
      row(&d->labels[kLabelWidth], &d->width_field.gadget);
      row(&d->labels[kLabelHeight], &d->height_field.gadget);
      // Without user lists the marker box still keeps to the left half, and the other box stays
      // inactive.
      place_pair(d, &d->marker_box.gadget, d->exists_lists ? &d->readers_save_box.gadget : nullptr,
                 y, rh);
      placed.push_back(&d->marker_box.gadget);
      if (d->exists_lists) placed.push_back(&d->readers_save_box.gadget);
      y += rh + g;
      // Pairs label and slider by index, so the labels from kLabelSharpness on must follow the
      // order of the finish sliders.
      for (int i = 0; i < kFinishSliders; ++i) row(&d->labels[kLabelSharpness + i], &d->finish[i].gadget);
      place_pair(d, &d->gamma_box.gadget, &d->setup_button.gadget, y, rh);
      y += rh + g;
      place_pair(d, &d->load_button.gadget, &d->save_button.gadget, y, rh);
      for (GadgetRecord* x : {&d->gamma_box.gadget, &d->setup_button.gadget,
                              &d->load_button.gadget, &d->save_button.gadget}) {
        placed.push_back(x);
      }
    }
  }
  // Activated only now that the rectangles are final; the update and the redraw that follow work
  // on finished places.
  for (GadgetRecord* x : placed) x->flags |= GADGET_ACTIVE;
  gadgets_update(d);
  dialog_redraw(&d->window);
  return STATUS_OK;
}

// Mode 0 opens the dialog and sets up its requests, watcher, timer and window. Any other mode only
// builds the gadgets anew in the open window and leaves the rest running, as the counterpart of
// movies_dialog_close with a mode other than 0.
Status movies_dialog_build(MoviesDialog* d, int32_t mode) {
  if (mode == 0) {
    d->questions = d->settings_messages = d->access_messages = nullptr;
    d->link.password_messages = nullptr;
    d->link.window = &d->window;
    movie_watcher_init(&d->watcher);
    d->watcher.callback = movies_dialog_movies_changed;
    // Carries the dialog as a number, for the callback to find it by.
    d->watcher.word = reinterpret_cast<uintptr_t>(d);
    d->monitor_window = nullptr;
    file_request_init(&d->settings_request);
    timer_init(&d->apply_timer, &d->window, nullptr, kMoviesApplyPeriod);
    d->apply_pending = false;
    d->armed = false;
    d->aspect_menu_waiting = false;
    d->link.collapsed = true;
    // The window opens with its title.
    d->window.title = text(kTextTitle);
    window_add(&d->window);
    if (window_open(&d->window) != STATUS_OK) {
      // The window was added before it was opened, so a failed opening has to take it off the list
      // again.
      window_remove(&d->window);
      return STATUS_DENIED;
    }
  } else {
    if (!movies_dialog_is_open(d)) return STATUS_OK;
    d->window.gadgets = nullptr;
    d->window.title = text(kTextTitle);
    x11_window_title_set(&d->window);
  }
  // A typed password does not survive a rebuild.
  d->link.password[0] = 0;
  gadgets_build(d);
  // Needs the smallest sizes of the gadgets, so it cannot come before they are built. A rebuild
  // keeps the window's size.
  if (mode == 0) size_fit(d);
  if (movies_dialog_find_current(d) != STATUS_OK) d->link.password[0] = 0;
  movies_dialog_refresh(d);
  movies_dialog_layout(d);
  // Comes last, so that movies_dialog_movies_changed is not called for a dialog that is still
  // being built.
  if (mode == 0) movie_watcher_add(&d->watcher);
  return STATUS_OK;
}

void movies_dialog_close(MoviesDialog* d, int32_t mode) {
  if (mode == 0) {
    // The inner loop reads the head of the list afresh each time and relies on
    // message_window_close taking the request off; otherwise it would not end.
    for (MessageRequest** list : {&d->questions, &d->settings_messages, &d->access_messages,
                                  &d->link.password_messages}) {
      while (MessageRequest* r = *list) message_window_close(r, 0);
    }
    if (d->monitor_window) display_settings_close_if_open(d->monitor_window);
    if (d->settings_request.selector) file_request_close(&d->settings_request, 0);
    // A running timer refers to the window, so it has to stop before the dialog goes away.
    timer_stop(&d->apply_timer);
  }
  gadgets_release(d);
}

Status movies_dialog_window_open(MoviesDialog* d) {
  if (movies_dialog_is_open(d)) {
    window_to_front(&d->window);
    return STATUS_OK;
  }
  window_init(&d->window);
  d->window.style = THEME_LOOK_DIALOG;
  d->window.flags |= WINDOW_SIZE_MESSAGES;
  d->window.handler = movies_dialog_window_handler;
  int32_t** g = d->remembered_geometry;
  // A remembered place counts only with a width and height above zero; otherwise the size is
  // estimated from the texts.
  if (g[2] && *g[2] > 0 && g[3] && *g[3] > 0) {
    d->window.x = *g[0];
    d->window.y = *g[1];
    d->window.width = *g[2];
    d->window.height = *g[3];
  } else {
    DisplayGeometry geometry{};
    display_geometry_get(&geometry);
    // Four times the wider of two button texts side by side and the longest field-shape name
    // in the list's frame. The window has no drawing context yet: the
    // display's measuring target stands in for it.
    int32_t width = 0, height = 0;
    {
      DrawStackEntry entry;
      draw_push(&entry, &d->window.target);
      draw_set_font(THEME_LOOK_DIALOG);
      Rect buttons{}, names{};
      for (uint32_t id : {kTextNew, kTextRename, kTextCleanup, kTextDelete}) text_id_extent(id, &buttons);
      for (uint32_t i = 0; i < 15; ++i) {
        Rect e{};
        text_extent(kAspectNames[i], uint32_t(std::strlen(kAspectNames[i])), &e);
        // The left edge stays 0, so the right edge alone holds the widest name.
        names.x2 = std::max(names.x2, e.x2 - e.x1);
      }
      draw_pop();
      // A row of the expanded dialog (field or button and gap) takes about two text lines: the
      // list's three rows, the bottom row and 16 rows of fields.
      const int32_t line = std::max(buttons.y2 - buttons.y1, 8);
      const int32_t list = (names.x2 - names.x1) + 2 * theme_frame_scaled(THEME_CANVAS);
      // With button texts 60 wide and a list frame of 150, the wider of 120 and 150 is taken four
      // times, giving 600.
      width = 4 * std::max(2 * (buttons.x2 - buttons.x1), list);
      height = 2 * 20 * line;
    }
    // The screen limits the size first and the minimum is applied after it, so the minimum wins
    // when the two conflict.
    width = std::max(kMinimumSize, std::min(width, geometry.width));
    height = std::max(kMinimumSize, std::min(height, geometry.height));
    d->window.width = width;
    d->window.height = height;
    // A quarter of the spare width goes to the left and half the spare height above: a 600 by 400
    // window on a 1920 by 1080 screen opens at 330, 340.
    d->window.x = (geometry.width - width) / 4;
    d->window.y = (geometry.height - height) / 2;
    // Remembered at once: a later opening in this run starts here even before a closing.
    if (g[0] && g[1] && g[2] && g[3]) {
      *g[0] = d->window.x;
      *g[1] = d->window.y;
      *g[2] = width;
      *g[3] = height;
    }
  }
  return movies_dialog_build(d, 0);
}

void movies_dialog_close_if_open(MoviesDialog* d) {
  if (!movies_dialog_is_open(d)) return;
  // The user may have moved the window, so its position is asked for before it is stored as the
  // remembered one.
  x11_window_position_get(&d->window);
  int32_t** g = d->remembered_geometry;
  if (d->window.width && d->window.height && g[0] && g[1] && g[2] && g[3]) {
    *g[0] = d->window.x;
    *g[1] = d->window.y;
    *g[2] = d->window.width;
    *g[3] = d->window.height;
  }
  // The requests and gadgets go first, while the window they belong to is still listed; the
  // watcher and the window itself follow.
  movies_dialog_close(d, 0);
  movie_watcher_remove(&d->watcher);
  window_remove(&d->window);
}

// The cast needs the window record at the start of MoviesDialog.
int movies_dialog_window_handler(MessageRecord* message) {
  auto* d = reinterpret_cast<MoviesDialog*>(message->target);
  const int answer = movies_dialog_handler(message);
  if (answer == kMoviesCloseAnswer) movies_dialog_close_if_open(d);
  // The closing answer is used up here and becomes 0, so the caller does not see it; other answers
  // pass through unchanged.
  return answer == kMoviesCloseAnswer ? 0 : answer;
}
