// The entry tables of the X client libraries the display backend opens at run time (X11, Xext
// for shared-memory images, Xi for tablets, Xft and fontconfig for anti-aliased text), and the
// typed accessors through which the backend calls them: x11_call(XOpenDisplay)(nullptr).
// The library headers provide the types only; nothing is linked.
#pragma once
#include "display/library_loader.h"
#include "display/x11_types.h"

#define TAMLO_X11_REQUIRED(E)                                                                    \
  E(XAllocColor) E(XBell) E(XChangeGC) E(XChangeProperty) E(XCheckMaskEvent)                     \
  E(XCheckTypedEvent) E(XCheckWindowEvent) E(XCopyArea) E(XCreateGC) E(XCreateImage)             \
  E(XCreatePixmap) E(XCloseDisplay) E(XCloseIM) E(XCloseOM) E(XConvertSelection)                 \
  E(XCreateColormap) E(XCreateFontCursor) E(XCreateFontSet) E(XCreateIC) E(XCreateOC)            \
  E(XCreateWindow) E(XDefineCursor) E(XDestroyIC) E(XDestroyOC) E(XDestroyWindow) E(XDrawLine)   \
  E(XDrawLines) E(XDrawPoint) E(XDrawSegments) E(XDrawString) E(XDrawString16)                   \
  E(XEventsQueued) E(XFillRectangle) E(XFillPolygon) E(XFilterEvent) E(XFlush) E(XFree)          \
  E(XFreeColormap) E(XFreeColors) E(XFreeCursor) E(XFreeFontInfo) E(XFreeFontSet) E(XFreeGC)     \
  E(XFreePixmap) E(XFreeStringList) E(XGContextFromGC) E(XGetAtomName) E(XGetFontProperty)       \
  E(XGetGCValues) E(XGetGeometry) E(XGetICValues) E(XGetIMValues) E(XGetImage)                   \
  E(XGetInputFocus) E(XGetSelectionOwner) E(XGetWindowAttributes) E(XGetWindowProperty)         \
  E(XInternAtom)                                                                                 \
  E(XKeycodeToKeysym) E(XLoadFont) E(XLookupColor) E(XLookupString) E(XMapRaised)                \
  E(XmbDrawString) E(XmbTextExtents) E(XMoveWindow) E(XNextEvent) E(XNoOp) E(XOpenDisplay) E(XPending)       \
  E(XOpenIM) E(XOpenOM) E(XPutImage) E(XQueryFont) E(XQueryTextExtents) E(XQueryTextExtents16)   \
  E(XRaiseWindow) E(XResizeWindow) E(XSelectInput) E(XSendEvent) E(XSetClassHint)                \
  E(XSetErrorHandler) E(XSetICFocus) E(XSetInputFocus) E(XSetLocaleModifiers)                    \
  E(XSetSelectionOwner)                                                                          \
  E(XSetStandardProperties) E(XSetTransientForHint) E(XSetWindowBackground)                      \
  E(XSetWindowColormap) E(XSetWMHints) E(XStoreName) E(XSupportsLocale) E(XSync)                 \
  E(XTranslateCoordinates) E(XUngrabPointer) E(XUnloadFont) E(XUnmapWindow) E(XUnsetICFocus)     \
  E(XVaCreateNestedList) E(XWindowEvent)

#define TAMLO_X11_OPTIONAL(E)                                                                    \
  E(XkbKeycodeToKeysym) E(XkbBell) E(Xutf8LookupString) E(Xutf8SetWMProperties)                 \
  E(Xutf8DrawString) E(Xutf8TextExtents) E(XSetIOErrorHandler) E(XQueryColors)  \
  E(XInstallColormap)

#define TAMLO_XEXT_REQUIRED(E)                                                                   \
  E(XShmAttach) E(XShmCreateImage) E(XShmDetach) E(XShmGetEventBase) E(XShmGetImage)             \
  E(XShmPixmapFormat) E(XShmPutImage) E(XShmQueryExtension)

#define TAMLO_XI_REQUIRED(E)                                                                     \
  E(XListInputDevices) E(XFreeDeviceList) E(XOpenDevice) E(XCloseDevice)                         \
  E(XSelectExtensionEvent) E(XQueryDeviceState) E(XFreeDeviceState)

#define TAMLO_XFT_REQUIRED(E)                                                                    \
  E(XftFontOpenName) E(XftFontClose) E(XftTextExtentsUtf8) E(XftDrawStringUtf8)                  \
  E(XftDrawCreate) E(XftDrawDestroy) E(XftColorAllocValue) E(XftColorFree)

