// Picture swap files: the records of a chain, each as a 4-byte length L in host order and L
// bytes (the record's header after its link word, then its data), nothing before or after.
// A file is rewritten beside and renamed over, so that its former content stays until the new
// one is complete.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "foundation/fd_io.h"
#include "foundation/log.h"
#include "scene/attribute_chain.h"
#include "scene/picture_swap.h"
#include "scene/temp_file_numbers.h"

namespace {
// The bytes of a record after its link word: owner, tag, subtag, flags, size, data.
constexpr uint32_t kRecordHead = kAttributeHeaderSize - 4;

uint8_t* after_link(AttributeRecord* record) { return reinterpret_cast<uint8_t*>(record) + 4; }
}  // namespace

Status picture_swap_out(MemHandle first, uint32_t number) {
  const int fd = temp_file_replace_open(number);
  if (fd < 0) {
    log_error("picture swap: cannot create a swap file");
    return STATUS_IO;
  }
  bool written = true;
  for (AttributeRecord* record = attribute_record(first); record && written;
       record = attribute_record(record->next)) {
    if (record->size > UINT32_MAX - kRecordHead) {
      written = false;
      break;
    }
    const uint32_t length = kRecordHead + record->size;
    written = fd_write_all(fd, &length, 4) == STATUS_OK && fd_write_all(fd, after_link(record), length) == STATUS_OK;
  }
  const Status status = temp_file_replace_finish(number, fd, written);
  if (status != STATUS_OK) log_error("picture swap: cannot write a swap file");
  return status;
}

Status picture_swap_read(uint32_t number, MemHandle* chain) {
  *chain = 0;
  const int fd = temp_file_open_read(number);
  if (fd < 0) return STATUS_IO;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return STATUS_IO;
  }
  uint64_t remaining = uint64_t(info.st_size);
  MemHandle* tail = chain;
  Status status = STATUS_OK;
  while (remaining > 0 && status == STATUS_OK) {
    uint32_t length = 0;
    if (remaining < 4 || fd_read_exact(fd, &length, 4) != STATUS_OK) {
      status = STATUS_IO;
      break;
    }
    remaining -= 4;
    if (length < kRecordHead || length > remaining) {
      status = STATUS_DAMAGED;
      break;
    }
    MemHandle handle = 0;
    auto* record = static_cast<AttributeRecord*>(mem4_alloc(uint64_t(length) + 4, &handle));
    if (!record) {
      status = STATUS_NO_MEMORY;
      break;
    }
    record->next = 0;
    *tail = handle;
    tail = &record->next;
    if (fd_read_exact(fd, after_link(record), length) != STATUS_OK) {
      status = STATUS_IO;
    } else if (record->size != length - kRecordHead) {
      status = STATUS_DAMAGED;
    }
    remaining -= length;
  }
  close(fd);
  if (status != STATUS_OK) chain_free(chain, 0);
  return status;
}
