/*
 * Tests how the program finds, creates and names its data folders and files. The program folder,
 * data root, extra roots and per-user folders are process-wide settings that decide where a tag
 * leads, so each test runs in a fresh process and sets them before asking for paths. Tests that
 * touch the disk work in temporary folders and remove them at the end. Failed checks are gathered
 * in a Problems text that is returned from the process, so one failure does not hide the next.
 */
#include "foundation/data_tree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "foundation/log.h"
#include "foundation/service_hooks.h"
#include "tests/support/fresh_process.h"

namespace {
// mkdtemp writes the chosen name over the X letters, so the template must be a writable array. A
// failure gives an empty string.
std::string make_temp_folder() {
  char folder[] = "/tmp/tamlo_tree_XXXXXX";
  return mkdtemp(folder) ? folder : "";
}

// The size test must come first, since the subtraction would wrap around for a text shorter than
// the ending. Endings are compared because the temporary folder's name changes from run to run.
bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}
}  // namespace

TEST(DataTree, MissingTreeMarksTheFirstRunAndResetCreatesIt) {
  run_in_fresh_process([] {
    Problems p;
    char* argv[] = {const_cast<char*>("tamlo"), nullptr};
    // The test program's folder holds no var/ folder: this is a first run.
    p.expect(app_dir_locate(argv) == STATUS_FAILED, "app_dir_locate found a tree");
    p.expect(data_tree_missing() == 1, "missing flag");
    // Nothing is written beside the program before the command line is read.
    p.expect(log_setup(99, nullptr) == nullptr, "log opened before the command line");
    // The root subfolder does not exist yet, so data_root_enter has to make it.
    std::string folder = make_temp_folder() + "/root";
    // With 1 as second argument the root also becomes the program folder; with 0, as in the next
    // test, the program folder stays where it was.
    data_root_set(folder.c_str(), 1);
    p.expect(std::string(program_folder()) == folder, "command-line root is the program folder");
    // The data root is made when missing; with no tree in it this is a first run there.
    p.expect(data_root_enter() == STATUS_FAILED, "data_root_enter found a tree");
    p.expect(data_tree_missing() == 1, "missing flag in the data root");
    // Opening works now that the data root is known, while the same process was refused a log
    // above.
    p.expect(program_log_open() != nullptr, "log opened");
    struct stat log_info;
    p.expect(stat((folder + "/tamlodbg").c_str(), &log_info) == 0, "log in the data root");
    p.expect(data_tree_reset() == STATUS_OK, "reset");
    p.expect(data_tree_missing() == 0, "flag cleared");
    for (const char* sub : {"var", "movies", "var/opers", "var/langs", "var/charmaps",
                            "var/admin", "var/lock", "var/m-themes", "var/shaders", "var/scripts"}) {
      struct stat st;
      p.expect(stat((folder + "/" + sub).c_str(), &st) == 0 && S_ISDIR(st.st_mode), sub);
    }
    std::ifstream gcnf(folder + "/var/gcnf");
    std::string first, second;
    std::getline(gcnf, first);
    p.expect(first == "# Graphics Configuration for Tamlo Line-Tester", "gcnf: " + first);
    // The first line is already consumed, so this holds the remainder of the file, enough for
    // checking its end.
    std::string all((std::istreambuf_iterator<char>(gcnf)), {});
    p.expect(ends_with(all, "workscreen dither\n# workscreen dither utf8=\"luxi sans\"\n"
                            "# language magyar\n"), "gcnf end");
    struct stat st;
    stat((folder + "/var/gcnf").c_str(), &st);
    // The mask can only be read by setting another, so it is put back at once.
    mode_t mask = umask(0);
    umask(mask);
    // The expected mode follows the user's mask: 022 turns 0664 into 0644.
    p.expect((st.st_mode & 0777) == (0664 & ~mask), "gcnf mode");
    p.expect((st.st_mode & 0111) == 0, "gcnf executable");
    // Cutting at the last slash removes the temporary folder itself and not just the root inside
    // it.
    std::system(("rm -rf " + folder.substr(0, folder.rfind('/'))).c_str());
    return p.text;
  });
}

