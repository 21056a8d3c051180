// Run-time library loader (see library_loader.h).
#include "display/library_loader.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "foundation/log.h"

namespace {

// Opens shared libraries with dlopen, fills their entry tables with dlsym and gathers failure
// messages in one process-wide buffer. library_load_candidates numbers its attempts in the low
// bits of the mode. That number tells message_add whether to append or start over, and
// library_load whether to write the collected messages to the log. Attempts 0 and 1 store their
// message without logging it.
char g_messages[LOADER_MESSAGE_BUFFER_SIZE];
// Counts the terminators too, so it is where the next message starts.
int g_fill;

const char* kFallbackFolder = "/usr/X11R6/lib/";

// Appends one message for the given attempt under the buffer rules; answers false when the
// message was dropped because fewer than two bytes were left.
bool message_add(int attempt, const char* prefix, const char* text) {
  // Retries append to what earlier candidates left; any other attempt starts the buffer afresh.
  if (attempt == 1 || attempt == 2) {
    if (g_fill > LOADER_MESSAGE_BUFFER_SIZE - 2) return false;
  } else {
    g_fill = 0;
  }
  int room = LOADER_MESSAGE_BUFFER_SIZE - g_fill;
  int written = std::snprintf(g_messages + g_fill, size_t(room), "%s%s", prefix, text);
  if (written < 0) written = 0;
  // snprintf answers the length it wanted, not what it stored. With 490 bytes filled, a 30-byte
  // message keeps 9 and the fill becomes 500.
  if (written > room - 1) written = room - 1;
  g_messages[g_fill + written] = 0;
  g_fill += written + 1;
  return true;
}

// Walks the zero-separated messages without clearing them.
void messages_log(uint32_t mode) {
  int position = 0;
  while (position < g_fill) {
    const char* message = g_messages + position;
    if (mode & LIBRARY_REMARKS)
      log_remark(message);
    else
      log_error(message);
    position += int(std::strlen(message)) + 1;
  }
}

void* resolve(void* handle, const char* name) {
  // Discards any older loader error before the lookup.
  dlerror();
  return dlsym(handle, name);
}

// Libraries stay mapped after they are closed (RTLD_NODELETE): the X, font and locale libraries
// keep process-wide caches and exit handlers that must not point into unmapped code.
constexpr int kOpenFlags = RTLD_LAZY | RTLD_NODELETE;

}  // namespace

Status library_load(LibraryRecord* record, const char* name, uint32_t mode) {
  int attempt = int(mode & 0x3F);
  void* handle = dlopen(name, kOpenFlags);
  if (!handle) {
    // The loader's text is copied before the next dlopen replaces it.
    char reason[400] = {0};
    if (const char* text = dlerror()) std::snprintf(reason, sizeof reason, "%s", text);
    char path[512];
    std::snprintf(path, sizeof path, "%s%s", kFallbackFolder, name);
    // The fallback folder is tried only after the loader's own search has failed.
    handle = dlopen(path, kOpenFlags);
    if (!handle) {
      char text[600];
      if (reason[0])
        std::snprintf(text, sizeof text, "%s", reason);
      else
        std::snprintf(text, sizeof text, "%s: cannot open shared library", name);
      const char* prefix = (attempt == 1 || attempt == 2) ? "(retry) "
                           : (mode & LIBRARY_OPTIONAL)    ? "(optional) "
                                                          : "";
      bool stored = message_add(attempt, prefix, text);
      if (!stored && attempt == 1) return STATUS_FAILED;
      if (attempt >= 2) messages_log(mode);
      return STATUS_FAILED;
    }
  }
  record->handle = handle;
  // A null table or a pair without a name ends the loop.
  for (LibraryEntry* entry = record->required; entry && entry->name; ++entry) {
    entry->address = resolve(handle, entry->name);
    if (!entry->address) {
      char text[300];
      std::snprintf(text, sizeof text, "%s: symbol missing %s", name, entry->name);
      message_add(attempt, (mode & LIBRARY_OPTIONAL) ? "(optional) " : "", text);
      if (attempt >= 2) messages_log(mode);
      // Entries resolved before the missing one keep their addresses, so callers must go by the
      // status or the handle.
      dlclose(handle);
      record->handle = nullptr;
      return STATUS_NONE;
    }
  }
  for (LibraryEntry* entry = record->optional; entry && entry->name; ++entry)
    entry->address = resolve(handle, entry->name);
  return STATUS_OK;
}

void library_unload(LibraryRecord* record) {
  // Makes a second unload, or one after a failed load, do nothing.
  if (!record->handle) return;
  dlclose(record->handle);
  record->handle = nullptr;
}

Status library_load_candidates(LibraryRecord* record, const char* const* names, int count,
                               uint32_t flags) {
  if (count == 1) return library_load(record, names[0], flags | 3);
  // This is the answer when count is 0.
  Status status = STATUS_FAILED;
  for (int i = 0; i < count; ++i) {
    // Three names get attempts 0, 1 and 2; two names get 0 and 2.
    uint32_t attempt = (i == count - 1) ? 2 : (i == 0 ? 0 : 1);
    status = library_load(record, names[i], flags | attempt);
    // Messages of the earlier candidates stay in the buffer unlogged.
    if (status == STATUS_OK) return status;
  }
  return status;
}

const char* library_messages(int* fill_out) {
  if (fill_out) *fill_out = g_fill;
  return g_messages;
}
