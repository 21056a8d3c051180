// The file handler 'SBTL': MicroDVD subtitle files ("{first}{last}text", "|" between lines)
// imported into a scene. Every subtitle becomes a picture object named "1.sub", "2.sub", ...
// with its text drawn in opaque black on a transparent picture in the built-in 8 x 8 font,
// exposed by the level "Sub" of the x-sheet from its first frame to its last; subtitles never
// overlap. The file is read through a 2,000-byte buffer, a buffer a step. Reads only.
#pragma once
#include <cstdint>

#include "files/file_handler.h"
#include "scene/exposure_column.h"
#include "scene/object_store.h"

constexpr uint32_t kSubtitleCapabilities = 0x00580003;
constexpr uint32_t kSubtitleBufferSize = 2000;
constexpr uint32_t kSubtitleSceneBusyText = 0x100002;
// The longest text line drawn before it is cut, and where a cut at a blank may fall at the earliest.
constexpr uint32_t kSubtitleLineLimit = 59;
constexpr uint32_t kSubtitleEarliestCut = 21;
// The picture size of a scene without a movie or a format of its own.
constexpr uint32_t kSubtitleDefaultWidth = 480;
constexpr uint32_t kSubtitleDefaultHeight = 360;

struct SceneRecord;
struct XsheetRecord;
struct ColumnEntry;

struct SubReadState {
  int32_t fd;
  SceneRecord* scene;
  XsheetRecord* xsheet;  // given, or made at the first subtitle
  ColumnEntry* level;    // the subtitle level, none before the first subtitle
  ColumnCursor cursor;   // at the level's end
  PathContext context;
  char buffer[kSubtitleBufferSize];
  uint32_t fill;
  bool file_ended;
  bool skipping;  // dropping the rest of a line longer than the buffer
  int32_t count;
  uint32_t* pixels;
  int32_t width, height;
  uint32_t aspect;
  bool size_chosen;
};

extern const FileHandler kSubtitleHandler;

int32_t subtitle_probe(FileTransfer* transfer);
Status subtitle_create(FileTransfer* transfer);
Status subtitle_sub_read(FileTransfer* transfer);
Status subtitle_destroy(FileTransfer* transfer);
// Draws one text line centred at the row of a raw width x height picture: backslash escapes
// decoded, cut to the width; rows that do not fit are left out.
void subtitle_line_draw(uint32_t* pixels, int32_t width, int32_t height, const char* text,
                        uint32_t length, int32_t row);
// The picture size for a frame format: square pixels of the format's shape, at most 600 wide.
void subtitle_picture_size(int32_t width, int32_t height, uint32_t aspect, int32_t* out_width,
                           int32_t* out_height);
