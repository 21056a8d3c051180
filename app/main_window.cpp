// The main window: opening, buttons and layout, the handler, the quit sequence with its
// questions, and the first-run dialogue.
#include "app/main_window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/layout_record.h"
#include "app/quit_signal.h"
#include "app/playlist_opening.h"
#include "display/display_state.h"
#include "display/draw_target.h"
#include "display/top_window.h"
#include "files/file_batch.h"
#include "files/message_texts.h"
#include "files/user_config.h"
#include "foundation/charmap.h"
#include "foundation/data_tree.h"
#include "foundation/fault_signals.h"
#include "foundation/key_map.h"
#include "foundation/log.h"
#include "foundation/text_string.h"
#include "foundation/version.h"
#include "gui/gadget_services.h"
#include "gui/message_codes.h"
#include "gui/theme.h"
#include "gui/window_list.h"
#include "gui/window_paint.h"
#include "player/playback_counter.h"
#include "player/playlist_render.h"
#include "player/playlist_window_ops.h"
#include "player/print_heading.h"
#include "scene/current_movie.h"
#include "scene/locked_change.h"
#include "scene/lock_registry.h"
#include "scene/movie_contents.h"
#include "scene/movie_list.h"
#include "scene/movie_ops.h"
#include "scene/scene_files.h"
#include "scene/scene_life.h"
#include "scene/scene_notify.h"
#include "scene/scene_record.h"
#include "scene/xsheet_ops.h"
#include "windows/level/shared_level_notice.h"
#include "windows/level/save_reminder.h"
#include "windows/level/scene_picker.h"
#include "windows/level/scene_picker_window.h"
#include "windows/level/scene_thumbnail.h"
#include "windows/level/xsheet_window_hooks.h"
#include "windows/xsheet/xsheet_dialogs.h"
#include "windows/xsheet/xsheet_window.h"
#include "windows/message/message_window.h"

