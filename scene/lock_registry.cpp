// Reading and writing the lock registry and probing the per-user lock files.
#include "scene/lock_registry.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <vector>

#include "files/message_request.h"
#include "foundation/byte_order.h"
#include "foundation/data_tree.h"
#include "foundation/locked_file.h"
#include "foundation/log.h"
#include "foundation/replace_file.h"
#include "foundation/service_hooks.h"
#include "scene/scene_change.h"
#include "scene/scene_record.h"
#include "scene/station.h"

namespace {
// Publishes the scenes this station is changing in a shared file, and reads there which scenes
// others change and who asks this user to quit. lock_registry_update does the work under the
// registry's lock file: it reads, collects the requests, warns about shared scenes, and writes if
// the local stamp is 0. Other functions ask for a write by setting that stamp to 0. A user counts
// as running while that user's lock file cannot be taken. lock_registry_start must come first,
// since it clears the shared state and decides whether updates do anything.
constexpr uint32_t kNameBytes = 63;
constexpr uint64_t kRegistryMaxBytes = 1u << 20;

// Registry file: stamp, entry count, number of names; per name its user number, length and
// bytes; then the 8-byte entries.
struct RegistryState {
  bool in_use;
  uint32_t stamp;  // 0: this station's entries must be written
  // Users asking this station to leave, one bit per user number, rebuilt by each update that reads
  // the registry.
  uint8_t exit_set[32];
  uint32_t own_mode;  // 0 none, 1 all users, 2 named users
  // Users this station asks to leave, used in mode 2.
  uint8_t named[32];
  uint32_t named_count;
  // Indexed by user number, so a number read from a single byte is always in range.
  char names[256][kNameBytes + 1];
};

RegistryState g_state;

// User 10 is bit 2 of byte 1.
bool bit(const uint8_t* set, uint32_t n) { return (set[n >> 3] >> (n & 7)) & 1; }
void bit_set(uint8_t* set, uint32_t n) { set[n >> 3] = uint8_t(set[n >> 3] | (1 << (n & 7))); }

uint32_t new_stamp() {
  uint32_t stamp = 0;
  // 0 is reserved for entries that must still be written, so it is drawn again.
  while (stamp == 0) {
    if (getrandom(&stamp, sizeof stamp, 0) != ssize_t(sizeof stamp)) {
      stamp = uint32_t(time(nullptr)) ^ (uint32_t(getpid()) << 16);
    }
  }
  return stamp;
}

// A scene entry is a 24-bit movie key, the user number and a 32-bit scene id. A request has zeros
// for the movie key, then the asking user, up to three user numbers and how many of them are used.
struct Entry {
  uint8_t bytes[8];
};

// Reads the registry: its stamp, names and entries. False when it cannot be read.
bool registry_read(uint32_t* stamp, std::vector<Entry>* entries) {
  char path[kPathSize];
  if (tagged_file_path(path, make_tag("ADMI"), kRegistryCode) != STATUS_OK) return false;
  int file = open(path, O_RDONLY | O_CLOEXEC);
  *stamp = 0;
  if (file < 0) return true;  // none yet
  std::vector<uint8_t> data(kRegistryMaxBytes);
  ssize_t n = read(file, data.data(), data.size());
  close(file);
  if (n < 0) return false;
  const uint8_t* p = data.data();
  const uint8_t* end = p + n;
  // An empty file counts as a registry with no entries, but one of 1 to 9 bytes is damaged.
  if (end - p < 10) return n == 0;
  *stamp = be32_read(p);
  const uint32_t count = be32_read(p + 4);
  const uint32_t names = be16_read(p + 8);
  p += 10;
  for (uint32_t i = 0; i < names; ++i) {
    // The first test must come first, as it makes p[1] readable for the second.
    if (end - p < 2 || end - p < 2 + p[1]) return false;
    const uint32_t user = p[0];
    // A long name is cut for the table, while p still advances by the full length in the file, so
    // the next name is found.
    const uint32_t length = p[1] > kNameBytes ? kNameBytes : p[1];
    if (user != station_user_number()) {
      std::memcpy(g_state.names[user], p + 2, length);
      g_state.names[user][length] = 0;
    }
    p += 2 + p[1];
  }
  // The rest must be exactly the entries. Checking this before the resize keeps a damaged count
  // from asking for a huge buffer, and the 64-bit product cannot wrap.
  if (uint64_t(end - p) != uint64_t(count) * 8) return false;
  entries->resize(count);
  for (uint32_t i = 0; i < count; ++i) std::memcpy((*entries)[i].bytes, p + 8 * i, 8);
  return true;
}

bool own_request_names(const Entry& entry, uint32_t own) {
  const uint8_t* b = entry.bytes;
  // Four zero bytes address every user.
  if (b[4] == 0 && b[5] == 0 && b[6] == 0 && b[7] == 0) return true;
  // Capped at 3 so that the count byte itself is not read as a user number.
  const uint32_t k = b[7] > 3 ? 3 : b[7];
  for (uint32_t i = 0; i < k; ++i) {
    if (b[4 + i] == own) return true;
  }
  return false;
}

bool request_entry(const Entry& entry) {
  return entry.bytes[0] == 0 && entry.bytes[1] == 0 && entry.bytes[2] == 0;
}

const char* own_display_name() {
  return station_display_name()[0] ? station_display_name() : hook_login_name();
}

// Dropping the low 8 bits leaves 24, which fit the three key bytes of an entry.
uint32_t scene_key_of(const SceneRecord* scene) { return scene->entry->key >> 8; }

// Whether another station of the user runs: it holds the user's lock file.
bool user_running(uint32_t user) {
  char path[kPathSize];
  if (tagged_file_path(path, make_tag("LOCK"), user_lock_code(user)) != STATUS_OK) return false;
  const int lock = locked_create(path, 1);
  // Any failure to take the lock counts as running. Callers leave out this station's own number
  // before asking.
  if (lock < 0) return true;
  locked_close(lock, 0);
  return false;
}

}  // namespace

