// The Movies dialog's window handler: the commands of its gadgets, the change guard that every
// change of a movie passes first, the deferred writing of slider moves, its keys, and its
// following of the movie database.
#include <algorithm>
#include <cstring>

#include "capture/data_file_requests.h"
#include "display/draw_target.h"
#include "foundation/charmap.h"
#include "files/file_requests.h"
#include "files/message_request.h"
#include "files/message_texts.h"
#include "foundation/key_map.h"
#include "foundation/number_text.h"
#include "foundation/service_hooks.h"
#include "foundation/text_string.h"
#include "gui/gadget_services.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "gui/input_task.h"
#include "gui/window_list.h"
#include "image/gamma_record.h"
#include "scene/access_rights.h"
#include "scene/locked_change.h"
#include "scene/movie_contents.h"
#include "scene/movie_list.h"
#include "scene/movie_ops.h"
#include "scene/movie_password.h"
#include "scene/movie_record.h"
#include "scene/movie_settings_change.h"
#include "windows/display_settings_window.h"
#include "windows/level/movies_dialog.h"
#include "windows/level/movie_settings_file.h"

namespace {

// Turns gadget reports, keys, idle moments and timer messages into changes of the chosen movie.
// movies_dialog_handler passes reports to command and keys to key, and from there small functions
// copy the movie's settings, alter the fields concerned and hand the copy on to be stored. Slider
// moves take a longer way: slider_moved asks for an idle message, whose handling calls
// sliders_write, while apply_timer spaces the writes. Unwritten slider values live in the gadgets
// alone, so movies_dialog_apply_pending has to run before another movie is chosen. New, rename and
// cleanup go through the locked-change module, with their arguments kept in two static records.
constexpr uint32_t kTextSettings = 0x100046, kTextPassword = 0x100044, kTextNoRename = 0x100030,
                   kTextAskDelete = 0x20000C, kTextAskCleanup = 0x200014,
                   kTextRatesFirst = 37377,
                   kTextWidthsFirst = 37505, kTextHeightsFirst = 37553;
constexpr uint32_t kHelpTopic = 0x10080016;
constexpr uint32_t kOpenFlag = 0x40000;
constexpr uint32_t kCleanupButtons[3] = {36879, 9, 0};
// In the order of the rate menu's own entries: rate_changed indexes this table with the number
// from field_menu_entry, so it must stay in step with the texts that movies_menu_texts lists.
constexpr uint32_t kRates[5] = {6137, 6144, 6400, 7671, 7680};
// The edit entries stand first in a field's menu, so a choice of 5 is the field's own entry 0.
constexpr uint32_t kEditEntries = 5;
constexpr uint32_t kAspectPresets = 15;  // the named field shapes
constexpr uint32_t kGammaExtra = 0x20;
constexpr uint32_t kKeyContext = 0x40000400;
constexpr uint32_t kHelpKey = 107;

bool is_open(const MoviesDialog* d) { return movies_dialog_is_open(d); }

// The starting point of a change: a caller alters the fields it is about and stores the rest as
// the movie holds them. The preset stays 0 from the initializer, and rename_run is the one place
// here that sets it.
MovieSettings settings_of(const MovieRecord* m) {
  MovieSettings s{};
  s.frame_rate = m->frame_rate;
  s.aspect = m->aspect;
  s.width = m->width;
  s.height = m->height;
  std::memcpy(s.render, m->render, 4);
  s.version3 = m->version[3];
  return s;
}

// Trailing blanks and tabs cut from the name field (redrawn when any were).
void name_trim(MoviesDialog* d) {
  size_t n = std::strlen(d->name);
  const size_t before = n;
  while (n && (d->name[n - 1] == ' ' || d->name[n - 1] == '\t')) --n;
  d->name[n] = 0;
  if (n != before && d->built) input_update(&d->name_field);
}

// Sets a mark in the name field's flags and redraws it: callers pass 1 for an empty name and 2 for
// a name already in use. The bits are added to those present and not cleared here.
void name_flag(MoviesDialog* d, uint32_t kind) {
  if (!d->built) return;
  d->name_field.input_flags |= uint64_t(kind) << 29;
  input_update(&d->name_field);
}

// The whole buffer is zeroed, not just its first byte, so no part of the typed password stays
// behind in the dialog. An already empty field returns early and is not redrawn.
void password_empty(MoviesDialog* d) {
  if (!d->link.password[0]) return;
  std::memset(d->link.password, 0, sizeof d->link.password);
  if (d->built) input_update(&d->password_field);
}

void monitor_close(MoviesDialog* d) {
  if (d->monitor_window) display_settings_close_if_open(d->monitor_window);
}

void chosen(MoviesDialog* d, int32_t open) {
  if (d->movie_chosen) d->movie_chosen(d, open);
}

// A change that waited for the database lock is over: the fields show what the movie holds,
// also when the wait was cancelled and they still held the values typed.
void change_over(void* data) {
  auto* d = static_cast<MoviesDialog*>(data);
  // The wait can outlast the dialog, so its being open is checked before it is refreshed.
  if (is_open(d)) movies_dialog_refresh(d);
}

// The settings into the movie, waiting for the database lock in steps when another station
// holds it.
void settings_store(MoviesDialog* d, const char* owners, const char* readers, const char* disabled,
                    const MovieSettings& s) {
  movie_settings_change(d->movie, owners, readers, disabled, s, &d->window, change_over, d);
}

// The sliders' values into the movie, with its own rate, size and options.
void sliders_write(MoviesDialog* d) {
  // The guard comes before the values are read: when it refuses, it refreshes the dialog and
  // nothing is stored.
  if (!d->movie || movies_dialog_change_guard(d) != STATUS_OK) return;
  MovieSettings s = settings_of(d->movie);
  // The aspect slider counts from 100, so position 33 stands for an aspect of 133;
  // aspect_menu_answer subtracts the same 100.
  s.aspect = d->aspect_value.position + 100;
  // Bytes 0, 2 and 3 come from sliders. Byte 1 holds the option bits of options_changed and keeps
  // the movie's value from settings_of.
  s.render[0] = uint8_t(d->finish_values[kSliderSharpness].position);
  s.render[2] = uint8_t(d->finish_values[kSliderUnfocus].position);
  s.render[3] = uint8_t(d->finish_values[kSliderNoise].position);
  s.version3 = uint8_t(d->finish_values[kSliderInterlace].position);
  settings_store(d, nullptr, nullptr, nullptr, s);
}

// A move of a slider: written at the next idle moment, then at most once a timer period.
void slider_moved(MoviesDialog* d) {
  // A linked timer means that a write was asked for less than a period ago. The move is just
  // noted, and the end of the timer asks for another idle message, so the last position of a drag
  // is still written.
  if (d->apply_timer.link != nullptr) {
    d->apply_pending = true;
    return;
  }
  // The first move leaves apply_pending false, because the idle message requested here writes it.
  // The flag stands for moves made after that, while the timer runs.
  d->apply_pending = false;
  timer_start(&d->apply_timer);
  window_add_polled(&d->window);
}

void question_ask(MoviesDialog* d, uint32_t text_id, const uint32_t* buttons,
                  MessageCallback completion) {
  MessageRequest* q = message_request_new();
  if (!q) return;
  q->text_id = text_id;
  q->flags = MESSAGE_ICON_WARNING;
  q->button_ids = buttons;
  q->completion = completion;
  // The answer gets the movie by its id and not by pointer, as the movie may be gone by the time
  // the user replies. The movie is read without a test here, so callers pass the change guard
  // first, which refuses when there is none.
  q->values[0] = int32_t(d->movie->id);
  q->data = d;
  q->parent = &d->window;
  if (message_open(q, 0) != STATUS_OK) {
    // The completion is replaced before the close so that closing a question that never opened
    // cannot run the real answer.
    q->completion = message_no_reply;
    message_window_close(q, 0);
    return;
  }
  message_list_link(q, &d->questions);
  display_bell();
}

// An empty name is marked in the field but still handed to movie_create, which decides what
// becomes of it. The change guard is not asked, since no existing movie is altered.
void create_run(MoviesDialog* d) {
  name_trim(d);
  if (!d->name[0]) name_flag(d, 1);
  const Status s = movie_create(d->name, d->link.password, d->movie, int32_t(d->new_value.choice));
  if (s == STATUS_EXISTS) name_flag(d, 2);
}

// Checks access, then the name, and works out the password and preset from the entry chosen on the
// Rename button. Entry 0 is the plain rename, entry 1 gives an empty password, and from 2 on the
// entry selects a preset.
void rename_run(MoviesDialog* d, bool alternative) {
  if (movies_dialog_change_guard(d) != STATUS_OK) return;
  name_trim(d);
  if (!d->name[0]) {
    name_flag(d, 1);
    message_show(kTextNoRename);
    return;
  }
  uint32_t choice = d->rename_value.choice;
  // The alternative click turns the plain rename into entry 1; an entry picked explicitly is left
  // as it is.
  if (choice == 0 && alternative) choice = 1;
  // An empty password given with the name clears the movie's password.
  const char* password = choice == 1 ? "" : d->link.password;
  MovieSettings s = settings_of(d->movie);
  // Entry 2 gives preset 1 and entry 3 gives preset 2, while 0 and 1 give preset 0, the same as an
  // ordinary settings change.
  s.preset = choice >= 2 ? choice - 1 : 0;
  const Status status = movie_rename(d->movie, d->name, password, nullptr, nullptr, nullptr, s);
  if (status == STATUS_EXISTS) name_flag(d, 2);
  if (!password[0]) password_empty(d);
}

// "New" and "Rename", kept to be run again after a wait for the database lock, with the name the
// field held when they were clicked.
struct MoviesChange {
  LockedChange change;
  MoviesDialog* dialog;
  bool rename;
  bool alternative;
  char name[kMoviesTextBytes];
};

// One record serves every new and rename, so it must not be refilled while a change still waits;
// movies_change tests that first.
MoviesChange g_movies_change;

void movies_change_run(LockedChange* change) {
  const auto* c = static_cast<const MoviesChange*>(change->data);
  MoviesDialog* d = c->dialog;
  // A refresh during the wait may have put another name into the field, and create_run and
  // rename_run both read it from there. The clicked name is therefore put back before either runs.
  if (std::strcmp(d->name, c->name) != 0) {
    text_copy_chars(c->name, d->name, sizeof d->name);
    if (d->built) input_update(&d->name_field);
  }
  if (c->rename) rename_run(d, c->alternative);
  else create_run(d);
}

void movies_change(MoviesDialog* d, bool rename, bool alternative) {
  // A click during a wait is dropped, because filling the static record now would alter the change
  // that is waiting.
  if (locked_change_waiting()) return;
  MoviesChange* c = &g_movies_change;
  c->change = {movies_change_run, nullptr, c, &d->window};
  c->dialog = d;
  c->rename = rename;
  c->alternative = alternative;
  text_copy_chars(d->name, c->name, sizeof c->name);
  locked_change_start(&c->change);
}

void create(MoviesDialog* d) { movies_change(d, false, false); }

void rename(MoviesDialog* d, bool alternative) { movies_change(d, true, alternative); }

// A delete or cleanup of a movie the user confirmed, by the movie's id.
struct MovieIdChange {
  LockedChange change;
  Status (*operation)(uint32_t id);
  uint32_t id;
};

MovieIdChange g_movie_id_change;

void movie_id_change_run(LockedChange* change) {
  const auto* c = static_cast<const MovieIdChange*>(change->data);
  c->operation(c->id);
}

// An edit of a number field ended with Esc: nothing is stored and the fields show the movie's
// own values again. Answers whether it was.
bool edit_cancelled(MoviesDialog* d, InputGadget* in) {
  // Both flags must be set: an edit that ended without a cancel falls through to the caller, which
  // stores it. The flags are cleared so that the same Esc is not answered twice.
  if ((in->input_flags & (INPUT_ENDED | INPUT_CANCELLED)) != (INPUT_ENDED | INPUT_CANCELLED)) return false;
  in->input_flags &= ~(INPUT_ENDED | INPUT_CANCELLED);
  movies_dialog_refresh(d);
  return true;
}

// Takes the new rate from one of two sources, a menu entry or a finished edit. The order of the
// tests matters: a cancelled edit also carries INPUT_ENDED, so edit_cancelled has to come before
// the plain test for it.
void rate_changed(MoviesDialog* d) {
  uint32_t rate = 0;
  const int32_t entry = field_menu_entry(&d->rate_field);
  if (entry >= 0 && entry < 5) {
    rate = kRates[entry];
  } else if (edit_cancelled(d, &d->rate_field)) {
    return;
  } else if (d->rate_field.input_flags & INPUT_ENDED) {
    d->rate_field.input_flags &= ~INPUT_ENDED;
    // Text that cannot be read gives 0, which means below that the movie keeps its rate; the
    // refresh at the end then replaces the bad text.
    if (text_to_fixed(d->rate_text, &rate) != STATUS_OK) rate = 0;
  } else {
    return;
  }
  if (movies_dialog_change_guard(d) != STATUS_OK) return;
  MovieSettings s = settings_of(d->movie);
  if (rate) s.frame_rate = rate;
  settings_store(d, nullptr, nullptr, nullptr, s);
  movies_dialog_refresh(d);
}

// A menu entry or a finished edit changes one dimension, but both are stored, and the aspect is
// worked out anew from the pair. The menu's size goes into the number value first, so from there
// on both ways are the same.
void size_changed(MoviesDialog* d, bool height) {
  InputGadget* in = height ? &d->height_field : &d->width_field;
  NumberValue* v = height ? &d->height_value : &d->width_value;
  uint32_t size = 0;
  const int32_t entry = field_menu_entry(in);
  if (entry >= 0) {
    if (!field_menu_size(entry, height, &size)) return;
    v->magnitude = size;
  } else if (edit_cancelled(d, in)) {
    return;
  } else if (in->input_flags & INPUT_ENDED) {
    in->input_flags &= ~INPUT_ENDED;
  } else {
    return;
  }
  // A frame of no width or height is no picture format: the movie keeps its size and the
  // fields show it again, as after a refused change.
  if (v->magnitude == 0) {
    movies_dialog_refresh(d);
    return;
  }
  if (movies_dialog_change_guard(d) != STATUS_OK) return;
  MovieSettings s = settings_of(d->movie);
  s.width = int32_t(d->width_value.magnitude);
  s.height = int32_t(d->height_value.magnitude);
  s.aspect = movies_dialog_aspect_from_size(d, d->movie->aspect);
  settings_store(d, nullptr, nullptr, nullptr, s);
}

void options_changed(MoviesDialog* d, uint32_t command) {
  if (movies_dialog_change_guard(d) != STATUS_OK) return;
  MovieSettings s = settings_of(d->movie);
  // Bit 0 of render[1] follows the button directly and is touched only where the database has the
  // user lists; without them the settings are stored unchanged.
  if (command == kMoviesReadersSave && d->exists_lists) {
    s.render[1] = uint8_t((s.render[1] & ~1u) | (d->readers_save_value.choice & 1));
  }
  if (command == kMoviesMarker) {
    // Bit 1 is the inverse of the marker button. With render[1] at 3, a choice of 1 clears the bit
    // and leaves 1; with render[1] at 1, a choice of 0 sets it and gives 3.
    s.render[1] = uint8_t((s.render[1] & ~2u) | (d->marker_value.choice & 1 ? 0 : 2));
  }
  settings_store(d, nullptr, nullptr, nullptr, s);
}

// Works on a copy of the movie's gamma record in which just the kGammaExtra flag is set from the
// button, so the movie itself changes only through movie_gamma_change.
void gamma_changed(MoviesDialog* d) {
  if (movies_dialog_change_guard(d) != STATUS_OK) return;
  GammaRecord g{};
  gamma_record_copy(&d->movie->gamma, &g);
  g.block = nullptr;
  if (d->gamma_value.choice & 1) g.flags |= kGammaExtra;
  else g.flags &= ~kGammaExtra;
  movie_gamma_change(d->movie, &g, &d->window, change_over, d);
}

void setup_open(MoviesDialog* d) {
  if (movies_dialog_change_guard(d) != STATUS_OK) return;
  // The dialog has one place for a monitor window, so the former one is closed before that place
  // is given to the new one.
  monitor_close(d);
  display_settings_open(nullptr, &d->window, &d->monitor_window, d->movie, 0, 0);
}

void values_load(MoviesDialog* d) {
  if (movies_dialog_change_guard(d) != STATUS_OK) return;
  FileRequest* r = &d->settings_request;
  // Loading and saving share one request. An open selector is closed before the request is
  // initialized, as its pointer would be lost otherwise.
  if (r->selector) file_request_close(r, 0);
  file_request_init(r);
  r->parent = &d->window;
  movie_settings_load_request(r, d);
}

void values_save(MoviesDialog* d) {
  // Saving leaves the movie as it is, so having a movie is enough and the change guard is not
  // asked.
  if (!d->movie) return;
  FileRequest* r = &d->settings_request;
  if (r->selector) file_request_close(r, 0);
  file_request_init(r);
  movie_settings_save_request(d->movie, r, &d->window);
}

// The aspect chosen in the field-shape menu, taken by whatever command comes next.
bool aspect_menu_answer(MoviesDialog* d) {
  if (!d->aspect_menu_waiting) return false;
  d->aspect_menu_waiting = false;
  const uint32_t aspect = movies_aspect_popup_answer(&d->popup_menu, &d->aspect_slider);
  // A menu left without a preset still uses up the command: true keeps it from being run as
  // something else.
  if (!aspect) return true;
  d->aspect_value.position = aspect - 100;
  if (d->built) scroller_update(&d->aspect_slider);
  movies_dialog_refresh_aspect_label(d);
  // The preset is written like a drag of the slider, deferred and spaced by the timer.
  slider_moved(d);
  return true;
}

void aspect_menu_open(MoviesDialog* d, int32_t x, int32_t y) {
  // The flag is set only when the menu did open; otherwise the next command would be mistaken for
  // its answer.
  d->aspect_menu_waiting =
      movies_aspect_popup_open(&d->popup_menu, &d->aspect_slider, d->aspect_value.position + 100, x, y);
}

void collapse_set(MoviesDialog* d, bool collapsed) {
  d->link.collapsed = collapsed;
  // The gadget carries the kMoviesMore command only while the dialog is collapsed, and that
  // command always expands.
  d->more_value.value = collapsed ? kMoviesMore : 0;
  movies_dialog_layout(d);
  grab_end_request();
}

// Runs the command named in the message's first word, with the chosen value in the second. The
// return value is 0 except for OK, which answers kMoviesCloseAnswer to have the dialog closed.
int command(MoviesDialog* d, MessageRecord* m) {
  // The choice buttons answer their chosen entry in the value word; their value records tell
  // them apart.
  const void* reporter = payload_pointer(m, 8);
  uint32_t id = payload_u32(m, 0);
  if (reporter == &d->new_value) id = kMoviesNew;
  else if (reporter == &d->rename_value) id = kMoviesRename;
  // Comes before the switch because an open aspect menu claims the next report, whatever its id.
  if (aspect_menu_answer(d)) return 0;
  switch (id) {
    case kMoviesList:
      if (d->list.list_flags & LIST_MENU_REQUESTED) return 0;
      // The order matters: slider values are written while d->movie is still the old movie and its
      // typed password still satisfies the guard. The choice changes after that, and the password
      // is emptied last so that it is not tried on the new movie.
      movies_dialog_apply_pending(d);
      monitor_close(d);
      d->list_value.choice = payload_u32(m, 4);
      movies_dialog_refresh(d);
      password_empty(d);
      chosen(d, (m->flags & kOpenFlag) ? 1 : 0);
      return 0;
    case kMoviesOwners:
    case kMoviesReaders:
    case kMoviesDisabled: {
      InputGadget* in = id == kMoviesOwners ? &d->owners_field
                        : id == kMoviesReaders ? &d->readers_field : &d->disabled_field;
      if (!(in->input_flags & INPUT_ENDED)) return 0;
      in->input_flags &= ~INPUT_ENDED;
      // The three command ids must follow one another in the order owners, readers, disabled,
      // since their distance from the first becomes the list number 0, 1 or 2.
      movies_dialog_user_list_set(d, d->movie, int32_t(id - kMoviesOwners));
      return 0;
    }
    case kMoviesNew:
      create(d);
      return 0;
    case kMoviesDelete:
      if (movies_dialog_change_guard(d) != STATUS_OK) return 0;
      question_ask(d, kTextAskDelete, d->delete_buttons, d->delete_answer);
      return 0;
    case kMoviesRename:
      rename(d, keymap_lookup_buttons(m->flags, 0x100) == action_by_name("alt_menu1"));
      return 0;
    case kMoviesCleanup:
      if (movies_dialog_change_guard(d) != STATUS_OK) return 0;
      question_ask(d, kTextAskCleanup, kCleanupButtons, movie_cleanup_answer);
      return 0;
    case kMoviesOk:
      movies_dialog_apply_pending(d);
      return kMoviesCloseAnswer;
    case kMoviesRate:
      rate_changed(d);
      return 0;
    case kMoviesAspect:
      if (d->aspect_slider.scroll_flags & SCROLL_MENU_REQUESTED) {
        d->aspect_slider.scroll_flags &= ~SCROLL_MENU_REQUESTED;
        aspect_menu_open(d, m->x, m->y);
        return 0;
      }
      movies_dialog_refresh_aspect_label(d);
      slider_moved(d);
      return 0;
    case kMoviesWidth:
    case kMoviesHeight:
      size_changed(d, id == kMoviesHeight);
      return 0;
    case kMoviesSharpness:
    case kMoviesUnfocus:
    case kMoviesNoise:
    case kMoviesInterlace:
      slider_moved(d);
      return 0;
    case kMoviesGamma:
      gamma_changed(d);
      return 0;
    case kMoviesSetup:
      setup_open(d);
      return 0;
    case kMoviesReadersSave:
    case kMoviesMarker:
      options_changed(d, id);
      return 0;
    case kMoviesLoad:
      values_load(d);
      return 0;
    case kMoviesSave:
      values_save(d);
      return 0;
    case kMoviesMore:
      collapse_set(d, false);
      return 0;
    case kMoviesHelp:
      hook_help_show(kHelpTopic);
      return 0;
    default:
      return 0;
  }
}

// The help, ok and close keys act on release, and only after a press that this dialog saw. The
// other keys act on press, and whatever is not known here goes to the default handler.
int key(MoviesDialog* d, MessageRecord* m) {
  KeyPayload* k = key_payload(m);
  // MF_OFF is taken out of the flags so that a release finds the same action as its press.
  KeyInput input{k->key_code, k->ascii, 0, m->flags & ~MF_OFF};
  const uint32_t action = keymap_lookup(input, kKeyContext);
  const bool help = k->key_code == kHelpKey || action == action_by_name("help");
  const bool ok = action == action_by_name("ok") || action == action_by_name("main_scenes");
  const bool close = action == action_by_name("close");
  if (help || ok || close) {
    if (!(m->flags & MF_OFF)) {
      d->armed = true;
      return 0;
    }
    // A release without a press seen here, such as that of a key already held when the dialog came
    // up, does nothing.
    if (!d->armed) return 0;
    d->armed = false;
    if (help) {
      hook_help_show(kHelpTopic);
    } else if (ok) {
      movies_dialog_apply_pending(d);
      monitor_close(d);
      movies_dialog_refresh(d);
      password_empty(d);
      chosen(d, 1);
    } else {
      movies_dialog_apply_pending(d);
      return kMoviesCloseAnswer;
    }
    return 0;
  }
  if (m->flags & MF_OFF) return window_default_handler(m);
  if (action == action_by_name("main_show")) {
    collapse_set(d, !d->link.collapsed);
    return 0;
  }
  if (action == action_by_name("main_hide")) {
    if (!d->link.collapsed) collapse_set(d, true);
    return 0;
  }
  return window_default_handler(m);
}

}  // namespace

