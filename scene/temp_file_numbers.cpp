// Temporary file numbers: bitmap blocks of 32,000 numbers, exclusive creation of each number's
// file, and its deletion when the number is given back.
#include "scene/temp_file_numbers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/locked_file.h"
#include "foundation/log.h"
#include "foundation/path_buffer.h"
#include "foundation/temp_file_path.h"
#include "scene/scene_list.h"
#include "scene/station.h"

namespace {
constexpr uint32_t kWords = kTempNumbersPerBlock / 32;

struct NumberBlock {
  NumberBlock* next;
  NumberBlock* previous;
  NumberBlock** back_link;
  uint32_t free_count;
  uint32_t bits[kWords];     // numbers in use here or passed over
  uint32_t foreign[kWords];  // numbers passed over because their file belonged to someone else
};

NumberBlock* g_blocks = nullptr;

NumberBlock* last_block() {
  NumberBlock* block = g_blocks;
  while (block && block->next) block = block->next;
  return block;
}

NumberBlock* block_append() {
  auto* block = static_cast<NumberBlock*>(std::calloc(1, sizeof(NumberBlock)));
  if (!block) return nullptr;
  block->free_count = kTempNumbersPerBlock;
  if (NumberBlock* last = last_block()) {
    list_link_after(last, block);
  } else {
    list_link_head(&g_blocks, block);
  }
  return block;
}

// Takes the lowest clear bit of a block that has one; answers its index in the block.
uint32_t bit_take(NumberBlock* block) {
  uint32_t w = 0;
  while (block->bits[w] == 0xFFFFFFFFu) ++w;
  uint32_t bit = uint32_t(__builtin_ctz(~block->bits[w]));
  block->bits[w] |= 1u << bit;
  block->free_count -= 1;
  return 32 * w + bit;
}

// The next number of the bitmap, taken; 0 without memory for a new block.
uint32_t number_take() {
  uint32_t base = 1;
  NumberBlock* block = g_blocks;
  while (block && block->free_count == 0) {
    block = block->next;
    base += kTempNumbersPerBlock;
  }
  if (!block) {
    block = block_append();
    if (!block) {
      log_error("temporary files: no memory for more file numbers");
      return 0;
    }
  }
  return base + bit_take(block);
}

// The block of a number and the number's bit in it; null beyond the last block.
NumberBlock* block_of(uint32_t number, uint32_t* bit) {
  uint32_t index = number - 1;
  NumberBlock* block = g_blocks;
  for (uint32_t n = index / kTempNumbersPerBlock; block && n > 0; --n) block = block->next;
  *bit = index % kTempNumbersPerBlock;
  return block;
}

void foreign_mark(uint32_t number) {
  uint32_t bit = 0;
  if (NumberBlock* block = block_of(number, &bit)) block->foreign[bit / 32] |= 1u << (bit % 32);
}

enum class Creation { kCreated, kTaken, kFailed };

Creation file_create(uint32_t number) {
  char path[kPathSize];
  if (temp_file_path(path, number, station_user_number()) != STATUS_OK) return Creation::kFailed;
  int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0664);
  if (fd >= 0) {
    close(fd);
    return Creation::kCreated;
  }
  return errno == EEXIST ? Creation::kTaken : Creation::kFailed;
}

void file_remove(uint32_t number) {
  char path[kPathSize];
  if (temp_file_path(path, number, station_user_number()) == STATUS_OK) unlink(path);
}

// The path of the file beside a number's file that its new content is written to.
bool replacement_path(uint32_t number, char* path, char* replacement, size_t size) {
  if (number == 0 || temp_file_path(path, number, station_user_number()) != STATUS_OK) return false;
  int n = std::snprintf(replacement, size, "%s.tmp%ld", path, long(getpid()));
  return n > 0 && size_t(n) < size;
}

int file_open(uint32_t number, int flags) {
  char path[kPathSize];
  if (number == 0 || temp_file_path(path, number, station_user_number()) != STATUS_OK) return -1;
  return open(path, flags | O_NOFOLLOW | O_CLOEXEC);
}

// Whether a name is that of a numbered temporary file with the suffix (".xyu"), or of a file
// beside one that its rewrite writes ("<name>.tmp<pid>").
bool numbered_name(const char* name, const char* suffix) {
  const char* dot = std::strchr(name, '.');
  if (!dot) return false;
  const size_t length = size_t(dot - name);
  if (length != 8 && length != 4) return false;
  for (const char* c = name; c < dot; ++c)
    if (*c < 'a' || *c > (length == 8 ? 'p' : 'z')) return false;
  if (std::strncmp(dot, suffix, 4) != 0) return false;
  const char* rest = dot + 4;
  if (!rest[0]) return true;
  if (std::strncmp(rest, ".tmp", 4) != 0 || !rest[4]) return false;
  for (const char* c = rest + 4; *c; ++c)
    if (*c < '0' || *c > '9') return false;
  return true;
}

