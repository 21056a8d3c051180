// Bounded text building for paths: appends into a caller buffer of fixed capacity and remembers
// when something did not fit, so that every path builder can refuse a result that would overflow
// (a 255-byte root plus a folder name must fail cleanly, never write past the buffer).
#pragma once
#include <cstdint>
#include <cstring>

constexpr uint32_t kPathSize = 256;        // path buffers: at most 255 bytes and a terminator
constexpr uint32_t kMoviePathSize = 512;   // movie folder and object file paths

struct PathBuffer {
  char* text;
  uint32_t capacity;  // counts the terminator
  uint32_t length;
  bool overflow;
};

inline PathBuffer path_begin(char* buffer, uint32_t capacity) {
  buffer[0] = 0;
  return PathBuffer{buffer, capacity, 0, false};
}

inline void path_add_bytes(PathBuffer& p, const char* bytes, uint32_t count) {
  if (p.overflow) return;
  if (uint64_t(p.length) + count + 1 > p.capacity) {
    p.overflow = true;
    return;
  }
  std::memcpy(p.text + p.length, bytes, count);
  p.length += count;
  p.text[p.length] = 0;
}

inline void path_add(PathBuffer& p, const char* text) {
  path_add_bytes(p, text, uint32_t(std::strlen(text)));
}

inline void path_add_char(PathBuffer& p, char c) { path_add_bytes(p, &c, 1); }

inline bool path_ends_with_slash(const PathBuffer& p) {
  return p.length > 0 && p.text[p.length - 1] == '/';
}

// Adds a '/' unless the text is empty or ends with one already.
inline void path_add_separator(PathBuffer& p) {
  if (p.length > 0 && !path_ends_with_slash(p)) path_add_char(p, '/');
}

// True when the text was built whole; on overflow the buffer is left as the empty text.
inline bool path_finish(PathBuffer& p) {
  if (p.overflow) p.text[0] = 0;
  return !p.overflow;
}
