// The scene list dialog: the scenes of one movie of the movie database and, beside them, the
// x-sheets of the current scene. From it the user opens x-sheets in x-sheet windows, renames
// scenes, and loads and saves scenes and x-sheets through files. One record lives in the main
// window's state for the whole run and is reused at every opening, so that its view mode,
// split, sort and "Marked scenes only" choice survive closing and reopening. The rows of its two
// lists are built, sorted and drawn by scene_list_rows.h; what it hands on to the movie database
// is scene_opening.h, and its file transfers scene_transfers.h.
#pragma once
#include <cstdint>

#include "display/window_record.h"
#include "files/file_batch.h"
#include "foundation/file_request.h"
#include "foundation/status.h"
#include "foundation/text_format.h"
#include "gui/button.h"
#include "gui/check_box.h"
#include "gui/column_header.h"
#include "gui/label.h"
#include "gui/list_view.h"
#include "gui/sizer.h"
#include "gui/text_input.h"
#include "scene/movie_watchers.h"
#include "scene/scene_record.h"
#include "display/view_colour.h"

struct MovieRecord;
struct SceneEntry;
struct SceneRecord;
struct MessageRequest;
struct XsheetRecord;
struct XsheetWindow;
struct SceneListDialog;

// The link every x-sheet window opened from the scene dialogs keeps (the picker's own window,
// "Load from movie" / "Save to movie", comes with the x-sheet window's scene commands).
struct ScenePicker {
  WindowRecord* window;          // the picker's window while it is open, else none
  MovieRecord* movie;            // the movie the picker works on
  SceneListDialog* dialog;       // the scene list dialog it belongs to
  XsheetWindow* xsheet_window;   // the x-sheet window it works for, or none
  XsheetRecord* xsheet;          // the x-sheet that window shows, or the one bound without a window
  int32_t result;                // what the picker did last (2 stored, 4 loaded, 5 to a file)
  void (*close)(ScenePicker* picker);  // closes the picker's window when it is open
  // Opens the picker's window for its x-sheet window (mode 0 load, 1 save): 0, or 14 when it
  // cannot be opened. None: the picker works without a window.
  Status (*open)(ScenePicker* picker, WindowRecord* parent, int32_t mode);
  void* view;                    // the open window's own record, none while closed
  uint32_t mode;                 // 0 load, 4 save
  SceneEntry* current_entry;     // the chosen scene of the movie
  uint32_t xsheet_index;         // the chosen x-sheet of that scene (load)
  MessageRequest* message_windows;  // the picker's open questions
  char name_buffer[500];         // the name a scene is stored under ("Create new")
  // Linked while the picker is bound to `xsheet` without a window (the save reminder's "Save
  // as..."): its going closes the picker.
  XsheetWatcher xsheet_watcher;
};

// What the scene list consults of the Movies dialog: whether it is open, its typed password and
// the calls that bring it forward when a movie's password is wanted.
struct MoviesDialogLink {
  WindowRecord* window;                       // open while its WINDOW_OPEN flag is set
  bool collapsed;
  char password[500];                         // the typed password (clear text, never shown)
  MessageRequest* password_messages;          // the password notices it shows
  void (*values_write)(MoviesDialogLink* link);           // writes its pending values
  void (*movie_chosen)(MoviesDialogLink* link, int open);  // the owner's movie-chosen hook
  void (*layout)(MoviesDialogLink* link);                  // lays it out after expanding
  void* owner;                                             // the dialog the calls reach
};

// A scene row (blocks of 20 nodes); its head is laid out as the lists' ChoiceEntry.
struct SceneRow {
  SceneRow* next;
  SceneRow* previous;
  uintptr_t flags;        // a copy of the entry's flag word
  SceneRow** back_link;   // the pointer that points at this node
  const char* text;       // the entry's name
  uint32_t selection;     // 0 not selected, else 1..n in list order
  SceneEntry* entry;
};

// An x-sheet row: the text points into the entry's x-sheet catalogue.
struct XsheetRow {
  XsheetRow* next;
  XsheetRow* previous;
  uintptr_t unused_word;
  XsheetRow** back_link;
  const char* text;
};

constexpr int kRowsPerBlock = 20;
struct SceneRowBlock {
  SceneRowBlock* next;
  SceneRow rows[kRowsPerBlock];
};
struct XsheetRowBlock {
  XsheetRowBlock* next;
  XsheetRow rows[kRowsPerBlock];
};