void movies_dialog_refresh_aspect_label(MoviesDialog* d) {
  char name[40];
  field_aspect_name(d->aspect_value.position + 100, name, sizeof name);
  // Copies as many bytes as the target has, so aspect_name must not be larger than the 40-byte
  // buffer.
  std::memcpy(d->aspect_name, name, sizeof d->aspect_name);
  FormatItem item = format_text(d->aspect_name, true);
  text_format(message_text_or_empty(36884), &item, d->aspect_label, sizeof d->aspect_label, 0);
  if (d->built && is_open(d)) label_update(&d->labels[kLabelAspect]);
}

// Fills the popup with the preset names, marks the current one and opens it at the given place.
// Returns false when the popup has no value record or cannot be opened, and the slider is then not
// marked as served.
bool movies_aspect_popup_open(ButtonGadget* popup, ScrollerGadget* slider, uint32_t current, int32_t x, int32_t y) {
  // Static because the popup's value keeps pointing at these texts while the menu is open. Opening
  // another aspect menu rewrites them.
  static char names[kAspectPresets][40];
  static const char* texts[kAspectPresets + 1];
  auto* value = static_cast<GadgetValue*>(popup->gadget.value);
  if (!value) return false;
  // Past the last preset, so an aspect that matches none is left unmarked, and
  // movies_aspect_popup_answer gives 0 if the choice stays there.
  uint32_t marked = 99;
  for (uint32_t i = 0; i < kAspectPresets; ++i) {
    const uint32_t aspect = field_aspect_preset(i);
    field_aspect_name(aspect, names[i], sizeof names[i]);
    texts[i] = names[i];
    if (aspect == current) marked = i;
  }
  texts[kAspectPresets] = nullptr;
  value->source_kind = VALUE_ARRAY_RAW;
  value->source = texts;
  value->choice = marked;
  popup->disabled_entries = 0;
  if (choice_button_reinit(popup, x, y) != STATUS_OK) return false;
  slider->scroll_flags |= SCROLL_MENU_SERVED;
  return true;
}

