// The preferences window's choices written to the user configuration: the flag word, the files
// each configuration search mode writes, the content read back, and the cache folder check.
#include <gtest/gtest.h>

#include "files/preferences_config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "files/file_module.h"
#include "files/rights_file.h"
#include "files_test_support.h"
#include "foundation/data_tree.h"
#include "foundation/handle_memory.h"
#include "tests/support/fresh_process.h"

namespace {

PreferencesChoices choices() {
  PreferencesChoices c{};
  c.cores = 3;
  c.cache_mode = 2;
  c.pegbar = 2;        // value 1
  c.xsheet_order = 2;  // order 1
  c.theme = "Dark";
  c.language = make_tag("GERM");
  c.reminder = 15;
  c.cache_sizes[0] = 500 | kCacheSizeKilo;
  c.cache_sizes[1] = 2 | kCacheSizeMega;
  std::strcpy(c.cache_folder, "/tmp/x");
  return c;
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

}  // namespace

TEST(PreferencesConfig, ChoicesGiveTheFlagWord) {
  struct Case {
    uint32_t cores;
    bool on_off;
    uint32_t pegbar, order;
    uint32_t flags;
  } cases[] = {
      // Everything at its default: the start value, with the pegbar's value cleared so that
      // "PEGBAR default" is written and read back alike.
      {3, false, 0, 0, kUserConfigStart & ~kUserPegbarMask},
      // An on/off choice writes 2 for on and 0 for off, never anything else.
      {1, true, 0, 0, (kUserConfigStart & ~(kUserCoresMask | kUserPegbarMask)) | 0x2000},
      {0, true, 0, 0, kUserConfigStart & ~(kUserCoresMask | kUserPegbarMask)},
      {1, false, 0, 0, (kUserConfigStart & ~(kUserCoresMask | kUserPegbarMask)) | 0x1000},
      // Pegbar choice 1 is the value 0, order choice 1 is order 0.
      {3, false, 1, 1,
       kUserConfigStart & ~(kUserPegbarMask | kUserPegbarDefault | kUserXsheetOrderDefault)},
      {3, false, 4, 2,
       (kUserConfigStart & ~(kUserPegbarDefault | kUserXsheetOrderDefault)) | kUserXsheetOrder},
  };
  for (const Case& k : cases) {
    PreferencesChoices c{};
    c.cores = k.cores;
    c.cores_on_off = k.on_off;
    c.pegbar = k.pegbar;
    c.xsheet_order = k.order;
    EXPECT_EQ(preferences_config_flags(&c), k.flags) << k.cores << k.on_off << k.pegbar << k.order;
  }
  PreferencesChoices fonts{};
  fonts.cores = 3;
  fonts.fonts_off = true;
  EXPECT_EQ(preferences_config_flags(&fonts), kUserConfigStart & ~(kUserFonts | kUserPegbarMask));
}

TEST(PreferencesConfig, SavedChoicesReadBackInEachSearchMode) {
  run_in_fresh_process([] {
    Problems p;
    std::string root = data_tree_use();
    std::string plain = root + "/var/ucnf";
    setenv("HOSTNAME", "h1", 1);
    struct Case {
      const char* rights;
      bool plain_written;
      int variants_written;
    } cases[] = {
        {"", true, 0},
        {"*user\n", false, 1},
        {"*host\n", false, 1},
        {"*user.host\n", false, 2},
    };
    for (const Case& k : cases) {
      std::string command = "rm -f '" + root + "/var/'ucnf*";
      p.expect(std::system(command.c_str()) == 0, "clean");
      config_variant_reset();
      text_file_write(root + "/var/tilt", k.rights);
      p.expect(init_file() == STATUS_OK, "start");
      // Older saves lie in every file of the search order; the new one must win.
      char path[kPathSize];
      for (int mode : {1, 2}) {
        std::strcpy(path, plain.c_str());
        if (config_variant_suffix(path, mode) == STATUS_OK) text_file_write(path, "THEME Old\n");
      }
      PreferencesChoices c = choices();
      preferences_save_user_config(&c, 1);
      p.expect(exists(plain) == k.plain_written, std::string(k.rights) + ": plain file");
      int variants = 0;
      for (int mode : {1, 2}) {
        std::strcpy(path, plain.c_str());
        if (config_variant_suffix(path, mode) == STATUS_OK && exists(path) &&
            text_file_read(path).find("THEME Old") == std::string::npos) {
          ++variants;
        }
      }
      p.expect(variants == k.variants_written, std::string(k.rights) + ": variants");
      // What is read back (first in the search order) is what was chosen.
      int file = config_file_open(path, make_tag("DEFA"), make_tag("UCNF"));
      p.expect(file >= 0, "read back");
      if (file >= 0) {
        char theme[kThemeNameSize] = "", folder[kCacheFolderSize] = "", work[2049];
        Tag languages[kUserLanguages] = {};
        int32_t reminder = 0;
        uint32_t size1 = 0, size2 = 0;
        uint32_t flags =
            read_user_config(file, theme, languages, &reminder, folder, &size1, &size2, work);
        close(file);
        // A theme and a reminder were written, so their default bits read back clear.
        p.expect(flags == (preferences_config_flags(&c) & ~(kUserNoTheme | kUserReminderDefault)),
                 "flags read back");
        p.expect(std::string(theme) == "Dark" && languages[0] == make_tag("GERM") &&
                     languages[1] == 0 && reminder == 15,
                 "theme, language, reminder");
        p.expect(std::string(folder) == "/tmp/x" && size1 == c.cache_sizes[0] &&
                     size2 == c.cache_sizes[1],
                 "cache");
      }
      // Nothing is left beside the files.
      std::string leftovers = "ls '" + root + "/var/' | grep -q tmp";
      p.expect(std::system(leftovers.c_str()) != 0, "temporary file left");
      exit_file();
    }
    return p.text;
  });
}

TEST(PreferencesConfig, ACacheFolderThatDoesNotOpenIsNotTaken) {
  run_in_fresh_process([] {
    Problems p;
    std::string root = data_tree_use();
    unsetenv("DISPLAY");
    p.expect(init_file() == STATUS_OK, "start");
    PreferencesChoices c = choices();
    std::strcpy(c.cache_folder_accepted, "/tmp");
    std::strcpy(c.cache_folder, "/no/such/folder");
    p.expect(preferences_apply_config(&c) != STATUS_OK, "a missing folder is refused");
    p.expect(std::string(c.cache_folder) == "/tmp", "the accepted folder is back");
    p.expect(!exists(root + "/var/ucnf"), "nothing saved");
    // A folder given from the home folder is expanded, accepted and saved.
    mkdir((root + "/home/cache").c_str(), 0775);
    std::strcpy(c.cache_folder, "~/cache");
    p.expect(preferences_apply_config(&c) == STATUS_OK, "home folder");
    p.expect(std::string(c.cache_folder) == root + "/home/cache", "expanded");
    p.expect(std::string(c.cache_folder_accepted) == c.cache_folder, "accepted");
    p.expect(text_file_read(root + "/var/ucnf").find("CACHE 2 500k 2M " + root + "/home/cache\n") !=
                 std::string::npos,
             "saved: " + text_file_read(root + "/var/ucnf"));
    exit_file();
    return p.text;
  });
}
