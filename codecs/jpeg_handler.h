// The file handler 'JPEG': JPEG/JFIF files read into picture items through the program's own
// decoder (baseline, extended and progressive; damaged files keep what was decoded) and picture
// items written as baseline JFIF by its own encoder. The state wraps the decoder's record.
#pragma once
#include <cstdint>

#include "codecs/jpeg_encoder.h"
#include "codecs/jpeg_state.h"
#include "codecs/stepped_picture_store.h"
#include "files/file_handler.h"
#include "image/pixel_map.h"

constexpr uint32_t kJpegCapabilities = 0x00710060;
// Blocks decoded in one run call before the handler reports progress.
constexpr uint32_t kJpegStepBlocks = 510;
// MCUs encoded in one run call of a save before the handler reports progress.
constexpr int64_t kJpegSaveStepMcus = 512;

// Handler phases besides the decoder's own (0 headers, 1 scan, 2 done, 8 failed).
constexpr int32_t kJpegPhaseSaveEncode = 3;
constexpr int32_t kJpegPhaseSaveRender = 4;
// Phases a writer with pixels of its own sets before one run call (see below).
constexpr int32_t kJpegPhaseEncodeFile = 5;
constexpr int32_t kJpegPhaseEncodeMemory = 6;
constexpr int32_t kJpegPhaseEncodeAgain = 7;

constexpr uint32_t kJpegSourceRunCoded = 0x8;  // the caller's pixels are run-coded

struct JpegHandlerState {
  int32_t fd;
  int32_t phase;
  JpegState* decoder;       // loading
  struct AttributeRecord* item;
  void* target;             // saving: the level whose settings apply
  int32_t quality;
  int32_t frame_size_word;  // saving: width << 16 | height, 0 for the picture's own size
  uint32_t aspect;
  uint32_t background;
  int32_t width, height;    // the picture to encode: rendered, or the caller's
  uint32_t* src_pixels;
  PixelMap pixmap;          // saving: the rendered picture
  struct JpegEncoder* encoder;  // saving: the encoding under way
  JpegSink sink;
  uint32_t src_flags;       // kJpegSourceRunCoded
  MemHandle out_chain_head;  // phase 6: the first block of the file's chain
  uint32_t out_total;       // phases 5 to 7: the bytes written
  JpegEncodeSetup setup;    // phases 5 and 6 store it, phase 7 writes with it
  SteppedPictureStore store;  // loading: the decoded picture being stored
};

// Writers with pixels of their own keep a JpegHandlerState (zeroed), set src_pixels, width,
// height, src_flags, aspect and quality, then either fd with phase 5 or phase 6 (the file into
// a chain of handle-memory blocks starting at out_chain_head, as JpegSink describes; the caller
// frees it with mem4_chain_free), and call jpeg_main once with a transfer whose state is that
// record. The call runs to the end, leaves the file's length in out_total and answers 0 or an
// error. Run-coded pixels are expanded in place. Phase 7 then writes the same file into another
// fd with the tables the last phase 5 or 6 made, without counting the symbols again; the pixels
// and size must be the same (1004 else).

// The option record the module fills ("JPEG quality:"); the descriptor shows it.
extern HandlerOptions jpeg_handler_options;
extern const FileHandler kJpegHandler;

int32_t jpeg_probe(FileTransfer* transfer);
Status jpeg_create(FileTransfer* transfer);
Status jpeg_main(FileTransfer* transfer);
Status jpeg_destroy(FileTransfer* transfer);