TEST(DataTree, FoldersByTagUnderTheRoots) {
  run_in_fresh_process([] {
    Problems p;
    program_folder_set_from("/opt/tamlo/bin/tamlo");
    char buffer[kPathSize];
    tagged_path(buffer, make_tag("LANG"));
    p.expect(std::string(buffer) == "/opt/tamlo/bin/var/langs/", std::string("LANG ") + buffer);
    // Leading blanks are skipped, the text between the quotes is taken and the rest is dropped.
    // LANG then moves to the new root while DEFA stays under the program folder.
    data_root_set("  \"/data\" trailing", 0);
    tagged_path(buffer, make_tag("LANG"));
    p.expect(std::string(buffer) == "/data/var/langs/", std::string("LANG ") + buffer);
    tagged_path(buffer, make_tag("DEFA"));
    p.expect(std::string(buffer) == "/opt/tamlo/bin/var/", std::string("DEFA ") + buffer);
    data_root_set("/other", 0);  // the first root stays
    // BASE comes back without a closing slash, as the root was given, whereas PROG has one.
    tag_dir_get(buffer, make_tag("BASE"));
    p.expect(std::string(buffer) == "/data", std::string("BASE ") + buffer);
    tag_dir_get(buffer, make_tag("PROG"));
    p.expect(std::string(buffer) == "/opt/tamlo/bin/", std::string("PROG ") + buffer);
    tagged_path(buffer, make_tag("TEMP"));
    p.expect(std::string(buffer) == "/opt/tamlo/bin/", std::string("TEMP ") + buffer);
    // A known tag whose root is not set gives an empty path; an unknown tag gives a null return.
    tagged_path(buffer, make_tag("MPT2"));
    p.expect(buffer[0] == 0, "unset extra root");
    p.expect(tagged_path(buffer, make_tag("NOPE")) == nullptr, "unknown tag");
    tagged_file_path(buffer, make_tag("DEFA"), make_tag("UCNF"));
    p.expect(ends_with(buffer, "/var/ucnf"), std::string("ucnf ") + buffer);
    // This code is spelled as letters, one for each four bits, lowest first, with a for 0: 8 gives
    // i, 7 gives h, down to 1, which gives b. UCNF above came out as its own letters in lower
    // case.
    tagged_file_path(buffer, make_tag("DEFA"), 0x12345678);
    p.expect(ends_with(buffer, "/var/ihgfedcb"), std::string("code ") + buffer);
    // The two tags are put in lower case and joined to form the file name.
    lang_file_path(buffer, make_tag("RUSS"), make_tag("BASE"));
    p.expect(std::string(buffer) == "/data/var/langs/russbase.lng", buffer);
    oper_file_path(buffer, make_tag("ABCD"), make_tag("EFGH"));
    p.expect(std::string(buffer) == "/data/var/opers/abcdefgh.opr", buffer);
    return p.text;
  });
}

TEST(DataTree, ProgramFolderOfABundleIsTheFolderHoldingIt) {
  run_in_fresh_process([] {
    Problems p;
    // For a program inside an .app bundle the folder is the one that holds the bundle, not the one
    // with the executable. Without a leading folder the result is "./", and the closing slash is
    // kept in each case.
    const char* cases[][2] = {
        {"/Applications/Anim.app/Contents/MacOS/anim", "/Applications/"},
        {"Anim.app/Contents/MacOS/anim", "./"},
        {"/usr/bin/tamlo", "/usr/bin/"},
        {"tamlo", "./"},
    };
    for (auto& c : cases) {
      program_folder_set_from(c[0]);
      p.expect(std::string(program_folder()) == c[1], std::string(c[0]) + " gave " +
                                                          program_folder());
    }
    return p.text;
  });
}

TEST(DataTree, PathsThatDoNotFitAreRefused) {
  run_in_fresh_process([] {
    Problems p;
    // The longest root that is accepted, at 255 characters, leaves no room for the folders and
    // names that follow it.
    std::string root(255, 'r');
    root[0] = '/';
    data_root_set(root.c_str(), 1);
    char buffer[kPathSize];
    // A refusal also empties the buffer, so a caller that misses the null return does not go on
    // with half a path.
    p.expect(tagged_path(buffer, make_tag("LANG")) == nullptr && buffer[0] == 0, "LANG");
    p.expect(lang_file_path(buffer, make_tag("RUSS"), make_tag("BASE")) == STATUS_FAILED, "lng");
    p.expect(tagged_file_path(buffer, make_tag("DEFA"), make_tag("UCNF")) == STATUS_FAILED, "ucnf");
    // Here the status is not negative, and only the empty buffer shows that no path was made.
    p.expect(charmap_file_path(buffer, nullptr) >= 0 && buffer[0] == 0, "charmap");
    char movie[kMoviePathSize];
    p.expect(movie_dir_path(movie, nullptr, 0x100) == STATUS_FAILED && movie[0] == 0, "movie");
    data_root_set("", 0);
    std::string longer(300, 'x');
    data_root_set(longer.c_str(), 0);  // over 255 bytes: not taken
    return p.text;
  });
}

