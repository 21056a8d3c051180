// The SWF export handler 'SWFL': a scene, an x-sheet or a compositor entry list exported as an
// uncompressed SWF file of version 3. In the plain mode every composed frame becomes one shape
// at depth 1; with "Keep structure" every distinct picture state of every level becomes one
// character and the frames place, move, recolour and remove those characters on fixed depths,
// one pair of depths a level, with mattes as clip layers; with "Levels to files" every level that
// holds pictures goes to a structured file of its own (numbered after the chosen file), and a
// clapper picture, when asked for, to the chosen file. Sound goes with the plain and structured
// modes as event sounds.
#pragma once
#include <cstdint>

#include "codecs/timeline_source.h"
#include "compositor/compositor_context.h"
#include "files/file_handler.h"
#include "formats/swf_writer.h"
#include "image/pixel_map.h"

// Request flags the handler reads.
constexpr uint32_t kSwfRequestLevelFiles = 0x2000000;  // without an option bit
constexpr uint32_t kSwfRequestStructure = 0x80000000;  // without an option bit
constexpr uint32_t kSwfRequestClappers = 0x20000000;
constexpr uint32_t kSwfRequestTransparency = 0x4000000;

// Phases of the run slot.
enum SwfPhase : uint32_t {
  kSwfStructuredStart = 0,
  kSwfCollect = 1,
  kSwfEmit = 2,
  kSwfFlush = 3,
  kSwfPlainStart = 4,
  kSwfPlainSetUp = 5,
  kSwfPlainSounds = 6,
  kSwfPlainFrames = 7,
  kSwfLevelFilesStart = 8,
  kSwfFileCollect = 9,
  kSwfFileEmit = 10,
  kSwfFileFlush = 11,
};

// Character flags.
constexpr uint8_t kSwfCharDefined = 0x1;
constexpr uint8_t kSwfCharFlat = 0x2;
constexpr uint8_t kSwfCharBackground = 0x4;
constexpr uint8_t kSwfCharVaries = 0x10;

// One picture state of a level, defined once as a character.
struct SwfCharacter {
  SwfCharacter* hash_next;
  uint32_t object;  // the picture's id without its low 12 bits; 0 for a rectangle or clapper
  uint32_t key;     // sublayers x 8 + display byte; 2040 without picture
  SceneRecord* scene;
  const void* palette_sources[2];
  ColumnEntry* level;  // where the picture's colour pages come from
  XsheetRecord* xsheet;
  uint16_t id;
  uint8_t flags;
  uint8_t blend;
  SwfColourState colour;
  int32_t width, height;
};

constexpr int32_t kSwfCharactersPerBlock = 300;
struct SwfCharacterBlock {
  SwfCharacterBlock* next;
  SwfCharacter records[kSwfCharactersPerBlock];
};

constexpr int32_t kSwfFramesPerBlock = 32;
struct SwfFrameBlock {
  SwfFrameBlock* next;
  SwfCharacter** slots;  // kSwfFramesPerBlock records of `slot_count` slots
};

struct SwfExportJob {
  SwfExport out;
  uint32_t phase;
  TimelineSource source;
  CompositorContext context;
  uint32_t first_frame, end_frame;
  uint32_t request_flags;
  // The structured mode.
  SwfCharacter* buckets[256];
  SwfCharacterBlock* character_blocks;  // newest first
  int32_t character_free;               // records of the newest block not yet handed out
  SwfCharacter* background;             // the shared background rectangle
  SwfCharacterBlock* define_block;      // the definition cursor
  int32_t define_index;
  uint32_t characters_defined, characters_total;
  SwfFrameBlock* frame_first;
  SwfFrameBlock* frame_last;
  uint32_t frames_recorded;
  SwfFrameBlock* emit_block;            // the emit cursor
  uint32_t frames_emitted;
  int32_t slot_count;                   // slots a frame record holds (0 until the first step)
  int32_t depth_count;
  int32_t* entry_slots;                 // each entry's first slot in its group
  int32_t entry_count;
  SwfDepthState* depths;
  SwfCharacter* defining;               // the character whose definition is under way
  uint32_t pending_shows;
  SwfDepthState plain_depth;            // depth 1 of the plain mode
  // The plain mode's frame whose shape is being defined: its id, the ShowFrames after its
  // placement, the progress its composition showed, and whether the compositor has composed
  // the last frame.
  uint16_t plain_id;
  uint32_t plain_shows;
  int32_t plain_from;
  bool plain_composed;
  PixelMap picture;
  // The level files.
  CompositorEntry* file_entry;
  ColumnLayer* file_layer;
  int32_t file_count, file_index;
  int32_t saved_fd, numbered_fd;
  char extension[4];
  char base_path[2501];
  char numbered_path[2600];  // the numbered level file being written
};

extern const FileHandler kSwfHandler;

int32_t swf_export_probe(FileTransfer* transfer);
Status swf_export_create(FileTransfer* transfer);
Status swf_export_run(FileTransfer* transfer);
Status swf_export_destroy(FileTransfer* transfer);
// The plain mode's output device operation: every composed frame becomes a shape at depth 1,
// defined in the run slot's steps that follow (placed and shown once defined).
Status swf_device_frame(void* job, int32_t message, int64_t value);
// 1 when the layer's level exposes a picture anywhere, else 0; kinds that are never pictures
// answer 0.
int32_t swf_level_has_pictures(ColumnLayer* layer);
// Frees the data of one file: temporary file, frame records, characters, depth states, sound
// spans, segments and shape buffers.
void swf_export_release_file(SwfExportJob* job);

// The structured mode.
// The compositor's per-frame hook: records the frame (collect pass) or writes it (emit pass).
Status swf_frame_hook(CompositorContext* context);
// Defines the next character (a part of its definition a call) and, once all are, writes the
// frame the compositor is at. 0 or an error.
Status swf_frame_emit(SwfExportJob* job);
// Finds or adds the character of the layer's picture (its object head) in its present colour
// state and stores it in the slot; frame names the frame in a warning. 0 or 1000.
Status swf_character_add(SwfExportJob* job, ColumnLayer* layer, CompositorEntry* entry,
                         AttributeRecord* head, SwfCharacter** slot, uint32_t frame);
// The background rectangle (one shared record a file) with an entry, a clapper character
// without. 0 or 1000.
Status swf_character_special(SwfExportJob* job, const CompositorEntry* entry,
                             SwfCharacter** slot);
// The colour state of a layer: 0, or 41487 when the layer is hidden.
Status swf_layer_colour_state(SwfColourState* state, uint8_t* blend, uint32_t options,
                              const CompositorEntry* entry, const ColumnLayer* layer);
// The layer of the entry whose picture mattes `layer` (or, without one, the entry's matte), or
// null.
ColumnLayer* swf_matte_layer_find(CompositorEntry* entry, ColumnLayer* layer);
// The export warning, once a file: naming the level and frame, or without a level.
void swf_export_warn(SwfExportJob* job, const ColumnLayer* layer, uint32_t frame);
