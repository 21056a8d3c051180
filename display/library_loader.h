// Run-time library loader: opens a shared library by file name and resolves tables of entry
// points, so that the program links against none of the libraries it can use. Failure reasons
// of the candidate names of one library are collected in a shared message buffer and logged
// together once the last candidate failed.
#pragma once
#include <cstdint>

#include "foundation/status.h"

// One {entry name, entry address} pair; a table ends with a pair without a name.
struct LibraryEntry {
  const char* name;
  void* address;
};

struct LibraryRecord {
  void* handle;               // the dynamic loader's handle, null while not loaded
  LibraryEntry* required;     // every entry must resolve
  LibraryEntry* optional;     // may be null; unresolved entries keep a null address
};

// Mode bits of library_load: bits 0-5 the attempt (0 first, 1 retry, 2 last retry, 3 or more a
// single attempt); 0x40 log as remarks instead of errors; 0x80 the library is optional.
constexpr uint32_t LIBRARY_REMARKS = 0x40;
constexpr uint32_t LIBRARY_OPTIONAL = 0x80;

// 0 loaded and every required entry resolved; 8 the file cannot be opened; 41487 a required
// entry is missing (the library is closed again).
Status library_load(LibraryRecord* record, const char* name, uint32_t mode);
void library_unload(LibraryRecord* record);

// Tries the candidate file names in order with the attempts 0, 1, ..., the last with attempt 2
// (a single candidate uses attempt 3); flags are the mode bits 0x40 and 0x80. Answers the status
// of the last attempt, 0 as soon as one candidate loads.
Status library_load_candidates(LibraryRecord* record, const char* const* names, int count,
                               uint32_t flags);

// The message buffer, for tests: its bytes and fill position.
constexpr int LOADER_MESSAGE_BUFFER_SIZE = 500;
const char* library_messages(int* fill_out);
