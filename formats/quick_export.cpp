// The quick export of x-sheet frames, run through the image-sequence writer with a file for
// every frame and no list lines, then the soundtrack through the WAV soundtrack handler.
#include "formats/quick_export.h"

#include <sys/stat.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/file_batch.h"
#include "files/message_request.h"
#include "files/stepped_transfer.h"
#include "files/transfer_parts.h"
#include "formats/image_sequence.h"
#include "formats/scbm_module.h"
#include "foundation/fd_io.h"
#include "foundation/platform_name.h"
#include "scene/scene_life.h"
#include "scene/xsheet_format.h"

namespace {

constexpr uint32_t kTextNoMemory = 0x100010;
constexpr uint32_t kTextCannotWrite = 0x10000a;
constexpr uint32_t kTextWriteError = 0x10000e;

Status quick_create(FileTransfer* t, int32_t kind) {
  const Status status = sequence_writer_create(t, kind, kSequenceQuick);
  if (status != STATUS_OK) return status;
  auto* w = static_cast<SequenceWriter*>(t->state);
  w->phase = 1;  // the list holds the header alone, written before the frames
  w->context.output->head.control = quick_export_frame;
  return STATUS_OK;
}
Status quick_bmp_create(FileTransfer* t) { return quick_create(t, kSequenceBmp); }
Status quick_tga_create(FileTransfer* t) { return quick_create(t, kSequenceTga); }
Status quick_jpeg_create(FileTransfer* t) { return quick_create(t, kSequenceJpeg); }

// The writers of the three kinds, handed to the file engine directly and never registered.
constexpr uint32_t kQuickCapabilities = kFileXsheet | kFileWrites;
const FileHandler kQuickBmp = {quick_bmp_create, sequence_destroy, sequence_probe, sequence_run, nullptr,
                               0, kQuickCapabilities, nullptr, nullptr, nullptr};
const FileHandler kQuickTga = {quick_tga_create, sequence_destroy, sequence_probe, sequence_run, nullptr,
                               0, kQuickCapabilities, nullptr, nullptr, nullptr};
const FileHandler kQuickJpeg = {quick_jpeg_create, sequence_destroy, sequence_probe, sequence_run, nullptr,
                                0, kQuickCapabilities, nullptr, nullptr, nullptr};

struct QuickKind {
  const FileHandler* writer;
  const char* list_extension;
  const char* label;
};

QuickKind kind_of(uint32_t format) {
  switch (format & 0x7F) {
    case 1: return {&kQuickTga, "ttx", "TGA"};
    case 2: return {&kQuickJpeg, "jtx", "JPG"};
    default: return {&kQuickBmp, "btx", "BMP"};
  }
}

// A running export: the batch the file engine steps, a frame a step, and what its end needs.
// The scene stays retained until then, for the soundtrack written after the frames.
struct QuickExport {
  FileBatch batch;  // caller_data points at the export once it runs
  XsheetRecord* xsheet;
  SceneRecord* scene;
  bool soundtrack;
  uint32_t first, count;
  char folder[kPathSize];
};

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

namespace {

void export_free(QuickExport* job) {
  if (job->scene) scene_release(job->scene);
  std::free(job);
}

// The end of the batch: the soundtrack after frames that ended well; a failure told, a Stop
// (10) not; the export freed either way.
int export_end(FileBatch* batch, Status status) {
  auto* job = static_cast<QuickExport*>(batch->caller_data);
  if (!job) return 0;
  batch->caller_data = nullptr;
  if (status == STATUS_OK) {
    if (job->soundtrack) soundtrack_write(job->xsheet, job->folder, job->first, job->count);
  } else if (status != kBatchCancelled) {
    message_show_name(kTextWriteError, batch->transfer.path);
  }
  transfer_output_release(&batch->transfer);
  export_free(job);
  return int(STATUS_NONE);
}

}  // namespace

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
  auto* job = static_cast<QuickExport*>(std::calloc(1, sizeof(QuickExport)));
  if (!job) {
    message_show(kTextNoMemory);
    return;
  }
  char list_name[kPathSize];
  if (!list_path(encoded, kind.list_extension, list_name)) {
    message_show_name(kTextCannotWrite, encoded);
    std::free(job);
    return;
  }
  const int list = transfer_beside_open(list_name);
  if (list < 0) {
    message_show_name(kTextCannotWrite, encoded);
    std::free(job);
    return;
  }
  char head[64];
  const int n = std::snprintf(head, sizeof head, "Tamlo %s file sequence output\n\n", kind.label);
  if (transfer_beside_finish(list, list_name, fd_write_all(list, head, size_t(n))) != STATUS_OK) {
    message_show_name(kTextWriteError, list_name);
    std::free(job);
    return;
  }
  FrameFormat frame_format{};
  xsheet_format_get(xsheet, &frame_format);
  FileTransfer* t = &job->batch.transfer;
  t->first_frame = int32_t(first_frame);
  t->last_frame = int32_t(end_frame);
  t->gamma_mode = kGammaNone;
  job->xsheet = xsheet;
  job->soundtrack = !(format & 0x80);
  job->batch.completion = export_end;
  const Status status = save_file_fd(-1, kFileWrites | kFileXsheet | 0x2000000,  // a file for every frame
                                     0, xsheet, nullptr, 192,
                                     int32_t(frame_format.width << 16 | (frame_format.height & 0xFFFF)),
                                     list_name, kind.writer, &job->batch);
  if (status != STATUS_OK) {
    if (status == STATUS_NO_MEMORY) message_show(kTextNoMemory);
    else message_show_name(kTextCannotWrite, list_name);
    std::free(job);
    return;
  }
  auto* w = static_cast<SequenceWriter*>(t->state);
  std::memcpy(job->folder, w->output_folder, kPathSize);
  job->first = w->context.first_frame;
  job->count = w->context.frame_count;
  job->scene = xsheet->scene;
  if (job->scene) scene_retain(job->scene);
  job->batch.caller_data = job;
}
