// Matching, replacing and adding file-name extensions.
#include "files/extension_list.h"

#include <cstring>

#include "foundation/file_request.h"
#include "foundation/handle_memory.h"
#include "foundation/path_buffer.h"

namespace {
// Matches a file name against "/"-separated lists of endings and rewrites the name in place.
// EntryWalk cuts a list into entries, ends_with_entry tests one of them, and first_match joins the
// two into the 1-based number on which the public functions rest. extension_match_replace builds
// on that number: it looks up the new ending with nth_entry and writes it over the old one, and
// sequence_list_name calls it up to three times, the first two only to ask. No state is kept
// between calls; names are changed in the caller's buffer, except that the file selector's name is
// built in the scratch buffer.
struct Entry {
  const char* text;
  uint32_t length;
  bool whole_name;
};

// Walks the entries of a list; the first entry's marks are skipped, an empty entry ends it.
struct EntryWalk {
  const char* position;

  // Marks are dropped only in the order '#', '%', '<', each at most once. A '&' stays in place,
  // because next() reads it as the whole-name flag of an entry.
  explicit EntryWalk(const char* list) : position(list) {
    if (*position == '#') ++position;
    if (*position == '%') ++position;
    if (*position == '<') ++position;
  }

  bool next(Entry* entry) {
    if (!position) return false;
    bool whole = *position == '&';
    const char* start = position + (whole ? 1 : 0);
    const char* end = std::strchr(start, '/');
    uint32_t length = uint32_t(end ? end - start : std::strlen(start));
    if (length == 0) return false;
    *entry = Entry{start, length, whole};
    // A null position records that the last entry had no '/' behind it, so the next call ends the
    // walk instead of reading past the terminator.
    position = end ? end + 1 : nullptr;
    return true;
  }
};

char lowered(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

// A whole-name entry must fill the name or follow a path separator; other entries need a dot right
// before them. For "a.tif" and "tif" the dot is looked for at index 5 - 3 - 1 = 1.
bool ends_with_entry(const char* name, uint32_t name_length, const Entry& e) {
  if (e.whole_name) {
    if (name_length < e.length) return false;
    if (name_length > e.length) {
      char before = name[name_length - e.length - 1];
      if (before != '/' && before != ':' && before != '\\') return false;
    }
  } else if (name_length <= e.length || name[name_length - e.length - 1] != '.') {
    return false;
  }
  const char* tail = name + name_length - e.length;
  for (uint32_t i = 0; i < e.length; ++i) {
    // Only the name is lowered, so a list entry containing capitals matches nothing.
    if (lowered(tail[i]) != e.text[i]) return false;
  }
  return true;
}

// The 1-based number of the first entry that ends the name, 0 when none; the entry goes to out.
int32_t first_match(const char* name, const char* list, Entry* out) {
  uint32_t name_length = uint32_t(std::strlen(name));
  EntryWalk walk(list);
  Entry entry;
  for (int32_t number = 1; walk.next(&entry); ++number) {
    if (ends_with_entry(name, name_length, entry)) {
      if (out) *out = entry;
      return number;
    }
  }
  return 0;
}

// Entry n (1-based) of a list whose marks were skipped, counting empty entries; false when the
// list has fewer.
bool nth_entry(const char* list, int32_t n, const char** text, uint32_t* length) {
  if (!*list) return false;
  for (int32_t i = 1; i < n; ++i) {
    list = std::strchr(list, '/');
    if (!list) return false;
    ++list;
  }
  const char* end = std::strchr(list, '/');
  *text = list;
  *length = uint32_t(end ? end - list : std::strlen(list));
  return true;
}

char raised(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
}  // namespace

int32_t extension_lists_match(const char* name, const char* const* formats) {
  int32_t best = 0;
  int32_t best_position = 0;
  for (int32_t i = 0; formats[i]; ++i) {
    int32_t number = first_match(name, formats[i], nullptr);
    // A strict comparison keeps the earlier format on a tie. With the lists "tif/png" and "png",
    // "a.png" is entry 2 of the first and entry 1 of the second, so the answer is 2.
    if (number && (!best || number < best_position)) {
      best = i + 1;
      best_position = number;
    }
  }
  return best;
}

int32_t file_name_format_match(const char* name, const char* const* formats) {
  return name && formats ? extension_lists_match(name, formats) : 0;
}

int32_t extension_match_replace(char* name, uint32_t capacity, const char* list,
                                const char* replacement, int32_t entry) {
  if (replacement) {
    if (*replacement == '&') return 0;
    if (*replacement == '#') ++replacement;
    if (*replacement == '%') ++replacement;
    if (*replacement == '<') ++replacement;
  }
  Entry matched;
  int32_t number = first_match(name, list, &matched);
  // Without a replacement the call is a pure query: the name stays as it is and capacity plays no
  // part.
  if (!number || !replacement) return number;
  uint32_t name_length = uint32_t(std::strlen(name));
  uint32_t start = name_length - matched.length;  // where the old extension begins
  const char* text;
  uint32_t length;
  if (!nth_entry(replacement, entry > 1 ? entry : 1, &text, &length)) {
    // The match guarantees a dot at start - 1, so cutting there removes the dot as well.
    if (!matched.whole_name) name[start - 1] = 0;
    return number;
  }
  if (matched.whole_name) {
    // A whole name has no extension to overwrite, so the new one is appended. The sum is taken in
    // 64 bits so that it cannot wrap.
    if (uint64_t(name_length) + 1 + length + 2 > capacity) return 0;
    name[name_length] = '.';
    std::memcpy(name + name_length + 1, text, length);
    name[name_length + 1 + length] = 0;
    return number;
  }
  if (uint64_t(start) + length >= capacity) return 0;
  bool upper = false;
  for (uint32_t i = 0; i < length; ++i) {
    // The case is read before the letter is overwritten, and letters beyond the old extension keep
    // the last case seen: "a.Tif" with "jpeg" becomes "a.Jpeg".
    if (i < matched.length) upper = is_upper(name[start + i]);
    name[start + i] = upper ? raised(text[i]) : text[i];
  }
  name[start + length] = 0;
  return number;
}

int32_t file_name_extension_match(char* name, uint32_t capacity, const char* list,
                                  const char* replacement, int32_t entry) {
  return name && list ? extension_match_replace(name, capacity, list, replacement, entry) : 0;
}

bool sequence_list_name(char* name, uint32_t capacity, const char* list) {
  if (!name || !list || *list != '#') return false;
  // 0 means that no entry matched and 1 that the name already carries the list file's extension;
  // neither needs a change.
  if (extension_match_replace(name, capacity, list, nullptr, 0) <= 1) return false;
  // A "txt" entry names a text file, the list's other extension ("#btx/txt/bmp"), no frame.
  if (extension_match_replace(name, capacity, "txt", nullptr, 0) == 1) return false;
  return extension_match_replace(name, capacity, list, list, 1) > 0;
}

Status file_name_add_extension(char* name, const char* list, int32_t allow_marked) {
  if (!list) return STATUS_DENIED;
  if (*list == '&' || *list == '#') {
    if (!allow_marked) return STATUS_NONE;
    if (*list == '&') {
      const char* text = list + 1;
      uint32_t length = uint32_t(std::strcspn(text, "/"));
      if (length > 8) length = 8;
      std::memcpy(name, text, length);
      name[length] = 0;
      return STATUS_OK;
    }
  }
  EntryWalk walk(list);
  Entry first;
  if (!walk.next(&first)) return STATUS_OK;
  const char* part = first.text;
  for (uint32_t i = 0; i < first.length; ++i) {
    // Only what follows the entry's last dot is added, so "rle.avi" gives "avi".
    if (first.text[i] == '.') part = first.text + i + 1;
  }
  uint32_t length = uint32_t(first.text + first.length - part);
  if (length > 3) length = 3;
  uint32_t name_length = uint32_t(std::strlen(name));
  if (length == 0 || name_length + 1 + length > kPathSize - 1) return STATUS_OK;
  name[name_length] = '.';
  std::memcpy(name + name_length + 1, part, length);
  name[name_length + 1 + length] = 0;
  return STATUS_OK;
}

const char* file_selector_match_extension(const FileRequest* request) {
  const char* suggested = request->suggested_name;
  // At most 245 characters pass, so the dot, three letters and terminator added below still fit in
  // 256 bytes.
  if (!suggested || !suggested[0] || std::strlen(suggested) >= 246) return nullptr;
  int32_t chosen = request->chosen_format;
  if (!request->format_names || !request->extension_lists || chosen <= 0 ||
      !request->extension_lists[chosen]) {
    return suggested;
  }
  const char* list = request->extension_lists[chosen];
  // A name that already matches is returned as the request's own string; otherwise the result
  // stays valid only until the scratch buffer is used again.
  if (first_match(suggested, list, nullptr)) return suggested;
  char* buffer = static_cast<char*>(scratch_buffer());
  if (!buffer) return suggested;
  std::strcpy(buffer, suggested);
  file_name_add_extension(buffer, list, 0);
  return buffer;
}
