// The four recent-path lists, their 'RDIR' chunks and the display form of a path.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/config_text.h"
#include "files/file_module.h"
#include "files/file_requests.h"
#include "foundation/handle_memory.h"
#include "foundation/text_string.h"

namespace {
// Keeps the folders of file requests in one list per request kind inside the file module's state,
// and moves those lists to and from the settings file. An entry is a path and its display form,
// written together by entry_set so that the two stay in step. Adding a folder puts a new one in
// front and moves a known one up a single place, while a chunk being read is appended, so the
// order of the chunks becomes the order of the list.
constexpr uint32_t kHeadBytes = 27;
constexpr uint32_t kHeadAndTail = 55;
const char kEllipsis[] = " .. ";

RecentPathList* recent_list(int32_t kind) {
  // Kinds count from 1 here, while the list number inside a chunk counts from 0.
  FileModuleState* state = file_state();
  if (!state || kind < 1 || kind > kRecentLists) return nullptr;
  return &state->recent[kind - 1];
}

size_t without_trailing_separator(const char* path) {
  size_t length = std::strlen(path);
  if (length > 0 && (path[length - 1] == '/' || path[length - 1] == '\\')) --length;
  return length;
}

// Equal, or equal but for one trailing "/" or "\" on either side.
bool same_path(const char* a, const char* b) {
  // "/a/" and "/a" both count two characters and so match.
  size_t la = without_trailing_separator(a);
  return la == without_trailing_separator(b) && std::strncmp(a, b, la) == 0;
}

void entry_set(RecentPathList* list, int index, const char* path) {
  // Unchecked copy: the path must fit kPathSize with its terminator, which both callers ensure by
  // limiting its length first.
  std::strcpy(list->paths[index], path);
  path_display_form(path, list->display[index]);
}

void entry_swap(RecentPathList* list, int a, int b) {
  char path[kPathSize];
  char display[kDisplayFormSize];
  std::memcpy(path, list->paths[a], kPathSize);
  std::memcpy(display, list->display[a], kDisplayFormSize);
  std::memcpy(list->paths[a], list->paths[b], kPathSize);
  std::memcpy(list->display[a], list->display[b], kDisplayFormSize);
  std::memcpy(list->paths[b], path, kPathSize);
  std::memcpy(list->display[b], display, kDisplayFormSize);
}

}  // namespace

void path_display_form(const char* path, char* destination) {
  char plain[kPathSize];
  text_unescape(path, plain, kPathSize, nullptr);
  uint32_t length = uint32_t(std::strlen(plain));
  if (length < kDisplayFormSize) {
    std::strcpy(destination, plain);
    return;
  }
  uint32_t head = text_fit_length(plain, kHeadBytes + 1);
  uint32_t tail_start = length;
  // The tail grows backwards by whole characters while head and tail together stay within 55
  // bytes: a head of 27 leaves room for a tail of 28. With the four bytes of the ellipsis and the
  // terminator that makes at most 60.
  for (;;) {
    uint32_t previous = text_prev_char(plain, tail_start);
    if (previous == tail_start || head + (length - previous) > kHeadAndTail) break;
    tail_start = previous;
  }
  std::memcpy(destination, plain, head);
  // Copied without its terminator; the tail's strcpy ends the string.
  std::memcpy(destination + head, kEllipsis, 4);
  std::strcpy(destination + head + 4, plain + tail_start);
}

void recent_paths_add(const FileRequest* request) {
  RecentPathList* list = recent_list(request->kind);
  const char* path = request->folder;
  if (!list || std::strlen(path) > kRecentPathMax) return;
  for (int i = 0; i < list->count; ++i) {
    if (!same_path(list->paths[i], path)) continue;
    if (i == 0) return;
    // A known folder climbs one place per use, from index 3 to 2 for example. It is then stored
    // again, so the latest spelling of its trailing separator is kept.
    entry_swap(list, i, i - 1);
    entry_set(list, i - 1, path);
    return;
  }
  // A full list shifts over its last entry, which drops out; otherwise the shift fills the free
  // slot at index count.
  int last = list->count < kRecentPaths ? list->count : kRecentPaths - 1;
  for (int i = last; i > 0; --i) {
    std::memcpy(list->paths[i], list->paths[i - 1], kPathSize);
    std::memcpy(list->display[i], list->display[i - 1], kDisplayFormSize);
  }
  entry_set(list, 0, path);
  if (list->count < kRecentPaths) ++list->count;
}

// Works in both directions: a chunk adds one entry and leaves file unused, a null chunk writes the
// lists to file.
Status recent_paths_chunk(const uint8_t* chunk, int file) {
  FileModuleState* state = file_state();
  if (!state) return STATUS_OK;
  if (chunk) {
    uint32_t length = chunk[4];
    uint32_t number = chunk[5];
    if (number >= uint32_t(kRecentLists) || length < 2) return STATUS_OK;
    RecentPathList* list = &state->recent[number];
    if (list->count >= kRecentPaths) return STATUS_OK;
    char path[kPathSize];
    uint32_t n = 0;
    // The length byte also counts the list number, hence length - 1 path bytes at most, fewer if a
    // zero comes first.
    while (n < length - 1 && chunk[6 + n]) {
      path[n] = char(chunk[6 + n]);
      ++n;
    }
    path[n] = 0;
    if (n == 0) return STATUS_OK;
    entry_set(list, list->count++, path);
    return STATUS_OK;
  }
  uint8_t* buffer = static_cast<uint8_t*>(scratch_buffer());
  if (!buffer) return STATUS_OK;
  for (int position = 0; position < kRecentPaths; ++position) {
    for (int number = 0; number < kRecentLists; ++number) {
      const RecentPathList& list = state->recent[number];
      if (position >= list.count) continue;
      size_t length = std::strlen(list.paths[position]);
      if (length == 0 || length > kRecentPathMax) continue;
      std::memcpy(buffer, "RDIR", 4);
      // For "/a/b" this is 5, and 4 + 7 = 11 bytes are written: tag, length, list number, path and
      // terminator. That equals the length byte plus 6, the step by which the settings reader
      // advances.
      buffer[4] = uint8_t(length + 1);
      buffer[5] = uint8_t(number);
      std::memcpy(buffer + 6, list.paths[position], length);
      buffer[6 + length] = 0;
      if (!config_write_all(file, reinterpret_cast<const char*>(buffer), uint32_t(length + 7)))
        return STATUS_IO;
    }
  }
  return STATUS_OK;
}
