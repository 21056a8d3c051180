// Update packages: a package built from one data tree installs into a fresh one; damaged or
// unsafe packages are refused before anything is written.
#include "app/update_package.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "display/display_state.h"
#include "foundation/byte_order.h"
#include "foundation/crc16.h"
#include "foundation/data_tree.h"
#include "foundation/service_hooks.h"
#include "tests/support/disk_files.h"
#include "tests/support/fresh_process.h"

namespace {

std::string temp_folder() {
  char folder[] = "/tmp/tamlo_update_XXXXXX";
  return mkdtemp(folder) ? folder : "";
}

void write_file(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Every file under a folder, as "relative path=contents" lines.
std::string tree_listing(const std::string& root) {
  std::string out;
  FILE* p = popen(("cd " + root + " && find . -type f | sort").c_str(), "r");
  char line[512];
  while (p && std::fgets(line, sizeof line, p)) {
    std::string name(line);
    name.pop_back();
    out += name + "=" + text_file_read(root + "/" + name) + "\n";
  }
  if (p) pclose(p);
  return out;
}

// Runs a check in a child of the test program, so that the data tree it takes as the program's
// stays the child's: the child inherits the started program, without its display connection,
// and ends with the check, telling on its standard error what went wrong. The check answers an empty text on
// success.
void run_in_child(const std::function<std::string()>& check) {
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The display connection stays the parent's: the child's messages go to the log, as they do
    // before a display is connected.
    g_display.main.display = nullptr;
    const std::string problem = check();
    if (!problem.empty()) std::fprintf(stderr, "CHECK FAILURE: %s\n", problem.c_str());
    std::fflush(stderr);
    _exit(problem.empty() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the check failed (its output above)";
}

// A fresh data tree in a new program folder, in the check's process. The program was started on
// the data root its command line named: that root is let go first.
std::string fresh_tree() {
  std::string root = temp_folder();
  char* argv[] = {const_cast<char*>("tamlo"), nullptr};
  app_dir_locate(argv);
  program_folder_set_from((root + "/tamlo").c_str());
  data_tree_reset();
  return root;
}

// Package bytes built by hand, with correct or deliberately wrong check values.
struct PackageText {
  std::string bytes = std::string("Update TAMLO 26C");
  void record(const char* tag, uint32_t code, const std::string& prefix, const std::string& data,
              bool good_check = true) {
    uint8_t head[12];
    std::memcpy(head, tag, 4);
    be32_write(head + 4, code);
    be32_write(head + 8, uint32_t(prefix.size() + data.size()));
    uint16_t check = crc16_buffer(head, 12);
    if (!prefix.empty()) check ^= crc16_buffer(prefix.data(), prefix.size());
    for (size_t at = 0; at < data.size(); at += 8192)
      check ^= crc16_buffer(data.data() + at, std::min<size_t>(8192, data.size() - at));
    if (!good_check) check ^= 1;
    uint8_t tail[2];
    be16_write(tail, check);
    bytes += std::string(reinterpret_cast<char*>(head), 12) + prefix + data +
             std::string(reinterpret_cast<char*>(tail), 2);
  }
  void end() { bytes += std::string(12, '\0'); }
};

Status install_bytes(const std::string& bytes) {
  char path[] = "/tmp/tamlo_package_XXXXXX";
  int fd = mkstemp(path);
  write_file(path, bytes);
  Status status = install_update(fd);
  close(fd);
  unlink(path);
  return status;
}

TEST(UpdatePackage, HeaderVersions) {
  static const struct {
    const char* header;
    Status status;
  } kCases[] = {{"Update TAMLO 26C", STATUS_OK},      {"Update TAMLO 25K", STATUS_EXISTS},
                {"Update TAMLO 2.6", STATUS_EXISTS},  {"Update TAMLO 26M", STATUS_DAMAGED},
                {"Update TAMLO 2.X", STATUS_DAMAGED}, {"Update tamlo 26C", STATUS_DAMAGED},
                {"Update TAMLO 26", STATUS_IO}};
  for (const auto& c : kCases) {
    char path[] = "/tmp/tamlo_header_XXXXXX";
    int fd = mkstemp(path);
    write_file(path, c.header);
    EXPECT_EQ(check_update_header(fd), c.status) << c.header;
    close(fd);
    unlink(path);
  }
}

TEST(UpdatePackage, BuiltPackageInstallsIntoAFreshTree) {
  run_in_child([] {
    Problems p;
    std::string source = fresh_tree();
    std::string big(20000, 'x');
    for (size_t i = 0; i < big.size(); ++i) big[i] = char('a' + i * 7 % 26);
    write_file(source + "/var/langs/germbase.lng", "GERM base texts\n");
    write_file(source + "/var/langs/germhelp.lng", big);
    write_file(source + "/var/langs/notes.txt", "not a language file");
    write_file(source + "/var/m-themes/Blue", "theme blue");
    write_file(source + "/var/m-themes/Blue~", "editor backup");
    write_file(source + "/var/m-themes/Old.bak", "old");
    write_file(source + "/var/charmaps/koi8-r.cst", "charmap");
    p.expect(update_file_run(2, 0) == STATUS_OK, "build");
    std::string package = text_file_read(source + "/mupdate");
    p.expect(package.compare(0, 16, "Update TAMLO 26C") == 0, "header");

    std::string target = fresh_tree();
    std::string before = tree_listing(target);
    write_file(target + "/mupdate", package);
    p.expect(update_file_run(1, 0) == STATUS_OK, "install");
    p.expect(text_file_read(target + "/var/langs/germbase.lng") == "GERM base texts\n", "base set");
    p.expect(text_file_read(target + "/var/langs/germhelp.lng") == big, "help set over blocks");
    p.expect(text_file_read(target + "/var/m-themes/Blue") == "theme blue", "theme");
    p.expect(text_file_read(target + "/var/charmaps/koi8-r.cst") == "charmap", "charmap");
    p.expect(!exists(target + "/var/m-themes/Blue~") && !exists(target + "/var/m-themes/Old.bak"),
             "backups left out");
    p.expect(!exists(target + "/var/langs/notes.txt"), "other names left out");
    p.expect(!exists(target + "/mupdate") && exists(target + "/mupdated.bak"), "package kept");
    struct stat st;
    stat((target + "/var/m-themes/Blue").c_str(), &st);
    p.expect((st.st_mode & 0111) == 0, "installed file not executable");
    p.expect(tree_listing(target).size() > before.size(), "files added");

    // One flipped byte anywhere in the records refuses the whole package.
    for (size_t at : {size_t(20), package.size() / 2, package.size() - 15}) {
      std::string damaged = package;
      damaged[at] = char(damaged[at] ^ 0x10);
      std::string tree = fresh_tree();
      std::string empty = tree_listing(tree);
      write_file(tree + "/mupdate", damaged);
      Status status = update_file_run(1, 0);
      p.expect(status == STATUS_IO || status == STATUS_DAMAGED,
               "damaged at " + std::to_string(at) + ": " + std::to_string(status));
      std::remove((tree + "/mupdate").c_str());
      p.expect(tree_listing(tree) == empty, "damaged package wrote something");
      std::system(("rm -rf " + tree).c_str());
    }
    std::system(("rm -rf " + source + " " + target).c_str());
    return p.text;
  });
}

TEST(UpdatePackage, WithAPlatformLetterTheThemesComeFromThatFolder) {
  run_in_child([] {
    Problems p;
    std::string source = fresh_tree();
    mkdir((source + "/var/w-themes").c_str(), 0775);
    write_file(source + "/var/w-themes/Wide", "w theme");
    write_file(source + "/var/m-themes/Narrow", "m theme");
    p.expect(update_file_run(2, 'w') == STATUS_OK, "build");
    std::string package = text_file_read(source + "/wupdate");
    p.expect(package.find("Wide") != std::string::npos, "w theme taken");
    p.expect(package.find("Narrow") == std::string::npos, "m theme left");
    std::system(("rm -rf " + source).c_str());
    return p.text;
  });
}

TEST(UpdatePackage, UnsafeOrDamagedRecordsAreRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* what;
    void (*add)(PackageText*);
    Status status;
  };
  static const Case kCases[] = {
      {"slash in a theme name", [](PackageText* t) { t->record("THEM", 6, "../etc", "x"); },
       STATUS_DAMAGED},
      {"dots in a charmap name", [](PackageText* t) { t->record("CHAR", 4, "a..b", "x"); },
       STATUS_DAMAGED},
      {"control byte", [](PackageText* t) { t->record("THEM", 3, std::string("a\nb"), "x"); },
       STATUS_DAMAGED},
      {"NUL in a name", [](PackageText* t) { t->record("THEM", 3, std::string("a\0b", 3), "x"); },
       STATUS_DAMAGED},
      {"name too long", [](PackageText* t) { t->record("THEM", 256, std::string(256, 'a'), "x"); },
       STATUS_DAMAGED},
      {"rights file", [](PackageText* t) { t->record("DEFA", make_tag("TILT"), "", "0"); },
       STATUS_DAMAGED},
      {"slash in a language id", [](PackageText* t) { t->record("LANG", make_tag("BASE"), "../x", "t"); },
       STATUS_DAMAGED},
      {"bad check value", [](PackageText* t) { t->record("THEM", 4, "Good", "data", false); },
       STATUS_IO},
      {"data shorter than the name", [](PackageText* t) { t->record("THEM", 9, "", "abc"); },
       STATUS_IO},
  };
  for (const Case& c : kCases) {
    run_in_child([&c] {
      Problems p;
      std::string tree = fresh_tree();
      std::string empty = tree_listing(tree);
      PackageText text;
      text.record("THEM", 5, "First", "first theme");  // a good record before the bad one
      c.add(&text);
      text.end();
      Status status = install_bytes(text.bytes);
      p.expect(status == c.status, std::string(c.what) + ": " + std::to_string(status));
      p.expect(tree_listing(tree) == empty, std::string(c.what) + ": something was written");
      std::system(("rm -rf " + tree).c_str());
      return p.text;
    });
  }
}

TEST(UpdatePackage, SkipsUnknownTagsAndPrefixOnlyRecordsAndNeedsTheEndRecord) {
  run_in_child([] {
    Problems p;
    std::string tree = fresh_tree();
    PackageText text;
    text.record("XTRA", 0, "", "ignored data");
    text.record("THEM", 5, "Empty", "", false);  // only the prefix: no file, check not tested
    text.record("LANG", make_tag("BASE"), "FREN", "bonjour");
    text.record("DEFA", make_tag("KEYS"), "", "keys");
    text.record("OPRL", make_tag("BBBB"), "AAAA", "operator");
    PackageText cut = text;
    text.end();
    p.expect(install_bytes(text.bytes) == STATUS_OK, "install");
    p.expect(text_file_read(tree + "/var/langs/frenbase.lng") == "bonjour", "language");
    p.expect(text_file_read(tree + "/var/keys") == "keys", "data-root file");
    p.expect(text_file_read(tree + "/var/opers/aaaabbbb.opr") == "operator", "operator file");
    p.expect(!exists(tree + "/var/m-themes/Empty"), "prefix only wrote a file");
    std::remove((tree + "/var/langs/frenbase.lng").c_str());
    p.expect(install_bytes(cut.bytes) == STATUS_IO, "missing end record");
    p.expect(!exists(tree + "/var/langs/frenbase.lng"), "installed without an end record");
    std::system(("rm -rf " + tree).c_str());
    return p.text;
  });
}

// The theme "Light" offered to a user without a theme is saved where reading looks first: with
// per-user files, the user's own file, so the next start reads the theme back. A theme installed
// rebuilds the program's windows, which needs a display connection of the check's own: the check
// runs in a fresh copy of the test program.
TEST(UpdatePackage, TheOfferedLightThemeIsSavedWhereItIsReadBack) {
  run_in_fresh_process([] {
    Problems p;
    std::string tree = fresh_tree();
    static const char* login = "anna";
    service_hooks()->login_name = [] { return login; };
    config_variant_suffix(nullptr, -2);  // per-user files
    write_file(tree + "/var/ucnf.anna", "REMINDER 5\n");
    PackageText text;
    text.record("THEM", 5, "Light", "light theme");
    text.end();
    p.expect(install_bytes(text.bytes) == STATUS_OK, "install");
    const std::string own = text_file_read(tree + "/var/ucnf.anna");
    p.expect(own.find("THEME Light") != std::string::npos, "the user's file: " + own);
    p.expect(own.find("REMINDER 5") != std::string::npos, "other values kept: " + own);
    p.expect(!exists(tree + "/var/ucnf"), "the plain file, which is not read, was written");
    std::system(("rm -rf " + tree).c_str());
    return p.text;
  });
}

TEST(UpdatePackage, CacheFolderCheck) {
  std::string folder = temp_folder();
  EXPECT_EQ(cache_folder_check(folder.c_str(), 0), STATUS_OK);
  EXPECT_NE(cache_folder_check((folder + "/none").c_str(), 1), STATUS_OK);
  rmdir(folder.c_str());
}

}  // namespace
