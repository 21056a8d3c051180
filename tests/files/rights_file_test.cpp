/*
 * Writes small rights files to var/tilt below a test data tree and checks what the file module
 * makes of them: the word of withheld features, the login name, the owner list and the
 * configuration file that gets opened. The table tests keep one order, which is to write the file,
 * call init_file, ask, then call exit_file so that the next case starts afresh. The name list
 * matcher is checked on its own with plain strings. Expected values have to hold for whichever
 * account runs the tests, so that account's name is looked up and built into the cases.
 */
#include "files/rights_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "files/file_module.h"
#include "files_test_support.h"
#include "foundation/data_tree.h"
#include "tests/support/fresh_process.h"
#include "tests/support/log_capture.h"

namespace {
// Falls back to kNoLoginName when the lookup fails, so the cases still have a name to compare with
// on a machine where the account has none.
std::string real_login() {
  char name[32];
  return user_name(name, 0) == STATUS_OK ? name : kNoLoginName;
}

std::string hex(uint32_t word) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", word);
  return text;
}
}  // namespace

// Drives one rights file per case through a full start and end of the module. The me.substr case
// drops the last letter of the login and the "berly" case adds letters, so a match on only the
// beginning of a name would show up in either direction.
TEST(RightsFile, FeatureWordsOwnersAndQualifiers) {
  run_in_fresh_process([] {
    Problems p;
    std::string root = data_tree_use();
    const std::string me = real_login();
    struct Case {
      std::string text;
      uint32_t word;
      std::string login;  // empty: the login name stays the user's own
      bool unknown = false;  // a word is logged as unknown
    };
    const std::string long_line(5000, 'x');
    // Gives 500 times "print ", 3000 characters, with render following on the same line. The
    // expected 0x8400040 shows that print (0x40), render (0x400000) and compress on the next line
    // are all counted.
    std::string long_words;
    while (long_words.size() < 3000) long_words += "print ";
    // Feature bits are combined with OR: print 0x40 and render 0x400000 give 0x400040. A logging
    // line adds 0x40000 even when its name is absent or refused. Only the first owner line counts:
    // after owner=alice, "owner bob" does not make bob an owner, so user.print applies to him and
    // the word is 0x40040.
    const Case cases[] = {
        {"", 0, ""},
        {"print\nrender\n", 0x400040, ""},
        {"print\r\nrender", 0x400040, ""},
        {"# print\n! render\n; compress\n\n", 0, ""},
        {"painter\n", 0x113937, ""},
        {"operator write_sound\n", 0x4003001, ""},
        {"  write_picture\t edit_effects  \n", 0x100F00, ""},
        // Without an owner line everybody is an owner: user words withhold nothing.
        {"user.print\n", 0, ""},
        {"owner alice bob\nuser.print draw_picture\n", 0x240, ""},
        {"logging alice\nowner alice bob\nuser.print draw_picture\n", 0x40200, "alice"},
        {"owner=alice\nowner bob\nlogging bob\nuser.print\n", 0x40040, "bob"},
        {"logging=guest\n", 0x40000, "guest"},
        {"logging=guest print\nrender\n", 0x440000, "guest print"},
        {"logging\n", 0x40000, ""},
        {"logging=../etc\n", 0x40000, ""},
        // A qualifier names one user whole.
        {"write_movie." + me + "\n", 0x1, ""},
        {"write_movie." + me + "berly\n", 0, "", true},
        {"write_movie." + me.substr(0, me.size() - 1) + "\n", 0, "", true},
        {"logging kim\nwrite_movie.kimberly write_scene.kim\n", 0x40002, "kim", true},
        {"nonsense print\n", 0x40, "", true},
        // A long line neither ends the reading nor loses its own words.
        {long_line + "\nwrite_scene\n", 0x2, "", true},
        {long_words + "render\ncompress\n", 0x8400040, ""},
    };
    for (const Case& c : cases) {
      text_file_write(root + "/var/tilt", c.text);
      // An empty text stands for no rights file at all, so the file just written is removed again.
      if (c.text.empty()) unlink((root + "/var/tilt").c_str());
      // Capturing begins before init_file, so a remark logged during the start is seen as well as
      // one from read_rights_file.
      LogCapture log;
      p.expect(init_file() == STATUS_OK, "init_file");
      uint32_t word = read_rights_file();
      p.expect(word == c.word, c.text.substr(0, 60) + ": " + hex(word));
      p.expect(read_rights_file() == word, "second read");
      std::string login = c.login.empty() ? me : c.login;
      p.expect(login_name() == login, c.text.substr(0, 60) + ": login " + login_name());
      bool unknown = log.text().find("tilt: unknown feature") != std::string::npos;
      p.expect(unknown == c.unknown, c.text.substr(0, 60) + ": remark");
      exit_file();
    }
    text_file_write(root + "/var/tilt", "owner=alice bob\nowner carol\n");
    init_file();
    p.expect(std::string(owner_names()) == "alice bob", std::string("owners ") + owner_names());
    exit_file();
    return p.text;
  });
}