bool lock_registry_movie_elsewhere(uint32_t movie_id) {
  uint32_t stamp = 0;
  std::vector<Entry> entries;
  if (!registry_read(&stamp, &entries)) return false;
  const uint32_t own = station_user_number();
  for (const Entry& entry : entries) {
    const uint32_t user = entry.bytes[3];
    if (request_entry(entry) || user == 0 || user == own) continue;
    const uint32_t movie = uint32_t(entry.bytes[0]) << 16 | uint32_t(entry.bytes[1]) << 8 | entry.bytes[2];
    // The cheap key comparison goes first, because user_running has to open a lock file.
    if (movie == (movie_id >> 8) && user_running(user)) return true;
  }
  return false;
}

namespace {

// Warns about each changed scene that another running user has in the registry.
void shared_scenes_warn(const std::vector<Entry>& entries) {
  const uint32_t own = station_user_number();
  for (SceneRecord* scene = changed_scenes_first(); scene; scene = scene->changed_next) {
    if (!scene->entry || (scene->flags & kSceneWarned)) continue;
    for (const Entry& entry : entries) {
      const uint32_t user = entry.bytes[3];
      if (request_entry(entry) || user == 0 || user == own) continue;
      const uint32_t movie = uint32_t(entry.bytes[0]) << 16 | uint32_t(entry.bytes[1]) << 8 | entry.bytes[2];
      if (movie != scene_key_of(scene) || be32_read(entry.bytes + 4) != scene->entry->scene_id) continue;
      if (user_running(user)) {
        message_show_user(scene->name ? scene->name : "", g_state.names[user], nullptr);
        scene->flags |= kSceneWarned;
      }
      break;
    }
  }
}

struct WriteContext {
  std::vector<uint8_t> bytes;
};

Status bytes_write(int file, void* context) {
  auto* c = static_cast<WriteContext*>(context);
  // A short write is a failure too.
  return write(file, c->bytes.data(), c->bytes.size()) == ssize_t(c->bytes.size()) ? STATUS_OK : STATUS_IO;
}

void entry_push(std::vector<Entry>& entries, const uint8_t bytes[8]) {
  Entry e;
  std::memcpy(e.bytes, bytes, 8);
  entries.push_back(e);
}

// Writes the station's scene entries and its request, and keeps the scene entries of the other
// users that still run as the registry read before held them: a station whose changed scenes
// have not changed writes no more, so a writer that left its entries out would hide them from
// every station that looks after it, and two users on one scene would not both be told.
void registry_write(const std::vector<Entry>& read) {
  const uint32_t own = station_user_number();
  std::vector<Entry> entries;
  for (SceneRecord* scene = changed_scenes_first(); scene; scene = scene->changed_next) {
    if (!scene->entry) continue;
    uint8_t b[8];
    const uint32_t movie = scene_key_of(scene);
    b[0] = uint8_t(movie >> 16);
    b[1] = uint8_t(movie >> 8);
    b[2] = uint8_t(movie);
    b[3] = uint8_t(own);
    be32_write(b + 4, scene->entry->scene_id);
    entry_push(entries, b);
  }
  // Remembers each probe, so a user with many entries has the lock file tried once.
  uint8_t running[256] = {};  // 0 not looked at, 1 runs, 2 does not
  for (const Entry& entry : read) {
    const uint32_t user = entry.bytes[3];
    if (request_entry(entry) || user == 0 || user == own) continue;
    if (!running[user]) running[user] = user_running(user) ? 1 : 2;
    if (running[user] == 1) entry_push(entries, entry.bytes);
  }
  if (g_state.own_mode == 1) {
    // With no users named, the request goes to everyone.
    const uint8_t b[8] = {0, 0, 0, uint8_t(own), 0, 0, 0, 0};
    entry_push(entries, b);
  } else if (g_state.own_mode == 2) {
    uint8_t b[8] = {0, 0, 0, uint8_t(own), 0, 0, 0, 0};
    uint32_t k = 0;
    for (uint32_t user = 1; user < 256; ++user) {
      if (!bit(g_state.named, user)) continue;
      b[4 + k++] = uint8_t(user);
      // Named users go three to an entry: 4, 9, 17 and 30 give {4, 9, 17, count 3} and {30, 0, 0,
      // count 1}.
      if (k == 3) {
        b[7] = 3;
        entry_push(entries, b);
        // Clears the numbers already sent, or a shorter last entry would carry them again.
        std::memset(b + 4, 0, 4);
        k = 0;
      }
    }
    if (k) {
      b[7] = uint8_t(k);
      entry_push(entries, b);
    }
  }
  std::strncpy(g_state.names[own], own_display_name(), kNameBytes);
  g_state.names[own][kNameBytes] = 0;
  WriteContext c;
  const uint32_t stamp = new_stamp();
  // Room for the header. The stamp and entry count are known now, the number of names only after
  // the loop below.
  c.bytes.resize(10);
  be32_write(c.bytes.data(), stamp);
  be32_write(c.bytes.data() + 4, uint32_t(entries.size()));
  uint32_t names = 0;
  for (uint32_t user = 1; user < 256; ++user) {
    const uint32_t length = uint32_t(std::strlen(g_state.names[user]));
    if (length == 0) continue;
    c.bytes.push_back(uint8_t(user));
    c.bytes.push_back(uint8_t(length));
    c.bytes.insert(c.bytes.end(), g_state.names[user], g_state.names[user] + length);
    ++names;
  }
  be16_write(c.bytes.data() + 8, uint16_t(names));
  for (const Entry& e : entries) c.bytes.insert(c.bytes.end(), e.bytes, e.bytes + 8);
  char path[kPathSize];
  const bool named = tagged_file_path(path, make_tag("ADMI"), kRegistryCode) == STATUS_OK;
  if (named) replace_leftovers_remove(path);
  if (!named || file_replace(path, bytes_write, &c) != STATUS_OK) {
    log_error("BankReg file write error");
    return;
  }
  // Taken over only once the file is in place. After a failed write the stamp stays 0, so the next
  // update tries again.
  g_state.stamp = stamp;
}

// Gives 0 for a missing or short file, which never equals a stamp in use and so leads the update
// on to a full read.
uint32_t file_stamp() {
  char path[kPathSize];
  if (tagged_file_path(path, make_tag("ADMI"), kRegistryCode) != STATUS_OK) return 0;
  int file = open(path, O_RDONLY | O_CLOEXEC);
  if (file < 0) return 0;
  uint8_t head[4];
  const bool read_whole = read(file, head, 4) == 4;
  close(file);
  return read_whole ? be32_read(head) : 0;
}
}  // namespace

