// A paste of cells from another scene that also copies the items the cells name ("Also copy
// items"), recorded as one undo step among the level steps: Undo takes back the pasted cells and
// removes the items and folders the paste made, so that nothing of the paste stays in the scene;
// an item changed since the paste (painted on, marked, ...) stays, so that no work goes with it.
#pragma once

struct XsheetTable;

// Commits the table's paste with the items copied (edit mode kEditPasteCopy) as one step.
void paste_with_items_recorded(XsheetTable* table);