// Each configuration file contains the name of its own variant, so the content read tells which
// one was opened. HOSTNAME is set before init_file to make the host suffix a known "h1".
TEST(RightsFile, StarLinesChooseTheConfigurationVariants) {
  run_in_fresh_process([] {
    Problems p;
    std::string root = data_tree_use();
    setenv("HOSTNAME", "h1", 1);
    const std::string me = real_login();
    const std::string plain = root + "/var/ucnf";
    text_file_write(plain, "plain");
    text_file_write(plain + "." + me, "user");
    text_file_write(plain + ".h1", "host");
    text_file_write(plain + "." + me + ".h1", "user and host");
    // Hands out the path buffer even when nothing opened, so a failed expectation can show which
    // path was tried last.
    auto opened = [](std::string* path_out) {
      char path[kPathSize];
      int file = config_file_open(path, make_tag("DEFA"), make_tag("UCNF"));
      *path_out = path;
      if (file < 0) return std::string("none");
      char text[32] = {};
      ssize_t n = read(file, text, sizeof text - 1);
      close(file);
      return std::string(text, size_t(n > 0 ? n : 0));
    };
    // A later star line normally replaces an earlier one, as "*host" then "*user" gives "user".
    // Here "*host" is the seventeenth star line and no longer has an effect.
    std::string stars16;
    for (int i = 0; i < 16; ++i) stars16 += "*user\n";
    struct Case {
      std::string rights;
      std::string content;
    };
    const Case cases[] = {
        {"", "plain"},
        {"*\n", "user"},
        {"*user\n", "user"},
        {"*host\n", "host"},
        {"*user.host\n", "user and host"},
        {"*userhost\n", "user and host"},
        {"*host\n*user\n", "user"},
        {"*other\n", "plain"},
        {stars16 + "*host\n", "user"},
    };
    for (const Case& c : cases) {
      config_variant_reset();
      text_file_write(root + "/var/tilt", c.rights);
      init_file();
      std::string path;
      p.expect(opened(&path) == c.content, c.rights.substr(0, 20) + ": " + path);
      exit_file();
    }
    // Per user and host, variant 2 (per user) is tried when variant 1 is missing.
    config_variant_reset();
    unlink((plain + "." + me + ".h1").c_str());
    text_file_write(root + "/var/tilt", "*user.host\n");
    init_file();
    std::string path;
    p.expect(opened(&path) == "user", "variant 2: " + path);
    // The .h1 file still exists at this point, yet the plain one is expected: under *user.host the
    // per-host file is no fallback.
    unlink((plain + "." + me).c_str());
    p.expect(opened(&path) == "plain", "plain last: " + path);
    p.expect(path == plain, "the buffer keeps the path last tried: " + path);
    exit_file();
    return p.text;
  });
}

// Blanks and tabs start a new group while "|" keeps names in the same one, so in "alice|bob carol"
// both alice and bob are group 0 and carol is group 1. A word beginning with "!" or "?" ends the
// search, which is why carol after "!x" is denied. An empty or blank list admits everybody without
// setting a group.
TEST(NameLists, MatchWordsGroupsAndStops) {
  struct Case {
    const char* name;
    const char* list;
    Status status;
    int32_t group;  // -1: left alone
  };
  const Case cases[] = {
      {"bob", "alice|bob carol", STATUS_OK, 0},
      {"alice", "alice|bob carol", STATUS_OK, 0},
      {"carol", "alice|bob carol", STATUS_OK, 1},
      {"carol", "alice !x carol", STATUS_DENIED, -1},
      {"bob", "alice ?bob", STATUS_DENIED, -1},
      {"anybody", "*", STATUS_OK, 0},
      {"alice", "ali*", STATUS_OK, 0},
      {"dave", "x\ty dave", STATUS_OK, 2},
      {"al", "alice", STATUS_DENIED, -1},
      {"alice", "al", STATUS_DENIED, -1},
      {"alice", "  \t alice", STATUS_OK, 0},
      {"kim", "kimberly kim", STATUS_OK, 1},
      {"x", "", STATUS_OK, -1},
      {"x", " \t", STATUS_OK, -1},
      {nullptr, "x", STATUS_DENIED, -1},
  };
  for (const Case& c : cases) {
    // Starts at -1 because 0 is a real group; otherwise an untouched output could not be told from
    // a match in the first group.
    int32_t group = -1;
    EXPECT_EQ(name_list_match(c.name, c.list, &group), c.status)
        << (c.name ? c.name : "null") << " in " << c.list;
    EXPECT_EQ(group, c.group) << (c.name ? c.name : "null") << " in " << c.list;
  }
}

TEST(RightsFile, NoFileWithholdsNothing) {
  run_in_fresh_process([] {
    Problems p;
    data_tree_use();
    p.expect(login_name() == std::string(), "a login name before init_file");
    init_file();
    p.expect(read_rights_file() == 0, "rights without a file");
    p.expect(owner_names()[0] == 0, "owners without a file");
    // Null is passed both for the list and for the group output, so the call has to cope without
    // either.
    p.expect(name_list_match("anyone", nullptr, nullptr) == STATUS_OK, "empty owner list");
    exit_file();
    return p.text;
  });
}