uint32_t movies_aspect_popup_answer(ButtonGadget* popup, ScrollerGadget* slider) {
  slider->scroll_flags &= ~SCROLL_MENU_SERVED;
  const auto* value = static_cast<const GadgetValue*>(popup->gadget.value);
  return value && value->choice < kAspectPresets ? field_aspect_preset(value->choice) : 0;
}

// Gives the field's own menu entry, or -1 when there was none, and uses up the flag so that one
// choice is taken once. With five edit entries in front, choice 7 becomes entry 2 and choice 4
// becomes -1.
int32_t field_menu_entry(InputGadget* in) {
  if (!(in->input_flags & INPUT_OWNER_ITEM)) return -1;
  in->input_flags &= ~INPUT_OWNER_ITEM;
  GadgetRecord* popup = in->gadget.window ? in->gadget.window->popup_menu : nullptr;
  if (!popup || !popup->value) return -1;
  const int32_t chosen = int32_t(static_cast<GadgetValue*>(popup->value)->choice);
  return chosen >= int32_t(kEditEntries) ? chosen - int32_t(kEditEntries) : -1;
}

bool field_menu_size(int32_t entry, bool height, uint32_t* size) {
  uint32_t count = 0;
  const int32_t* sizes = standard_frame_sizes(height ? 1 : 0, &count);
  // The table's first size is not in the menu, so entry 0 reads sizes[1]. With a count of 18,
  // entry 16 is the last one accepted. The size is left untouched on failure.
  if (entry < 0 || uint32_t(entry) + 1 >= count) return false;
  *size = uint32_t(sizes[entry + 1]);
  return true;
}