void lock_registry_start(bool in_use) {
  std::memset(&g_state, 0, sizeof g_state);
  g_state.in_use = in_use;
}

bool lock_registry_in_use() { return g_state.in_use; }
void lock_registry_pending_reset() { g_state.stamp = 0; }
bool lock_registry_pending() { return g_state.in_use && g_state.stamp == 0; }

void lock_registry_update() {
  if (!g_state.in_use) return;
  // An equal stamp means the file has not been written since this station last read or wrote it,
  // so four bytes settle the matter.
  if (g_state.stamp != 0 && file_stamp() == g_state.stamp) return;
  char path[kPathSize];
  if (tagged_file_path(path, make_tag("LOCK"), kRegistryLockCode) != STATUS_OK) return;
  int lock = locked_create(path, 1);
  // Someone else holds the registry. The stamp is left as it was, so a later call tries again.
  if (lock < 0) return;
  std::memset(g_state.exit_set, 0, sizeof g_state.exit_set);
  uint32_t stamp = 0;
  std::vector<Entry> entries;
  if (!registry_read(&stamp, &entries)) {
    // A registry that does not decode would stop every station's updates for good: it is
    // written anew, with this station's entries as every writer does.
    log_error("the lock registry BREG is damaged: it is written anew");
    // registry_read may have filled in some names before it failed.
    std::memset(g_state.names, 0, sizeof g_state.names);
    entries.clear();
    g_state.stamp = 0;
  }
  const uint32_t own = station_user_number();
  for (const Entry& entry : entries) {
    const uint32_t writer = entry.bytes[3];
    if (request_entry(entry) && writer != 0 && writer != own && own_request_names(entry, own)) {
      bit_set(g_state.exit_set, writer);
    }
  }
  // A pending 0 must stay, or this station's entries would not be written. A missing file gives
  // stamp 0 and so also brings on a write.
  if (g_state.stamp != 0) g_state.stamp = stamp;
  shared_scenes_warn(entries);
  if (g_state.stamp == 0) registry_write(entries);
  // Held from before the read until after the write, so no other station's update comes between
  // them.
  locked_close(lock, 0);
}

