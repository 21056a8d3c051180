/*
 * Checks the reader and writer of the user configuration text, along with the language names it
 * uses. Each text goes through a temporary file, because both functions work on descriptors;
 * read_text gathers the reader's outputs in one Read, and write_text returns what the writer
 * produced. Most state is packed into one flags word, which the tables compare whole, so a line
 * that disturbs a neighbouring field is noticed. Writing also puts the peg bar and exposure sheet
 * order settings into effect, which has its own test.
 */
#include "files/user_config.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "files/config_text.h"
#include "files/graphics_options.h"
#include "files_test_support.h"
#include "foundation/language_list.h"
#include "gui/graf_settings.h"

namespace {

// A file descriptor reading the text (from a temporary file).
int text_fd(const std::string& text) {
  // mkstemp fills in the X characters in place, so the name must be a writable array and not a
  // pointer to a literal.
  char name[] = "/tmp/tamlo_ucnf_XXXXXX";
  int fd = mkstemp(name);
  // The name goes at once, while the open descriptor keeps the file alive; closing it in read_text
  // frees the file.
  unlink(name);
  EXPECT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
  // The write left the offset at the end, where the reader would find nothing.
  lseek(fd, 0, SEEK_SET);
  return fd;
}

struct Read {
  uint32_t flags;
  std::string theme;
  std::vector<Tag> languages;
  int32_t reminder;
  std::string folder;
  uint32_t size1, size2;
};

// Runs the reader over a text and copies its buffers into strings and a vector, so the results
// outlive the local arrays. folder starts uninitialised, so the reader has to set it even for a
// text without a CACHE line.
Read read_text(const std::string& text) {
  int fd = text_fd(text);
  Read r{};
  char theme[kThemeNameSize] = "";
  Tag languages[kUserLanguages] = {};
  char folder[kCacheFolderSize];
  char work[kConfigWorkSize];
  r.flags = read_user_config(fd, theme, languages, &r.reminder, folder, &r.size1, &r.size2, work);
  close(fd);
  r.theme = theme;
  r.folder = folder;
  for (Tag t : languages) {
    r.languages.push_back(t);
    // The end mark is kept in the copy: 0 closes a list of languages, and Tag(-1) stands for the
    // default list. The expected lists in the tables therefore end the same way.
    if (t == 0 || t == Tag(-1)) break;
  }
  return r;
}

// Returns the text the writer produces. The file is read back by name, so it is unlinked after
// that and not straight after mkstemp.
std::string write_text(const char* theme, const Tag* languages, int32_t reminder,
                       const char* folder, uint32_t size1, uint32_t size2, uint32_t flags) {
  char name[] = "/tmp/tamlo_ucnf_XXXXXX";
  int fd = mkstemp(name);
  EXPECT_EQ(write_user_config(fd, theme, languages, reminder, folder, size1, size2, flags),
            STATUS_OK);
  close(fd);
  std::string text = text_file_read(name);
  unlink(name);
  return text;
}

const Tag kGerm = make_tag("GERM"), kFran = make_tag("FRAN"), kEngl = make_tag("ENGL");

}  // namespace