const char* const* movies_menu_texts(uint32_t command) {
  // The arrays have room for the edit entries, the field's own texts and the closing null: 5 + 5 +
  // 1 for the rates, 5 + 17 + 1 for the widths and 5 + 13 + 1 for the heights. A higher count
  // below needs a larger array.
  static const char* rates[kEditEntries + 6];
  static const char* widths[kEditEntries + 18];
  static const char* heights[kEditEntries + 14];
  const char** list = command == kMoviesRate ? rates : command == kMoviesWidth ? widths : heights;
  const uint32_t first = command == kMoviesRate ? kTextRatesFirst
                         : command == kMoviesWidth ? kTextWidthsFirst : kTextHeightsFirst;
  const uint32_t count = command == kMoviesRate ? 5 : command == kMoviesWidth ? 17 : 13;
  edit_menu_texts(list);
  // The menu texts have every second message number, so width entry 3 is text 37505 + 6 = 37511.
  for (uint32_t i = 0; i < count; ++i) list[kEditEntries + i] = message_text_or_empty(first + 2 * i);
  list[kEditEntries + count] = nullptr;
  return list;
}

uint32_t movies_dialog_list_fields(const MoviesDialog* d) {
  return (d->exists_owners ? kListFieldOwners : 0) | (d->exists_lists ? kListFieldReaders | kListFieldDisabled : 0);
}

