// File-format handlers: the constant descriptor every format of the program registers under
// 'FHND', the transfer record its operations step, the choice of a handler by probe score, and
// the option record and option word through which the file selector's toggles reach it.
#pragma once
#include <cstdint>

#include "foundation/class_registry.h"
#include "foundation/path_buffer.h"
#include "foundation/status.h"
#include "foundation/tag.h"

struct FileHandler;
struct WindowRecord;

constexpr Tag kHandlerBase = make_tag("FHND");

// Capability flags of a handler; the same positions are the request flags of a load or save.
constexpr uint32_t kFileScene = 0x1;
constexpr uint32_t kFileXsheet = 0x2;
constexpr uint32_t kFileLevelItem = 0x20;
constexpr uint32_t kFilePicture = 0x40;
constexpr uint32_t kFileSound = 0x80;
constexpr uint32_t kFileMover = 0x100;
constexpr uint32_t kFileMorph = 0x200;
constexpr uint32_t kFileRendered = 0x20000;
constexpr uint32_t kFileNative = 0x40000;
constexpr uint32_t kFileSelection = 0x80000;
constexpr uint32_t kFileReads = 0x100000;
constexpr uint32_t kFileWrites = 0x200000;
constexpr uint32_t kFileOneFile = 0x400000;

// Request flags the load and save operations act on themselves.
constexpr uint32_t kTransferProgress = 0x10000;     // show a progress window
constexpr uint32_t kTransferHeadInMemory = 0x800040;  // both bits: the head comes from memory
constexpr uint32_t kTransferFolderPerObject = 0x1000000;
constexpr uint32_t kTransferPreview = 0x1000;

// The bits of a request that select a handler, for each direction.
constexpr uint32_t kSelectMask = 0x7e03ff;
constexpr uint32_t kLoadSelectMask = 0x5e03ff;
constexpr uint32_t kSaveSelectMask = 0x6e03ff;

// A probe below this score never wins.
constexpr int32_t kProbeFloor = 499;

// Handlers answer 0, 100 or 101 when done; the operations pass all three on as 0.
constexpr Status kHandlerDoneKeep = 100;
constexpr Status kHandlerDoneOther = 101;

// Statuses the operations answer besides those of the handlers.
constexpr Status kHandlerNone = STATUS_REFUSED;  // no handler qualifies, or the given one refuses

// The record every handler operation receives. On the caller's stack for a foreground transfer.
struct FileTransfer {
  uint8_t head[12];          // the first 12 bytes of the file on a load
  const FileHandler* handler;
  int32_t file;
  int32_t progress;          // 0 to 255
  int32_t user_value;        // the handler's own, preset to 0
  int32_t frame_counter;     // frames a save has written
  uint32_t frame_aspect;     // width / (width + height) in 1/65536
  uint32_t flags;            // request flags with the direction bit
  uint32_t option_word;
  int32_t quality_word;      // quality in the low byte; 255 on a load
  int32_t frame_size_word;   // width << 16 | height, or a sample rate; 0 on a load
  void* object;
  void* context;
  void* state;               // the handler's private state, made by create, freed by destroy
  void* output;              // a buffer the handler leaves behind, or null
  void (*output_release)(FileTransfer* transfer);  // null: free()
  const char* status_text;
  bool damaged = false;       // a load: the reader stored what it could read of a damaged file
  int32_t first_frame;
  int32_t last_frame;        // 0: up to the end
  int32_t gamma_mode;        // 8: none
  const char* name_pattern;
  char path[kPathSize];
};

constexpr uint32_t kAspect4By3 = 37449;
constexpr int32_t kGammaNone = 8;

// One constant record a format, never freed.
struct FileHandler {
  Status (*create)(FileTransfer* transfer);
  // Frees what create made and clears transfer->state; does nothing when it is already null.
  Status (*destroy)(FileTransfer* transfer);
  // 0 (not this format) to 1000 (exact magic); null transfer: the save probe.
  int32_t (*probe)(FileTransfer* transfer);
  // One step: 102 while more steps are needed, 0, 100 or 101 when done, else a failure.
  Status (*run)(FileTransfer* transfer);
  // Draws a running background save's picture; null for most formats.
  Status (*preview)(FileTransfer* transfer, uint32_t* pixels, int32_t width, int32_t height,
                    uint32_t aspect, int32_t frame);
  Tag tag;
  uint32_t capabilities;
  const char* extensions;
  const void* unused;  // always null
  const struct HandlerOptions* options;
};

// The toggles a format offers in the file selector's option panel, in its module's static data.
constexpr int kOptionSlots = 14;
constexpr uint8_t kNoOptionBit = 255;
struct HandlerOptions {
  uint32_t text_ids[kOptionSlots];
  const char* first_labels[kOptionSlots];
  const char* second_labels[kOptionSlots];
  uint8_t bits[8];   // the option-word bit of slots 0 to 7
  uint8_t more[2];   // slots 8 and 9; slot 9 names one bit or the lower of two
};

// Registers a handler: its module's record gets tag, base 'FHND', the descriptor and the
// format's display name in the handler slot. 0, or 4 when the tag is registered already.
Status file_handler_register(ClassRecord* record, const FileHandler* handler,
                             const char* display_name);
// The display name kept in a handler's registration record.
const char* file_handler_display_name(const ClassRecord* record);

// The choice of a handler for a request: mask is the request's selecting bits with the
// direction bit; given a handler, only that one is tried. Null when none qualifies above 499.
const FileHandler* file_handler_choose(FileTransfer* transfer, const FileHandler* given,
                                       uint32_t mask);
// The same for request flags as a caller holds them (masked with 0x7e03ff).
const FileHandler* file_handler_find(FileTransfer* transfer, const FileHandler* given,
                                     uint32_t request_flags);

void handler_options_init(HandlerOptions* options);
// The next free bit of the option word, or -1 (no file module, or bit 31 would be next).
int32_t handler_option_bit_new();
// Two adjacent bits n and n + 1; answers n, or -1 when n would be above 29.
int32_t handler_option_pair_new();
// ORs bits into the default option word and answers it (the bits alone without a file module).
uint32_t handler_option_defaults_set(uint32_t bits);
// The one-bit option of slot 0 to 7 (the bit itself, not shifted), else the default.
uint32_t handler_option_bit(uint32_t fallback, uint32_t option_word,
                            const HandlerOptions* options, int32_t slot);
// Slot 9 as one bit: its value, else 1 when level (0 to 255) is above 127.
uint32_t handler_option_flag(int32_t level, uint32_t option_word, const HandlerOptions* options);
// Slot 9 as two bits: their value clamped to levels - 1, else level * levels / 256.
int32_t handler_option_level(int32_t level, int32_t levels, uint32_t option_word,
                             const HandlerOptions* options);