#define TAMLO_XFT_OPTIONAL(E) \
  E(XftInit) E(XftCharExists) E(XftFontOpenPattern) E(XftFontMatch) E(XftDrawCreateAlpha)

#define TAMLO_FC_REQUIRED(E)                                                                     \
  E(FcPatternCreate) E(FcPatternAddString) E(FcPatternAddMatrix) E(FcPatternAddInteger)          \
  E(FcPatternAddBool) E(FcPatternAddCharSet) E(FcPatternDestroy) E(FcCharSetCreate)              \
  E(FcCharSetAddChar) E(FcCharSetDestroy)

#define TAMLO_ENTRY_INDEX(prefix, name) prefix##name,
#define TAMLO_X11_INDEX(name) TAMLO_ENTRY_INDEX(X11_, name)
#define TAMLO_X11O_INDEX(name) TAMLO_ENTRY_INDEX(X11O_, name)
#define TAMLO_XEXT_INDEX(name) TAMLO_ENTRY_INDEX(XEXT_, name)
#define TAMLO_XI_INDEX(name) TAMLO_ENTRY_INDEX(XI_, name)
#define TAMLO_XFT_INDEX(name) TAMLO_ENTRY_INDEX(XFT_, name)
#define TAMLO_XFTO_INDEX(name) TAMLO_ENTRY_INDEX(XFTO_, name)
#define TAMLO_FC_INDEX(name) TAMLO_ENTRY_INDEX(FC_, name)

enum X11Entry { TAMLO_X11_REQUIRED(TAMLO_X11_INDEX) X11_ENTRY_COUNT };
enum X11OptionalEntry { TAMLO_X11_OPTIONAL(TAMLO_X11O_INDEX) X11O_ENTRY_COUNT };
enum XextEntry { TAMLO_XEXT_REQUIRED(TAMLO_XEXT_INDEX) XEXT_ENTRY_COUNT };
enum XiEntry { TAMLO_XI_REQUIRED(TAMLO_XI_INDEX) XI_ENTRY_COUNT };
enum XftEntry { TAMLO_XFT_REQUIRED(TAMLO_XFT_INDEX) XFT_ENTRY_COUNT };
enum XftOptionalEntry { TAMLO_XFT_OPTIONAL(TAMLO_XFTO_INDEX) XFTO_ENTRY_COUNT };
enum FcEntry { TAMLO_FC_REQUIRED(TAMLO_FC_INDEX) FC_ENTRY_COUNT };

// The five library records of the display backend and their tables (each table ends with a
// pair without a name).
extern LibraryRecord g_x11_library, g_xext_library, g_xi_library, g_xft_library, g_fc_library;
extern LibraryEntry g_x11_entries[], g_x11_optional_entries[], g_xext_entries[], g_xi_entries[],
    g_xft_entries[], g_xft_optional_entries[], g_fc_entries[];

// Typed access to a resolved entry. Required entries are valid while their library is loaded;
// optional ones must be tested with the *_has macros first.
#define x11_call(name) (reinterpret_cast<decltype(&::name)>(g_x11_entries[X11_##name].address))
#define x11_opt(name) \
  (reinterpret_cast<decltype(&::name)>(g_x11_optional_entries[X11O_##name].address))
#define x11_has(name) (g_x11_library.handle && g_x11_optional_entries[X11O_##name].address)
#define xext_call(name) (reinterpret_cast<decltype(&::name)>(g_xext_entries[XEXT_##name].address))
#define xi_call(name) (reinterpret_cast<decltype(&::name)>(g_xi_entries[XI_##name].address))
#define xft_call(name) (reinterpret_cast<decltype(&::name)>(g_xft_entries[XFT_##name].address))
#define xft_opt(name) \
  (reinterpret_cast<decltype(&::name)>(g_xft_optional_entries[XFTO_##name].address))
#define xft_has(name) (g_xft_library.handle && g_xft_optional_entries[XFTO_##name].address)
#define fc_call(name) (reinterpret_cast<decltype(&::name)>(g_fc_entries[FC_##name].address))

// Loading by the Linux file names, each library's candidates in order with the modes the
// backend uses: X11 0 then 2, Xext and Xi 0x80 then 0x82, Xft 0, 1, 2, fontconfig 0x80, 0x82.
// X11 is loaded only when it is not loaded yet.
Status x11_library_ensure();
Status xext_library_load();
Status xi_library_load();
Status xft_library_load();
Status fc_library_load();
