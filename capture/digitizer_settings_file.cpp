// Saving and loading a camera's settings values.
#include "capture/digitizer_settings_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "capture/camera_settings_dialog.h"
#include "capture/data_file_requests.h"
#include "files/message_request.h"
#include "files/rights_file.h"
#include "foundation/byte_order.h"
#include "foundation/fd_io.h"
#include "foundation/log.h"
#include "foundation/path_buffer.h"
#include "foundation/replace_file.h"

namespace {

// Saves the camera dialog's entries to a file and restores them from one. Both completions first
// run the same start step, which detaches the dialog from the request and builds the path. Saving
// assembles the whole file in memory before replacing the old one; loading reads and checks the
// whole file before it touches an entry, then matches records to entries and finally has the
// dialog's callback apply the values.
constexpr uint32_t kHeadSize = 12;
// Far more records than any camera has settings; a longer file is refused before it is read.
constexpr int64_t kFileMax = kHeadSize + int64_t(kDigitizerRecordSize) * 65536;

// The common start: the dialog (the request's data, then cleared), the location remembered and
// the path built and checked. Null when there is nothing more to do.
CameraSettingsDialog* begin(FileRequest* request, int32_t result, char* path, bool* usable) {
  auto* d = static_cast<CameraSettingsDialog*>(request->data);
  if (!d) return nullptr;
  // The dialog is detached and its request marked closed before the result is looked at, so a
  // cancelled request also leaves the dialog free to open another.
  request->data = nullptr;
  d->request_open = false;
  if (result != 0) return nullptr;
  vdigi_file_location(request, 1);
  *usable = data_file_path(request, path);
  return d;
}

// The whole file into a heap block; null when it cannot be read or is too long.
uint8_t* file_read_whole(int file, size_t* size) {
  const int64_t n = fd_bytes_left(file);
  if (n < 0 || n > kFileMax) return nullptr;
  // The extra byte keeps the allocation above zero for an empty file, so null here means a lack of
  // memory; the empty file is then refused by the head check.
  auto* bytes = static_cast<uint8_t*>(std::malloc(size_t(n) + 1));
  if (bytes && fd_read_exact(file, bytes, size_t(n)) != STATUS_OK) {
    std::free(bytes);
    return nullptr;
  }
  *size = size_t(n);
  return bytes;
}

}  // namespace

Status digitizer_settings_check(const uint8_t* bytes, size_t size, uint32_t identity,
                                uint32_t* records) {
  // The size is tested first, so the comparisons never read past a short file.
  if (size < kHeadSize || std::memcmp(bytes, "ZEMB", 4) != 0 || be32_read(bytes + 4) != identity)
    return STATUS_DAMAGED;
  const uint32_t length = be32_read(bytes + 8);
  // The length must account for every byte after the head: three records give 60, so the file must
  // have exactly 72 bytes.
  if (uint64_t(length) != size - kHeadSize || length % kDigitizerRecordSize != 0)
    return STATUS_DAMAGED;
  *records = length / kDigitizerRecordSize;
  return STATUS_OK;
}

void vdigi_settings_save(FileRequest* request, int32_t result) {
  char path[kPathSize];
  bool usable = false;
  CameraSettingsDialog* d = begin(request, result, path, &usable);
  if (!d) return;
  uint32_t n = 0;
  for (CameraSettingsEntry* e = d->entries; e; e = e->next) ++n;
  const size_t length = kHeadSize + size_t(n) * kDigitizerRecordSize;
  // The zeroed block supplies the padding behind short names and the zero in byte 11, since at
  // most 11 name bytes are copied.
  auto* bytes = static_cast<uint8_t*>(std::calloc(1, length));
  if (!bytes) return;
  std::memcpy(bytes, "ZEMB", 4);
  be32_write(bytes + 4, d->identity);
  be32_write(bytes + 8, n * kDigitizerRecordSize);
  uint8_t* r = bytes + kHeadSize;
  for (CameraSettingsEntry* e = d->entries; e; e = e->next, r += kDigitizerRecordSize) {
    std::memcpy(r, e->short_name, strnlen(e->short_name, 11));
    be32_write(r + 12, uint32_t(e->value));
    be32_write(r + 16, e->count);
  }
  BytesContent w{bytes, length, false};
  const bool allowed = !(user_feature_bits() & kRightWriteToFile);
  Status status = usable && allowed ? file_replace(path, bytes_content_write, &w) : STATUS_FAILED;
  std::free(bytes);
  if (status == STATUS_OK) return;
  // started tells a failure before any content was written from one during writing. It also stays
  // false when the path is unusable or the user may not write, as the replacement is then not run.
  if (!w.started) {
    message_show_name(kCannotWriteText, path);
    log_error(allowed ? "save vdigi settings: write protect?"
                      : "save vdigi settings: writing files is not allowed");
  } else {
    message_show_name(kWriteErrorText, path);
    log_error("save vdigi settings: write error");
  }
}

void vdigi_settings_load(FileRequest* request, int32_t result) {
  char path[kPathSize];
  bool usable = false;
  CameraSettingsDialog* d = begin(request, result, path, &usable);
  if (!d) return;
  if (user_feature_bits() & kRightReadFromFile) {
    log_error("load vdigi settings: reading files is not allowed");
    return;
  }
  const int file = usable ? open(path, O_RDONLY | O_CLOEXEC) : -1;
  if (file < 0) {
    message_show_name(kNotFoundText, path);
    log_error("load vdigi settings: no file");
    return;
  }
  size_t size = 0;
  uint8_t* bytes = file_read_whole(file, &size);
  close(file);
  uint32_t records = 0;
  if (!bytes || digitizer_settings_check(bytes, size, d->identity, &records) != STATUS_OK) {
    std::free(bytes);
    log_remark("load vdigi settings: damaged file");
    message_show_name(kCannotLoadText, path);
    return;
  }
  for (uint32_t i = 0; i < records; ++i) {
    const uint8_t* r = bytes + kHeadSize + size_t(i) * kDigitizerRecordSize;
    char name[12];
    std::memcpy(name, r, 11);
    name[11] = 0;
    const uint32_t value = be32_read(r + 12), count = be32_read(r + 16);
    // A value must index one of count choices: with count 5, 4 is taken and 5 is skipped. A count
    // of 0 skips the record, and so does a negative value that was saved, as it reads back as a
    // huge unsigned number.
    if (value >= count) continue;
    for (CameraSettingsEntry* e = d->entries; e; e = e->next)
      if (e->count == count && std::strcmp(e->short_name, name) == 0) {
        e->value = int32_t(value);
        break;
      }
  }
  std::free(bytes);
  // The callback runs once, after the last record, so the camera gets the complete set; entries
  // without a matching record keep their present value.
  if (d->callback) d->callback(d, 0, 0, kSettingsApplyAll);
  camera_settings_refresh(d, 1);
}
