/*
 * Tests the path steps of a file dialog's request, which holds a folder text and a name text.
 * file_request_path changes these in place according to a code, and its status tells the caller
 * how the step went, so tables list both texts as they must stand afterwards. Other tests cover
 * making folders on disk, the walk up to the root and on to the desktop, home and volumes, and the
 * joining and splitting of typed paths. Steps whose result would not fit leave the texts as they
 * were.
 */
#include "foundation/file_request.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/fresh_process.h"

namespace {
// The fields start zeroed and the texts are copied without a length check, so callers must pass
// texts that fit.
FileRequest request(const char* folder, const char* name) {
  FileRequest r{};
  std::strcpy(r.folder, folder);
  std::strcpy(r.name, name);
  return r;
}
}  // namespace

TEST(FileRequestPath, StepsOnFolderAndName) {
  struct Case {
    int32_t code;
    const char* folder;
    const char* name;
    Status status;
    const char* folder_after;
    const char* name_after;
  };
  // Similar codes differ in detail. From "/a/b/", entering ".." leaves "/a" and keeps the name,
  // while kRequestUpByName leaves "/a/" and moves "b" into the name. kRequestUp stops at "/" with
  // STATUS_OK. kRequestSplit empties the folder when the name has no slash, and kRequestLastPart
  // keeps the slash in front of the part. The unknown code 99 changes nothing.
  const Case cases[] = {
      {kRequestJoin, "/a", "b", STATUS_OK, "/a", "/a/b"},
      {kRequestJoin, "/a/", "/x", STATUS_OK, "/a/", "/x"},
      {kRequestJoin, "", "b", STATUS_OK, "", "b"},
      {kRequestEnter, "/a/b/", "..", STATUS_NONE, "/a", ".."},
      {kRequestEnter, "/a/b/", ".", STATUS_OK, "/a/b/", "."},
      {kRequestEnter, "/a", "c", STATUS_OK, "/a/c", "c"},
      {kRequestEnter, "/a", "/z", STATUS_OK, "/z", "/z"},
      {kRequestEnter, "", "c", STATUS_OK, "c", "c"},
      {kRequestSplit, "", "/a/b.png", STATUS_OK, "/a/", "b.png"},
      {kRequestSplit, "/q", "b.png", STATUS_OK, "", "b.png"},
      {kRequestSplit, "/q", "/a/", STATUS_OK, "/a/", ""},
      {kRequestSplit, "/q", "", STATUS_OK, "", ""},
      {kRequestUpByName, "/a/b/", "", STATUS_OK, "/a/", "b"},
      {kRequestUpByName, "/", "x", STATUS_OK, "", ""},
      {kRequestUp, "/a/b/", "", STATUS_NONE, "/a", ""},
      {kRequestUp, "/a", "", STATUS_NONE, "/", ""},
      {kRequestUp, "a", "", STATUS_NONE, "", ""},
      {kRequestUp, "/", "", STATUS_OK, "/", ""},
      {kRequestLastPart, "/a/b", "", 10, "/a/b", "/b"},
      {kRequestLastPart, "ab", "", 10, "ab", "ab"},
      {kRequestLastPart, "/", "", 10, "/", "/"},
      {kRequestLastPart, "", "n", STATUS_OK, "", "n"},
      {kRequestDot, "/a", "n", STATUS_NONE, ".", "n"},
      {kRequestNothing, "/a", "n", STATUS_FAILED, "/a", "n"},
      {kRequestEndWalk, "/a", "n", STATUS_NONE, "/a", "n"},
      {kRequestResetWalk, "/a", "n", STATUS_OK, "/a", "n"},
      {99, "/a", "n", STATUS_OK, "/a", "n"},
      {kRequestExpand, "/a", "n", STATUS_OK, "/a", "n"},
  };
  for (const Case& c : cases) {
    FileRequest r = request(c.folder, c.name);
    EXPECT_EQ(file_request_path(&r, c.code), c.status) << c.code << " " << c.folder << " " << c.name;
    EXPECT_STREQ(r.folder, c.folder_after) << c.code << " " << c.folder << " " << c.name;
    EXPECT_STREQ(r.name, c.name_after) << c.code << " " << c.folder << " " << c.name;
  }
}

