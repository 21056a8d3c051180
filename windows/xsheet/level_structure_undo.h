// Level commands that change which levels an x-sheet has and which exposure each shows (a new
// level, a level deleted, redirected to another exposure or given an exposure of its own), and
// those that rename a level, write a frame's note, move a level among the others or change its
// width. Each is one change, recorded as one undo step among the level property steps, so that
// the x-sheet window's Undo takes them back in the order made and puts the cursor back.
// A deleted level, and an exposure column that lost its last level, stay alive inside the step
// (out of the x-sheet and the scene) until the step is taken back or dropped, so no cell goes.
#pragma once
#include <cstdint>

#include "scene/scene_record.h"

struct XsheetTable;

// Where the cursor stood when a change was made: undo puts it back there.
struct LevelUndoCursor {
  ColumnEntry* level;
  int32_t row;  // -1: the row stays
};

LevelUndoCursor level_undo_cursor_of(const XsheetTable* table);

// xsheet_add_levels for one level after `follow` (first when null), modelled on `copy` when
// given and showing `share` when given; answers the new level or null.
ColumnEntry* level_new_recorded(XsheetRecord* xsheet, ColumnEntry* follow, ColumnEntry* copy, ExposureColumn* share,
                                uint32_t owner_key, int32_t options, LevelUndoCursor cursor);
// Takes the level out of its x-sheet (its watchers hear that it goes, as when it is freed).
void level_delete_recorded(ColumnEntry* level, LevelUndoCursor cursor);
// The level shows `column` instead of its own exposure.
void level_redirect_recorded(ColumnEntry* level, ExposureColumn* column, LevelUndoCursor cursor);
// A level whose exposure other levels share gets a copy of its own; false when it was not shared
// or the copy could not be made.
bool level_unshare_recorded(ColumnEntry* level, LevelUndoCursor cursor);
// The level takes the text as its own name (level_set_name); the step gives the former back.
void level_rename_recorded(ColumnEntry* level, const char* text, LevelUndoCursor cursor);
// The frame of the exposure column takes the text as its note (none: the note goes); the step
// gives the frame its former note back.
void level_note_recorded(ColumnEntry* level, ExposureColumn* column, uint32_t frame, const char* text,
                         LevelUndoCursor cursor);
// Called before the first move of a level in one press: the step puts the level back after the
// level it follows now, however far the press then takes it.
void level_move_record(ColumnEntry* level, LevelUndoCursor cursor);
// Called before the first change of a level's width attribute ('A', 1) in one press, with the
// attribute's bytes then (none: the level had no width of its own, and the step removes it).
void level_width_record(ColumnEntry* level, const uint8_t* width_before, LevelUndoCursor cursor);
