// Renaming the selected items of the x-sheet window after its "Item:" text: a pattern rewrites
// each item's own name; a plain name goes to the first item and is carried on from item to item,
// keeping the items' own numbering or counting on by the Advance step. Items keep their ids, so
// every cell shows them under the new name. When a new name is another item's, the user is asked
// once before anything changes: going on deletes that item and its cells show the renamed one.
// New names that would repeat among the items renamed rename nothing and mark "Item:".
#pragma once
#include <cstdint>

#include "foundation/status.h"
#include "scene/object_store.h"

struct XsheetWindow;

constexpr uint32_t kTextRenameOverExisting = 0x20008A;
// Answers of items_rename besides STATUS_OK.
constexpr Status kRenameInputError = 14, kRenameNoMemory = 1000, kRenameFolderAlone = 1004;

// Renames `count` side list entries from the one of id `first`; `renumber` counts the numbers on
// by the signed Advance value. The question, when one is needed, renames on its answer.
Status items_rename(XsheetWindow* window, ObjectId first, uint32_t count, int renumber);
