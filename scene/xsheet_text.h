// X-sheet text: an x-sheet written as plain UTF-8 text that spreadsheets and editors read (a
// head naming movie, scene and x-sheet, one block per level, then one line per frame with the
// cells of all levels separated by TABs), and the same kind of tab-separated text read back
// into a new x-sheet. Also the by-name look-ups the scene transfer dialogs need.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct SceneRecord;
struct XsheetRecord;
struct MovieRecord;

// Writes the export text to the open file: 0, or 1008 at the first short write.
Status xsheet_text_export(int file, XsheetRecord* xsheet);

// Rows of an imported text make levels for their extra fields up to this many levels in all;
// further fields are left out, so that a hostile file cannot make levels without end.
constexpr uint32_t kImportLevelLimit = 512;

// Reads tab-separated text from the open file into a new x-sheet linked after `follow` (first
// when null) in the scene; without a scene a new one is made and handed to the caller with the
// x-sheet. Null when the scene or the x-sheet cannot be made.
XsheetRecord* xsheet_import_tsv(SceneRecord* scene, const char* name, XsheetRecord* follow,
                                int file);

// The scene's first x-sheet of that name, or null.
XsheetRecord* xsheet_find_by_name(SceneRecord* scene, const char* name);
