// The file handler 'TVPC': x-sheets exchanged with TVPaint Animation through its CSV exchange
// files, a text file listing the layers of a project and, frame by frame, the picture file each
// layer shows, with one PNG file per drawing in a folder beside it ("<name>.frames"). Export
// writes a scene's x-sheet as the CSV file and PNG files (through the 'PNGA' handler); import
// reads such a file into a new or given x-sheet, one level per layer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "codecs/png_handler.h"
#include "files/file_handler.h"
#include "player/picture_io.h"
#include "scene/object_store.h"

struct SceneRecord;
struct XsheetRecord;
struct ColumnEntry;

constexpr uint32_t kTvpcCapabilities = 0x86F12003;

// Phases of a transfer.
constexpr int32_t kTvpcReadHeader = 0;
constexpr int32_t kTvpcReadRows = 1;
constexpr int32_t kTvpcWriteHeader = 2;
constexpr int32_t kTvpcWriteRows = 3;
constexpr int32_t kTvpcRowWrotePicture = 4;

// Flags.
constexpr uint32_t kTvpcSub2Chosen = 0x2;
constexpr uint32_t kTvpcSplitSublayers = 0x4;
constexpr uint32_t kTvpcEscapedText = 0x8;
constexpr uint32_t kTvpcFolders = 0x10;
constexpr uint32_t kTvpcUpperFirst = 0x20;
constexpr uint32_t kTvpcLowerFirst = 0x40;
constexpr uint32_t kTvpcEmptyLevels = 0x80;
constexpr uint32_t kTvpcBlackShadow = 0x100;

// Request flags of a save.
constexpr uint32_t kTvpcRequestFields = 0x2000;
constexpr uint32_t kTvpcRequestLowerFirst = 0x800000;
constexpr uint32_t kTvpcRequestSplit = 0x2000000;
constexpr uint32_t kTvpcRequestEmpty = 0x4000000;

constexpr uint32_t kTvpcLineSize = 5000;   // a line holds at most 4999 bytes
constexpr uint32_t kTvpcFieldSize = 500;   // a field holds at most 499 bytes
constexpr Status kTvpcLineTooLong = 41487;

// The inversion level's cell: an Invert effect of the level's own group.
constexpr uint32_t kInversionCell = 0x5F000702;

// One drawing already written (export: its cell code and layer position) or loaded (import:
// its cell code and the file name it came from).
struct TvpcName {
  uint32_t code;
  uint32_t position;
  std::string name;
};

// One layer of an export, in the order of the file: the level and the sublayer bits it shows.
struct TvpcLayer {
  ColumnEntry* level;
  uint32_t bits;
};

struct TvpcState {
  int32_t fd;
  int32_t phase;
  uint32_t flags;
  SceneRecord* scene;
  XsheetRecord* xsheet;
  PathContext context;
  std::string frames_folder;  // the CSV path less its extension, plus ".frames"
  std::string csv_folder;     // the folder holding the CSV file
  int32_t width, height;
  uint32_t aspect;            // export: the format's aspect fraction; import: from the header
  uint32_t pixel_aspect;      // export: the pixel aspect is square when set; import: 16.16 value
  uint32_t rate;
  uint32_t quality;
  const FileHandler* png;
  uint32_t first, end, frame_count, current;
  std::vector<TvpcLayer> layers;  // export
  std::vector<TvpcName> names;
  uint32_t inversion_groups[4];
  // Import.
  char separator;
  std::vector<ColumnEntry*> levels;       // the level of each layer of the file, first first
  std::vector<std::string> folders;       // the folder of each layer, or empty
  uint8_t sub2_group;
  char line[kTvpcLineSize];
  char names_line[kTvpcLineSize];  // the header's column names
  uint32_t line_length;
  char buffer[8192];
  uint32_t buffer_at, buffer_fill;
  bool file_ended;
  uint32_t lines_read;
  // Export.
  PngHandlerState png_state;
  PixelMap map;
};

// The option record module sxbm fills: split sublayers, with empty levels, black shadow
// levels (slots 0 to 2) and the PNG compression label (slot 9).
extern HandlerOptions tvpaint_csv_options;
extern const FileHandler kTvpaintCsvHandler;

int32_t tvpaint_csv_probe(FileTransfer* transfer);
Status tvpaint_csv_create(FileTransfer* transfer);
Status tvpaint_csv_run(FileTransfer* transfer);
Status tvpaint_csv_destroy(FileTransfer* transfer);

// Export: the header (the frames folder, the project line and the layer sections) and the frame
// rows, one call for each group of rows that ends with a row that wrote a picture file.
Status tvpaint_csv_header_write(FileTransfer* transfer, TvpcState* state);
Status tvpaint_csv_rows_write(FileTransfer* transfer, TvpcState* state);
// Import: the header, the sections and the first frame row; then one frame row a call.
Status tvpaint_csv_read(FileTransfer* transfer, TvpcState* state);
Status tvpaint_csv_frames_read(FileTransfer* transfer, TvpcState* state);
Status tvpaint_csv_row_apply(TvpcState* state, const char* line, int32_t position);
// The cell code of a cell's picture file for the layer (0-based), 0 for no picture, or 1 when
// the file cannot be opened or loaded as a picture.
uint32_t tvpaint_csv_picture_load(TvpcState* state, uint32_t layer, const char* name);
// Adds the inversion level of a Sub2 group chosen during the import.
void tvpaint_csv_inversion_add(TvpcState* state);

// The next field of a line from position: quoted fields keep their doubled quotes as one, plain
// fields lose trailing blanks; at most 499 bytes are kept. Answers the position after the
// separator, or -1 when the field was the last of the line.
int32_t csv_field_next(const char* line, int32_t position, char* field, char separator);
// A decimal number ("-1", "0.5", "1,25") as signed 16.16 fixed point; 0 when it is none.
int32_t csv_fixed_parse(const char* text);
// A 16.16 value as the file writes it: the integer part, '.', six digits.
std::string csv_fixed_text(int64_t value);
// Whether a cell's file name is one plain path component (no separators, no "." or "..", no
// control characters).
bool csv_file_name_safe(const char* name);