namespace {

int32_t g_restart_mode = 0;

constexpr uint32_t kKeyContext = 0x40000500;
constexpr uint32_t kActionCloseKey = 0x40A;
constexpr uint32_t kActionMainFirst = 0x40000000, kActionMainLast = 0x40000004;
constexpr int64_t kRefreshSeconds = 60;
// The lock registry is looked at every few seconds between the refreshes: a station learns that
// another user works on a scene it changes soon after that user began, not a minute later when
// either may have saved over the other. When nothing changed the look reads four bytes.
constexpr int64_t kRegistrySeconds = 2;

// Texts of the main window.
constexpr uint32_t kTitleText = 0x8000;
constexpr uint32_t kWriteErrorText = 0x100076;
constexpr uint32_t kNoMovieText = 0x100078;
constexpr uint32_t kSavingText = 0x20002A;
constexpr uint32_t kUnsavedText = 0x20002E;
constexpr uint32_t kExternalText = 0x200030;
constexpr uint32_t kFirstRunText = 0x20003E;
constexpr uint32_t kUnnamedMovieText = 32;
constexpr uint32_t kOpenForWritingFailedText = 0x10000A, kFileWriteErrorText = 0x10000E;
constexpr uint32_t kUpdateFailedText = 0x10007E;
constexpr uint32_t kUpdateFoundText = 0x200052, kUpdateOtherVersionText = 0x200054;
constexpr uint32_t kUpdateFinishedText = 0x200056;
constexpr uint32_t kUpdateMissingText = 0x200058, kUpdateMismatchText = 0x20005A;
constexpr Status kUpdateOtherVersion = 4;

const uint32_t kQuitButtons[] = {0x800B, 0x800D, 0x800F, 0x8011, 9, 0};
const uint32_t* const kExternalButtons = kQuitButtons + 2;
const uint32_t kFirstRunButtons[] = {13, 1, 0};
const uint32_t kRenderRunningButtons[] = {1, 9, 0};
const uint32_t kUpdateButtons[] = {0x8013, 9, 0};

// The buttons: text id (0 the movie's name), activation value, constructor, action code.
struct ButtonPlan {
  uint32_t text;
  uint32_t value;
  ButtonConstructor make;
  uint32_t action;
};
const ButtonPlan kPlan[kMainButtons] = {
    {0, 1, button_init, 0x40000000},       {0x8001, 2, button_edit_init, 0x40000001},
    {0x8003, 3, button_edit_init, 0x40000002}, {0x8005, 5, button_init, 0x40000003},
    {0x8007, 4, button_help_init, 0x40000004}, {0x8009, 6, button_exit_init, kActionCloseKey},
};

// The one main window of the run, for the exception hook.
MainWindow* g_main = nullptr;
MessageRequest* g_fault_messages = nullptr;

MainWindow* main_of(WindowRecord* window) { return reinterpret_cast<MainWindow*>(window); }

uint8_t text_kind(uint32_t id) { return (id & 1) ? VALUE_TEXT_RAW : VALUE_TEXT; }

void buttons_release(MainWindow* w) {
  if (!w->built) return;
  for (ButtonGadget& b : w->buttons) button_release(&b);
  w->window.gadgets = nullptr;
  w->window.focus_gadget = nullptr;
  w->built = false;
}

void buttons_build(MainWindow* w) {
  MovieRecord* movie = current_movie_get();
  if (movie && movie->name) text_copy_chars(movie->name, w->movie_name, sizeof w->movie_name);
  else w->movie_name[0] = 0;
  for (int i = 0; i < kMainButtons; ++i) {
    const ButtonPlan& plan = kPlan[i];
    if (plan.text) {
      w->values[i] = GadgetValue{plan.value, 0, text_kind(plan.text),
                                 message_text_or_empty(plan.text)};
    } else {
      w->values[i] = GadgetValue{plan.value, 0, VALUE_TEXT, w->movie_name};
    }
    ButtonGadget* b = plan.make(&w->buttons[i], &w->values[i], &w->window);
    b->gadget.action = plan.action;
    b->gadget.tip_text = plan.text ? plan.text : 0x100080F1;
    b->gadget.next = nullptr;
    b->gadget.flags |= GADGET_ACTIVE;
    gadgets_attach(&b->gadget, &w->window);
  }
  if (!movie) button_disable(&w->buttons[0]);
  w->built = true;
}

void title_set(MainWindow* w) {
  // The title's text is kept in the texts' own form: its escapes (the accented letters of a
  // translation) become the display's characters before the version is put behind it.
  char shown[sizeof w->title];
  text_display_encode(message_text_or_empty(kTitleText), shown, sizeof shown);
  std::snprintf(w->title, 49, "%s %s", shown, kVersion);
  w->window.title = w->title;
  if (w->window.flags & WINDOW_OPEN) x11_window_title_set(&w->window);
}

// A question of the main window, kept in its request list while it is open. Answers false when
// it could not be shown (the request is gone then).
bool ask_request(MainWindow* w, MessageRequest* q, uint32_t text_id, const uint32_t* buttons,
                 uint32_t flags, MessageCallback completion, FormatItem* arguments) {
  q->text_id = text_id;
  q->button_ids = buttons;
  q->flags = flags;
  q->completion = message_no_reply;
  q->data = w;
  q->arguments = arguments;
  q->parent = &w->window;
  if (message_open(q, 0) != STATUS_OK) {
    message_window_close(q, 0);
    return false;
  }
  q->completion = completion;
  message_list_link(q, &w->requests);
  display_bell();
  return true;
}

bool ask(MainWindow* w, uint32_t text_id, const uint32_t* buttons, uint32_t flags,
         MessageCallback completion, FormatItem* arguments) {
  MessageRequest* q = message_request_new();
  return q && ask_request(w, q, text_id, buttons, flags, completion, arguments);
}

const char* name_or_unknown(const char* name) { return name && name[0] ? name : "?"; }

FormatItem g_question_items[3];

// The x-sheet window that shows the scene, or none.
XsheetWindow* window_showing(const SceneRecord* scene) {
  for (XsheetWindow* x = xsheet_windows_first(); x; x = x->next)
    if (x->xsheet && x->xsheet->scene == scene) return x;
  return nullptr;
}

// Writes a scene during the quit; a failure tells the user and keeps the scene's mark, so the
// next quit asks about it again. A scene of no movie and no file of its own has nowhere to be
// written: that counts as a failure, never as a save that quietly drops the changes. Nor has a
// scene of a movie that lists it no more (another station deleted or moved its entry): written
// as it is, its file would be one that no entry names. Its x-sheet window's Save asks where it
// goes, and the quit stops there.
bool write_scene(SceneRecord* scene) {
  scene_movie_load(scene);
  const bool external = scene->flags & kSceneExternalFile;
  if (!external && scene->movie_number != 0 && scene->scene_number == 0) {
    if (XsheetWindow* x = window_showing(scene)) scene_save_or_render(x, 0);
    else message_show(kWriteErrorText);
    return false;
  }
  bool has_file = external || scene->movie_number != 0;
  const Status status = has_file ? scene_write(scene, nullptr, nullptr, kSceneWriteProgress) : STATUS_FAILED;
  if (status == STATUS_OK) {
    scene_set_modified(scene, 0);
    // The scene's entry (its change date) and thumbnails go into the movie's contents before the
    // program ends, as after the x-sheet's Save: written at once, since the steps of a stepped
    // rebuild would end with the program.
    if (!external) scene_saved_list_refresh(scene);
    return true;
  }
  // A scene another station saved meanwhile has been told about already.
  if (status != kSceneSavedElsewhere) message_show(kWriteErrorText);
  return false;
}

void unsaved_answer(MessageRequest* q, int32_t answer);
void external_answer(MessageRequest* q, int32_t answer);

// Asks about one modified scene; when the question cannot be shown the scene is written
// without asking (or, for an external scene, its mark cleared). Answers true when asked.
bool ask_unsaved(MainWindow* w, SceneRecord* scene) {
  MovieRecord* movie = scene->movie;
  text_copy_chars(name_or_unknown(movie ? movie->name : nullptr), w->asked_texts[0], 260);
  text_copy_chars(name_or_unknown(scene->name), w->asked_texts[1], 260);
  g_question_items[0] = format_text(w->asked_texts[0]);
  g_question_items[1] = format_text(w->asked_texts[1], true);
  scene_retain(scene);
  w->asking = scene;
  if (ask(w, kUnsavedText, kQuitButtons, MESSAGE_ICON_QUESTION, unsaved_answer, g_question_items))
    return true;
  w->asking = nullptr;
  write_scene(scene);
  scene_release(scene);
  return false;
}

// The external path in the question: decoded, and a long one shortened to "... " and its tail
// of whole characters of at most 34 bytes.
void external_path_text(const char* path, char* out) {
  char decoded[260];
  text_unescape(path ? path : "", decoded, 256, nullptr);
  size_t length = std::strlen(decoded);
  if (length < 40) {
    std::memcpy(out, decoded, length + 1);
    return;
  }
  size_t start = length - 34;
  while (start < length && (uint8_t(decoded[start]) & 0xC0) == 0x80) ++start;
  std::snprintf(out, 260, "... %s", decoded + start);
}

bool ask_external(MainWindow* w, SceneRecord* scene) {
  MovieRecord* movie = scene->movie;
  text_copy_chars(name_or_unknown(movie ? movie->name : nullptr), w->asked_texts[0], 260);
  text_copy_chars(name_or_unknown(scene->name), w->asked_texts[1], 260);
  external_path_text(scene->external.path, w->asked_texts[2]);
  g_question_items[0] = format_text(w->asked_texts[0]);
  g_question_items[1] = format_text(w->asked_texts[1]);
  g_question_items[2] = format_text(w->asked_texts[2], true);
  scene_retain(scene);
  w->asking = scene;
  if (ask(w, kExternalText, kExternalButtons, MESSAGE_ICON_QUESTION, external_answer,
          g_question_items))
    return true;
  w->asking = nullptr;
  scene_set_modified(scene, 0);
  scene_release(scene);
  return false;
}

bool scene_in_use(const SceneRecord& scene) {
  return scene.block && scene.reference_count > 0 && !(scene.flags & kSceneDestroying);
}

// Step 2 and 3 of the quit: answers true when the quit stops here: a question is now open, or a
// save of "Save All" failed and its message is shown.
bool ask_about_scenes(MainWindow* w) {
  for (NameNode* node = movie_list_head(); node; node = node->next) {
    MovieRecord* movie = movie_of(node);
    if (!movie) continue;
    for (SceneEntry* entry = movie->scenes; entry; entry = entry->next) {
      SceneRecord* scene = entry->scene;
      if (!scene || !(scene->flags & kSceneModified) || (scene->flags & kSceneExternalFile))
        continue;
      if (w->state & kMainSaveAll) {
        if (write_scene(scene)) continue;
        w->state &= ~kMainSaveAll;
        return true;
      }
      if (ask_unsaved(w, scene)) return true;
    }
  }
  // Every other scene still in use: scenes of external files, and new scenes that no movie
  // lists yet. A new scene is asked about like a movie's, never dropped without a word.
  for (SceneBlock* block = scene_blocks_first(); block; block = block->next) {
    for (SceneRecord& scene : block->records) {
      if (!scene_in_use(scene) || !(scene.flags & kSceneModified)) continue;
      if (scene.flags & kSceneExternalFile) {
        if (ask_external(w, &scene)) return true;
        continue;
      }
      if (w->state & kMainSaveAll) {
        if (write_scene(&scene)) continue;
        w->state &= ~kMainSaveAll;
        return true;
      }
      if (ask_unsaved(w, &scene)) return true;
    }
  }
  return false;
}

void render_running_answer(MessageRequest* q, int32_t answer) {
  MainWindow* w = static_cast<MainWindow*>(q->data);
  if (answer == 1) {
    w->state |= kMainQuitWhileSaving;
    main_window_close(w, 0);
  }
}

void unsaved_answer(MessageRequest* q, int32_t answer) {
  MainWindow* w = static_cast<MainWindow*>(q->data);
  SceneRecord* scene = w->asking;
  w->asking = nullptr;
  if (!scene) return;
  switch (answer) {
    case 1:
    case 2:
      // A save that failed ends the quit: the message that says so stays in view, where the
      // question asked again would cover it, and the scene keeps its changes.
      if (!write_scene(scene)) {
        scene_release(scene);
        return;
      }
      if (answer == 2) w->state |= kMainSaveAll;
      break;
    case 3:
      scene_set_modified(scene, 0);
      break;
    case 4:
      w->state |= kMainDiscardAll;
      scene_set_modified(scene, 0);
      break;
    default:
      scene_release(scene);
      return;
  }
  scene_release(scene);
  main_window_close(w, 0);
}

// A level window's question about work its close would lose is answered: "Close" goes on with
// the quit, which asks the next one.
void level_leave_answered(void* data, bool go_on) {
  if (go_on) main_window_close(static_cast<MainWindow*>(data), 0);
}

void external_answer(MessageRequest* q, int32_t answer) {
  MainWindow* w = static_cast<MainWindow*>(q->data);
  SceneRecord* scene = w->asking;
  w->asking = nullptr;
  if (!scene) return;
  if (answer == 1 || answer == 2) {
    if (answer == 2) w->state |= kMainDiscardAll;
    scene_set_modified(scene, 0);
    scene_release(scene);
    main_window_close(w, 0);
    return;
  }
  scene_release(scene);
}

// Closes every other window: a close request to each, and a window that stays is removed.
void close_all_windows() {
  for (uint32_t kind = 1; kind <= 2; ++kind) {
    while (WindowRecord* window = window_list_head(kind)) {
      MessageRecord m{};
      m.target = window;
      m.code = MSG_CLOSE_REQUEST;
      if (window->handler) window->handler(&m);
      if (window_list_head(kind) == window) window_remove(window);
    }
  }
}

bool notice(int32_t answer) { return answer < 0 || answer >= kMessagePausePressed; }

// The first run ends with its movie made, and the program restarts into the finished tree when
// restart_mode asks for it. A movie that cannot be made (the user has been told) takes the tree
// back and the main window stays with the message: the next start sets everything up again.
void first_run_finish(MainWindow* w) {
  if (movie_create(message_text_or_empty(kUnnamedMovieText), nullptr, nullptr, 0) != STATUS_OK) {
    data_tree_remove();
    g_restart_mode = 1;
    return;
  }
  main_window_close(w, 0);
}

// "Continue" restarts the program, which looks for the package again.
void no_update_answer(MessageRequest* q, int32_t answer) {
  if (notice(answer)) return;
  MainWindow* w = static_cast<MainWindow*>(q->data);
  if (answer != 1) {
    main_window_close(w, 0);
    return;
  }
  g_restart_mode = 2;
  first_run_finish(w);
}

FormatItem g_package_item[1];
char g_package_name[16];

// Answers false when the question could not even be allocated.
bool ask_no_update(MainWindow* w, Status check) {
  text_unescape("mupdate", g_package_name, sizeof g_package_name, nullptr);
  g_package_item[0] = format_text(g_package_name, true);
  MessageRequest* q = message_request_new();
  if (!q) return false;
  ask_request(w, q, check == kUpdateOtherVersion ? kUpdateMismatchText : kUpdateMissingText,
              kFirstRunButtons, MESSAGE_ICON_WARNING, no_update_answer, g_package_item);
  return true;
}

// The first run's answer to the package it found: installed or not, the program restarts.
void first_run_install_answer(MessageRequest* q, int32_t answer) {
  if (notice(answer)) return;
  MainWindow* w = static_cast<MainWindow*>(q->data);
  if (answer == 1) update_file_run(1, 0);
  g_restart_mode = 2;
  first_run_finish(w);
}

void first_run_answer(MessageRequest* q, int32_t answer) {
  if (notice(answer)) return;
  MainWindow* w = static_cast<MainWindow*>(q->data);
  if (answer != 1) {
    main_window_close(w, 0);
    return;
  }
  char buffer[kPathSize];
  Status made = data_tree_create(buffer, 0);
  if (made != STATUS_OK) {
    // A full or read-only disk: the user learns which folder or file could not be made, and the
    // part of the tree that was made goes again, so that it never counts as set up.
    message_show_name(made == STATUS_DENIED ? kOpenForWritingFailedText : kFileWriteErrorText, buffer);
    data_tree_remove();
    return;
  }
  data_tree_reset();
  Status check = update_file_run(0, 0);
  if (check == STATUS_OK) {
    // Even on the first run a package is installed only when the user says so.
    if (ask(w, kUpdateFoundText, kUpdateButtons, MESSAGE_ICON_WARNING, first_run_install_answer,
            nullptr))
      return;
  } else if (ask_no_update(w, check)) {
    return;
  }
  g_restart_mode = 2;
  first_run_finish(w);
}

// The registry's part of the refresh: other users' entries for the scenes this station changes,
// and their requests that this user quit.
void registry_refresh(MainWindow* w) {
  if (playback_busy(0) != STATUS_OK || !current_movie_get()) return;
  lock_registry_update();
  // The quit question of an earlier request was answered: another request may ask again.
  ExitRequestRecord& exit = w->exit_request;
  if (exit.question_open && !exit.quit.arguments) exit.question_open = 0;
  exit_requests_check(&exit);
}

void refresh(MainWindow* w) {
  if (playback_busy(0) != STATUS_OK) return;
  movie_list_load();
  MovieRecord* movie = current_movie_get();
  if (!movie) return;
  movie_refresh_open(movie);
  // The reminder's "Save as..." works through the scene picker: only while it is closed.
  if (!w->scene_picker.window) save_reminder_check(&w->scene_picker);
  registry_refresh(w);
}

// Another user's quit request was accepted (or its countdown ran out).
void exit_request_accepted(UserQuitRequest* quit, int32_t code) {
  auto* exit = reinterpret_cast<ExitRequestRecord*>(quit);
  exit->question_open = 0;
  MainWindow* w = static_cast<MainWindow*>(exit->owner_window);
  if (w) preferences_closed(&w->preferences.record, code);
}

// An opening that fails after the window was made takes it down again.
// The main window carries the program's clipboard and selection traffic while it is open: the
// clipboard, the primary selection and the printer dialog need a window on the display.
void clipboard_window_leave(MainWindow* w) {
  if (clipboard_window_get() == &w->window) clipboard_window_use(nullptr);
}

void window_discard(MainWindow* w) {
  timer_stop(&w->refresh);
  task_remove(&w->quit_task);
  buttons_release(w);
  clipboard_window_leave(w);
  window_remove(&w->window);
  if (g_main == w) g_main = nullptr;
}

// A SIGTERM becomes a close message to the main window, handled like its Quit.
int quit_task_run(MessageRecord* message, TaskRecord* task, uint32_t code) {
  if (code != 0 || !quit_signal_take()) return 1;
  auto* w = static_cast<MainWindow*>(task->owner);
  std::memset(message, 0, sizeof *message);
  message->target = &w->window;
  message->code = MSG_CLOSE;
  log_remark("quit requested by signal");
  return 0;
}

void preferences_open(MainWindow* w, int first_run) {
  preferences_close_if_open(w->preferences.record.window, 0);
  open_preferences(&w->preferences.record, first_run, 0);
}

// The scene picker works for the scene list record and for the x-sheet windows the main window
// opens, whose Save of a scene not yet in a movie goes through it ("Save to movie", or a file
// when no movie is shown), whether or not the scene list has been open.
void scene_picker_prepare(MainWindow* w, MovieRecord* movie) {
  SceneListDialog* d = &w->scene_list;
  d->scene_picker = &w->scene_picker;
  w->scene_picker.dialog = d;
  w->scene_picker.movie = movie;
  scene_picker_window_install(&w->scene_picker);
  // Its placement and the folder of its transfers live in the layout record, kept over runs.
  WindowPlace& place = layout_values().scenes;
  d->remembered_geometry[0] = &place.x;
  d->remembered_geometry[1] = &place.y;
  d->remembered_geometry[2] = &place.width;
  d->remembered_geometry[3] = &place.height;
  d->remembered_transfer[kRememberedFolder] = layout_values().scene_folder;
}

// Opens the scene list on the movie, or shows the movie in the open one and brings it forward.
void scene_list_show(MainWindow* w, MovieRecord* movie) {
  SceneListDialog* d = &w->scene_list;
  if (d->window.flags & WINDOW_OPEN) {
    scene_list_set_movie(d, movie);
    window_to_front(&d->window);
    return;
  }
  scene_picker_prepare(w, movie);
  scene_list_open(d, movie, 0);
}

// The typed password and the collapsed state are the dialog's own; the link's calls reach it.
MoviesDialog* dialog_of(MoviesDialogLink* link) {
  return static_cast<MoviesDialog*>(link->owner);
}

void movies_link_values_write(MoviesDialogLink* link) { movies_dialog_apply_pending(dialog_of(link)); }
void movies_link_chosen(MoviesDialogLink* link, int open) { movies_dialog_movie_chosen(dialog_of(link), open); }
void movies_link_layout(MoviesDialogLink* link) { movies_dialog_layout(dialog_of(link)); }

// The Movies dialog's record is set up once: its hooks, its placement in the layout record and
// the scene list's link to it.
void movies_prepare(MainWindow* w) {
  static const uint32_t kDeleteButtons[3] = {36875, 9, 0};
  MoviesDialog* d = &w->movies;
  d->movie_chosen = movies_dialog_movie_chosen;
  d->delete_answer = main_movie_delete_answer;
  d->delete_buttons = kDeleteButtons;
  WindowPlace& place = layout_values().movies;
  d->remembered_geometry[0] = &place.x;
  d->remembered_geometry[1] = &place.y;
  d->remembered_geometry[2] = &place.width;
  d->remembered_geometry[3] = &place.height;
  d->link.owner = d;
  d->link.window = &d->window;
  d->link.values_write = movies_link_values_write;
  d->link.movie_chosen = movies_link_chosen;
  d->link.layout = movies_link_layout;
  w->scene_list.movies_dialog = &d->link;
  if (MovieRecord* movie = current_movie_get()) d->remembered_id = movie->id;
  movies_dialog_find_current(d);
}

void movies_open(MainWindow* w) {
  if (movies_dialog_window_open(&w->movies) != STATUS_OK) log_error("Movies dialog: cannot open");
  w->state |= kMainMoviesOpened;
}

void button_action(MainWindow* w, uint32_t value) {
  MovieRecord* movie = current_movie_get();
  switch (value) {
    case 1:
      movies_open(w);
      break;
    case 2:
      if (movie) {
        scene_list_show(w, movie);
      } else {
        movies_open(w);
        message_show(kNoMovieText);
      }
      break;
    case 3: {
      if (movie) movie_load(movie, 1);
      XsheetRecord* xsheet = xsheet_new(nullptr, nullptr, nullptr, 0);
      if (xsheet) {
        main_window_xsheet_open(w, xsheet);
        scene_release(xsheet->scene);
      }
      break;
    }
    case 4:
      preferences_open(w, 0);
      w->state |= kMainAboutOpened;
      break;
    case 5:
      if (movie) {
        playlist_window_open(w, movie);
        w->state |= kMainPlaylistOpened;
      } else {
        movies_open(w);
        message_show(kNoMovieText);
      }
      break;
    case 6:
      fault_signals_restore();
      main_window_close(w, 0);
      break;
    default:
      break;
  }
}

// The action of a key over the window. The Quit button's tip names the keys bound to close in
// close's own context; a key that means something else in the window's wider context (Escape
// is undo there) still quits when it is one of those.
uint32_t key_action(MessageRecord* m) {
  KeyPayload* k = key_payload(m);
  KeyInput input{k->key_code, k->character, k->count, m->flags & ~MF_OFF};
  uint32_t action = keymap_lookup(input, kKeyContext);
  if (action >= kActionMainFirst && action <= kActionMainLast) return action;
  if (keymap_lookup(input, kActionCloseKey & ~0xFFu) == kActionCloseKey) return kActionCloseKey;
  return action;
}

void default_placement(WindowPlace* place) {
  DisplayGeometry geometry{};
  display_geometry_get(&geometry);
  int32_t sw = geometry.width, sh = geometry.height;
  int32_t g = geometry.guiscale > 0 ? geometry.guiscale : 100;
  int32_t width = std::max(20, std::min(sw - sw / 8, 16 * g));
  int32_t scaled = 8 * g * g / 100;
  int32_t height = 20 + std::max(10, std::min(scaled, sh) / 16);
  *place = WindowPlace{(sw - width) / 2, (sh - height) * 4 / 5, width, height};
}

}  // namespace

