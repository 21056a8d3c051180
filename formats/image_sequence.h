// Image sequence export: the six handlers 'BMPS', 'TGAS', 'TIFS', 'DPXS', 'JPGS' and 'PNGS'
// render a scene, an x-sheet or a prepared entry list with the frame compositor and write each
// composed picture into a numbered frame file beside the list file the user named, which
// records which file holds which frame. A held picture is written once, once per frame, or
// once with symbolic links for its other frames. Effect cells of kind File make extra passes
// that compose only the levels of one layer code into a sub-folder. Every name taken from the
// scene (scene name, layer-code names, name patterns) must be one path component, so nothing
// is written outside the list file's folder.
#pragma once
#include <cstdint>

#include "codecs/dpx_handler.h"
#include "codecs/jpeg_handler.h"
#include "codecs/png_handler.h"
#include "codecs/timeline_source.h"
#include "compositor/compositor_context.h"
#include "files/file_handler.h"
#include "formats/dib_packing.h"
#include "formats/tga_handler.h"
#include "formats/tiff_handler.h"
#include "foundation/file_request.h"

constexpr uint32_t kBmpsCapabilities = 0xba23fc03;
constexpr uint32_t kTgasCapabilities = 0xbe23fc03;
constexpr uint32_t kTifsCapabilities = 0xbe23fc03;
constexpr uint32_t kDpxsCapabilities = 0xba23fc03;
constexpr uint32_t kJpgsCapabilities = 0xba23fc03;
constexpr uint32_t kPngsCapabilities = 0xfe23fc03;

// Kinds of sequence.
enum SequenceKind : int32_t {
  kSequenceBmp = 0,
  kSequenceTga = 1,
  kSequenceTif = 2,
  kSequenceJpeg = 3,
  kSequencePng = 5,
  kSequenceDpx = 6,
};

// Writer flags.
constexpr uint32_t kSequenceCopies = 0x1;
constexpr uint32_t kSequenceKeepAlpha = 0x2;
constexpr uint32_t kSequenceLetterbox = 0x4;
constexpr uint32_t kSequenceFinal = 0x8;
constexpr uint32_t kSequenceLevelBits = 0x30;
constexpr uint32_t kSequenceClappersOnly = 0x40;
constexpr uint32_t kSequenceLinks = 0x80;
constexpr uint32_t kSequenceFilePass = 0x100;
constexpr uint32_t kSequenceAlphaFollows = 0x200;
constexpr uint32_t kSequenceQuick = 0x400;  // quick export: "a%07u" names, no list lines

constexpr int kSequenceText = 500;

// The frame record of each format: the state record its encoder works on.
struct SequenceFrameRecord {
  DibImage bmp;
  TgaImage tga;
  TiffCodec tiff;
  DpxState dpx;
  PngHandlerState png;
  JpegHandlerState jpeg;
  int32_t dpx_kind;      // DPX pixel kind of the chosen depth
  int32_t quality;       // JPEG quality or PNG compression: the request's quality byte
};

struct SequenceWriter {
  int32_t list_fd;
  FileRequest request;   // folder: the output folder (or a File-cell sub-folder); name: the frame
  int32_t kind;
  uint32_t flags;
  int32_t phase;         // 0 before the list header, 1 while frames are rendered
  TimelineSource source;
  uint32_t line_frame;   // frame number of the current list line (0 the clapper)
  bool add_clapper;      // "Add 1 frame clappers" applies
  char name_pattern[kSequenceText];
  char display_name[kSequenceText];
  char name_part[kSequenceText];
  char base_name[kSequenceText];
  char output_folder[kPathSize];
  char last_file[kPathSize];
  // Full path of the frame file made whole last: the one the preview shows, as the file begun
  // last may still be written over the steps that follow its compose.
  char shown_file[kPathSize];
  uint8_t layer_code;
  uint32_t copies_left;  // copies of the held frame written last still to write
  // The frame file written over the steps after its picture was composed: its stage (0 none,
  // 1 to encode, 2 its encoded bytes being written), descriptor, hold, whether it is a copy,
  // and the encoded bytes written so far.
  int32_t frame_stage;
  int32_t frame_fd;
  uint32_t frame_hold;
  bool frame_copy;
  int64_t frame_written;
  CompositorContext context;
  SequenceFrameRecord record;
};

extern const FileHandler kBmpsHandler, kTgasHandler, kTifsHandler, kDpxsHandler, kJpgsHandler,
    kPngsHandler;

int32_t sequence_probe(FileTransfer* transfer);
Status bmp_sequence_create(FileTransfer* transfer);
Status tga_sequence_create(FileTransfer* transfer);
Status tif_sequence_create(FileTransfer* transfer);
Status dpx_sequence_create(FileTransfer* transfer);
Status jpeg_sequence_create(FileTransfer* transfer);
Status png_sequence_create(FileTransfer* transfer);
Status sequence_run(FileTransfer* transfer);
Status sequence_destroy(FileTransfer* transfer);
Status sequence_preview(FileTransfer* transfer, uint32_t* pixels, int32_t width, int32_t height,
                        uint32_t aspect, int32_t frame);

// The create of every kind: the writer for the request, its writer flags or-ed with extra.
Status sequence_writer_create(FileTransfer* transfer, int32_t kind, uint32_t extra);
// The frame hook of the compositor: File-cell passes, then the frame itself.
Status sequence_frame_render(CompositorContext* context);
// Makes the name of the frame file for the current line frame number into the writer's
// display name and the request's name; 0, or 14 when a name from the scene is not one path
// component.
Status sequence_frame_name(SequenceWriter* writer);
// Begins the next frame file with its list line; answers the descriptor of the file written
// beside the frame's name, or -1.
int32_t sequence_list_next_file(SequenceWriter* writer);
// Ends the frame file begun: with status 0 it takes the frame's name, whole, and is the one the
// preview shows; otherwise it is removed and a file of that name stays as it was. Answers the
// status, or 1008.
Status sequence_frame_close(SequenceWriter* writer, int32_t fd, Status status);
// Whether the frame composed last still has work left: its encoding, a piece of its file, or
// a copy of a held frame.
bool sequence_frame_pending(const SequenceWriter* writer);
// One bounded step of that work: the picture encoded (a PNG picture a band of rows a step), or
// at most kSequencePieceBytes of a frame file written, or the next copy begun; the encoded
// picture is released after the last file.
// Answers 0, or the encoder's status or 1008, after which nothing is left pending.
Status sequence_frame_step(SequenceWriter* writer);
// Forgets the work still pending: a frame file begun is removed (one of that name stays as it
// was) and the encoded picture released.
void sequence_frame_drop(SequenceWriter* writer);
// The most bytes of a frame file that one step writes.
constexpr int64_t kSequencePieceBytes = 1 << 20;
// The frame callbacks of the six formats (control operation of the output device).
Status sequence_frame_bmp(void* writer, int32_t message, int64_t value);
Status sequence_frame_tga(void* writer, int32_t message, int64_t value);
Status sequence_frame_tiff(void* writer, int32_t message, int64_t value);
Status sequence_frame_dpx(void* writer, int32_t message, int64_t value);
Status sequence_frame_png(void* writer, int32_t message, int64_t value);
Status sequence_frame_jpeg(void* writer, int32_t message, int64_t value);

// Whether a name taken from outside is usable as one path component: not empty, no '/', no
// "..", no control characters.
bool path_component_safe(const char* name);
// The digits prefix of frame file names ("12" for a scene "sc012"), or "A".
void sequence_number_prefix(const char* scene_name, uint32_t frame_count, char* out);