TEST(FileRequestPath, TextsThatWouldPassTheirBufferAreLeftAlone) {
  // Joined, these need 201 + 1 + 100 = 302 characters. A cut text would name some other file, so
  // the step is refused and both texts stay whole.
  std::string folder = "/" + std::string(200, 'f');
  std::string name(100, 'n');
  FileRequest r = request(folder.c_str(), name.c_str());
  EXPECT_EQ(file_request_path(&r, kRequestJoin), STATUS_NONE);
  EXPECT_EQ(std::string(r.name), name);
  EXPECT_EQ(file_request_path(&r, kRequestEnter), STATUS_NONE);
  EXPECT_EQ(std::string(r.folder), folder);
  EXPECT_EQ(file_request_path(&r, kRequestMakeFolder), STATUS_NONE);
  EXPECT_EQ(std::string(r.folder), folder);
}

TEST(FileRequestPath, MakeFolderEntersItOrCutsBack) {
  char base[] = "/tmp/tamlo_request_XXXXXX";
  ASSERT_NE(mkdtemp(base), nullptr);
  FileRequest r = request(base, "new");
  EXPECT_EQ(file_request_path(&r, kRequestMakeFolder), STATUS_OK);
  EXPECT_EQ(std::string(r.folder), std::string(base) + "/new");
  struct stat st;
  EXPECT_EQ(stat(r.folder, &st), 0);
  // The parent is missing, so the folder cannot be made. The request goes back to the base, now
  // with a closing slash.
  r = request(base, "missing/deeper");
  EXPECT_EQ(file_request_path(&r, kRequestMakeFolder), STATUS_DENIED);
  EXPECT_EQ(std::string(r.folder), std::string(base) + "/");
  r = request("", "");
  EXPECT_EQ(file_request_path(&r, kRequestMakeFolder), STATUS_DENIED);
  std::system((std::string("rm -rf ") + base).c_str());
}

TEST(FileRequestPath, WalkClimbsToTheRootThenDesktopAndHome) {
  run_in_fresh_process([] {
    Problems p;
    setenv("HOME", "/home/anna", 1);
    // No user configuration can be found here and XDG_DESKTOP_DIR is unset, so the desktop must
    // come out as the Desktop folder under HOME, whatever machine runs the test.
    setenv("XDG_CONFIG_HOME", "/nonexistent", 1);
    unsetenv("XDG_DESKTOP_DIR");
    setenv("USER", "no_such_user_for_volumes", 1);
    FileRequest r = request("/a", "x");
    Status s = file_request_path(&r, kRequestWalkUp);
    // The root is answered with 10, as is the desktop, while home and the volumes give
    // STATUS_NONE.
    p.expect(s == 10 && std::string(r.folder) == "/" && std::string(r.name) == "/", "root");
    s = file_request_path(&r, kRequestWalkUp);
    p.expect(s == 10 && std::string(r.folder) == "/home/anna/Desktop" &&
                 std::string(r.name) == "<desktop>", std::string("desktop ") + r.folder);
    s = file_request_path(&r, kRequestWalkUp);
    p.expect(s == STATUS_NONE && std::string(r.folder) == "/home/anna" &&
                 std::string(r.name) == "<home>", std::string("home ") + r.folder);
    // Then each folder under /mnt, and 0 when none is left.
    int volumes = 0;
    // The number of volumes depends on the machine, so only the form of their names is checked.
    // The limit of 100 stops a walk that never ends, and the status check after the loop then
    // fails.
    while ((s = file_request_path(&r, kRequestWalkUp)) == STATUS_NONE && volumes < 100) {
      p.expect(std::string(r.name).front() == '<' && std::string(r.name)[1] == '/', r.name);
      ++volumes;
    }
    p.expect(s == STATUS_OK, "walk end");
    r = request("", "");
    s = file_request_path(&r, kRequestWalkUp);
    p.expect(s == 10 && std::string(r.folder) == "/", "empty folder");
    setenv("XDG_DESKTOP_DIR", "/desk", 1);
    // Standing at the root, the next step is the desktop, this time taken from the environment
    // variable.
    r = request("/", "/");
    file_request_path(&r, kRequestWalkUp);
    p.expect(std::string(r.folder) == "/desk", "xdg desktop");
    r = request("~/docs", "");
    p.expect(file_request_path(&r, kRequestExpand) == STATUS_NONE &&
                 std::string(r.folder) == "/home/anna/docs", "expand");
    return p.text;
  });
}