XsheetWindow* main_window_xsheet_open(MainWindow* w, XsheetRecord* xsheet) {
  if (!(w->scene_list.window.flags & WINDOW_OPEN)) scene_picker_prepare(w, current_movie_get());
  return xsheet_window_open_from_list(nullptr, xsheet, &w->scene_picker);
}

void main_window_questions_raise(MainWindow* w) {
  for (MessageRequest* q = w->requests; q; q = q->next)
    if (q->window) window_to_front(&q->window->window);
}

int32_t& restart_mode() { return g_restart_mode; }

void main_window_layout(MainWindow* w) {
  if (!w->built) return;
  int32_t W = w->window.width, H = w->window.height;
  int32_t gap = theme_frame(w->window.style) + 2;
  DisplayGeometry geometry{};
  display_geometry_get(&geometry);
  int32_t scale = geometry.guiscale > 0 ? geometry.guiscale : 100;
  int32_t margin = std::max(1, gap * scale / 100);
  // The row of buttons 2-6: natural widths and the tallest.
  int32_t natural = gap, row_height = 0;
  for (int i = 1; i < kMainButtons; ++i) {
    natural += w->buttons[i].gadget.box.min_width + gap;
    row_height = std::max(row_height, w->buttons[i].gadget.box.min_height);
  }
  auto place_row = [&](int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    int32_t each = std::max(1, (x1 - x0 - 4 * gap) / 5);
    for (int i = 1; i < kMainButtons; ++i) {
      int32_t x = x0 + (i - 1) * (each + gap);
      w->buttons[i].gadget.box.rect = {x, y0, x + each, y1};
    }
  };
  Rect& first = w->buttons[0].gadget.box.rect;
  if (4 * (natural + 2 * gap) < W / 2) {
    int32_t height = row_height;
    if (3 * row_height / 2 > H - 2 * margin) height = H - 2 * margin;
    int32_t y0 = (H - height) / 2;
    place_row(W / 2, W - margin, y0, y0 + height);
    first = {margin, y0, W / 2 - gap, y0 + height};
  } else {
    int32_t first_height = std::max(row_height + margin, w->buttons[0].gadget.box.min_height);
    if (H >= row_height + first_height + 3 * margin) {
      place_row(margin, W - margin, H - margin - row_height, H - margin);
      first = {gap / 2, margin, W - gap / 2, H - 2 * margin - row_height};
    } else {
      place_row(margin, W - margin, margin, H - margin);
      first = {0, 0, 0, 0};
    }
  }
  for (ButtonGadget& b : w->buttons) {
    const Rect& r = b.gadget.box.rect;
    if (r.x2 - r.x1 < b.gadget.box.min_width || r.y2 - r.y1 < b.gadget.box.min_height)
      b.gadget.flags |= GADGET_TOO_SMALL;
    else
      b.gadget.flags &= ~GADGET_TOO_SMALL;
    button_update(&b);
  }
  if (w->window.flags & WINDOW_OPEN) {
    Rect all{0, 0, W, H};
    window_redraw_rect(&w->window, &all);
  }
}

