// The face of the x-sheet window's Mark button on richer themes: when it shows an item status,
// the status colour of the item list behind its caption.
#pragma once

#include "gui/button.h"

struct XsheetWindow;

// Gives the Mark button its face drawer when the button's theme is rich enough (complexity 2 or
// more); the drawer lives in the window record.
void mark_button_face_install(XsheetWindow* window, ButtonGadget* mark);

// The face drawer's hooks: the caption box from the caption and the item list's row height; the
// status band and the caption.
int mark_face_measure(FaceDrawer* drawer);
int mark_face_paint(FaceDrawer* drawer);
