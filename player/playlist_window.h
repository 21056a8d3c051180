// The playlist window's record: the movie it shows, the entry list and the display rows made
// from the entries, the selection, the option gadgets, the embedded scene player with its play
// items and the queue of background renders. There is one playlist window in the program.
#pragma once
#include <cstdint>

#include "display/view_colour.h"
#include "display/window_record.h"
#include "foundation/file_request.h"
#include "foundation/handle_memory.h"
#include "gui/button.h"
#include "gui/check_box.h"
#include "gui/gadget_value.h"
#include "gui/label.h"
#include "gui/list_view.h"
#include "gui/text_input.h"
#include "player/player_window.h"
#include "scene/movie_watchers.h"

struct MovieRecord;
struct SceneEntry;
struct CompositorEntry;
struct MessageRequest;
struct RenderJob;

// State flags.
constexpr uint32_t kPlaylistChanged = 0x1;      // the movie's database must be written
constexpr uint32_t kPlaylistRowsChanged = 0x2;  // rows or selection changed: rebuild the play items
constexpr uint32_t kPlaylistLoading = 0x4;      // scenes are being loaded for play or render
constexpr uint32_t kPlaylistThumbnails = 0x8;
// The database could not be read whole: the list in memory must not replace the file.
constexpr uint32_t kPlaylistUnwritable = 0x100;

// Row flags.
constexpr uint32_t kPlaylistRowFromPrevious = 0x1;  // a transition comes in from the previous entry
constexpr uint32_t kPlaylistRowIntoNext = 0x2;      // a transition goes into the next entry
constexpr uint32_t kPlaylistRowEnd = 0x10;          // the end marker behind the last entry

constexpr int kPlaylistRowsPerChunk = 20;

struct PlaylistRow {
  PlaylistRow* next;
  PlaylistRow* previous;
  PlaylistRow** back_link;
  uint32_t index;
  uint32_t flags;
  const char* xsheet_name;  // points into the entry ("END" for the end marker)
  SceneEntry* scene;
};

struct PlaylistRowChunk {
  PlaylistRowChunk* next;
  int used;
  PlaylistRow rows[kPlaylistRowsPerChunk];
};

// The gadget ids the handler receives.
enum PlaylistGadgetId : uint32_t {
  kPlaylistList = 1,
  kPlaylistThumbs = 2,
  kPlaylistAdd = 3,
  kPlaylistReplace = 4,
  kPlaylistClear = 5,
  kPlaylistSelectAll = 6,
  kPlaylistSetStart = 7,
  kPlaylistSetEnd = 8,
  kPlaylistLoad = 9,
  kPlaylistSave = 10,
  kPlaylistSkip = 11,
  kPlaylistEndMode = 12,
  kPlaylistEndValue = 13,
  kPlaylistKind = 14,
  kPlaylistLinearBox = 15,
  kPlaylistEaseBox = 16,
  kPlaylistTransition = 17,
  kPlaylistPlay = 18,
  kPlaylistRender = 19,
  kPlaylistHelp = 20,
  kPlaylistClose = 21,
};

// The push buttons from Add to playlist to Save playlist, and Play to Close.
constexpr int kPlaylistEditButtons = 8;
constexpr int kPlaylistBottomButtons = 4;
constexpr int kPlaylistLabels = 3;  // "Skip at start:", "End:", "Transition:"
constexpr int kPlaylistCascadeSlots = 14;
constexpr int kPlaylistTitleBytes = 100;

struct PlaylistWindow {
  WindowRecord window;  // first: the engine's window is the record
  MovieRecord* movie;
  uint32_t movie_id;
  void* scene_dialog;  // the scene list dialog x-sheets are taken from
  MemHandle entries;
  PlaylistRow* rows;
  PlaylistRowChunk* row_chunks;
  uint32_t row_count;  // entries plus the end marker
  uint32_t flags;
  uint32_t current_row;
  uint32_t select_first, select_end;  // empty when first is not below end
  uint32_t select_anchor;
  uint32_t shown_first, shown_end;  // the selection when the options were last shown
  CompositorEntry* play_items;
  char title[kPlaylistTitleBytes];
  FileRequest file_request;
  MessageRequest* close_question;
  PlayerWindow player;
  PlayerFrameCallback follow_callback;  // the player tells the window its frame
  RenderJob* jobs;  // the first one runs
  MovieWatcher movie_watch;
  ColourListener colour_listen;
  int32_t cascade_slot;  // -1: none taken
  uint32_t thumbnail_mode;   // bit 0 thumbnails shown; 1 rows follow the width, 3, 5, 7 one to three text rows
  int32_t text_row_height;   // the list's row height for one line of text
  uint32_t deferred_action;  // close and help act at their key's release
  bool built;
  bool thumbs_present;
  // Gadgets.
  ListGadget list;
  GadgetValue list_value;
  const char** row_texts;  // the list's source: one text a row, ended by null
  ListRowDrawer row_drawer;
  uint32_t row_text_capacity;
  ButtonGadget thumbs[3];  // off, rows following the width, fixed heights in turn
  GadgetValue thumb_values[3];
  ButtonGadget edit_buttons[kPlaylistEditButtons];
  GadgetValue edit_values[kPlaylistEditButtons];
  const char* clear_texts[5];
  LabelGadget labels[kPlaylistLabels];
  GadgetValue label_values[kPlaylistLabels];
  InputGadget skip_input, end_input, transition_input;
  NumberValue skip_value, end_value, transition_value;
  ButtonGadget end_menu, kind_menu;
  GadgetValue end_menu_value, kind_menu_value;
  const char* end_texts[4];
  const char* kind_texts[6];
  CheckBoxGadget linear_box, ease_box;
  GadgetValue linear_value, ease_value;
  ButtonGadget bottom_buttons[kPlaylistBottomButtons];
  GadgetValue bottom_values[kPlaylistBottomButtons];
  ButtonGadget popup;
  GadgetValue popup_value;
  const char* popup_texts[4];
  uint32_t pressed_flags;  // the message flags of the last button press
};
