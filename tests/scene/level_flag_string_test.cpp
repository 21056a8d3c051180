// The flag text of a level and the header attribute of new pictures.
#include "scene/level_flag_string.h"

#include <cstring>

#include "foundation/byte_order.h"
#include "gui/graf_settings.h"
#include "scene/attribute_chain.h"
#include "scene/picture_header.h"
#include "tests/scene/scene_fixture.h"

namespace {
using LevelFlagString = SceneTest;

// Pins the exact text built from a level's settings bytes, flags and attributes, and the header
// attribute made for new pictures. The text buffer is input as well as output: the call compares
// the new text with what the buffer holds and answers STATUS_NONE when they are equal. Group names
// come from the scene, which is reached through the level's x-sheet.
TEST_F(LevelFlagString, MarksInOrderAndUnchangedText) {
  ColumnEntry* level = column_entry_new();
  ASSERT_NE(level, nullptr);
  level->settings[6] = 0;
  level->settings[10] = 0;  // neither mask bit: "s"
  level->settings[kLevelOwnGroupByte] = 0;
  // The four bits from bit 12 hold 5, which shows as 3 in the text; below, 15 shows as 13 and 3 as
  // 1.
  level->flags = 0x10 | 0x20 | (5u << 12);
  char text[kLevelFlagTextSize];
  // Fills the buffer without a terminator, so the first call finds a different text and must write
  // its own ending.
  std::memset(text, 'x', sizeof text);
  EXPECT_EQ(level_flag_string(level, text), STATUS_OK);
  EXPECT_STREQ(text, "^s3<");
  EXPECT_EQ(level_flag_string(level, text), STATUS_NONE);
  column_entry_free(level);
}

TEST_F(LevelFlagString, ModesMasksPegbarsAndLayerName) {
  XsheetRecord* xsheet = xsheet_record_new();
  ASSERT_NE(xsheet, nullptr);
  xsheet->scene = scene;
  ColumnEntry* level = column_entry_new();
  level->xsheet = xsheet;
  // The layer name of group 3, a '*' attribute of the scene with the name from data byte 8.
  const char name[] = "Background layer";
  // The size covers 8 leading bytes and the name with its closing zero.
  AttributeRecord* record = attribute_add(&scene->attributes, uint32_t(8 + sizeof name));
  record->tag = '*';
  record->subtag = 3;
  std::memset(attribute_data(record), 0, 8);
  std::memcpy(attribute_data(record) + 8, name, sizeof name);
  AttributeRecord* mark = attribute_add(&level->attributes, 4);
  mark->tag = '+';
  mark->subtag = 2;
  struct Case {
    uint8_t mode, mask;
    uint32_t flags;
    uint8_t group;
    const char* text;
  };
  // The '+' attribute puts "!" in front of each text. Values 1 and 2 in the bits from bit 12 give
  // L and G instead of a number. Both texts with a layer name are cut at 15 characters.
  for (const Case c : {Case{1, 0x88, 0, 0, "!+"}, Case{25, 0x08, 0x1000, 0, "!/nL"},
                       Case{26, 0x80, 0x2040, 0, "!?pG>"}, Case{10, 0x8F, 0xF000, 0, "!#13"},
                       Case{0, 0x88, 0, 3, "! :Background l"},
                       Case{18, 0x00, 0x3000, 3, "!%s1 :Backgroun"}}) {
    level->settings[6] = c.mode;
    level->settings[10] = c.mask;
    level->settings[kLevelOwnGroupByte] = c.group;
    level->flags = c.flags;
    char text[kLevelFlagTextSize] = {};
    level_flag_string(level, text);
    EXPECT_STREQ(text, c.text) << int(c.mode);
  }
  chain_free_at(level->attributes);
  // The chain was freed by hand, so the handle is cleared before the entry is freed.
  level->attributes = 0;
  column_entry_free(level);
  xsheet_record_free(xsheet);
}

TEST_F(LevelFlagString, PictureHeaderFollowsThePegbarSetting) {
  struct Case {
    uint32_t pegbar;
    uint32_t size;
    uint32_t x1, y2;
  };
  // Settings 1 and 2 give the long header, with values of opposite sign: 0xFFFE8000 is -0x18000.
  // Settings 0 and 3 give the short one.
  for (const Case c : {Case{0, 8, 0, 0}, Case{1, 24, 0xFFFE8000, 0xFFFD6000},
                       Case{2, 24, 0x00018000, 0x0002A000}, Case{3, 8, 0, 0}}) {
    gui_config_settings()->pegbar = c.pegbar;
    MemHandle chain = 0;
    AttributeRecord* record = picture_header_new(&chain);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->tag, 'H');
    EXPECT_EQ(record->size, c.size);
    const uint8_t* data = attribute_data(record);
    EXPECT_EQ(data[6], c.size == 24 ? 0x80 : 0);
    if (c.size == 24) {
      EXPECT_EQ(be32_read(data + 8), c.x1);
      EXPECT_EQ(be32_read(data + 20), c.y2);
    }
    EXPECT_EQ(attribute_find_simple(chain, 'H', 0, nullptr), data);
    chain_free_at(chain);
  }
  // The settings are shared by the whole program, so the last case's 3 must not stay behind.
  gui_config_settings()->pegbar = 0;
}

}  // namespace
