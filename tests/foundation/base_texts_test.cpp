// The built-in base texts as the program loads them: the texts the windows show by number, and
// the error logged for a number the tables lack.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/charmap.h"
#include "foundation/handle_memory.h"
#include "foundation/text_sets.h"
#include "foundation/text_tables.h"
#include "tests/support/log_capture.h"

namespace {
// Each test starts from a freshly loaded base set and ends with the sets, the charmap and the
// memory given back. A missing number is logged only once per run, so the tests look up different
// missing numbers and none depends on a line that another has already used up.
class BaseTexts : public testing::Test {
 protected:
  // The order matters: the memory comes first, then the main charmap, and the texts last. No
  // charmap file is read here, so the map stays as charmap_init leaves it. A failed ASSERT in
  // SetUp makes gtest skip the test body, so no lookup runs on a half-loaded set.
  void SetUp() override {
    ASSERT_EQ(init_mem(), STATUS_OK);
    charmap_init(charmap_main());
    charmap_finish_order(charmap_main());
    // The start-up load of the base set (the configuration load does the same).
    ASSERT_EQ(texts_load(text_set_base(), kBaseKeyTable, kBaseTextTable, make_tag("BASE")),
              STATUS_OK);
  }
  // Undoes SetUp from the end backwards, with exit_mem last. The help set is released for every
  // test although only HelpSetNamesItsOwnTag loads it, so the release also runs on a set that was
  // never loaded.
  void TearDown() override {
    text_set_release(text_set_base());
    text_set_release(text_set_help());
    charmap_clear(charmap_main());
    exit_mem();
  }
  // A null set means the base set. A null result becomes a visible marker, because building a
  // std::string from a null pointer is undefined and would end the run instead of failing one
  // comparison.
  static std::string shown(TextId id) {
    const char* text = text_by_id(nullptr, id, nullptr);
    return text ? text : "<missing>";
  }
  // The stored form of a text: odd numbers are kept in the display's encoding.
  static std::string stored(TextId id, const char* text) {
    // The number decides how a text is compared. 0x200040 is even, so its \^" escapes must come
    // back exactly as written in the list, while 20629 is odd and its escapes go through
    // charmap_encode first.
    if (!text_id_is_encoded(id)) return text;
    char encoded[2048];
    uint32_t length = 0;
    // The failure marker differs from the "<missing>" of shown(), so a text that is absent and
    // also cannot be encoded still fails the comparison.
    return charmap_encode(text, encoded, sizeof encoded, &length) == STATUS_OK ? encoded
                                                                                : "<unencodable>";
  }
};

// One expected text in its internal form, before any encoding. The list writes numbers in hex or
// decimal as it likes: 1048582 is 0x100006 and 2097220 is 0x200044.
struct ShownText {
  TextId id;
  const char* text;
};

// The texts that showed blank: the scene list's Delete question and its buttons, the multiple
// load and save questions, the x-sheet's level head, sizer and cell menus, the picture window's
// pen settings, the capture crop texts, the format names and options, and the file selector.
constexpr ShownText kShownTexts[] = {
    {0x20000E, "Warning: You are about to delete this scene. You won't get back what you delete!"},
    {0x200010, "Warning: You are about to delete %d scenes. You won't get back what you delete!"},
    {0x200012,
     "Warning: You are about to delete this X-sheet of the scene. You won't get back what you "
     "delete!"},
    {0x200040,
     "You have selected %d scene files for loading. If you continue, these scenes will be added "
     "to movie \\^\"%s\\'\", overwriting the scenes of the same names or creating new scenes."},
    {0x200042,
     "You have selected %d scenes for saving. Shall the files get long names or DOS names (at "
     "most 8 characters)?"},
    {0x200050,
     "Warning: You are about to write over the selected scene with the loaded one. You won't get "
     "back what you write over!"},
    {0x100038, "You tried to rename a scene to an empty name. Please enter the name first."},
    {0x10003C, "You tried to create a new X-sheet with an empty name. Please enter the name first."},
    {0x100040, "You tried to rename an X-sheet to an empty name. Please enter the name first."},
    {1048582,
     "Saving item folders is not possible. Please select only simple items (pictures, for "
     "example)."},
    {2097220,
     "You have selected %d files for item loading. If you continue, these files will be added to "
     "the current item folder, overwriting the same names, or creating new items."},
    {2097222,
     "You have selected %d items for saving. These items have identical types. A text log file "
     "will be created with the given filename. The scenes will be saved with the selected file "
     "format, under filenames generated from their own names. To continue, please select either "
     "full length naming or old DOS naming convention (8+3 characters)."},
    {4167, "End level here"},
    {4169, "Extract phonemes"},
    {4171, "Adjust mover"},
    {4173, "Adjust effect"},
    {4199, "Item from file"},
    {4201, "Item to file"},
    {4203, "Save items to files"},
    {4229, "Delete item"},
    {4231, "Delete items"},
    {4233, "Delete empty folder"},
    {4265, "Save"},
    {4267, "Close"},
    {4269, "Leave out repetitions"},
    {4271, "Write over"},
    {4273, "Create new"},
    {4357, "Paste block"},
    {4359, "Delete frame"},
    {4361, "Delete block content"},
    {4387, "New level below"},
    {4389, "New level above"},
    {4391, "Delete level"},
    {4417, "Insert new level"},
    {4419, "Insert and redirect to this"},
    {4421, "Insert and set group for this"},
    {9075, "Keep field aspect ratio"},
    {9077, "Leave out standalone pixels"},
    {9079, "Crop enabled"},
    {9083, "Add border:"},
    {9085, "Active cropping"},
    {9087, "Manual crop and capture"},
    {9483, "Pressure"},
    {9485, "Opacity"},
    {9487, "Thickness"},
    {9489, "Constant pressure"},
    {9491, "Pressure sensitive"},
    {9493, "Half sensitive"},
    {9495, "Constant opacity"},
    {9497, "Fade out opacity"},
    {9499, "Half fade out"},
    {9501, "Fade out slower"},
    {9503, "Constant pen size"},
    {9505, "Thin out pen size"},
    {9507, "Half thin out"},
    {9509, "Thin out slower"},
    {9515, "Fill inside"},
    {9517, "Trace"},
    {9841, "Rectangle"},
    {9843, "Ellipse"},
    {9845, "Polygon"},
    {9847, "Freehand"},
    {9849, "Edges"},
    {9851, "Rays"},
    {9853, "Flood"},
    {9985, "Linear"},
    {9987, "Radial"},
    {9989, "Conical"},
    {9991, "Spiral"},
    {11506, "No influence: %s"},
    {11508, "Full influence: %s"},
    {12375, "Save current frame to file"},
    {16399, "Delete"},
    {16447, "Don't ask this again"},
    {16449, "Long names"},
    {16451, "DOS names"},
    {20493, "File type:"},
    {20625, "Split picture sublayers"},
    {20627, "With empty levels"},
    {20629, "Black \\^\"Shadow\\'\" levels"},
    {20669, "Uncompressed"},
    {20673, "Optimized"},
    {20999, "GIF"},
    {21005, "AVI"},
    {21015, "Tiff (TIF)"},
};

// The capture has to exist before the first lookup, since a missing text is reported at the moment
// it is asked for. A lost text therefore shows up twice: as a failed comparison naming its number,
// and as a line in the log.
TEST_F(BaseTexts, EveryTextThatShowedBlankIsThere) {
  LogCapture log(2);
  for (const ShownText& c : kShownTexts) {
    EXPECT_EQ(shown(c.id), stored(c.id, c.text)) << "text " << c.id;
  }
  EXPECT_EQ(log.text(), "") << "no text of the list is missing";
}

// Checks both directions for each base text: its number must lead to a key, and that key must lead
// back to the same number. The table has no stored length; the entry with number 0 ends it.
TEST_F(BaseTexts, EveryTextHasAKeyForTheLanguageFiles) {
  for (const TextTableEntry* e = kBaseTextTable; e->number; ++e) {
    // A temporary set with the key table in the place of its texts, so the ordinary search by
    // number returns the key instead of the shown text.
    TextSet keys{text_set_base()->keys, 0};
    const char* key = text_find(&keys, e->number, nullptr);
    // Has to be an ASSERT, because the key is used for the reverse search and printed right after.
    ASSERT_NE(key, nullptr) << "text " << e->number << " has no key";
    // Catches two texts sharing one key. The reverse search can answer with just one number, so
    // the comparison fails for the other.
    EXPECT_EQ(id_by_text(text_set_base()->keys, key), e->number) << "key " << key << " is taken";
  }
}

// Asks for 4242 in three ways, by a null set, by the base set itself and by base_text_by_id, and
// expects one line for all of them. A different number gets its own line. The log writes numbers
// in decimal, so 0x100FFE appears as 1052670.
TEST_F(BaseTexts, MissingNumberIsLoggedOncePerRun) {
  LogCapture log(2);
  EXPECT_EQ(text_by_id(nullptr, 4242, nullptr), nullptr);
  EXPECT_EQ(text_by_id(text_set_base(), 4242, nullptr), nullptr) << "the base set named";
  EXPECT_EQ(base_text_by_id(4242), nullptr);
  EXPECT_EQ(base_text_by_id(0x100FFE), nullptr);
  EXPECT_EQ(log.text(), "Error  : missing text BASE 4242\nError  : missing text BASE 1052670\n");
}

// A miss is counted per number for the help set too: two lookups of 0x10001F03, which is
// 268443395, give one line, and it carries the tag HELP. The table is static, so it still exists
// when TearDown releases the set after the body has returned.
TEST_F(BaseTexts, HelpSetNamesItsOwnTag) {
  static const TextTableEntry kHelp[] = {{0x10001F01, 0, "A tip"}, {0, 0, nullptr}};
  ASSERT_EQ(texts_load(text_set_help(), kHelpKeyTable, kHelp, make_tag("HELP")), STATUS_OK);
  LogCapture log(2);
  EXPECT_STREQ(text_by_id(text_set_help(), 0x10001F01, nullptr), "A tip");
  EXPECT_EQ(text_by_id(text_set_help(), 0x10001F03, nullptr), nullptr);
  EXPECT_EQ(text_by_id(text_set_help(), 0x10001F03, nullptr), nullptr);
  EXPECT_EQ(log.text(), "Error  : missing text HELP 268443395\n");
}

// Four lookups that must stay silent: the plain search, a set built by the caller, a help set that
// was never loaded, and a text that exists. Each miss uses a number of its own, so a wrong log
// line tells which lookup wrote it.
TEST_F(BaseTexts, LookupsThatMayMissLogNothing) {
  LogCapture log(2);
  EXPECT_EQ(text_find(nullptr, 4244, nullptr), nullptr) << "the quiet search of the tools";
  TextSet own{text_set_base()->keys, 0};
  EXPECT_EQ(text_by_id(&own, 4246, nullptr), nullptr) << "a set of the caller's own";
  EXPECT_EQ(text_by_id(text_set_help(), 4248, nullptr), nullptr) << "a help set never loaded";
  EXPECT_STREQ(text_by_id(nullptr, kTextClose, nullptr), "Close");
  EXPECT_EQ(log.text(), "");
  // Repeats the number of the quiet search on purpose. Had text_find recorded 4244 as reported,
  // the once-per-run rule would swallow this line.
  text_by_id(nullptr, 4244, nullptr);
  EXPECT_EQ(log.text(), "Error  : missing text BASE 4244\n") << "the quiet search counted none";
}
}  // namespace