Status main_window_open(MainWindow* w) {
  window_init(&w->window);
  w->window.handler = main_window_handler;
  w->window.flags |= WINDOW_SIZE_MESSAGES;
  WindowPlace& place = layout_values().main_window;
  // A placement of no size (never stored, or stored by a run without the window) is no
  // placement.
  if (place.width <= 0 || place.height <= 0) default_placement(&place);
  w->window.x = place.x;
  w->window.y = place.y;
  w->window.width = place.width;
  w->window.height = place.height;
  // The movie remembered in the layout record, else the first movie.
  MovieRecord* movie = movie_find(layout_values().movie_id);
  if (!movie) movie = movie_of(movie_list_head());
  if (movie) {
    current_movie_set(movie);
  } else if (MovieRecord* current = current_movie_get(); current && movie_find(current->id) != current) {
    // The movie of the scenes named on the command line is no movie of the database.
    current_movie_forget(current);
  }
  title_set(w);
  w->preferences.record.done = preferences_closed;
  w->preferences.owner = w;
  w->exit_request.owner_window = w;
  w->exit_request.quit.callback = exit_request_accepted;
  window_add(&w->window);
  if (window_open(&w->window) != STATUS_OK) {
    window_remove(&w->window);
    return STATUS_DENIED;
  }
  g_main = w;
  clipboard_window_use(&w->window);
  // Template updates check the password typed in the scene list dialog.
  shared_level_notice_guard(&w->scene_list);
  movies_prepare(w);
  buttons_build(w);
  main_window_layout(w);
  // One step a second; the notice comes when the countdown of the registry's steps has run out.
  timer_init(&w->refresh, &w->window, nullptr, 256);
  w->refresh.countdown = kRegistrySeconds;
  w->refresh_left = kRefreshSeconds;
  timer_start(&w->refresh);
  task_init(&w->quit_task);
  w->quit_task.handler = quit_task_run;
  w->quit_task.owner = w;
  task_add(&w->quit_task);
  if (g_restart_mode == 1) {
    if (ask(w, kFirstRunText, kFirstRunButtons, MESSAGE_ICON_INFORMATION, first_run_answer,
            nullptr))
      return STATUS_OK;
    window_discard(w);
    return STATUS_DENIED;
  }
  Status check = update_file_run(0, 0);
  if (check == STATUS_OK || check == kUpdateOtherVersion) {
    MessageRequest* q = message_request_new();
    if (!q) {
      window_discard(w);
      return STATUS_DENIED;
    }
    if (ask_request(w, q, check == STATUS_OK ? kUpdateFoundText : kUpdateOtherVersionText,
                    kUpdateButtons, MESSAGE_ICON_WARNING, update_question_answer, nullptr))
      return STATUS_OK;
  }
  return after_open(w);
}