// Refuses without a movie, without the right to its settings, or when the movie has a password
// that the typed one does not match. Except for the missing movie, a refusal shows its message and
// refreshes the dialog, which drops the values the user had set, so callers can simply return.
Status movies_dialog_change_guard(MoviesDialog* d) {
  MovieRecord* movie = d->movie;
  if (!movie) return STATUS_DENIED;
  if (object_access_check(movie, kAccessSettings) != STATUS_OK) {
    message_show_once(kTextSettings, &d->settings_messages, &d->window);
    movies_dialog_refresh(d);
    return STATUS_DENIED;
  }
  if (movie->password && movie->password[0] && !password_matches(movie->password, d->link.password)) {
    message_show_once(kTextPassword, &d->link.password_messages, &d->window);
    movies_dialog_refresh(d);
    return STATUS_DENIED;
  }
  return STATUS_OK;
}

// The guard looks at d->movie while the list goes into the movie given, so the two have to be the
// same. The two lists not concerned are passed as null, and the settings go along unchanged.
void movies_dialog_user_list_set(MoviesDialog* d, MovieRecord* movie, int32_t which) {
  if (!movie || movies_dialog_change_guard(d) != STATUS_OK) return;
  const char* typed = which == 0 ? d->owners : which == 1 ? d->readers : d->disabled;
  text_encode(typed, d->stored_list, kMoviesListBytes);
  const char* list = d->stored_list;
  while (*list == ' ' || *list == '\t') ++list;
  movie_settings_change(movie, which == 0 ? list : nullptr, which == 1 ? list : nullptr,
                        which == 2 ? list : nullptr, settings_of(movie), &d->window, change_over, d);
}

