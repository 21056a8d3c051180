// The path steps of a file request and the walk over the mounted volumes.
#include "foundation/file_request.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/data_tree.h"
#include "foundation/platform_name.h"

namespace {
// The walk over the volume folders: the folders under /media/$USER, /run/media/$USER and /mnt.
struct VolumeWalk {
  // Null means that no walk is open; walk_next and kRequestEndWalk both go by this.
  DIR* stream;
  int parent;  // index of the parent folder being read
  char parent_path[kPathSize];
};
// One walk serves the whole process, not one per request: opening or resetting it for one request
// moves it for another.
VolumeWalk g_walk = {nullptr, 0, ""};

// Indexes 0 and 1 need USER and fail when it is unset or the path would be cut off; walk_open_from
// then passes on to the next index.
bool volume_parent(int index, char* out) {
  const char* user = std::getenv("USER");
  switch (index) {
    case 0:
      return user && std::snprintf(out, kPathSize, "/media/%s", user) < int(kPathSize);
    case 1:
      return user && std::snprintf(out, kPathSize, "/run/media/%s", user) < int(kPathSize);
    case 2:
      std::strcpy(out, "/mnt");
      return true;
    default:
      return false;
  }
}

void walk_close() {
  if (g_walk.stream) closedir(g_walk.stream);
  g_walk.stream = nullptr;
}

// Opens the next parent folder that can be read; false when none is left.
bool walk_open_from(int index) {
  // The old stream goes first, so a search that finds nothing leaves the walk closed.
  walk_close();
  for (; index < 3; ++index) {
    if (!volume_parent(index, g_walk.parent_path)) continue;
    g_walk.stream = opendir(g_walk.parent_path);
    if (g_walk.stream) {
      g_walk.parent = index;
      return true;
    }
  }
  return false;
}

// The next volume: sets folder and name and answers true; false when the walk ran out.
bool walk_next(FileRequest* r) {
  while (g_walk.stream) {
    struct dirent* entry = readdir(g_walk.stream);
    if (!entry) {
      // A parent folder read to its end hands over to the next one: after index 0 the search goes
      // on at 1.
      if (!walk_open_from(g_walk.parent + 1)) return false;
      continue;
    }
    const char* name = entry->d_name;
    size_t length = std::strlen(name);
    // The dot test drops "." and ".." along with hidden folders. A name of 246 bytes still passes
    // and takes 249 once "</" and ">" are around it.
    if (length == 0 || name[0] == '.' || length > 246) continue;
    char folder[kPathSize];
    if (std::snprintf(folder, sizeof folder, "%s/%s", g_walk.parent_path, name) >=
        int(sizeof folder)) {
      continue;
    }
    struct stat st;
    // stat follows symbolic links, so a link to a folder counts as a volume.
    if (stat(folder, &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    std::strcpy(r->folder, folder);
    // The '/' behind the '<' is what walk_up looks for to continue this walk instead of opening a
    // new one.
    std::snprintf(r->name, kPathSize, "</%s>", name);
    return true;
  }
  return false;
}

// The folder keeps its closing slash: "/a/b" becomes "/a/" and "b", "/b" becomes "/" and "b".
// Without a slash the folder is emptied and the name stays.
void split_path(FileRequest* r) {
  char* name = r->name;
  if (!name[0]) {
    r->folder[0] = 0;
    return;
  }
  char* slash = std::strrchr(name, '/');
  if (!slash) {
    r->folder[0] = 0;
    return;
  }
  size_t folder_length = size_t(slash - name + 1);
  std::memcpy(r->folder, name, folder_length);
  r->folder[folder_length] = 0;
  // Source and target overlap within the same text, which memmove allows; the extra byte is the
  // terminator.
  std::memmove(name, slash + 1, std::strlen(slash + 1) + 1);
}

// "/a/b/" becomes "/a", "/a" becomes "/", and "a" becomes empty. STATUS_NONE tells that a step was
// made, STATUS_OK that the folder was already empty or the root.
Status up_one_level(char* folder) {
  size_t length = std::strlen(folder);
  if (length == 0 || std::strcmp(folder, "/") == 0) return STATUS_OK;
  // Were the closing slash kept, the loop below would stop at once and remove nothing but that
  // slash.
  if (folder[length - 1] == '/') --length;
  while (length > 0 && folder[length - 1] != '/') --length;
  // length now points just past the '/' before the last part (0 when there is none).
  if (length == 0) {
    folder[0] = 0;
  } else if (length == 1) {
    folder[1] = 0;
  } else {
    folder[length - 1] = 0;
  }
  return STATUS_NONE;
}

// The name gets the last part with its leading slash: "/a/b/" gives "/b", while a bare "a" gives
// "a". The answer is 10 when a name was set and STATUS_OK for an empty folder, which leaves the
// name alone.
Status last_part(FileRequest* r) {
  const char* folder = r->folder;
  size_t length = std::strlen(folder);
  if (length == 0) return STATUS_OK;
  if (std::strcmp(folder, "/") == 0) {
    std::strcpy(r->name, "/");
    return 10;
  }
  if (folder[length - 1] == '/') --length;
  size_t start = length;
  while (start > 0 && folder[start - 1] != '/') --start;
  if (start > 0) --start;  // keep the '/' before the last part
  std::memmove(r->name, folder + start, length - start);
  r->name[length - start] = 0;
  return 10;
}

bool starts_absolute(const char* text) { return text[0] == '/' || text[0] == '~'; }

// folder + '/' + name into out; false when it does not fit.
bool join_into(const char* folder, const char* name, char* out) {
  // Building in a local buffer lets out be the folder or the name itself, as grow_folder and
  // kRequestJoin pass it, and leaves out untouched when the result does not fit.
  char joined[kPathSize];
  PathBuffer p = path_begin(joined, kPathSize);
  path_add(p, folder);
  if (!path_ends_with_slash(p)) path_add_char(p, '/');
  path_add(p, name);
  if (!path_finish(p)) return false;
  std::strcpy(out, joined);
  return true;
}

// The folder and the name of a request become the platform names that the system is given.
Status platform_names(FileRequest* r) {
  if (text_platform_name(r->folder, r->folder, kPathSize) != STATUS_OK) return STATUS_NONE;
  return text_platform_name(r->name, r->name, kPathSize);
}

// Code 4 without the special names: the folder grows by the name.
Status grow_folder(FileRequest* r) {
  // "/a" entered with "b" gives "/a/b", whereas a name such as "/c" or "~/d" replaces the folder.
  if (platform_names(r) != STATUS_OK) return STATUS_NONE;
  if (starts_absolute(r->name) || !r->folder[0]) {
    std::memmove(r->folder, r->name, std::strlen(r->name) + 1);
  } else if (!join_into(r->folder, r->name, r->folder)) {
    return STATUS_NONE;
  }
  if (r->folder[0] == '~') expand_home(r->folder);
  return STATUS_OK;
}

// Repeated calls climb to "/", then show the desktop, the home folder and one volume per call,
// with the request's own name recording the place reached. STATUS_OK marks the end of the volumes;
// 10 and STATUS_NONE both come with a new place.
Status walk_up(FileRequest* r) {
  if (!r->folder[0]) {
    std::strcpy(r->folder, "/");
    std::strcpy(r->name, "/");
    return 10;
  }
  // The root is tested ahead of the name, so a folder of "/" leads to the desktop whatever the
  // name holds.
  if (std::strcmp(r->folder, "/") == 0) {
    desktop_folder(r->folder);
    std::strcpy(r->name, "<desktop>");
    return 10;
  }
  if (r->name[0] == '<') {
    if (std::strcmp(r->name, "<desktop>") == 0) {
      std::strcpy(r->folder, "~");
      expand_home(r->folder);
      std::strcpy(r->name, "<home>");
      return STATUS_NONE;
    }
    // "</name>" goes on with the open walk; any other pseudo name starts a new one.
    if (r->name[1] != '/' && !walk_open_from(0)) return STATUS_OK;
    // A "</name>" left over after the walk was closed finds no stream, so the call ends with
    // STATUS_OK.
    if (walk_next(r)) return STATUS_NONE;
    walk_close();
    return STATUS_OK;
  }
  up_one_level(r->folder);
  last_part(r);
  return 10;
}
}  // namespace

// Tries the environment variable, then the user-dirs.dirs entry, then "~/Desktop", and settles for
// "/" when that last expansion answers 0.
void desktop_folder(char* buffer) {
  const char* xdg = std::getenv("XDG_DESKTOP_DIR");
  if (xdg && xdg[0] && std::strlen(xdg) < kPathSize) {
    std::strcpy(buffer, xdg);
    return;
  }
  // xdg-user-dirs keeps the desktop folder in user-dirs.dirs as XDG_DESKTOP_DIR="$HOME/...".
  char config[kPathSize];
  const char* config_home = std::getenv("XDG_CONFIG_HOME");
  if (config_home && config_home[0]) {
    std::snprintf(config, sizeof config, "%s/user-dirs.dirs", config_home);
  } else {
    std::strcpy(config, "~/.config/user-dirs.dirs");
    expand_home(config);
  }
  if (FILE* f = std::fopen(config, "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
      static const char kKey[] = "XDG_DESKTOP_DIR=\"";
      // The key has to open the line, so commented-out entries do not match.
      if (std::strncmp(line, kKey, sizeof kKey - 1) != 0) continue;
      char* value = line + sizeof kKey - 1;
      char* end = std::strchr(value, '"');
      if (!end) break;
      *end = 0;
      static const char kHome[] = "$HOME";
      char path[kPathSize];
      // "$HOME/Desk" is rewritten as "~/Desk" so that expand_home puts in the home folder.
      int written = std::strncmp(value, kHome, sizeof kHome - 1) == 0
                        ? std::snprintf(path, sizeof path, "~%s", value + sizeof kHome - 1)
                        : std::snprintf(path, sizeof path, "%s", value);
      if (written > 0 && written < int(sizeof path) && expand_home(path) != 0) {
        std::fclose(f);
        std::strcpy(buffer, path);
        return;
      }
      // The first matching line decides; if its value can't be used, "~/Desktop" is next.
      break;
    }
    std::fclose(f);
  }
  std::strcpy(buffer, "~/Desktop");
  if (expand_home(buffer) == 0) std::strcpy(buffer, "/");
}

// The meaning of the status depends on the code: for kRequestUp, STATUS_NONE reports a step made,
// while for kRequestJoin it reports a failure.
Status file_request_path(FileRequest* r, int32_t code) {
  switch (code) {
    case kRequestNothing:
      return STATUS_FAILED;
    case kRequestSplit:
      split_path(r);
      return STATUS_OK;
    case kRequestJoin:
      if (platform_names(r) != STATUS_OK) return STATUS_NONE;
      // An empty name joins too and leaves the folder with a closing slash: "/a" gives "/a/".
      if ((!r->name[0] || !starts_absolute(r->name)) && r->folder[0]) {
        if (!join_into(r->folder, r->name, r->name)) return STATUS_NONE;
      }
      if (r->name[0] == '~') expand_home(r->name);
      return STATUS_OK;
    case kRequestUp:
      return up_one_level(r->folder);
    case kRequestEnter:
      if (std::strcmp(r->name, ".") == 0) return STATUS_OK;
      if (std::strcmp(r->name, "..") == 0) return up_one_level(r->folder);
      return grow_folder(r);
    case kRequestEndWalk:
      if (!g_walk.stream) return STATUS_NONE;
      walk_close();
      return STATUS_OK;
    case kRequestResetWalk:
      walk_close();
      return STATUS_OK;
    case kRequestDot:
      std::strcpy(r->folder, ".");
      return STATUS_NONE;
    case kRequestExpand:
      if (r->folder[0] != '~') return STATUS_OK;
      return expand_home(r->folder) == STATUS_NONE ? STATUS_NONE : STATUS_OK;
    case kRequestMakeFolder: {
      // grow_folder overwrites the folder before mkdir is tried, so the old text is kept to go
      // back to.
      char old[kPathSize];
      std::strcpy(old, r->folder);
      if (grow_folder(r) != STATUS_OK) return STATUS_NONE;
      if (r->folder[0] && mkdir(r->folder, 0775) == 0) return STATUS_OK;
      // After a failed mkdir, which includes a folder that already exists, the old folder returns
      // with a closing slash, or without one if the slash does not fit.
      PathBuffer p = path_begin(r->folder, kPathSize);
      path_add(p, old);
      if (p.length > 0 && !path_ends_with_slash(p)) path_add_char(p, '/');
      if (!path_finish(p)) std::strcpy(r->folder, old);
      return STATUS_DENIED;
    }
    case kRequestLastPart:
      return last_part(r);
    case kRequestWalkUp:
      return walk_up(r);
    case kRequestUpByName: {
      // "/a/b/" ends as folder "/a/" and name "b"; "/" loses its only character and leaves both
      // texts empty.
      std::strcpy(r->name, r->folder);
      size_t length = std::strlen(r->name);
      if (length > 0 && r->name[length - 1] == '/') r->name[--length] = 0;
      if (length == 0) {
        r->folder[0] = 0;
        return STATUS_OK;
      }
      split_path(r);
      return STATUS_OK;
    }
    default:
      return STATUS_OK;
  }
}

void request_typed_path_split(FileRequest* r) {
  if (!std::strchr(r->name, '/')) return;
  // With folder "/a" the name "b/c" is joined to "/a/b/c" and then split into "/a/b/" and "c".
  if (!starts_absolute(r->name) && r->folder[0] && !join_into(r->folder, r->name, r->name)) return;
  split_path(r);
}

Status request_full_path(const FileRequest* r, const char* name, char* out, uint32_t capacity) {
  char folder[kPathSize], plain[kMoviePathSize];
  if (text_platform_name(r->folder, folder, sizeof folder) != STATUS_OK ||
      text_platform_name(name, plain, sizeof plain) != STATUS_OK) {
    return STATUS_NONE;
  }
  int n;
  if (starts_absolute(plain) || !folder[0]) {
    n = std::snprintf(out, capacity, "%s", plain);
  } else {
    const size_t f = std::strlen(folder);
    n = std::snprintf(out, capacity, "%s%s%s", folder, folder[f - 1] == '/' ? "" : "/", plain);
  }
  // snprintf answers the length it needed: "/a/b.mov" is 8 characters, so a capacity of 8 fails
  // and 9 is enough.
  return n < 0 || uint32_t(n) >= capacity ? STATUS_NONE : STATUS_OK;
}