Status after_open(MainWindow* w) {
  window_default_owner_set(&w->window);
  if (g_restart_mode == 2) preferences_open(w, 1);
  g_restart_mode = 0;
  return STATUS_OK;
}

void update_question_answer(MessageRequest* q, int32_t answer) {
  if (notice(answer)) return;
  MainWindow* w = static_cast<MainWindow*>(q->data);
  if (answer != 1) {
    after_open(w);
    return;
  }
  if (update_file_run(1, 0) != STATUS_OK) {
    after_open(w);
    message_show(kUpdateFailedText);
    return;
  }
  if (g_restart_mode != 2) g_restart_mode = 3;
  message_show_restart(restart_answer, kUpdateFinishedText, &w->preferences.record);
}

void preferences_closed(PreferencesCompletion* record, int32_t answer) {
  MainWindow* w = reinterpret_cast<MainPreferences*>(record)->owner;
  if (!w) return;
  if (answer == 2) {
    main_window_close(w, 0);
    return;
  }
  if (answer > 0) {
    if (g_restart_mode == 2 || g_restart_mode == 3) after_open(w);
    return;
  }
  if (answer < 0) w->state |= kMainDiscardAll;
  if (g_restart_mode != 2) g_restart_mode = 3;
  main_window_close(w, 0);
}

