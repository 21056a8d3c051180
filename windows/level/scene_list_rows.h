// The rows of the scene list dialog's two lists: the scene rows of its movie (filtered by the
// dot mark, sorted by the header's column, stable so that equal keys keep the movie's order)
// and the x-sheet rows of the current scene, both in blocks of 20 nodes that are reused at
// every rebuild; the view modes with their row heights; and how the rows are laid out, drawn
// and give tips.
#pragma once
#include <cstdint>

#include "windows/level/scene_list_dialog.h"

// Sort columns of the header.
enum SceneSortColumn : uint32_t { kSortByName = 0, kSortByModified = 1, kSortByCreated = 2, kSortByTag = 3 };

// "Marked scenes only", kept for the run.
bool& scene_list_marked_only();

void scene_rows_build(SceneListDialog* dialog);
// Rebuilds the x-sheet rows of an entry (none empties them) and stores its identity words.
void xsheet_rows_build(XsheetRow** head, SceneEntry* entry, uint32_t* movie_key,
                       uint32_t* scene_id, XsheetRowBlock** chain);
void scene_list_view_apply(SceneListDialog* dialog);
// The row drawers of the two lists.
int32_t scene_row_layout(ListRowDrawer* drawer);
int32_t scene_row_draw(ListRowDrawer* drawer);
int32_t xsheet_row_layout(ListRowDrawer* drawer);
int32_t xsheet_row_draw(ListRowDrawer* drawer);
void scene_row_blocks_free(SceneListDialog* dialog);
// The date and time texts of a stamp as a row shows them ("unknown" and no time when unset).
void scene_row_date_texts(const DateStamp& stamp, const char* unknown, char* date, char* time);
// The number of rows of each list.
uint32_t scene_row_count(const SceneListDialog* dialog);
uint32_t xsheet_row_count(const SceneListDialog* dialog);
SceneRow* scene_row_at(SceneListDialog* dialog, int32_t index);