// Frees the last block while it is entirely free.
void tail_trim() {
  NumberBlock* block = last_block();
  while (block && block->free_count == kTempNumbersPerBlock) {
    NumberBlock* before = block->previous;
    list_unlink(block);
    std::free(block);
    block = before;
  }
}
}  // namespace

uint32_t temp_file_id_alloc() {
  bool told = false;
  for (;;) {
    uint32_t number = number_take();
    if (number == 0) return 0;
    switch (file_create(number)) {
      case Creation::kCreated:
        return number;
      case Creation::kTaken:
        // Another program (or an earlier run) owns this file: the number stays taken and is
        // marked foreign, so that it is neither tried again nor its file ever deleted here.
        foreign_mark(number);
        continue;
      case Creation::kFailed:
        if (!told) log_error("temporary files: cannot create a file in the temporary folder");
        told = true;
        return number;
    }
  }
}

void temp_file_id_free(uint32_t number, int remove_file) {
  if (number == 0) return;
  uint32_t bit = 0;
  NumberBlock* block = block_of(number, &bit);
  if (!block) return;
  uint32_t& word = block->bits[bit / 32];
  uint32_t mask = 1u << (bit % 32);
  // Only a number handed out here names a file of this program.
  if (!(word & mask) || (block->foreign[bit / 32] & mask)) return;
  if (remove_file) file_remove(number);
  word &= ~mask;
  block->free_count += 1;
  if (block->free_count == kTempNumbersPerBlock && !block->next) tail_trim();
}

void temp_file_release(uint32_t number) { temp_file_id_free(number, 1); }

int temp_file_open_write(uint32_t number) { return file_open(number, O_WRONLY | O_TRUNC); }
int temp_file_open_read(uint32_t number) { return file_open(number, O_RDONLY); }

int temp_file_replace_open(uint32_t number) {
  char path[kPathSize], replacement[kPathSize + 32];
  if (!replacement_path(number, path, replacement, sizeof replacement)) return -1;
  return open(replacement, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0664);
}

Status temp_file_replace_finish(uint32_t number, int fd, bool complete) {
  char path[kPathSize], replacement[kPathSize + 32];
  const bool named = replacement_path(number, path, replacement, sizeof replacement);
  if (close(fd) != 0) complete = false;
  if (named && complete && rename(replacement, path) == 0) return STATUS_OK;
  if (named) unlink(replacement);
  return STATUS_IO;
}

namespace {
// Removes the leftovers of the suffix from the folder; answers how many.
uint32_t leftovers_remove(const char* folder, const char* suffix) {
  DIR* stream = opendir(folder);
  if (!stream) return 0;
  uint32_t removed = 0;
  while (struct dirent* entry = readdir(stream)) {
    struct stat st;
    if (!numbered_name(entry->d_name, suffix) ||
        fstatat(dirfd(stream), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
      continue;
    }
    if (unlinkat(dirfd(stream), entry->d_name, 0) == 0) ++removed;
  }
  closedir(stream);
  return removed;
}
}  // namespace

int temp_folder_claim() {
  const uint32_t user = station_user_number();
  char path[kPathSize];
  if (user == 0 || temp_file_path(path, 1, user) != STATUS_OK) return -1;
  char* slash = std::strrchr(path, '/');
  if (!slash) return -1;
  slash[1] = 0;
  const char suffix[5] = {'.', char('a' + (user & 15)), char('a' + ((user >> 4) & 15)), 'u', 0};
  char lock[kPathSize + 24];
  std::snprintf(lock, sizeof lock, "%stamlo_user_%c%c.lock", path, suffix[1], suffix[2]);
  const int descriptor = locked_create(lock, 1);
  if (descriptor < 0) {
    log_remark("temporary files: the folder is in use under this user number elsewhere");
    return -1;
  }
  if (!g_blocks) {
    if (const uint32_t removed = leftovers_remove(path, suffix)) {
      char line[80];
      std::snprintf(line, sizeof line, "temporary files: %u left by earlier runs removed", removed);
      log_remark(line);
    }
  }
  return descriptor;
}

void temp_folder_release(int descriptor) { locked_close(descriptor, 1); }

uint32_t temp_file_block_count() {
  uint32_t n = 0;
  for (NumberBlock* block = g_blocks; block; block = block->next) ++n;
  return n;
}
