// What the x-sheet window opens or drives besides its own gadgets: the level window on the cursor
// level (Edit, Record), the question before pasting another scene's cells that name items missing
// here, the Save command, the playback-override dialog and opening an effect, mover or sound cell.
#pragma once
#include <cstdint>

#include "compositor/compositor_context.h"
#include "foundation/status.h"
#include "player/player_window.h"
#include "scene/object_store.h"
#include "windows/level/level_window.h"

struct XsheetWindow;
struct XsheetTable;
struct MessageRequest;

constexpr int32_t kLevelWindowCaptureMode = 63;

// The window's player view: its window, the one entry it plays (the x-sheet) and the frame
// callback the view tells the frames it shows.
struct XsheetPlayer {
  PlayerWindow view;
  CompositorEntry entry;
  PlayerFrameCallback follow;
};
// The paste question's texts and answers.
constexpr uint32_t kTextPasteQuestion = 2097280, kTextPasteQuestionBefore = 2097282;
constexpr int32_t kPasteCopyItems = 1, kPasteNoCopy = 2;

// Asks whether the items missing here are to be copied with the pasted block: 0 while the
// question is open (the paste waits for the answer), 14 when it cannot be asked.
Status clipboard_paste_question(XsheetWindow* window, int backwards);
void clipboard_paste_answered(MessageRequest* question, int32_t answer);

// Opens the level window on the cursor column's level, showing the item (0 for none) in the mode.
Status xsheet_level_window_open(XsheetWindow* window, ObjectId item, int32_t mode);
// Before the program quits: the first level window whose content would lose work asks whether
// to close it. STATUS_CONTINUE while that question is open (done follows its answer), STATUS_OK
// when none asks.
Status xsheet_level_windows_leave_ask(LevelLeaveDone done, void* data);
// Edit: the item named by "Item:" (or the selected entry) in the level window.
void xsheet_edit_command(XsheetWindow* window);
// Opens the cell at the cursor: a sound cell's phonemes become cells.
void xsheet_cell_open(XsheetWindow* window);
// The Save command: a registered scene the user may change (or whose movie admits its changes)
// is written in steps with its progress shown, then its thumbnails are rebuilt and its entry
// shown again in the movie's scene list; any other scene goes to the owner (10), or the user is
// told (1008). With render the render-file dialog opens over the active table's block, the
// scene being written when it cannot open. 0 when the write began or the dialog opened; 1008
// when the scene is not written.
Status scene_save_or_render(XsheetWindow* window, int render);
void playback_override_open_for_item(XsheetWindow* window);
// Plays the x-sheet in the player view from the cursor row: the table's block, or the x-sheet
// format's range; the tables follow the frame played.
void xsheet_play(XsheetWindow* window, XsheetTable* table);
// Whether the window's player view is open and showing.
bool player_showing(const XsheetWindow* window);
// The range the x-sheet plays in: the table's block, else the x-sheet format's range (start and
// length, 0 to the end).
void xsheet_play_range(const XsheetWindow* window, const XsheetTable* table, uint32_t* first, uint32_t* length);
// The table's block or the format's range changed (the table's flag): the showing player plays in
// the new range.
void xsheet_player_range_follow(XsheetWindow* window, XsheetTable* table);
// The x-sheet's format changed: without a block, a player showing another range takes the new one
// at the window's next idle pass.
void xsheet_format_range_changed(XsheetWindow* window);
// The player's frame callback: the active table's cursor goes to the frame, in the column of the
// layer picked in the player when the table shows it, and the window follows it at once (a
// negative frame, the player stopped, reveals the cursor cell on the side list). A level window
// playing on its own is left alone.
void level_play_follow(XsheetWindow* window, int32_t frame);
// The open player view goes to the table's cursor row (the cursor level's row selected).
void xsheet_player_follow(XsheetWindow* window, XsheetTable* table);
// Closes what the window opened (its x-sheet goes away).
void xsheet_dialogs_close(XsheetWindow* window);
