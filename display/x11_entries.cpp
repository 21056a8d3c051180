// Entry tables and candidate file names of the X client libraries (see x11_entries.h).
#include "display/x11_entries.h"

// Expands each name list of the header into a table of name and address pairs, all addresses null
// at first, and ties the tables to one record per library. The load functions pass a record and
// its candidate file names to library_load_candidates. The header's enums expand the same lists,
// so an enum value is the row of its name, and the call macros read the address there.
#define TAMLO_ENTRY_PAIR(name) {#name, nullptr},

// Each expanded pair brings its own trailing comma, so the closing null pair follows directly, at
// index X11_ENTRY_COUNT.
LibraryEntry g_x11_entries[] = {TAMLO_X11_REQUIRED(TAMLO_ENTRY_PAIR){nullptr, nullptr}};
LibraryEntry g_x11_optional_entries[] = {TAMLO_X11_OPTIONAL(TAMLO_ENTRY_PAIR){nullptr, nullptr}};
LibraryEntry g_xext_entries[] = {TAMLO_XEXT_REQUIRED(TAMLO_ENTRY_PAIR){nullptr, nullptr}};
LibraryEntry g_xi_entries[] = {TAMLO_XI_REQUIRED(TAMLO_ENTRY_PAIR){nullptr, nullptr}};
LibraryEntry g_xft_entries[] = {TAMLO_XFT_REQUIRED(TAMLO_ENTRY_PAIR){nullptr, nullptr}};
LibraryEntry g_xft_optional_entries[] = {TAMLO_XFT_OPTIONAL(TAMLO_ENTRY_PAIR){nullptr, nullptr}};
LibraryEntry g_fc_entries[] = {TAMLO_FC_REQUIRED(TAMLO_ENTRY_PAIR){nullptr, nullptr}};

LibraryRecord g_x11_library = {nullptr, g_x11_entries, g_x11_optional_entries};
LibraryRecord g_xext_library = {nullptr, g_xext_entries, nullptr};
LibraryRecord g_xi_library = {nullptr, g_xi_entries, nullptr};
LibraryRecord g_xft_library = {nullptr, g_xft_entries, g_xft_optional_entries};
LibraryRecord g_fc_library = {nullptr, g_fc_entries, nullptr};

namespace {
// The soname first, then the development name; the order keeps the retry logging of the loader:
// a library found under a later name logs nothing.
const char* const kX11Names[] = {"libX11.so.6", "libX11.so"};
const char* const kXextNames[] = {"libXext.so.6", "libXext.so"};
const char* const kXiNames[] = {"libXi.so.6", "libXi.so"};
const char* const kXftNames[] = {"libXft.so.2", "libXft.so", "libXft.so.1"};
const char* const kFcNames[] = {"libfontconfig.so.1", "libfontconfig.so"};
}  // namespace

Status x11_library_ensure() {
  // A set handle means the library is loaded, so repeated calls stop here; the other load
  // functions have no such test.
  if (g_x11_library.handle) return STATUS_OK;
  return library_load_candidates(&g_x11_library, kX11Names, 2, 0);
}

Status xext_library_load() {
  return library_load_candidates(&g_xext_library, kXextNames, 2, LIBRARY_OPTIONAL);
}

Status xi_library_load() {
  return library_load_candidates(&g_xi_library, kXiNames, 2, LIBRARY_OPTIONAL);
}

// The 3 is the length of kXftNames and must change with it.
Status xft_library_load() { return library_load_candidates(&g_xft_library, kXftNames, 3, 0); }

Status fc_library_load() {
  return library_load_candidates(&g_fc_library, kFcNames, 2, LIBRARY_OPTIONAL);
}
