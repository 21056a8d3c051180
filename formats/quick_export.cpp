// The quick export of x-sheet frames, run through the image-sequence writer with a file for
// every frame and no list lines, then the soundtrack through the WAV soundtrack handler.
#include "formats/quick_export.h"

#include <sys/stat.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/display_state.h"
#include "files/message_request.h"
#include "files/stepped_transfer.h"
#include "files/transfer_parts.h"
#include "formats/image_sequence.h"
#include "formats/scbm_module.h"
#include "foundation/fd_io.h"
#include "foundation/platform_name.h"
#include "scene/xsheet_format.h"

namespace {

constexpr uint32_t kTextNoMemory = 0x100010;
constexpr uint32_t kTextCannotWrite = 0x10000a;
constexpr uint32_t kTextWriteError = 0x10000e;
constexpr uint32_t kTextSaving = 0x200036;
constexpr uint32_t kProgressFlags = 0x90800000;

struct QuickKind {
  int32_t kind;
  const char* list_extension;
  const char* label;
};

QuickKind kind_of(uint32_t format) {
  switch (format & 0x7F) {
    case 1: return {kSequenceTga, "ttx", "TGA"};
    case 2: return {kSequenceJpeg, "jtx", "JPG"};
    default: return {kSequenceBmp, "btx", "BMP"};
  }
}

// The list file's full path from the caller's: the path itself when it ends in the list
// extension, else a folder of that path holding a list named after it. false when it cannot
// be named.
bool list_path(const char* path, const char* extension, char* out) {
  const size_t length = std::strlen(path);
  if (length > 4 && path[length - 4] == '.' && strcasecmp(path + length - 3, extension) == 0) {
    std::snprintf(out, kPathSize, "%s", path);
    return true;
  }
  char folder[kPathSize];
  std::snprintf(folder, kPathSize, "%s", path);
  for (size_t end = std::strlen(folder); end > 1 && folder[end - 1] == '/'; --end) folder[end - 1] = 0;
  struct stat st;
  if (mkdir(folder, 0775) != 0 && (stat(folder, &st) != 0 || !S_ISDIR(st.st_mode))) return false;
  const char* name = std::strrchr(folder, '/');
  name = name ? name + 1 : folder;
  if (!name[0] || std::strlen(name) > 251) return false;
  const int n = std::snprintf(out, kPathSize, "%s/%s.%s", folder, name, extension);
  return n > 0 && n < int(kPathSize);
}

MessageRequest* progress_open() {
  if (!display_main()) return nullptr;
  MessageRequest* request = message_request_new();
  if (!request) return nullptr;
  request->text_id = kTextSaving;
  request->flags = kProgressFlags;
  if (message_open(request, 0) != STATUS_OK) {
    message_window_close(request, 0);
    return nullptr;
  }
  return request;
}

// The soundtrack beside the frames: the x-sheet's range placed from its first frame.
void soundtrack_write(XsheetRecord* xsheet, const char* folder, uint32_t first, uint32_t count) {
  const FileHandler* wavt = wavt_descriptor_get();
  char path[kPathSize];
  std::snprintf(path, kPathSize, "%s/sndtrack.wav", folder);
  if (!wavt) {
    message_show_name(kTextWriteError, path);
    return;
  }
  auto* entry = static_cast<CompositorEntry*>(std::calloc(1, sizeof(CompositorEntry)));
  if (!entry) {
    message_show(kTextNoMemory);
    return;
  }
  compositor_entry_init(entry);
  entry->xsheet = xsheet;
  entry->in_point = first;
  entry->length = count;
  // Written beside and renamed over once whole: a soundtrack of an earlier export stays until then.
  const int fd = transfer_beside_open(path);
  if (fd < 0) {
    message_show_name(kTextCannotWrite, path);
  } else {
    const Status status = transfer_beside_finish(
        fd, path, save_file_fd(fd, 0x40020000, 0, entry, nullptr, 255, 0, path, wavt, nullptr));
    if (status != STATUS_OK) message_show_name(kTextWriteError, path);
  }
  std::free(entry);
}

}  // namespace

Status quick_export_frame(void* writer, int32_t message, int64_t value) {
  switch (static_cast<SequenceWriter*>(writer)->kind) {
    case kSequenceTga: return sequence_frame_tga(writer, message, value);
    case kSequenceJpeg: return sequence_frame_jpeg(writer, message, value);
    default: return sequence_frame_bmp(writer, message, value);
  }
}

void xsheet_export_frames(XsheetRecord* xsheet, const char* path, uint32_t format,
                          uint32_t first_frame, uint32_t end_frame) {
  if (!xsheet || !path) return;
  // The folder typed (the program's text) is made and written under its platform name.
  char encoded[kPathSize];
  if (text_platform_name(path, encoded, kPathSize) != STATUS_OK) {
    message_show_name(kTextCannotWrite, path);
    return;
  }
  const QuickKind kind = kind_of(format);
  auto* t = static_cast<FileTransfer*>(std::calloc(1, sizeof(FileTransfer)));
  if (!t) {
    message_show(kTextNoMemory);
    return;
  }
  if (!list_path(encoded, kind.list_extension, t->path)) {
    message_show_name(kTextCannotWrite, encoded);
    std::free(t);
    return;
  }
  const int list = transfer_beside_open(t->path);
  if (list < 0) {
    message_show_name(kTextCannotWrite, encoded);
    std::free(t);
    return;
  }
  char head[64];
  const int n = std::snprintf(head, sizeof head, "Tamlo %s file sequence output\n\n", kind.label);
  const Status head_status = transfer_beside_finish(list, t->path, fd_write_all(list, head, size_t(n)));
  FrameFormat frame_format{};
  xsheet_format_get(xsheet, &frame_format);
  t->flags = kFileWrites | kFileXsheet | 0x2000000;  // a file for every frame
  t->object = xsheet;
  t->file = -1;
  t->quality_word = 192;
  t->gamma_mode = kGammaNone;
  t->frame_size_word = int32_t(frame_format.width << 16 | (frame_format.height & 0xFFFF));
  t->first_frame = int32_t(first_frame);
  t->last_frame = int32_t(end_frame);
  Status status = head_status == STATUS_OK ? sequence_writer_create(t, kind.kind, kSequenceQuick) : STATUS_IO;
  if (status == STATUS_NO_MEMORY) {
    message_show(kTextNoMemory);
    std::free(t);
    return;
  }
  if (status != STATUS_OK) {
    message_show_name(status == STATUS_IO ? kTextWriteError : kTextCannotWrite, t->path);
    std::free(t);
    return;
  }
  auto* w = static_cast<SequenceWriter*>(t->state);
  w->phase = 1;  // the list holds the header alone, written above
  w->context.output->head.control = quick_export_frame;
  MessageRequest* progress = progress_open();
  uint32_t shown = 0;
  while ((status = sequence_run(t)) == STATUS_CONTINUE) {
    if (progress && uint32_t(t->progress) != shown) {
      shown = uint32_t(t->progress);
      progress->flags = (progress->flags & ~MESSAGE_FRACTION) | shown;
      progress_update(progress, 0);
    }
  }
  char folder[kPathSize];
  std::memcpy(folder, w->output_folder, kPathSize);
  const uint32_t first = w->context.first_frame, count = w->context.frame_count;
  sequence_destroy(t);
  if (status != STATUS_OK) {
    message_show_name(kTextWriteError, t->path);
  } else if (!(format & 0x80)) {
    soundtrack_write(xsheet, folder, first, count);
  }
  if (progress) message_window_close(progress, 0);
  std::free(t);
}