void preferences_follow_mode() {
  if (g_main && g_main->preferences.record.window)
    preferences_mode_update(g_main->preferences.record.window);
}

void main_window_close(MainWindow* w, int32_t flag) {
  if (flag == -1) {
    buttons_release(w);
    return;
  }
  if (!(w->window.flags & WINDOW_OPEN) || w->requests) return;
  if (!(w->state & kMainQuitWhileSaving) && file_batch_save_running() == STATUS_NONE) {
    ask(w, kSavingText, kRenderRunningButtons, MESSAGE_ICON_QUESTION, render_running_answer,
        nullptr);
    return;
  }
  if (xsheet_level_windows_leave_ask(level_leave_answered, w) == STATUS_CONTINUE) return;
  if (!(w->state & kMainDiscardAll) && ask_about_scenes(w)) return;
  // What the windows write into the movie as they close (the playlist) is written before the
  // program ends, waiting for the database lock in place.
  locked_change_wait_in_place(true);
  timer_stop(&w->refresh);
  task_remove(&w->quit_task);
  buttons_release(w);
  // The window may have been moved since the program last asked the server where it is.
  x11_window_position_get(&w->window);
  if (w->window.width && w->window.height) {
    layout_values().main_window =
        WindowPlace{w->window.x, w->window.y, w->window.width, w->window.height};
  }
  if (MovieRecord* movie = current_movie_get()) layout_values().movie_id = movie->id;
  scene_list_close_if_open(&w->scene_list, 0);
  scene_picker_window_free(&w->scene_picker);
  movies_dialog_close_if_open(&w->movies);
  clipboard_window_leave(w);
  window_remove(&w->window);
  window_default_owner_set(nullptr);
  shared_level_notice_guard(nullptr);
  if (g_main == w) g_main = nullptr;
  close_all_windows();
  locked_change_wait_in_place(false);
}

