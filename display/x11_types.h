// The X client library headers, for their types. Xlib defines Status as a macro; the program's
// own Status type is declared first and the macro removed afterwards (both are int).
#pragma once
#include "foundation/status.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XShm.h>
#include <X11/Xft/Xft.h>
#include <fontconfig/fontconfig.h>

#undef Status
