// The private state of one DV file transfer: the parser and codec state, the import's place in
// the scene (names, x-sheet, levels, sound objects), the AVI container's reader and writer
// fields, and the writer's compositor, sound buffer and output buffers.
#pragma once
#include <cstdint>

#include "codecs/dv_frame_writer.h"
#include "codecs/dv_state.h"
#include "codecs/timeline_source.h"
#include "compositor/compositor_context.h"
#include "files/file_handler.h"
#include "scene/exposure_column.h"
#include "scene/object_store.h"

struct ColumnEntry;

// Writer flags besides those of the parser.
constexpr uint32_t kDvFlagNoTrack = 0x400;    // writer: no sound track
constexpr uint32_t kDvFlagMonoTrack = 0x800;  // writer: mono sound track

// Phases of dv_main.
constexpr uint32_t kDvPhaseHead = 0;
constexpr uint32_t kDvPhaseRaw = 1;
constexpr uint32_t kDvPhaseWriterSetUp = 4;
constexpr uint32_t kDvPhaseWriterFrames = 5;

constexpr int kDvChunkSamples = 6000;   // per channel in a stored sound chunk
constexpr int kDvReadBlocks = 200;      // DIF blocks a raw read step takes
constexpr int kDvAviGroup = 8;          // frames in a group of the AVI writer
constexpr uint32_t kDvSoundPlane = 96000;  // samples a channel the writer buffers

// One channel pair of an import: its sound object and the chunk being gathered.
struct DvSoundPair {
  AttributeRecord* object;  // null until made
  AttributeRecord* last;    // the newest sound-data record
  uint32_t fill;            // samples per channel in the chunk
  uint32_t total;           // samples per channel stored
};

// AVI reader: chunk walking and the chosen video stream.
struct DvAviReader {
  uint32_t riff_size;
  uint64_t bytes_read;
  uint32_t data_left;     // bytes of the current data chunk still to read
  int32_t stream_count;   // -1 before the first "strh"
  int32_t stream;         // the chosen stream, -1 none
  bool uncompressed, uyvy, top_down;
  int32_t width, height, planes, bytes_per_pixel;
  uint32_t row_bytes;     // padded row of an uncompressed frame
  uint64_t frame_done;    // bytes of the uncompressed frame read so far
};

// AVI writer: eight frames and their sound buffered before each group is written.
struct DvAviWriter {
  uint8_t* frames;        // kDvAviGroup frames
  uint8_t* sound;         // kDvAviGroup frames of 16-bit little-endian sound
  uint32_t sound_bytes;   // buffered
  uint32_t buffered;      // frames buffered
  uint32_t frame_size;    // 120,000 or 144,000
  uint32_t total_frames;  // the count in the headers
  uint32_t written;       // frames written so far
  uint32_t group_bytes;   // the most bytes of sound a frame takes
  uint8_t* index;         // idx1 entries
  uint32_t index_used, index_capacity;
  uint32_t movi_offset;   // next chunk's offset in the movi list
  bool headers;
};

struct DvTransfer {
  DvState dv;  // dv.owner points back here
  uint32_t phase;
  int32_t fd;
  uint8_t head[12];
  Status failure;  // the first failure of a frame completed inside the parser
  // Import.
  SceneRecord* scene;
  XsheetRecord* xsheet;
  PathContext names;
  bool names_in_folder;
  ColumnCursor picture_cursor;  // column null until the picture level exists
  ColumnEntry* last_level;
  uint32_t xsheet_rate;  // frames a second x 256
  uint32_t remainder;    // import: sheet frames owed x 256; export: DV frames owed x sheet rate
  DvSoundPair pairs[2];
  int64_t* chunk;        // pair p: left at 2p x 6,000, right at (2p + 1) x 6,000
  uint8_t* encoded;      // encoding room of one chunk
  DvAviReader avi;
  // Writer.
  TimelineSource source;
  CompositorContext context;
  bool context_live;
  uint32_t first_frame, end_frame;
  uint32_t repeats;
  uint32_t frame_rate;    // frames a second x 256 of the rendered material
  int16_t* sound_planes;  // left plane, then right plane, kDvSoundPlane samples each
  int64_t sound_position, sound_count;
  DvFrameInfo info;
  bool time_started;
  uint8_t* frame;         // one encoded frame
  DvAviWriter avi_out;
  uint8_t blocks[kDvReadBlocks * kDvBlockBytes];
};

inline DvTransfer* dv_transfer_of(DvState* state) {
  return static_cast<DvTransfer*>(state->owner);
}
inline bool dv_is625(const DvTransfer* t) { return t->dv.flags & kDvFlag625; }
inline uint32_t dv_frame_bytes(bool is625) { return is625 ? 144000u : 120000u; }
