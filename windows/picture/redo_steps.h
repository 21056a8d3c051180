// Redo for the picture window: each undo of the current item keeps the item's stored form as it
// was before the undo, and redo puts it back (itself a step that undo takes back). A redo step
// only applies while the item is still as that undo left it: any other change of the item since
// then drops the steps.
#pragma once

struct PictureWindow;

// Runs an undo of the current item, keeping what it took back for redo.
void undo_with_redo(PictureWindow* window, void (*undo)(PictureWindow* window));
// Puts back what the last undo of the current item took back: false when there is nothing to
// redo (no step, another item, or the item changed since the undo).
bool redo_step(PictureWindow* window);
// Drops every redo step (with the window).
void redo_steps_free(PictureWindow* window);