TEST(UserConfig, LinesGiveTheirFlagsAndOutputs) {
  struct Case {
    const char* text;
    uint32_t flags;
    const char* theme;
    std::vector<Tag> languages;
    int32_t reminder;
  };
  const Tag kDefaultList = Tag(-1);
  // An empty text gives 0x330FB, and each row shows what its lines change. CORES sets the field
  // 0x3000: 1 gives 0x310FB, 6 gives 2 in that field, default leaves 3. PEGBAR 2 puts 2 into
  // 0x30000 and clears 0x40, giving 0x230BB. The first THEME that is not default wins, whereas
  // LANGUAGE lines add up until a default, which sets 0x4 and shuts out later ones.
  const Case cases[] = {
      {"", 0x330FB, "", {kDefaultList}, -1},
      {"THEME Dark\nTHEME Light\n", 0x330FA, "Dark", {kDefaultList}, -1},
      {"THEME default\nTHEME Light\n", 0x330FA, "Light", {kDefaultList}, -1},
      {"NO_FONTS\r\nREMINDER 15\r", 0x330E9, "", {kDefaultList}, 15},
      {"AUTOSAVE 7\nREMINDER default\n", 0x330EB, "", {kDefaultList}, 7},
      {"CORES 1\n", 0x310FB, "", {kDefaultList}, -1},
      {"CORES 6\n", 0x320FB, "", {kDefaultList}, -1},
      {"CORES default\n", 0x330FB, "", {kDefaultList}, -1},
      // A value that is no number, or default with trailing blanks, keeps all cores.
      {"CORES default \n", 0x330FB, "", {kDefaultList}, -1},
      {"CORES many\n", 0x330FB, "", {kDefaultList}, -1},
      {"PEGBAR 2\n", 0x230BB, "", {kDefaultList}, -1},
      {"PEGBAR 1\nPEGBAR default\n", 0x030FB, "", {kDefaultList}, -1},
      {"XSHORDER 1\n", 0x7307B, "", {kDefaultList}, -1},
      {"XSHORDER 0\nXSHORDER default\n", 0x330FB, "", {kDefaultList}, -1},
      {"LANGUAGE deutsch\nLANGUAGE french\n", 0x330FB, "", {kGerm, kFran, 0}, -1},
      {"LANGUAGE ENGL\n", 0x330FB, "", {kEngl, 0}, -1},
      {"LANGUAGE english_uk\n", 0x330FB, "", {make_tag("ENGK"), 0}, -1},
      {"LANGUAGE default\nLANGUAGE deutsch\n", 0x330FF, "", {kDefaultList}, -1},
      {"# THEME x\n; NO_FONTS\n! CORES 0\nUNKNOWN 1\n", 0x330FB, "", {kDefaultList}, -1},
      {"theme lower\n", 0x330FB, "", {kDefaultList}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Read r = read_text(c.text);
    EXPECT_EQ(r.flags, c.flags);
    EXPECT_EQ(r.theme, c.theme);
    EXPECT_EQ(r.languages, c.languages);
    EXPECT_EQ(r.reminder, c.reminder);
  }
}

TEST(UserConfig, CacheLines) {
  struct Case {
    const char* text;
    uint32_t mode;
    uint32_t size1, size2;
    const char* folder;
  };
  // A size is the number with its unit bit added, so 500k becomes 500 | kCacheSizeKilo and a plain
  // 4000 has no unit bit. The folder is the rest of the line, blanks included.
  const Case cases[] = {
      {"CACHE 2 500k 2M /tmp/x\n", 2, 500 | kCacheSizeKilo, 2 | kCacheSizeMega, "/tmp/x"},
      {"CACHE 1\n", 1, 0, 0, ""},
      {"CACHE 1 4000\n", 1, 4000, 0, ""},
      {"CACHE 2 1 2 /cache folder/with blanks\n", 2, 1, 2, "/cache folder/with blanks"},
      {"CACHE 3 500k 2M /tmp/x\n", 0, 0, 0, ""},  // a mode above 2 drops the line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Read r = read_text(c.text);
    EXPECT_EQ((r.flags & kUserCacheMask) >> kUserCacheShift, c.mode);
    EXPECT_EQ(r.size1, c.size1);
    EXPECT_EQ(r.size2, c.size2);
    EXPECT_EQ(r.folder, c.folder);
  }
  // The opposite direction: mode 2 and the two sizes must come out as the same line the first row
  // reads. The newlines in the searched text make sure it is a whole line.
  EXPECT_NE(write_text(nullptr, nullptr, -1, "/tmp/x", 500 | kCacheSizeKilo, 2 | kCacheSizeMega,
                       0x330FB | (2u << kUserCacheShift))
                .find("\nCACHE 2 500k 2M /tmp/x\n"),
            std::string::npos);
}

TEST(UserConfig, WritingTheStartValueGivesTheDefaults) {
  // There is no PEGBAR or CACHE line here: the start value leaves both out, while the other
  // settings are spelled out as default.
  EXPECT_EQ(write_text(nullptr, nullptr, -1, "", 0, 0, kUserConfigStart),
            "/* Computer generated - do not change */\n\nTHEME default\nREMINDER default\n"
            "LANGUAGE default\nCORES default\nXSHORDER default\n");
}

TEST(UserConfig, WrittenFilesReadBackTheSame) {
  struct Case {
    const char* theme;
    std::vector<Tag> languages;
    int32_t reminder;
    const char* folder;
    uint32_t size1, size2;
    uint32_t flags;
  };
  // The flags must agree with the values or the round trip cannot match. Rows with a theme have
  // bit 0x1 clear and rows with a reminder have 0x10 clear; the row with the default language list
  // has 0x4 set. QQQQ shows that a tag without a known name survives as its letters.
  const Case cases[] = {
      {"Light", {kGerm, kFran, 0}, 20, "", 0, 0, 0x370E8},
      {"", {Tag(-1)}, -1, "/var/cache/t", 64 | kCacheSizeMega, 3000, 0x1A0BF},
      {"Dark", {make_tag("QQQQ"), 0}, 5, "", 0, 0, 0x3006A},
  };
  for (const Case& c : cases) {
    char name[] = "/tmp/tamlo_ucnf_XXXXXX";
    int fd = mkstemp(name);
    ASSERT_EQ(write_user_config(fd, c.theme, c.languages.data(), c.reminder, c.folder, c.size1,
                                c.size2, c.flags),
              STATUS_OK);
    Read r = read_text(text_file_read(name));
    close(fd);
    unlink(name);
    SCOPED_TRACE(c.theme);
    EXPECT_EQ(r.flags, c.flags);
    EXPECT_EQ(r.theme, c.theme);
    EXPECT_EQ(r.languages, c.languages);
    EXPECT_EQ(r.reminder, c.reminder);
    EXPECT_EQ(r.folder, c.folder);
    EXPECT_EQ(r.size1, c.size1);
    EXPECT_EQ(r.size2, c.size2);
  }
}

TEST(UserConfig, WritingPutsPegbarAndOrderIntoEffect) {
  GraphicsOptionBytes& g = graphics_options();
  g.pegbar = 0x20;  // default 2 from the GUI configuration
  g.xsheet_order = 0x2;
  // The returned text is ignored; the settings after the write are what counts. Clearing 0x30040
  // and adding 1 << 16 is the state a PEGBAR 1 line leaves when read.
  write_text(nullptr, nullptr, -1, "", 0, 0, (kUserConfigStart & ~0x30040u) | (1u << 16));
  EXPECT_EQ(pegbar_setting(), 1u);
  EXPECT_EQ(xsheet_order_setting(), 1u);  // XSHORDER default: the GUI's default
  // The field 0x30000 is 0 while 0x40 stays set, the state that PEGBAR default reads as. With the
  // field at 3, as in the start value below, no line is written.
  write_text(nullptr, nullptr, -1, "", 0, 0, kUserConfigStart & ~0x30000u);
  EXPECT_EQ(pegbar_setting(), 2u);  // PEGBAR default: the GUI's default
  write_text(nullptr, nullptr, -1, "", 0, 0, kUserConfigStart);
  EXPECT_EQ(pegbar_setting(), 0u);  // nothing written: 0
}

TEST(UserConfig, ShortWriteAndOverlongLines) {
  // On Linux, writes to /dev/full fail as if the disk were full.
  int fd = open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(write_user_config(fd, nullptr, nullptr, -1, "", 0, 0, kUserConfigStart), STATUS_IO);
  close(fd);
  // A line too long for the reader is dropped whole; the lines after it count.
  Read r = read_text("THEME " + std::string(3000, 'x') + "\nTHEME Dark\nCORES 0\n");
  // The first THEME wins, so Dark shows that the overlong one was not taken, and the cleared cores
  // field shows that reading went on to the last line.
  EXPECT_EQ(r.theme, "Dark");
  EXPECT_EQ(r.flags & kUserCoresMask, 0u);
  // A theme name too long for the 256-byte buffer is not cut into another name.
  r = read_text("THEME " + std::string(300, 'y') + "\n");
  EXPECT_EQ(r.theme, "");
  EXPECT_EQ(r.flags & kUserNoTheme, kUserNoTheme);
}

TEST(UserConfig, LanguageNames) {
  // Four letters and the terminating zero: a tag without a name, such as ABCD, is spelled out.
  char letters[5];
  EXPECT_STREQ(language_name(kGerm, letters, nullptr, 0, nullptr), "deutsch");
  EXPECT_STREQ(language_name(make_tag("IRSH"), letters, nullptr, 0, nullptr), "gaelic");
  EXPECT_STREQ(language_name(make_tag("ABCD"), letters, nullptr, 0, nullptr), "ABCD");
  char shown[32];
  uint32_t length = 0;
  language_name(make_tag("ENGL"), nullptr, shown, sizeof shown, &length);
  EXPECT_STREQ(shown, "English (US)");
  // The length leaves out the terminating zero.
  EXPECT_EQ(length, 12u);
  // The longer of two names that begin alike is found.
  EXPECT_EQ(language_id_of("portuguese_br"), make_tag("PORB"));
  EXPECT_EQ(language_id_of("portugues"), make_tag("PORT"));
  EXPECT_EQ(language_id_of("espanol_am"), make_tag("SPAA"));
  EXPECT_EQ(language_id_of("xy"), 0u);
}