void movies_dialog_apply_pending(MoviesDialog* d) {
  // A write is due in two cases: a move noted while the timer runs, or an idle message asked for
  // and not yet come, seen by the window's list kind. The second covers a first move, which leaves
  // apply_pending false.
  const bool timer_runs = d->apply_timer.link != nullptr;
  if (!((timer_runs && d->apply_pending) || d->window.list_kind == 2)) return;
  d->apply_pending = false;
  sliders_write(d);
  timer_stop(&d->apply_timer);
  window_add(&d->window);
}

void movies_dialog_movies_changed(MovieWatcher* watcher, MovieRecord* movie, int32_t code) {
  auto* d = reinterpret_cast<MoviesDialog*>(watcher->word);
  if (code == kMovieScenesChanged || code == kMovieDeviceChanged || code == 6 || code == 7) return;
  d->list_value.source = movie_list_head();
  // Remembered before the current movie is looked up, so that the lookup can settle on the new
  // movie. If none is found, the typed password belongs to no movie any more and is emptied.
  if (code == kMovieCreated && movie) d->remembered_id = movie->id;
  if (movies_dialog_find_current(d) != STATUS_OK) password_empty(d);
  movies_dialog_refresh(d);
  chosen(d, 0);
}

void movie_id_change_start(Status (*operation)(uint32_t id), uint32_t id, WindowRecord* parent) {
  if (locked_change_waiting()) {
    // Another change waits for the lock: this one is tried once, and told busy when it is taken.
    operation(id);
    return;
  }
  MovieIdChange* c = &g_movie_id_change;
  c->change = {movie_id_change_run, nullptr, c, parent};
  c->operation = operation;
  c->id = id;
  locked_change_start(&c->change);
}