int main_window_handler(MessageRecord* m) {
  MainWindow* w = main_of(m->target);
  switch (m->code) {
    case MSG_KEY: {
      if (w->requests) return 0;
      uint32_t action = key_action(m);
      bool ours = action == kActionCloseKey || (action >= kActionMainFirst && action <= kActionMainLast);
      if (!(m->flags & MF_OFF)) {
        if (ours) w->armed = true;
        return 0;
      }
      if (!w->armed) return 0;
      w->armed = false;
      static const uint32_t kValues[] = {1, 2, 3, 5, 4};
      if (action >= kActionMainFirst && action <= kActionMainLast)
        button_action(w, kValues[action - kActionMainFirst]);
      else if (action == kActionCloseKey)
        button_action(w, 6);
      return 0;
    }
    case MESSAGE_RESIZED:
      main_window_layout(w);
      return 0;
    case MSG_CLOSE_REQUEST:
      main_window_close(w, 0);
      return 0;
    case MSG_CLOSE:
      if (!w->requests) main_window_close(w, 0);
      return 0;
    case MSG_TIMER_STEP:
    case MSG_TIMER_END:
      w->refresh.countdown = kRegistrySeconds;
      w->refresh_left -= kRegistrySeconds;
      if (w->refresh_left > 0) {
        registry_refresh(w);
      } else {
        w->refresh_left = kRefreshSeconds;
        refresh(w);
      }
      return 0;
    case MSG_CHANGED: {
      uint32_t value;
      std::memcpy(&value, m->payload, sizeof value);
      if (w->requests || value > 6) return 0;
      button_action(w, value);
      return 0;
    }
    case MSG_REBUILD:
      if (m->flags & MF_OFF) {
        main_window_close(w, -1);
      } else {
        title_set(w);
        buttons_build(w);
        main_window_layout(w);
      }
      return 0;
    default:
      return window_default_handler(m);
  }
}