// Where the dialog last stood in a movie it showed: the current row's identity and the scroll.
struct RecentMoviePosition {
  uint32_t movie_key;
  uint32_t scene_id;
  uint32_t top_row;
  uint32_t top_offset;
};
constexpr int kRecentMovies = 4;
RecentMoviePosition* recent_movie_positions();

// The gadget commands (the first word of each gadget's value).
enum SceneListCommand : uint32_t {
  kSceneListName = 1,
  kSceneListHelp = 2,
  kSceneListClose = 3,
  kSceneListMarkedOnly = 4,
  kSceneListThumbnails = 5,
  kSceneListScenes = 6,
  kSceneListNewScene = 7,
  kSceneListRename = 8,
  kSceneListDuplicate = 9,
  kSceneListDelete = 10,
  kSceneListMarkers = 11,
  kSceneListProperties = 12,
  kSceneListLoadFile = 13,
  kSceneListSaveFile = 14,
  kSceneListXsheets = 15,
  kSceneListNewXsheet = 16,
  kSceneListXsheetRename = 17,
  kSceneListXsheetDuplicate = 18,
  kSceneListXsheetDelete = 19,
  kSceneListLoadXsheet = 20,
  kSceneListSaveXsheet = 21,
  kSceneListTools = 22,
  kSceneListEdit = 23,
  kSceneListSplit = 24,
  kSceneListHeader = 25,
};

// The scene buttons under the scene list and the x-sheet buttons under the x-sheet list.
// The name field's menu entry "New scene", after its five editing entries.
constexpr int32_t kEditMenuEntries = 5;
constexpr int32_t kNameMenuNewScene = kEditMenuEntries;

enum SceneButton { kButtonProperties, kButtonNewScene, kButtonRename, kButtonDuplicate,
                   kButtonDelete, kButtonMarkers, kButtonLoadFile, kButtonSaveFile,
                   kSceneButtons };
enum XsheetButton { kButtonNewXsheet, kButtonXsheetRename, kButtonXsheetDuplicate,
                    kButtonXsheetDelete, kButtonLoadXsheet, kButtonSaveXsheet, kXsheetButtons };

constexpr int32_t kSplitCollapsed = 16383;
constexpr int32_t kPlacementRemembered = 99;
constexpr uint32_t kEntrySelected = 0x40000000;  // bit 30: selected in a scene list
constexpr uint32_t kEntryNoMark = 0x1;             // the dot mark is off
constexpr uint32_t kEntryThumbnail = 0x2;          // a thumbnail is stored
constexpr uint32_t kEntryOverridesFormat = 0x2000; // the scene overrides the movie's format
constexpr uint32_t kSceneNameBytes = 500;
constexpr uint32_t kNamePatternBytes = 501;  // the selector edits at most 500 bytes of a pattern

struct SceneListDialog {
  WindowRecord window;  // first: the engine's window is the record
  ButtonGadget popup_menu;
  GadgetValue popup_value;
  const char* popup_texts[12];  // the row menu's entries of this opening, then none
  LabelGadget name_label;
  GadgetValue name_label_value;
  InputGadget name_field;
  TextValue name_value;
  const char* name_menu[8];  // the name field's menu: the editing entries, then "New scene"
  ButtonGadget help, close;
  GadgetValue help_value, close_value;
  CheckBoxGadget marked_only;
  GadgetValue marked_only_value;
  LabelGadget scenes_label;
  GadgetValue scenes_label_value;
  ColumnHeader header;
  GadgetValue header_value;
  const char* column_titles[5];
  int32_t header_edges[4];
  PolygonPoint header_mark[7];
  ListGadget scene_list;
  GadgetValue scene_list_value;
  bool thumbnails_exist;  // the Thumbnails control exists (theme complexity 2 or more)
  CheckBoxGadget thumbnails;
  GadgetValue thumbnails_value;
  ButtonGadget size_buttons[3];
  GadgetValue size_values[3];
  ButtonGadget scene_buttons[kSceneButtons];
  GadgetValue scene_button_values[kSceneButtons];
  const char* new_scene_texts[4];
  const char* markers_texts[16];
  SizerGadget pane_sizer;
  SizerValue pane_sizer_value;
  LabelGadget xsheets_label;
  GadgetValue xsheets_label_value;
  ListGadget xsheet_list;
  GadgetValue xsheet_list_value;
  ButtonGadget xsheet_buttons[kXsheetButtons];
  GadgetValue xsheet_button_values[kXsheetButtons];
  ButtonGadget tools_toggle;
  GadgetValue tools_value;
  ButtonGadget edit_scene;
  GadgetValue edit_value;
  uint32_t view_mode;    // bit 0 thumbnails, bits 1-2 the row size
  bool built;
  bool layout_pending;  // a layout waits for the next idle pass