TEST(DataTree, HomeExpansion) {
  run_in_fresh_process([] {
    Problems p;
    struct Case {
      const char* home;
      const char* path;
      const char* result;
      Status status;
    };
    // A closing slash in HOME is not doubled, and a ~ that does not come first is left alone. An
    // unknown user falls back to HOME, a known one gets that user's own folder, and an unset HOME
    // counts as the current folder. STATUS_NONE is the normal result, even when nothing was
    // replaced.
    const Case cases[] = {
        {"/home/anna", "~", "/home/anna", STATUS_NONE},
        {"/home/anna", "~/x/y", "/home/anna/x/y", STATUS_NONE},
        {"/home/anna/", "~/x", "/home/anna/x", STATUS_NONE},
        {"/home/anna", "/abs/~", "/abs/~", STATUS_NONE},
        {"/home/anna", "~no_such_user_here/x", "/home/anna/x", STATUS_NONE},
        {"/home/anna", "~root/x", "/root/x", STATUS_NONE},
        {nullptr, "~/x", "./x", STATUS_NONE},
    };
    for (const Case& c : cases) {
      if (c.home) {
        setenv("HOME", c.home, 1);
      } else {
        unsetenv("HOME");
      }
      char buffer[kPathSize];
      std::strcpy(buffer, c.path);
      Status status = expand_home(buffer);
      p.expect(status == c.status && std::string(buffer) == c.result,
               std::string(c.path) + " gave " + buffer);
    }
    // The expansion would need 250 + 9 = 259 characters. The path must then stay as typed, and the
    // return is 0 instead of STATUS_NONE.
    std::string home(250, 'h');
    home[0] = '/';
    setenv("HOME", home.c_str(), 1);
    char buffer[kPathSize] = "~/abcdefgh";
    p.expect(expand_home(buffer) == 0 && std::string(buffer) == "~/abcdefgh", "overflow");
    return p.text;
  });
}

TEST(DataTree, MovieFoldersAndObjectFiles) {
  run_in_fresh_process([] {
    Problems p;
    std::string folder = make_temp_folder();
    program_folder_set_from((folder + "/tamlo").c_str());
    char path[kMoviePathSize];
    // The name is m and six letters for the bits above the low byte, lowest four first: D, C, B,
    // A, 0, 0 give n, m, l, k, a, a. The low byte 05 is dropped, which is why movie_dir_id gives
    // 0x00ABCD00 back.
    movie_dir_path(path, nullptr, 0x00ABCD05);
    p.expect(ends_with(path, "/movies/mnmlkaa/"), std::string("movie ") + path);
    // An empty spec gives the folder without the closing slash that a null spec adds.
    movie_dir_path(path, "", 0x00ABCD05);
    p.expect(ends_with(path, "/movies/mnmlkaa"), std::string("empty spec ") + path);
    p.expect(movie_dir_id("mnmlkaa") == 0x00ABCD00, "id");
    p.expect(movie_dir_id("MNMLKAA") == 0x00ABCD00, "upper-case id");
    // Letters run from a to p for 0 to 15, so q is refused, as is a name one letter short.
    p.expect(movie_dir_id("mnmlkaq") == -1 && movie_dir_id("mnmlka") == -1, "bad names");
    // The folder comes from the upper bits of 0x00ABCD2C and the extension from its low byte: C
    // gives m and 2 gives c. Mode 3 adds the v.
    object_file_path(path, nullptr, 0x00ABCD2C, 0x12345678, 3);
    p.expect(ends_with(path, "/mnmlkaa/ihgfedcb.mcv"), std::string("object ") + path);
    int32_t kind = 0;
    // The v variant is reported as 0x100 on top of the low byte 0x2C.
    p.expect(object_file_id("ihgfedcb.mcv", &kind) == 0x12345678 && kind == (0x2C | 0x100),
             "object id");
    // An unknown variant letter gives id 0 and kind -1, so that both results show the failure.
    p.expect(object_file_id("ihgfedcb.mcq", &kind) == 0 && kind == -1, "bad variant");
    p.expect(object_file_id("ihgfedcb.MC", &kind) == 0x12345678 && kind == 0x2C, "no variant");

    std::string extra = folder + "/extra";
    extra_root_set(extra.c_str(), 1);
    struct stat st;
    p.expect(stat(extra.c_str(), &st) == 0 && S_ISDIR(st.st_mode), "extra root created");
    char one[kMoviePathSize], four[kMoviePathSize];
    // The leading digit picks an extra root. With only root 1 set, 4 leads to the same place, and
    // a backslash separates like a slash.
    movie_dir_path(one, "1/films", 0);
    movie_dir_path(four, "4\\films", 0);
    p.expect(std::string(one) == extra + "/films/" && std::string(four) == one,
             std::string("spec ") + one + " / " + four);

    mkdir((folder + "/movies").c_str(), 0775);
    p.expect(movie_dir_create(0x00ABCD00) == STATUS_OK, "create");
    object_file_path(path, nullptr, 0x00ABCD2C, 0x12345678, 0);
    std::string plain = path;
    // Each temporary stream closes at the end of its statement, so both texts are on disk before
    // the next call moves the files.
    std::ofstream(plain) << "old";
    std::ofstream(plain + "w") << "new";
    // Mode 2 turns the w file into the current one, keeps the old current one as v, and returns
    // the w path, which is then free for the next write.
    object_file_path(path, nullptr, 0x00ABCD2C, 0x12345678, 2);
    std::ifstream current(plain), previous(plain + "v");
    std::string now, before;
    current >> now;
    previous >> before;
    p.expect(now == "new" && before == "old" && ends_with(path, ".mcw"), "mode 2 " + now + before);
    movie_dir_remove(0x00ABCD00);  // not empty: renamed
    // The path without a closing slash is needed here, because the v is appended to the folder's
    // own name.
    movie_dir_path(path, "", 0x00ABCD00);
    p.expect(stat((std::string(path) + "v").c_str(), &st) == 0, "renamed to v");
    std::system(("rm -rf " + folder).c_str());
    return p.text;
  });
}