void exception_hook(const char* name) {
  reminder_interval_set(0);
  scene_entries_refresh();
  // A print the fault cut short never reached its end: its job is abandoned, so that the printer
  // takes the next one, its "Printing..." note closed and its window's state put back.
  printing_cut_short();
  if (g_fault_messages) {
    display_bell();
    return;
  }
  message_show_name_listed(1048698, name ? name : "unknown", &g_fault_messages);
}

Status main_movies_dialog_open() {
  if (!g_main) return STATUS_FAILED;
  movies_open(g_main);
  return movies_dialog_is_open(&g_main->movies) ? STATUS_OK : STATUS_FAILED;
}

void movies_dialog_movie_chosen(MoviesDialog* dialog, int32_t open) {
  MainWindow* w = g_main;
  if (!w) return;
  if (!movies_dialog_is_open(dialog)) {
    movies_open(w);
    return;
  }
  // A number range chosen for one movie's renders does not carry over to another movie.
  playlist_render_range_forget();
  MovieRecord* movie = dialog->movie;
  if (movie) {
    current_movie_set(movie);
    // With the scene-list flag the scene list opens afresh on the chosen movie.
    if (open) {
      scene_list_close_if_open(&w->scene_list, 0);
      scene_list_show(w, movie);
    }
  } else {
    scene_list_close_if_open(&w->scene_list, 0);
  }
  if (w->built) {
    if (movie && movie->name) text_copy_chars(movie->name, w->movie_name, sizeof w->movie_name);
    else w->movie_name[0] = 0;
    // The first movie made gives button 1 its text and makes it usable; the last one gone
    // disables it again. The new text needs the buttons laid out anew.
    if (movie) w->buttons[0].gadget.flags |= GADGET_ACTIVE;
    else button_disable(&w->buttons[0]);
    main_window_layout(w);
  }
  // An open playlist window follows the chosen movie.
  if (playlist_window_is_open(&app_playlist_window())) playlist_movie_set(&app_playlist_window(), movie);
  // An open scene list shows the chosen movie.
  if (movie && (w->scene_list.window.flags & WINDOW_OPEN)) scene_list_set_movie(&w->scene_list, movie);
}

void main_movie_delete_answer(MessageRequest* question, int32_t answer) {
  if (answer == 1) movie_id_change_start(movie_delete, uint32_t(question->values[0]), question->parent);
}