  char name_buffer[kSceneNameBytes];
  int32_t margin, gap;
  int32_t thumb_width, thumb_x;
  int32_t split;
  int32_t placement_slot;
  MovieRecord* movie;
  SceneEntry* current_entry;
  uint32_t movie_id;
  uint32_t current_movie_key, current_scene_id;
  // The scene whose name was last put into the name field (0, 0 for none).
  uint32_t named_movie_key, named_scene_id;
  SceneRowBlock* scene_row_blocks;
  XsheetRowBlock* xsheet_row_blocks;
  SceneRow* scene_rows;    // head of the scene rows
  XsheetRow* xsheet_rows;  // head of the x-sheet rows
  MovieWatcher movie_watcher;
  ColourListener colour_listener;
  FileRequest file_request;
  FileBatch transfer;
  uint32_t multi_load_mode;
  SceneRecord* pending_scene;
  MessageRequest* pending_question;
  MessageRequest* message_windows;
  void* multi_list;
  ListRowDrawer scene_drawer, xsheet_drawer;
  FaceDrawer markers_drawer;  // the Markers menu's entries, drawn with their tag colours
  int32_t anchor_row;
  int32_t current_row;
  uint32_t selected_count;
  uint32_t hover;
  uint32_t target_movie_id, target_scene_id, target_xsheet;
  SceneRecord* transfer_scene;
  uint32_t delayed_movie_id, delayed_scene_id;
  XsheetWindow* requesting_window;
  FormatItem notice_args[2];
  char* movie_name_copy;
  char name_pattern[kNamePatternBytes];  // the save request's name pattern, edited in the selector
  char transfer_path[4096];        // the whole path of the background save
  char transfer_name[kPathSize];   // its name in the request's folder
  bool transfer_folder_created;    // its folder was made for it
  uint64_t transfer_changes;       // the scene's change count when it began
  const char* transfer_names[2];
  const char* tag_names[8];
  const char* override_text;
  const char* mark_info_text;
  const char* unknown_text;
  char tip_buffer[80];
  uint8_t column_fractions[3];
  int32_t column_x[3];
  int32_t columns_width;
  uint32_t column_text_ids[4];
  char title[100];
  char scratch_text[32];
  char modified_date[32], modified_time[32];
  char created_date[32], created_time[64];
  int32_t modified_date_x, modified_time_x, created_date_x, created_time_x;
  int32_t date_width, time_width;
  ScenePicker* scene_picker;
  MoviesDialogLink* movies_dialog;
  int32_t* remembered_geometry[4];
  void* remembered_transfer[6];  // see RememberedTransfer; the owner's values, or none
};

// The transfer values the owner remembers for the scene dialogs: the chosen format's tag, two
// caller values, the directory tag, the folder text and the file name text (kPathSize each).
enum RememberedTransfer { kRememberedFormat, kRememberedValue1, kRememberedValue2,
                          kRememberedDirectory, kRememberedFolder, kRememberedName };

// Flag 0 builds the dialog and opens it on the movie; a non-zero flag rebuilds the gadgets of
// the open dialog after a language change, keeping its state. 0, or 14 when the window cannot be
// opened.
Status scene_list_open(SceneListDialog* dialog, MovieRecord* movie, int32_t rebuild);
void scene_list_set_movie(SceneListDialog* dialog, MovieRecord* movie);
void scene_list_close_if_open(SceneListDialog* dialog, int32_t flag);
// Flag 0 closes the dialog; another flag releases the gadgets only.
void scene_list_teardown(SceneListDialog* dialog, int32_t flag);
void scene_list_current_changed(SceneListDialog* dialog);
void scene_list_layout(SceneListDialog* dialog);
void scene_list_buttons_update(SceneListDialog* dialog, int redraw);
void markers_menu_update(SceneListDialog* dialog);
void scene_list_movie_changed(MovieWatcher* watcher, MovieRecord* movie, int32_t code);
void scene_list_colours_changed(ColourListener* listener, MovieRecord* movie);
void scene_list_split_dragged(SceneListDialog* dialog);
int scene_list_handler(MessageRecord* message);
// The Markers menu's drawer: every entry one scene-list text row high and widened by that
// height; the tag entries over bands of their tag's colour, the entry under the pointer with a
// shadow on simple themes.
int markers_entry_layout(FaceDrawer* drawer);
int markers_entry_draw(FaceDrawer* drawer);
// Gives the name field the keys again after a refused name.
void scene_list_name_reopen(SceneListDialog* dialog);