void movie_cleanup_answer(MessageRequest* q, int32_t answer) {
  // Answer 1 confirms, and other answers leave the movie alone. The id is the one question_ask
  // stored in the first value.
  if (answer == 1) movie_id_change_start(movie_cleanup, uint32_t(q->values[0]), q->parent);
}

int movies_dialog_handler(MessageRecord* m) {
  auto* d = reinterpret_cast<MoviesDialog*>(m->target);
  switch (m->code) {
    case MSG_CHANGED:
      return command(d, m);
    case MSG_KEY:
      return key(d, m);
    case MESSAGE_RESIZED:
      movies_dialog_layout(d);
      return 0;
    case MSG_IDLE:
      // The window leaves the polled state before the write, so one request gives one write. Moves
      // noted so far are covered by it, as the sliders are read at this moment.
      window_add(&d->window);
      d->apply_pending = false;
      if (d->movie) sliders_write(d);
      return 0;
    case MSG_TIMER_STEP:
    case MSG_TIMER_END:
      timer_stop(&d->apply_timer);
      // Moves made during the period get their idle message now. The timer is stopped already, so
      // a further move starts a new period.
      if (d->apply_pending) window_add_polled(&d->window);
      return 0;
    case MSG_CLOSE:
      movies_dialog_apply_pending(d);
      return kMoviesCloseAnswer;
    case MSG_CLOSE_REQUEST:
      return kMoviesCloseAnswer;
    case MSG_REBUILD:
      // The same message takes the dialog down and sets it up again: with MF_OFF it closes,
      // without it it builds.
      if (m->flags & MF_OFF) {
        movies_dialog_close(d, -1);
      } else {
        movies_dialog_build(d, -1);
      }
      return 0;
    default:
      return window_default_handler(m);
  }
}
