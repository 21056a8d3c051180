/*
 * Pins down the small language of slash-separated extension lists and the functions that read it:
 * matching a name, swapping or adding an extension, naming a sequence's list file and completing a
 * file selector's suggestion. The tests are mainly tables of inputs with the expected result and
 * final text. Functions that edit a name change it in the caller's buffer, so those tables copy
 * the literal into a 256-byte array before the call. Entries and formats are counted from 1 in the
 * match results, which leaves 0 for no match.
 */
#include "files/extension_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/file_request.h"
#include "foundation/handle_memory.h"

// The results fit a rule where the match nearest the front of its own list wins and the earlier
// format wins a tie. a.tif is entry 2 of the first list in tif_first but entry 1 of the second, so
// the answer is 2; x.dv.avi matches at entry 2 in both of the first two movie lists, so the answer
// is 1.
TEST(ExtensionLists, WhichFormatANameBelongsTo) {
  const char* const tif_first[] = {"#ftx/tif/tiff", "tif/tiff", nullptr};
  const char* const tif_second[] = {"tif/tiff", "#ftx/tif/tiff", nullptr};
  const char* const movies[] = {"<dv/dv.avi/dvcam/avi", "rle.avi/avi", "%swf", nullptr};
  struct Case {
    const char* name;
    const char* const* formats;
    int32_t expected;
  };
  // The rows expecting 0 show that an extension needs its dot and must end the name: tif, atif and
  // a.tiff.bak all fail.
  const Case cases[] = {
      {"a.tif", tif_first, 2},       {"a.tif", tif_second, 1},     {"a.ftx", tif_first, 1},
      {"IMG.TIFF", tif_second, 1},   {"x.dv.avi", movies, 1},      {"x.avi", movies, 2},
      {"x.rle.avi", movies, 2},      {"movie.swf", movies, 3},     {"tif", tif_second, 0},
      {"a.tiff.bak", tif_second, 0}, {"atif", tif_second, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(extension_lists_match(c.name, c.formats), c.expected) << c.name;
  }
  EXPECT_EQ(file_name_format_match(nullptr, tif_first), 0);
  EXPECT_EQ(file_name_format_match("a.tif", nullptr), 0);
}

// The result is the position of the matched entry in list, while entry picks the replacement's
// entry. The new extension takes over the old one's letter case: Tif turns jpeg into Jpeg, and TIF
// turns it into JPEG. An entry past the end of the replacement removes the dot as well, but the
// empty entry inside jpg//x leaves the dot standing.
TEST(ExtensionLists, MatchingAndReplacingAnExtension) {
  struct Case {
    const char* name;
    const char* list;
    // Null asks for a match only. An entry starting with & stands for a whole file name, so it is
    // refused as a replacement; in list it matches the part after a slash or colon, and the new
    // extension is then appended.
    const char* replacement;
    int32_t entry;
    int32_t expected;
    const char* after;
  };
  const Case cases[] = {
      {"clip.TIFF", "tif/tiff", "jpg/jpeg/jfif", 1, 2, "clip.JPG"},
      {"clip.TIFF", "tif/tiff", "jpg/jpeg/jfif", 3, 2, "clip.JFIF"},
      {"clip.Tif", "tif/tiff", "jpeg", 0, 1, "clip.Jpeg"},
      {"clip.TIF", "tif/tiff", "jpeg", 0, 1, "clip.JPEG"},
      {"clip.tif", "tif/tiff", "", 1, 1, "clip"},
      {"clip.tif", "tif/tiff", "jpg", 2, 1, "clip"},
      {"clip.tif", "tif/tiff", "jpg//x", 2, 1, "clip."},
      {"clip.tif", "tif/tiff", "#dtx/dpx", 2, 1, "clip.dpx"},
      {"clip.tif", "tif/tiff", "&name", 1, 0, "clip.tif"},
      {"clip.tif", "tif/tiff", nullptr, 0, 1, "clip.tif"},
      {"clip.png", "tif/tiff", "jpg", 1, 0, "clip.png"},
      {"x.dv.avi", "<dv/dv.avi/dvcam/avi", nullptr, 0, 2, "x.dv.avi"},
      {"x.avi", "<dv/dv.avi/dvcam/avi", nullptr, 0, 4, "x.avi"},
      {"dir/readme", "&readme", "txt", 1, 1, "dir/readme.txt"},
      {"notreadme", "&readme", nullptr, 0, 0, "notreadme"},
      {"a:readme", "&readme", nullptr, 0, 1, "a:readme"},
  };
  for (const Case& c : cases) {
    char name[256];
    std::strcpy(name, c.name);
    EXPECT_EQ(extension_match_replace(name, sizeof name, c.list, c.replacement, c.entry),
              c.expected)
        << c.name << " " << c.list;
    EXPECT_STREQ(name, c.after) << c.name << " " << c.list;
  }
  char tight[10] = "clip.tif";  // "clip.tiff" and its terminator would not be shorter than 10
  // The size passed in sets the limit, not the array. The new name has 9 characters and needs 10
  // bytes, so size 9 gives 0 with the name untouched and size 10 just fits.
  EXPECT_EQ(extension_match_replace(tight, 9, "tif", "tiff", 1), 0);
  EXPECT_STREQ(tight, "clip.tif");
  EXPECT_EQ(extension_match_replace(tight, 10, "tif", "tiff", 1), 1);
  EXPECT_STREQ(tight, "clip.tiff");
  EXPECT_EQ(file_name_extension_match(nullptr, 10, "tif", nullptr, 0), 0);
}

// The first entry alone decides: #dtx/dpx without allow_marked ends in STATUS_NONE and does not
// move on to dpx. The part after a dot inside the entry is used, cut to three characters, so
// rle.avi gives avi and html gives htm. An & entry replaces the whole name, cut to eight
// characters.
TEST(ExtensionLists, AddingTheFirstExtension) {
  struct Case {
    const char* name;
    const char* list;
    int32_t allow_marked;
    Status status;
    const char* after;
  };
  const Case cases[] = {
      {"clip", "rle.avi/avi", 0, STATUS_OK, "clip.avi"},
      {"clip", "#dtx/dpx", 1, STATUS_OK, "clip.dtx"},
      {"clip", "#dtx/dpx", 0, STATUS_NONE, "clip"},
      {"clip", "tiff", 0, STATUS_OK, "clip.tif"},
      {"page", "html/htm", 0, STATUS_OK, "page.htm"},
      {"clip", "%swf", 0, STATUS_OK, "clip.swf"},
      {"clip", "<dv/avi", 0, STATUS_OK, "clip.dv"},
      {"clip", "&longfilename/x", 1, STATUS_OK, "longfile"},
      {"clip", "&name", 0, STATUS_NONE, "clip"},
      {"clip", "", 0, STATUS_OK, "clip"},
      {"clip", "rle./x", 0, STATUS_OK, "clip"},
  };
  for (const Case& c : cases) {
    char name[256];
    std::strcpy(name, c.name);
    EXPECT_EQ(file_name_add_extension(name, c.list, c.allow_marked), c.status) << c.list;
    EXPECT_STREQ(name, c.after) << c.list;
  }
  char name[256] = "x";
  EXPECT_EQ(file_name_add_extension(name, nullptr, 1), STATUS_DENIED);
  // No size is passed, so the limit is built in: 251 characters plus .tif make 255 and leave room
  // for the terminator in 256 bytes, while 252 would need 257, so that name stays as it was.
  std::string fits(251, 'n'), too_long(252, 'n');
  std::strcpy(name, fits.c_str());
  file_name_add_extension(name, "tif", 0);
  EXPECT_EQ(std::strlen(name), 255u);
  std::strcpy(name, too_long.c_str());
  file_name_add_extension(name, "tif", 0);
  EXPECT_EQ(std::string(name), too_long);
}

// A numbered sequence's list file never takes a frame's extension; its own names stay.
TEST(ExtensionLists, TheListFileOfASequenceKeepsItsOwnExtension) {
  struct Case {
    const char* name;
    const char* list;
    bool changed;
    const char* after;
  };
  // A swap needs a list that opens with a # entry and a name that carries a frame's extension.
  // With #btx/txt/bmp, a.bmp becomes a.btx but list.txt is kept, and a name without an extension
  // gains none.
  const Case cases[] = {
      {"seq.png", "#ptx/png", true, "seq.ptx"},
      {"dir/SEQ.PNG", "#ptx/png", true, "dir/SEQ.PTX"},
      {"seq.tiff", "#ftx/tif/tiff", true, "seq.ftx"},
      {"seq.ptx", "#ptx/png", false, "seq.ptx"},
      {"list.txt", "#btx/txt/bmp", false, "list.txt"},
      {"a.bmp", "#btx/txt/bmp", true, "a.btx"},
      {"seq", "#ptx/png", false, "seq"},
      {"film.png", "png", false, "film.png"},
      {"film.avi", "rle.avi/avi", false, "film.avi"},
  };
  for (const Case& c : cases) {
    char name[256];
    std::strcpy(name, c.name);
    EXPECT_EQ(sequence_list_name(name, sizeof name, c.list), c.changed) << c.name;
    EXPECT_STREQ(name, c.after) << c.list;
  }
  EXPECT_FALSE(sequence_list_name(nullptr, 256, "#ptx/png"));
}

// chosen_format counts from 0 here and indexes the two parallel, null-terminated arrays, so 1
// selects TIFF with tif/tiff.
TEST(ExtensionLists, SuggestedNameForTheChosenFormat) {
  ASSERT_EQ(init_mem(), STATUS_OK);
  const char* const names[] = {"All files", "TIFF", "JPEG", nullptr};
  const char* const lists[] = {"", "tif/tiff", "jpg/jpeg", nullptr};
  FileRequest request{};
  request.format_names = names;
  request.extension_lists = lists;
  request.chosen_format = 1;
  request.suggested_name = "shot";
  EXPECT_STREQ(file_selector_match_extension(&request), "shot.tif");
  request.suggested_name = "shot.TIFF";
  EXPECT_STREQ(file_selector_match_extension(&request), "shot.TIFF");
  request.chosen_format = 2;
  // An extension foreign to the chosen format is kept and the new one goes behind it; nothing is
  // replaced.
  EXPECT_STREQ(file_selector_match_extension(&request), "shot.TIFF.jpg");
  request.chosen_format = 0;
  EXPECT_STREQ(file_selector_match_extension(&request), "shot.TIFF");
  request.suggested_name = "";
  EXPECT_EQ(file_selector_match_extension(&request), nullptr);
  std::string long_name(246, 'x');
  // A name this long is refused with null rather than cut short.
  request.suggested_name = long_name.c_str();
  EXPECT_EQ(file_selector_match_extension(&request), nullptr);
  exit_mem();
}
