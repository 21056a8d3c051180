// The file handler 'SCBM': scene files of the maker's earlier animation product (an IFF FORM of
// type "SCBM") imported into a scene: one x-sheet whose levels, one per old layer, expose named
// bit-plane pictures with the old palettes and mix values, an optional container named after the
// old scene, and the scene's sounds placed on one extra sound level. Reads only.
//
// The files come from other machines and are read as hostile data. A load walks the file twice:
// the first walk reads every chunk and checks sizes, order, counts, plane sizes and sound rates
// without touching the scene; only a file that passes is built by the second walk, so a damaged
// file answers 1004 and leaves the scene as it was.
#pragma once
#include <cstdint>

#include "files/file_handler.h"
#include "foundation/handle_memory.h"
#include "scene/object_store.h"

constexpr uint32_t kScbmCapabilities = 0x00580003;
constexpr uint32_t kScbmSceneBusyText = 0x100002;

// Flags of the reader state.
constexpr uint32_t kScbmHeadSeen = 0x1;    // SCHD read
constexpr uint32_t kScbmExposed = 0x2;     // an EXPO read: no more pictures
constexpr uint32_t kScbmObjectsNew = 0x4;  // objects made that the container's watchers miss

constexpr int32_t kScbmPictureIndices = 5001;  // entry 0 is the empty cell
constexpr int32_t kScbmSoundLimit = 1000;
constexpr int32_t kScbmLineSlots = 352;        // pixels of the delta line memory
constexpr uint32_t kScbmRateLimit = 3579;      // rate codes above give no sample rate
// Chunks of unknown tags up to this size are skipped; larger ones start a resynchronisation.
constexpr int64_t kScbmSkipLimit = 1000;

struct SceneRecord;
struct XsheetRecord;
struct ColumnEntry;

struct ScbmReadState {
  int32_t fd;
  SceneRecord* scene;
  XsheetRecord* given_xsheet;  // the request's x-sheet, or null
  XsheetRecord* xsheet;        // given, or made at SCHD
  PathContext context;
  uint32_t flags;
  bool checking;  // the first walk: everything is read and checked, nothing built
  bool resync;    // sliding through damage two bytes at a time (until the step returns)
  int64_t position;     // of the next chunk head
  int64_t file_length;  // the FORM's end, or the file's end when that comes first
  int64_t chunk_left;   // data bytes of the current chunk not read yet
  int64_t data_at;      // file offset of the chunk's next unread byte
  // Layers: those made and linked, and the next to take an exposure.
  ColumnEntry* last_level;
  ColumnEntry* next_exposed;
  int32_t layer_count;
  int32_t layers_unexposed;
  int32_t palette_size;  // entries of the current layer's palette; 0 without one
  // Picture geometry from SCHD and INFO.
  int32_t width, height, display_width;
  uint32_t aspect;
  uint8_t colour_mode, screen_flags;
  uint32_t scene_length;
  uint32_t frame_rate;  // frames a second x 256
  uint32_t picture_codes[kScbmPictureIndices];
  int32_t picture_count;
  uint32_t sound_codes[kScbmSoundLimit];
  uint32_t sound_frames[kScbmSoundLimit];
  int32_t sound_count;
  bool base_sound;
  uint32_t base_code, base_start, base_length;
  uint32_t ham[16];
  uint32_t* pixels;  // width x height, bottom row first while planes are drawn
  uint8_t* plane;
  int64_t plane_capacity;
};

extern const FileHandler kScbmHandler;

int32_t scbm_probe(FileTransfer* transfer);
Status scbm_create(FileTransfer* transfer);
Status scbm_read(FileTransfer* transfer);
Status scbm_destroy(FileTransfer* transfer);

// Reads n bytes of the current chunk into data: 0; 1004 when the chunk or the file holds fewer;
// 1008 when the read fails.
Status scbm_chunk_read(ScbmReadState* state, void* data, int64_t n);
// Makes a level with a new exposure column of the layer code and links both after the last
// ones; null when memory is short.
ColumnEntry* scbm_level_link(ScbmReadState* state, const char* code);
// The chunk handlers. Each reads from the current chunk and answers 0 or a failure.
Status scbm_info_chunk(ScbmReadState* state);
Status scbm_cmap_chunk(ScbmReadState* state);
Status scbm_smap_chunk(ScbmReadState* state);
Status scbm_sound_chunk(ScbmReadState* state, bool base);
// Places the sounds at the end of the load: the base sound, else the MSND sounds at their cue
// pictures, on one new sound level.
Status scbm_sound_level_build(ScbmReadState* state);

// An 8-byte old name (pictures, the scene) as an object name: trailing spaces cut, "/" made "_",
// the accented letters of the old character set made text escapes. out holds at least 32 bytes.
void scbm_name_convert(const uint8_t* name, char* out);
// The quarter sample rate of a rate code (0 counts as 1); 0 for codes above 3579.
uint32_t scbm_quarter_rate(uint32_t code);
// Draws one plane of h bytes into the bottom-up picture with the pixel bit g; answers the bytes
// the plane's drawing used.
int64_t scbm_plane_draw(uint32_t* pixels, int32_t width, int32_t height, const uint8_t* plane,
                        int64_t h, uint32_t g);
