// Several stations on one movie database at once: processes create, rename and delete movies
// and save scenes of their own movies and of a shared one through the locks for a bounded time,
// while one of them is killed at a random moment; afterwards the list and every movie's contents
// hold everything the other stations made and their scenes load, and the lock registry names
// running stations and scenes they hold. Also the warning about a scene another running station
// is changing.
#include <gtest/gtest.h>
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "foundation/byte_order.h"
#include "foundation/data_tree.h"
#include "foundation/handle_memory.h"
#include "foundation/locked_file.h"
#include "scene/lock_registry.h"
#include "scene/movie_contents.h"
#include "scene/movie_db_lock.h"
#include "scene/movie_list.h"
#include "scene/movie_ops.h"
#include "scene/movie_watchers.h"
#include "scene/scene_change.h"
#include "scene/scene_files.h"
#include "scene/scene_life.h"
#include "scene/scene_record.h"
#include "scene/station.h"
#include "scene/xsheet_ops.h"
#include "tests/scene/movie_db_folder.h"
#include "tests/support/fresh_process.h"
#include "tests/support/log_capture.h"

namespace {

constexpr int kStations = 8;
constexpr auto kRunTime = std::chrono::milliseconds(3000);

int user_lock_take(uint32_t user) {
  char path[kPathSize];
  if (tagged_file_path(path, make_tag("LOCK"), user_lock_code(user)) != STATUS_OK) return -1;
  return locked_create(path, 1);
}

bool user_running(uint32_t user) {
  int lock = user_lock_take(user);
  if (lock < 0) return true;
  locked_close(lock, 1);
  return false;
}

struct OpenScene {
  SceneRecord* scene = nullptr;
  uint32_t movie = 0;
};

// Makes a scene of the movie, attaches it to a new entry, writes the movie's contents under the
// lock and then saves the scene's document. False (with nothing left behind) when the lock stayed
// taken or a write failed.
bool scene_open(MovieRecord* movie, uint32_t user, const std::string& name, OpenScene* out) {
  XsheetRecord* xsheet = xsheet_new(nullptr, nullptr, nullptr, 1);
  if (!xsheet) return false;
  SceneRecord* scene = xsheet->scene;
  name_buffer_set(&scene->name, name.c_str());
  scene->movie_number = movie->id | user;
  scene->scene_number = scene_number_counter() + 1;
  scene_number_counter_raise(scene->scene_number);
  SceneEntry* entry = scene_entry_new();
  scene_attach_view(scene, entry, movie, 0);
  char path[kPathSize];
  int lock = movie_db_lock(path, movie, 0);
  if (lock < 0) {
    scene_entry_free(entry);  // destroys the scene with it
    return false;
  }
  movie->flags |= kMovieContentsChanged;
  const Status written = movie_contents_write(movie);
  locked_close(lock, 0);
  if (written != STATUS_OK || scene_write(scene, nullptr, nullptr, 0) != STATUS_OK) {
    scene_entry_free(entry);
    return false;
  }
  scene_begin_change(scene);  // published in the registry
  *out = OpenScene{scene, movie->id};
  return true;
}

MovieSettings settings_of(const MovieRecord* movie) {
  MovieSettings s{movie->frame_rate, movie->aspect, movie->width, movie->height, {}, movie->version[3], 0};
  std::copy(movie->render, movie->render + 4, s.render);
  return s;
}

// One station's run: it creates, renames and deletes movies of its own and saves scenes into
// them and into the movie all stations share. What it made goes to its report file:
// "movie <id> <name>" and "scene <movie id> <scene id> <name>" for what should remain (the
// scene's files carry the station's user number), "open <movie id> <scene id>" for the scene
// it still holds.
void station_run(int index, uint32_t shared, int ready_fd, int go_fd) {
  const uint32_t user = uint32_t(index + 1);
  station_user_set(user, ("station " + std::to_string(user)).c_str());
  const int own_lock = user_lock_take(user);
  lock_registry_start(true);
  std::map<uint32_t, std::string> movies;                      // id -> name
  std::map<uint32_t, std::map<uint32_t, std::string>> scenes;  // movie id -> scene id -> name
  OpenScene open;
  uint32_t seed = 12345u + user;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  auto save = [&](MovieRecord* movie, const std::string& name) {
    if (open.scene) {
      scene_release(open.scene);
      open = OpenScene{};
    }
    if (scene_open(movie, user, name, &open)) scenes[movie->id][open.scene->scene_number] = name;
  };
  const auto end = std::chrono::steady_clock::now() + kRunTime;
  for (int step = 0; std::chrono::steady_clock::now() < end; ++step) {
    const uint32_t pick = next() % 10;
    movie_list_load();
    if (pick >= 8) {
      MovieRecord* movie = movie_find(shared);
      if (!movie) std::_Exit(24);  // the shared movie vanished
      save(movie, "h" + std::to_string(user) + "-" + std::to_string(step));
      continue;
    }
    if (movies.empty() || pick < 3) {
      const std::string name = "p" + std::to_string(user) + "-" + std::to_string(step);
      if (movie_create(name.c_str(), nullptr, nullptr, 0) == STATUS_OK) {
        movies[movie_find_by_name(name.c_str())->id] = name;
      }
      continue;
    }
    auto chosen = std::next(movies.begin(), long(next() % movies.size()));
    MovieRecord* movie = movie_find(chosen->first);
    if (!movie) std::_Exit(20);  // a movie of this station vanished
    if (pick < 5) {
      const std::string name = chosen->second + "r";
      if (movie_rename(movie, name.c_str(), nullptr, nullptr, nullptr, nullptr, settings_of(movie)) ==
          STATUS_OK) {
        chosen->second = name;
      }
    } else if (pick < 6) {
      const bool held = open.scene && open.movie == chosen->first;
      const Status deleted = movie_delete(chosen->first);
      if (held && deleted != STATUS_DENIED) std::_Exit(21);  // deleted under an open scene
      if (deleted == STATUS_OK) {
        scenes.erase(chosen->first);
        movies.erase(chosen);
      }
    } else {
      save(movie, "s" + std::to_string(user) + "-" + std::to_string(step));
    }
  }
  // Every station ends holding a scene, so that the registry always lists one.
  for (int attempt = 0; !open.scene && attempt < 20; ++attempt) {
    movie_list_load();
    MovieRecord* movie = movie_find(movies.empty() ? shared : movies.begin()->first);
    if (movie) save(movie, "last" + std::to_string(user));
  }
  // The registry shows this station's present state once it is written.
  while (lock_registry_pending()) {
    lock_registry_update();
    if (lock_registry_pending()) usleep(2000);
  }
  std::ofstream report(movie_db_folder() + "report" + std::to_string(user));
  for (const auto& [id, name] : movies) report << "movie " << id << " " << name << "\n";
  for (const auto& [id, list] : scenes) {
    for (const auto& [scene_id, name] : list) report << "scene " << id << " " << scene_id << " " << name << "\n";
  }
  if (open.scene) report << "open " << open.movie << " " << open.scene->scene_number << "\n";
  report.close();
  char byte = 1;
  if (write(ready_fd, &byte, 1) != 1) std::_Exit(22);
  if (read(go_fd, &byte, 1) != 1) std::_Exit(23);
  locked_close(own_lock, 1);
  std::_Exit(0);
}

// A scene of a station: (movie id, the station's user number, scene id).
using SceneKey = std::tuple<uint32_t, uint32_t, uint32_t>;

struct Expected {
  std::map<uint32_t, std::string> movies;
  std::map<SceneKey, std::string> scenes;
  std::set<std::pair<uint32_t, uint32_t>> open[kStations + 1];
};

// The reports of the stations that were not killed.
Expected reports_read(uint32_t killed) {
  Expected e;
  for (uint32_t user = 1; user <= kStations; ++user) {
    if (user == killed) continue;
    std::ifstream in(movie_db_folder() + "report" + std::to_string(user));
    std::string word;
    while (in >> word) {
      uint32_t id = 0, scene_id = 0;
      std::string name;
      if (word == "movie") {
        in >> id >> name;
        e.movies[id] = name;
      } else if (word == "scene") {
        in >> id >> scene_id >> name;
        e.scenes[{id, user, scene_id}] = name;
      } else {
        in >> id >> scene_id;
        e.open[user].insert({id, scene_id});
      }
    }
  }
  return e;
}

// The registry's (writer, movie id, scene id) scene entries; false when it does not decode.
bool registry_scenes(std::vector<std::tuple<uint32_t, uint32_t, uint32_t>>* out) {
  std::ifstream in(movie_db_folder() + "var/admin/breg", std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto* p = reinterpret_cast<const uint8_t*>(data.data());
  if (data.size() < 10) return false;
  const uint32_t count = be32_read(p + 4);
  const uint32_t names = be16_read(p + 8);
  size_t at = 10;
  for (uint32_t i = 0; i < names; ++i) {
    if (at + 2 > data.size()) return false;
    at += 2 + p[at + 1];
  }
  if (at + 8ull * count != data.size()) return false;
  for (uint32_t i = 0; i < count; ++i, at += 8) {
    const uint32_t movie = (uint32_t(p[at]) << 24 | uint32_t(p[at + 1]) << 16 | uint32_t(p[at + 2]) << 8);
    out->emplace_back(p[at + 3], movie, be32_read(p + at + 4));
  }
  return true;
}

// Whether the scene's document loads from its own files.
bool scene_loads(MovieRecord* movie, uint32_t user, uint32_t scene_id) {
  SceneRecord* scene = scene_record_new();
  scene_retain(scene);
  scene->movie = movie;
  scene->movie_number = movie->id | user;
  scene->scene_number = scene_id;
  const bool loaded = scene_load(scene, nullptr, nullptr, kSceneLoadNoFallback) == STATUS_OK;
  scene_release(scene);
  return loaded;
}

bool temporary_left(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  bool found = false;
  while (dir && !found) {
    const dirent* entry = readdir(dir);
    if (!entry) break;
    found = std::strstr(entry->d_name, ".tmp") != nullptr;
  }
  if (dir) closedir(dir);
  return found;
}

TEST(MovieDatabaseProcesses, StationsWorkConcurrentlyAndOneKilledLosesNoneOfTheOthersWork) {
  run_in_fresh_process([] {
    Problems p;
    init_mem();
    movie_db_folder();
    if (movie_create("shared", nullptr, nullptr, 0) != STATUS_OK) return std::string("no shared movie");
    const uint32_t shared = movie_find_by_name("shared")->id;
    int ready[2], go[2];
    if (pipe(ready) != 0 || pipe(go) != 0) return std::string("no pipes");
    const uint32_t seed = uint32_t(std::chrono::steady_clock::now().time_since_epoch().count());
    const uint32_t killed = seed % kStations + 1;
    const auto kill_after = std::chrono::milliseconds(300 + (seed >> 8) % 2200);
    const std::string run = " (killed station " + std::to_string(killed) + " after " +
                            std::to_string(kill_after.count()) + " ms)";
    std::vector<pid_t> children;
    for (int i = 0; i < kStations; ++i) {
      pid_t child = fork();
      if (child == 0) station_run(i, shared, ready[1], go[0]);
      children.push_back(child);
    }
    std::this_thread::sleep_for(kill_after);
    kill(children[killed - 1], SIGKILL);
    int status = 0;
    waitpid(children[killed - 1], &status, 0);
    p.expect(WIFSIGNALED(status), "the station was killed" + run);
    char byte = 0;
    for (int i = 1; i < kStations; ++i) p.expect(read(ready[0], &byte, 1) == 1, "a station ended early" + run);

    // While the others still run: the registry names scenes their running writers hold (an
    // entry of the killed station is stale, and the stations tell that by its free user lock).
    const Expected expected = reports_read(killed);
    std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> published;
    p.expect(registry_scenes(&published), "the registry decodes" + run);
    p.expect(!published.empty(), "the registry lists open scenes" + run);
    for (const auto& [writer, movie, scene_id] : published) {
      if (writer == killed) {
        p.expect(!user_running(writer), "the killed station does not run" + run);
        continue;
      }
      p.expect(writer >= 1 && writer <= kStations && user_running(writer), "the writer runs" + run);
      p.expect(writer <= kStations && expected.open[writer].count({movie, scene_id}) == 1,
               "a published scene is held by its writer" + run);
    }
    for (int i = 1; i < kStations; ++i) p.expect(write(go[1], &byte, 1) == 1, "go");
    for (int i = 0; i < kStations; ++i) {
      if (uint32_t(i + 1) == killed) continue;
      waitpid(children[i], &status, 0);
      p.expect(WIFEXITED(status) && WEXITSTATUS(status) == 0,
               "a station failed with " + std::to_string(WEXITSTATUS(status)) + run);
    }
    for (uint32_t user = 1; user <= kStations; ++user) p.expect(!user_running(user), "user lock released");

    LogCapture log;
    // A change after the kill removes what the killed station's writes left behind.
    p.expect(movie_create("after", nullptr, nullptr, 0) == STATUS_OK, "a change after the kill" + run);
    p.expect(!temporary_left(movie_db_folder() + "var/admin"), "no leftovers of killed writers" + run);
    movie_lists_free();
    p.expect(movie_list_load() == STATUS_OK, "the list reads");
    std::map<uint32_t, std::string> listed;
    for (NameNode* node = movie_list_head(); node; node = node->next) {
      MovieRecord* movie = movie_of(node);
      p.expect(listed.emplace(movie->id, movie->name).second, "ids are unique");
      p.expect((movie->id & 0xFF) == 0 && movie->id != 0 && movie->id <= movie_max_id(), "ids within the maximum");
    }
    const std::string killed_prefix = "p" + std::to_string(killed) + "-";
    for (const auto& [id, name] : listed) {
      if (name == "shared" || name == "after" || name.compare(0, killed_prefix.size(), killed_prefix) == 0) continue;
      p.expect(expected.movies.count(id) == 1, "movie " + name + " is one a station made" + run);
    }
    for (const auto& [id, name] : expected.movies) {
      const auto found = listed.find(id);
      p.expect(found != listed.end() && found->second == name, "movie " + name + " is listed" + run);
    }
    p.expect(!expected.movies.empty() && !expected.scenes.empty(), "the stations got their work done");
    std::set<SceneKey> entries;
    for (const auto& [id, name] : listed) {
      // The killed station's own movies may hold its last contents write half rotated.
      if (name.compare(0, killed_prefix.size(), killed_prefix) == 0) continue;
      MovieRecord* movie = movie_find(id);
      p.expect(movie_cache_read(movie) == STATUS_OK, "contents of " + name + " read" + run);
      for (SceneEntry* entry = movie->scenes; entry; entry = entry->next) {
        const SceneKey key{id, entry->key & 0xFF, entry->scene_id};
        entries.insert(key);
        const auto want = expected.scenes.find(key);
        if (want != expected.scenes.end()) {
          p.expect(std::string(entry->catalogue) == want->second, "scene " + want->second + " keeps its name");
        } else {
          p.expect(std::get<1>(key) == killed, "an entry in " + name + " is one a station saved" + run);
        }
      }
    }
    for (const auto& [key, name] : expected.scenes) {
      const auto& [id, user, scene_id] = key;
      p.expect(entries.count(key) == 1, "scene " + name + " is listed" + run);
      MovieRecord* movie = movie_find(id);
      p.expect(movie && scene_loads(movie, user, scene_id), "scene " + name + " loads" + run);
    }
    p.expect(log.text().find("danger") == std::string::npos, "no version fell back" + run);
    p.expect(log.text().find("corrupted") == std::string::npos, "no damage" + run);
    return p.text;
  });
}

TEST(MovieDatabaseProcesses, AStationIsWarnedOnceAboutAScenAnotherRunningStationChanges) {
  run_in_fresh_process([] {
    Problems p;
    init_mem();
    movie_db_folder();
    if (movie_create("shared", nullptr, nullptr, 0) != STATUS_OK) return std::string("no movie");
    const uint32_t id = movie_find_by_name("shared")->id;
    int ready[2], go[2];
    if (pipe(ready) != 0 || pipe(go) != 0) return std::string("no pipes");
    pid_t other = fork();
    if (other == 0) {
      station_user_set(2, "Bea");
      const int own = user_lock_take(2);
      lock_registry_start(true);
      movie_list_load();
      OpenScene open;
      if (!scene_open(movie_find(id), 2, "intro", &open)) std::_Exit(30);
      char byte = 1;
      if (write(ready[1], &byte, 1) != 1 || read(go[0], &byte, 1) != 1) std::_Exit(31);
      locked_close(own, 1);
      std::_Exit(0);
    }
    char byte = 0;
    p.expect(read(ready[0], &byte, 1) == 1, "the other station is ready");
    station_user_set(1, "Al");
    const int own = user_lock_take(1);
    lock_registry_start(true);
    movie_list_load();
    MovieRecord* movie = movie_find(id);
    movie_load(movie, 0);
    SceneEntry* entry = movie->scenes;
    p.expect(entry && entry->scene_id != 0, "the other station's scene is listed");
    if (!entry) return p.text;
    SceneRecord* scene = scene_record_new();
    scene_retain(scene);
    name_buffer_set(&scene->name, "intro");
    scene->movie_number = entry->key;
    scene->scene_number = entry->scene_id;
    scene_attach_view(scene, entry, movie, 0);
    {
      LogCapture log;
      scene_begin_change(scene);
      const std::string text = log.text();
      const size_t warning = text.find("but another user, whose name is");
      p.expect(warning != std::string::npos && text.find("Bea", warning) != std::string::npos,
               "warned with the other user's name");
      p.expect((scene->flags & kSceneWarned) != 0, "marked warned");
    }
    {
      LogCapture log;
      lock_registry_pending_reset();
      lock_registry_update();
      p.expect(log.text().find("Warning!") == std::string::npos, "warned once per editing period");
    }
    p.expect(write(go[1], &byte, 1) == 1, "go");
    int status = 0;
    waitpid(other, &status, 0);
    p.expect(WIFEXITED(status) && WEXITSTATUS(status) == 0, "the other station ended well");
    {
      // A new editing period after the other station's program ended: its entry is stale.
      LogCapture log;
      changed_scenes_unlink(scene);
      scene->flags &= ~kSceneWarned;
      lock_registry_pending_reset();
      scene_begin_change(scene);
      p.expect(log.text().find("Warning!") == std::string::npos, "no warning about an ended program");
    }
    scene_release(scene);
    locked_close(own, 1);
    return p.text;
  });
}

}  // namespace