// Mode 0 withdraws the request, 1 asks everyone, and a higher mode adds the user one below it: 6
// names user 5. Named users add up over calls until mode 0 or 1 clears them.
void registry_exit_request(uint32_t mode) {
  if (!g_state.in_use) return;
  if (mode <= 1) {
    if (mode != g_state.own_mode) {
      g_state.own_mode = mode;
      std::memset(g_state.named, 0, sizeof g_state.named);
      g_state.named_count = 0;
      g_state.stamp = 0;
    }
  } else if (mode - 1 < 256) {
    if (g_state.own_mode != 2) {
      std::memset(g_state.named, 0, sizeof g_state.named);
      g_state.named_count = 0;
      g_state.own_mode = 2;
    }
    // Naming a user again leaves the stamp alone and causes no write.
    if (!bit(g_state.named, mode - 1)) {
      bit_set(g_state.named, mode - 1);
      g_state.named_count += 1;
      g_state.stamp = 0;
    }
  }
  lock_registry_update();
}

void registry_scene_unlink(SceneRecord* scene) {
  changed_scenes_unlink(scene);
  // The next update then publishes the list without this scene.
  g_state.stamp = 0;
}

Status user_lock_probe(ExitRequestRecord* request, uint32_t user) {
  if (user == 0 || user > 255) return STATUS_FAILED;
  char path[kPathSize];
  if (tagged_file_path(path, make_tag("LOCK"), user_lock_code(user)) != STATUS_OK) return STATUS_FAILED;
  int lock = locked_create(path, 1);
  if (lock >= 0) {
    locked_close(lock, 0);
    return STATUS_FAILED;
  }
  // Without a request record this only probes and asks nothing.
  if (request) {
    request->question_open = 1;
    message_show_user("", g_state.names[user], &request->quit);
  }
  return STATUS_OK;
}

// Goes by the requests of the last registry read, lowest user number first. It stops at the first
// asker still running, so one question is open at a time.
void exit_requests_check(ExitRequestRecord* request) {
  if (!request || !request->owner_window || request->question_open) return;
  for (uint32_t user = 1; user < 256; ++user) {
    if (bit(g_state.exit_set, user) && user_lock_probe(request, user) == STATUS_OK) return;
  }
}

bool exit_requested_by(uint32_t user) { return user < 256 && bit(g_state.exit_set, user); }

const char* registry_user_name(uint32_t user) {
  if (user == station_user_number()) return own_display_name();
  return user < 256 ? g_state.names[user] : "";
}
