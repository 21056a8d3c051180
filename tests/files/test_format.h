// A tiny file format of the tests' own, driven through the real handler registry and the load and
// save operations: the 12-byte magic "TAMLOTESTFMT" followed by the bytes of a std::string
// object. Saves write four bytes a step; loads read four bytes a step. The handler can be told
// to fail at any one of its steps (naming a refused kind in its status text, as readers do), to
// write nothing, or to finish with 100 or 101.
#pragma once
#include <unistd.h>

#include <cstring>
#include <string>

#include "files/file_handler.h"

namespace test_format {

constexpr char kMagic[] = "TAMLOTESTFMT";
constexpr uint32_t kCapabilities = kFileLevelItem | kFilePicture | kFileReads | kFileWrites |
                                   kFileOneFile;

struct Behaviour {
  int fail_at = -1;        // 0: create fails; n > 0: the n-th run step fails
  const char* fail_name = nullptr;  // when set, only a file whose path ends so fails
  const char* refusal = nullptr;  // the status text a failing step leaves, when set
  bool write_nothing = false;
  Status final_status = STATUS_OK;
  int creates = 0;
  int destroys = 0;        // destroys that found state to free
  int destroy_calls = 0;
};

inline Behaviour& behaviour() {
  static Behaviour b;
  return b;
}

struct State {
  std::string bytes;  // save: what is left to write; load: what was read
  std::string refusal;  // a run step's status text lives in the state, as a reader's may
  int steps = 0;
  bool magic_done = false;
};

inline bool fails_here(const FileTransfer* t, int step) {
  const Behaviour& b = behaviour();
  if (b.fail_at != step) return false;
  if (!b.fail_name) return true;
  size_t n = std::strlen(t->path), m = std::strlen(b.fail_name);
  return n >= m && std::strcmp(t->path + n - m, b.fail_name) == 0;
}

inline Status create(FileTransfer* t) {
  Behaviour& b = behaviour();
  if (fails_here(t, 0)) {
    t->status_text = b.refusal;
    return STATUS_IO;
  }
  ++b.creates;
  State* s = new State;
  if (t->flags & kFileWrites) {
    s->bytes = std::string(kMagic, 12) + *static_cast<std::string*>(t->object);
  }
  t->state = s;
  return STATUS_OK;
}

inline Status destroy(FileTransfer* t) {
  Behaviour& b = behaviour();
  ++b.destroy_calls;
  if (!t->state) return STATUS_OK;
  ++b.destroys;
  delete static_cast<State*>(t->state);
  t->state = nullptr;
  return STATUS_OK;
}

inline int32_t probe(FileTransfer* t) {
  if (!t) return 900;
  return std::memcmp(t->head, kMagic, 12) == 0 ? 1000 : 0;
}

inline Status run(FileTransfer* t) {
  Behaviour& b = behaviour();
  State* s = static_cast<State*>(t->state);
  ++s->steps;
  if (fails_here(t, s->steps)) {
    if (b.refusal) {
      s->refusal = b.refusal;
      t->status_text = s->refusal.c_str();
    }
    return STATUS_IO;
  }
  if (t->flags & kFileWrites) {
    if (b.write_nothing || s->bytes.empty()) return b.final_status;
    size_t n = s->bytes.size() < 4 ? s->bytes.size() : 4;
    if (write(t->file, s->bytes.data(), n) != ssize_t(n)) return STATUS_IO;
    s->bytes.erase(0, n);
    t->progress = 200;
    return STATUS_CONTINUE;
  }
  char chunk[4];
  ssize_t n = read(t->file, chunk, sizeof chunk);
  if (n < 0) return STATUS_IO;
  if (n == 0) {
    *static_cast<std::string*>(t->object) = s->bytes;
    return b.final_status;
  }
  s->bytes.append(chunk, size_t(n));
  return STATUS_CONTINUE;
}

inline const FileHandler kHandler = {create,         destroy, probe, run, nullptr,
                                     make_tag("TSTF"), kCapabilities, "tst/test", nullptr,
                                     nullptr};

}  // namespace test_format