TEST(DataTree, UserNameAndConfigurationVariants) {
  run_in_fresh_process([] {
    Problems p;
    // A host of 40 letters cannot fit the 32-byte name. It must be cut to 31 characters and the
    // terminator, with the @ kept.
    std::string host(40, 'h');
    setenv("HOSTNAME", host.c_str(), 1);
    char name[32];
    p.expect(user_name(name, 1) == STATUS_OK, "user_name");
    p.expect(std::strlen(name) <= 31 && std::strchr(name, '@'), std::string("name ") + name);
    // Static, because the hook's lambda captures nothing and could not read an ordinary local
    // variable.
    static const char* login = "anna";
    service_hooks()->login_name = [] { return login; };
    setenv("HOSTNAME", "h1", 1);
    config_variant_suffix(nullptr, -6);
    config_variant_suffix(nullptr, 1);
    char path[kPathSize] = "/x/gcnf";
    // Mode 1 appends user, host and m; mode 0 below appends only m, and mode 2 leaves out the
    // host. The suffix is added in place, so the path is written anew before each call.
    p.expect(config_variant_suffix(path, 1) == STATUS_OK && std::string(path) == "/x/gcnf.anna.h1.m",
             std::string("variant ") + path);
    std::strcpy(path, "/x/gcnf");
    p.expect(config_variant_suffix(path, 0) == STATUS_OK && std::string(path) == "/x/gcnf.m",
             std::string("master ") + path);
    std::strcpy(path, "/x/gcnf");
    p.expect(config_variant_suffix(path, 2) == STATUS_OK && std::string(path) == "/x/gcnf.anna.m",
             std::string("mode 2 ") + path);
    // After the reset the same call leaves the path alone and answers STATUS_NONE.
    config_variant_reset();
    std::strcpy(path, "/x/gcnf");
    p.expect(config_variant_suffix(path, 1) == STATUS_NONE && std::string(path) == "/x/gcnf",
             "no variant");
    return p.text;
  });
}