TEST(FileRequestPath, FullPathOfANameInTheFolder) {
  struct Case {
    const char* folder;
    const char* name;
    uint32_t capacity;
    Status status;
    const char* path;
  };
  // A name that starts with / or ~ is kept whole, and the ~ is not expanded. The last case needs
  // 14 characters plus the terminator, so a capacity of 12 is refused.
  const Case cases[] = {
      {"/home/a", "out/m1.avi", 256, STATUS_OK, "/home/a/out/m1.avi"},
      {"/home/a/", "m1.avi", 256, STATUS_OK, "/home/a/m1.avi"},
      // A name typed whole stays whole: never "/home/a//home/a/out/m1.avi".
      {"/home/a", "/home/a/out/m1.avi", 256, STATUS_OK, "/home/a/out/m1.avi"},
      {"/home/a", "~/m1.avi", 256, STATUS_OK, "~/m1.avi"},
      {"", "m1.avi", 256, STATUS_OK, "m1.avi"},
      // The program's escape of a backslash is one backslash on disk.
      {"/home/a", "back\\\\slash", 256, STATUS_OK, "/home/a/back\\slash"},
      {"/home/a", "m1.avi", 12, STATUS_NONE, nullptr},
  };
  for (const Case& c : cases) {
    // The request's own name plays no part, since the name to join is passed separately.
    FileRequest r = request(c.folder, "unused");
    char path[256] = "";
    EXPECT_EQ(request_full_path(&r, c.name, path, c.capacity), c.status) << c.folder << " " << c.name;
    // Refused cases have no expected path, so only their status is checked.
    if (c.path) EXPECT_STREQ(path, c.path) << c.folder << " " << c.name;
  }
}

TEST(FileRequestPath, ATypedPathLeadsFromTheFolder) {
  // The name is 241 characters and the folder 101; joined with a slash they come to 343.
  const std::string long_name = std::string(120, 'n') + "/" + std::string(120, 'm');
  const std::string long_folder = "/" + std::string(100, 'f');
  struct Case {
    std::string folder, name, folder_after, name_after;
  };
  // The path is divided after its last slash and the front part is added to the folder, or
  // replaces it when it starts with / or ~. The ".." is kept as typed, not resolved, and a name
  // without a slash changes nothing.
  const Case cases[] = {
      {"/a/b", "../up.png", "/a/b/../", "up.png"},
      {"/a/b/", "c/d.png", "/a/b/c/", "d.png"},
      {"/a/b", "/x/y.png", "/x/", "y.png"},
      {"/a/b", "~/y.png", "~/", "y.png"},
      {"/a/b", "plain.png", "/a/b", "plain.png"},
      {"", "c/d.png", "c/", "d.png"},
      // Joined, the path would not fit a name: it stays as typed, and with the folder it names
      // the same file.
      {long_folder, long_name, long_folder, long_name},
  };
  for (const Case& c : cases) {
    FileRequest r = request(c.folder.c_str(), c.name.c_str());
    request_typed_path_split(&r);
    EXPECT_EQ(r.folder, c.folder_after) << c.folder << " " << c.name;
    EXPECT_EQ(r.name, c.name_after) << c.folder << " " << c.name;
  }
}