TEST(DataTree, PerUserFoldersOverrideTheirTagsWhenTheTamloFolderExists) {
  run_in_fresh_process([] {
    Problems p;
    std::string home = make_temp_folder();
    std::string program = make_temp_folder();
    setenv("HOME", home.c_str(), 1);
    program_folder_set_from((program + "/tamlo").c_str());
    mkdir((home + "/.movies").c_str(), 0775);
    user_dirs_find();  // no ~/.tamlo/: no overrides, even for ~/.movies/
    char buffer[kPathSize];
    tag_dir_get(buffer, make_tag("MOVD"));
    p.expect(std::string(buffer) == program + "/movies/", std::string("MOVD ") + buffer);
    struct stat st;
    p.expect(stat((program + "/var/langs").c_str(), &st) == 0, "tree created by user_dirs_find");
    mkdir((home + "/.tamlo").c_str(), 0775);
    // Only langs is made, so LANG moves to the home folder while CHAR and the themes, which have
    // no folder there, stay with the program.
    mkdir((home + "/.tamlo/langs").c_str(), 0775);
    // The search must run again, since folders made after the first one are not noticed by
    // themselves.
    user_dirs_find();
    tag_dir_get(buffer, make_tag("DEFA"));
    p.expect(std::string(buffer) == home + "/.tamlo/", std::string("DEFA ") + buffer);
    tag_dir_get(buffer, make_tag("MOVD"));
    p.expect(std::string(buffer) == home + "/.movies/", std::string("MOVD ") + buffer);
    lang_file_path(buffer, make_tag("GERM"), make_tag("HELP"));
    p.expect(std::string(buffer) == home + "/.tamlo/langs/germhelp.lng", buffer);
    tag_dir_get(buffer, make_tag("CHAR"));
    p.expect(std::string(buffer) == program + "/var/charmaps/", std::string("CHAR ") + buffer);
    theme_file_path(buffer, "blue");
    p.expect(std::string(buffer) == program + "/var/m-themes/blue", buffer);
    std::system(("rm -rf " + home + " " + program).c_str());
    return p.text;
  });
}

TEST(DataTree, UpdatePackageIsInstalledThenKeptAsBackup) {
  run_in_fresh_process([] {
    Problems p;
    std::string program = make_temp_folder();
    program_folder_set_from((program + "/tamlo").c_str());
    p.expect(update_file_run(0, 0) == STATUS_FAILED, "missing package");
    // The hooks take the place of the real build, check and install steps, leaving the handling of
    // the package file to be tested. The text is exactly 16 bytes, which the size check below
    // relies on.
    service_hooks()->build_update = [](int fd, int) {
      return write(fd, "Update TAMLO 1.0", 16) == 16 ? STATUS_OK : STATUS_IO;
    };
    // An unusual answer on purpose: getting STATUS_EXISTS back from the check shows that the
    // hook's result is passed through.
    service_hooks()->check_update_header = [](int) { return STATUS_EXISTS; };
    service_hooks()->install_update = [](int) { return STATUS_OK; };
    p.expect(update_file_run(2, 'x') == STATUS_OK, "build");
    struct stat st;
    p.expect(stat((program + "/xupdate").c_str(), &st) == 0 && st.st_size == 16, "xupdate");
    p.expect(stat((program + "/xupdate").c_str(), &st) == 0 && (st.st_mode & 0111) == 0, "mode");
    p.expect(update_file_run(0, 'x') == STATUS_EXISTS, "check");
    p.expect(update_file_run(1, 'x') == STATUS_OK, "install");
    // A successful install renames the package, so it is not there to be installed again.
    p.expect(stat((program + "/xupdate").c_str(), &st) != 0, "package renamed");
    p.expect(stat((program + "/xupdated.bak").c_str(), &st) == 0, "backup");
    // No length is passed to the search, so the zero tag has to end the table.
    const TagEntry table[] = {{make_tag("ABCD"), "a"}, {make_tag("EFGH"), "e"}, {0, nullptr}};
    p.expect(tag_table_find(table, make_tag("EFGH")) == table[1].value, "tag table");
    p.expect(tag_table_find(table, make_tag("IJKL")) == nullptr, "tag table miss");
    std::system(("rm -rf " + program).c_str());
    return p.text;
  });
}

// Before the program folder is known, nothing of the tree is made in the working directory,
// neither by the per-user folder search nor by a direct request.
TEST(DataTree, NoTreeIsMadeInTheWorkingDirectoryBeforeTheProgramFolderIsKnown) {
  run_in_fresh_process([] {
    Problems p;
    // Home and working folder are separate, so whatever appears in the working folder was made
    // through a relative path.
    std::string home = make_temp_folder();
    std::string work = make_temp_folder();
    setenv("HOME", home.c_str(), 1);
    p.expect(chdir(work.c_str()) == 0, "chdir");
    user_dirs_find();
    char buffer[kPathSize];
    p.expect(data_tree_create(buffer, 0) == STATUS_DENIED, "data_tree_create answered");
    for (const char* made : {"var", "movies"}) {
      struct stat st;
      p.expect(stat((work + "/" + made).c_str(), &st) != 0, std::string(made) + " made in cwd");
    }
    std::system(("rm -rf " + home + " " + work).c_str());
    return p.text;
  });
}
