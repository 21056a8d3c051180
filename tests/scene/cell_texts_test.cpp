// Cell texts: the display and path forms of cell codes, effect words and their abbreviations,
// key pairs of mover cells, level group names, refusal of malformed texts, round trips (format,
// then parse) and the translation of the clipboard between scenes.
#include "scene/cell_texts.h"

#include <cstring>
#include <memory>
#include <string>

#include "scene/attribute_chain.h"
#include "scene/scene_change.h"
#include "tests/scene/document_fixture.h"

namespace {

// Builds a scene with a folder, objects of several kinds, two named level groups and two named
// sub-items. The path context is moved into `chars`, so relative texts name the objects of that
// folder directly, while those outside it are written with a leading slash, as in /sky.
class CellTexts : public DocumentTest {
 public:
  void SetUp() override {
    // Has to come first, because the objects, attributes and path context below are all attached
    // to the scene.
    DocumentTest::SetUp();
    // The folder is made before the objects whose paths lead through it.
    chars = make("chars", 'D');
    walk = make("chars/walk", 'P');
    sky = make("sky", 'X');
    mover = make("chars/pan", 'M');
    tone = make("tone", 'S');
    other = make("chars/prop", 'V');
    group_add(3, "Sky");
    group_add(5, "Back Drop");
    sub_item_add(tone, 4, "hit");
    sub_item_add(other, 9, "half");
    context = path_context_root(scene);
    path_context_enter(object_slot_find(scene, chars), &context);
    column = level(0)->column;
  }

  // Stores a group name as a scene attribute: 8 zero bytes, then the name with its terminator,
  // filed under '*' and the group number. For "Sky" the size is 8 + 3 + 1 = 12.
  void group_add(uint8_t number, const char* name) {
    uint32_t size = 8 + uint32_t(std::strlen(name)) + 1;
    auto* data = static_cast<uint8_t*>(scene_attribute_add(scene, size, '*', number));
    std::memset(data, 0, 8);
    std::memcpy(data + 8, name, std::strlen(name) + 1);
  }

  // Hangs a sub-item name on the object's own attribute chain. attribute_add is given just the
  // size, so the tag and the number by which the name is found are filled in afterwards.
  void sub_item_add(ObjectId id, uint8_t number, const char* name) {
    AttributeRecord* head = object_head(object_slot_find(scene, id));
    AttributeRecord* record = attribute_add(&head->next, uint32_t(std::strlen(name)) + 1);
    record->tag = '*';
    record->subtag = number;
    std::memcpy(attribute_data(record), name, std::strlen(name) + 1);
  }

  // Turns the null pointer that means "no text" into a word that can be compared, since a
  // std::string must not be built from null.
  std::string text(uint32_t code, int type, const uint32_t* remap = nullptr) {
    const char* t = cell_text_format(&context, code, type, remap, nullptr);
    return t ? t : "(none)";
  }

  ObjectId chars = 0, walk = 0, sky = 0, mover = 0, tone = 0, other = 0;
  PathContext context{};
  // Column of the first level; parsing can put remap entries into its table.
  ExposureColumn* column = nullptr;
};

// An effect code holds the effect in its top byte, then the level group, where 0x80 is the /2
// mark, then the end level and last the start level. 0x40030080 thus runs from 0x80 = 128 to 0 on
// group 3. Under 0x5F the lowest byte picks the word and the next one its variant, as with Invert
// and Invert AG. Codes without a word are written as hex digits.
TEST_F(CellTexts, EffectForms) {
  struct Case {
    uint32_t code;
    const char* display;
    const char* path;
  };
  const Case cases[] = {
      {0x4000FF00u, "Fade I", "//Fade In"},
      {0x400000FFu, "Fade O", "//Fade Out"},
      {0x40802020u, "Fade", "//Fade 32/2"},
      {0x40030080u, "Fade Sky", "//Fade 128-0 Sky"},
      {0x40058000u, "Fade Back Drop", "//Fade 0-128 Back Drop"},
      {0x5A00FF00u, "5A I", "//5A In"},
      {0x5F000001u, "Quickfocus", "//Quickfocus"},
      {0x5F000702u, "Invert", "//Invert"},
      {0x5F000A02u, "Invert AG", "//Invert AG"},
      {0x5F000803u, "From Y", "//From Y"},
      {0x5F000304u, "Comp -", "//Comp -"},
      {0x5F000205u, "Finefocus /8", "//Finefocus /8"},
      {0x5F000809u, "File /A", "//File /A"},
      {0x5F00120Cu, "!120C", "//!120C"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text(c.code, kCellTextDisplay), c.display) << std::hex << c.code;
    EXPECT_EQ(text(c.code, kCellTextRelative), c.path) << std::hex << c.code;
  }
  EXPECT_EQ(text(0x40030080u, kCellTextNoGroup), "//Fade 128-0");
  EXPECT_EQ(text(0x40030080u, kCellTextWord), "//Fade");
  EXPECT_EQ(text(0x40030080u, kCellTextOneLetter), "//f");
  // Effect 0x41 has no one-letter form, and the result is null rather than a longer abbreviation.
  EXPECT_EQ(text(0x4100FF00u, kCellTextOneLetter), "(none)");
  EXPECT_EQ(text(0x4100FF00u, kCellTextTwoLetters), "//fo");
  // Type 0 is used for the kind byte alone. Starting from 1 shows that the byte is written, also
  // for code 0, where the kind is 0.
  uint8_t pair[2] = {1, 1};
  cell_text_format(&context, 0x4000FF00u, 0, nullptr, pair);
  EXPECT_EQ(pair[0], 'E');
  cell_text_format(&context, 0, 0, nullptr, pair);
  EXPECT_EQ(pair[0], 0);
}

// Words match in either case, and levels left out default to a start of 0 and an end of 255. A
// single number sets both levels, as "h 7" shows. A number above 255 or 100% is ignored, not
// capped: "10-300" keeps the start 10 and the default end, "300" keeps both defaults. Percentages
// are cut to whole levels: 25% of 255 is 63.75, giving 0x3F, and 50% gives 0x7F. A refused text
// yields 1.
TEST_F(CellTexts, EffectWordsParse) {
  struct Case {
    const char* text;
    uint32_t code;
  };
  const Case cases[] = {
      {"//fa", 0x4000FF00u},         {"//f", 0x4000FF00u},          {"//Fade", 0x4000FF00u},
      {"//FADE  ", 0x4000FF00u},     {"//Fade 25%-50%", 0x40007F3Fu}, {"//Fade Out", 0x400000FFu},
      {"//Fade 32/2", 0x40802020u},  {"//Fade 32 /1", 0x40002020u},   {"//Fade Sky", 0x4003FF00u},
      {"//Fade In Back Drop", 0x4005FF00u}, {"//Fade 300", 0x4000FF00u},
      {"//Fade 10-300", 0x4000FF0Au}, {"//Fade 200%", 0x4000FF00u},  {"//Quickfocus", 0x5F000001u},
      {"//qf", 0x5F000001u},         {"//q", 0x5F000001u},           {"//Invert", 0x5F000702u},
      {"//Invert AG", 0x5F000A02u},  {"//From", 0x5F000803u},        {"//Comp +", 0x5F000204u},
      {"//Finefocus/8", 0x5F000205u}, {"//Finefocus /4", 0x5F000105u}, {"//File/a", 0x5F000809u},
      {"//5A", 0x5A00FF00u},         {"//!120C", 0x5F00120Cu},       {"//h 7", 0x58000707u},
      // Not effects.
      {"//Fade/3", 1},               {"//Fade 3/x", 1},              {"//nothing", 1},
      {"//1A", 1},                   {"//", 1},                      {"Fade", 1},
      {"//!", 1},                    {"//!12345", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(effect_word_parse(&context, c.text), c.code) << c.text;
  }
}

// The display form drops details, such as the 12 of walk | 0x18; the path forms keep them, because
// they are parsed again. A number is replaced by its name where the scene has one: group 3 of the
// sky is written Sky, while 4 has no name and stays 04. For the sound, low bits above 255 are a
// start: 0x107 = 263 = 255 + 8 is written 8#.
TEST_F(CellTexts, ObjectForms) {
  struct Case {
    uint32_t code;
    const char* display;
    const char* relative;
    const char* rooted;
  };
  const Case cases[] = {
      {walk, "walk", "walk", "/chars/walk"},
      {walk | 0x900, "walk +BR", "walk/+BR", "/chars/walk/+BR"},
      {walk | 0x918 | 3, "walk +BR 3", "walk/+BR 12//3", "/chars/walk/+BR 12//3"},
      {walk | 0x18, "walk", "walk/12", "/chars/walk/12"},
      {walk | 0x500, "walk -B", "walk/-B", "/chars/walk/-B"},
      {sky | 0x203, "sky +C Sky", "/sky/+C Sky", "/sky/+C Sky"},
      {sky | 0x004, "sky 04", "/sky/A 04", "/sky/A 04"},
      {sky | 0x005, "sky Back Drop", "/sky/A Back Drop", "/sky/A Back Drop"},
      {mover | 0x000, "pan AB", "pan/AB", "/chars/pan/AB"},
      {mover | 0x080, "pan AB2", "pan/AB/2", "/chars/pan/AB/2"},
      {mover | 0x784, "pan C 04", "pan/C/2 04", "/chars/pan/C/2 04"},
      {tone | 0x004, "tone hit", "/tone/hit", "/tone/hit"},
      {tone | 0x107, "tone 8#", "/tone/8#", "/tone/8#"},
      {tone | 0x009, "tone 09", "/tone//09", "/tone//09"},
      {other | 0x009, "prop half", "prop/half", "/chars/prop/half"},
      {other | 0x011, "prop 011", "prop//011", "/chars/prop//011"},
      {chars, "chars", "", "/chars"},
  };
  // The relative text of `chars` is empty because the context is already inside that folder.
  for (const Case& c : cases) {
    EXPECT_EQ(text(c.code, kCellTextDisplay), c.display) << std::hex << c.code;
    EXPECT_EQ(text(c.code, kCellTextRelative), c.relative) << std::hex << c.code;
    EXPECT_EQ(text(c.code, kCellTextRooted), c.rooted) << std::hex << c.code;
  }
  uint8_t pair[2] = {};
  cell_text_format(&context, walk, 0, nullptr, pair);
  EXPECT_EQ(pair[0], 'P');
  // An id that belongs to no object gives '?' as its kind.
  cell_text_format(&context, 0x80F00000u, 0, nullptr, pair);
  EXPECT_EQ(pair[0], '?');
}

TEST_F(CellTexts, InvalidAndRemapCodes) {
  uint32_t table[64] = {};
  // The top byte of a remap code is the table index, so 0x02000000 leads to this entry and
  // 0x03000000 to one left empty.
  table[2] = mover;
  EXPECT_EQ(text(0x00000005u, kCellTextDisplay), "<?\?\?>");
  EXPECT_EQ(text(0x00000005u, kCellTextRelative), "");
  EXPECT_EQ(text(0x02000000u, kCellTextDisplay), "<?\?\?>") << "a remap code without a table";
  EXPECT_EQ(text(0x02000000u, kCellTextRelative), "");
  EXPECT_EQ(text(0x03000000u, kCellTextRelative, table), "<?\?\?>") << "an empty entry";
  // Keys C and C with in-between mode 3 need the remap form.
  uint32_t code = 0x02000000u | cell_key_pair_encode(0x22, 3, 0);
  EXPECT_EQ(text(code, kCellTextRelative, table), "pan/C/23");
  // The display form leaves the in-between mode out when both keys are the same, but shows it for
  // a pair such as AB below.
  EXPECT_EQ(text(code, kCellTextDisplay, table), "pan C");
  code = 0x02000000u | cell_key_pair_encode(0x01, 1, 0);
  EXPECT_EQ(text(code, kCellTextRelative, table), "pan/AB/12");
  EXPECT_EQ(text(code, kCellTextDisplay, table), "pan AB12");
}

// A key pair is a byte with one key in each half, counted from A = 0, so 0x01 is AB and 0x22 is a
// single C. The id form has bits 8 to 11 for sixteen pairs and one bit, 0x80, for mode 2;
// 0x80000000 in the result says that the pair fitted. Otherwise the pair goes to bit 10 and up and
// the mode to bits 7 to 9, which is the layout of the remap form.
TEST_F(CellTexts, KeyPairs) {
  for (uint32_t s = 0; s < 16; ++s) {
    uint32_t code = 0x80000000u | (s << 8);
    uint8_t pair = cell_key_pair(code);
    EXPECT_EQ(cell_key_pair_encode(pair, 0, 0), code) << s;
    EXPECT_EQ(cell_key_is_single(code) == STATUS_OK, (pair >> 4) == (pair & 15)) << s;
  }
  EXPECT_EQ(cell_key_pair_encode(0x01, 2, 0), 0x80000080u);
  EXPECT_EQ(cell_key_pair_encode(0x01, 1, 0), (0x01u << 10) | (1u << 7));
  EXPECT_EQ(cell_key_pair_encode(0x4F, 0, 0), 0x4Fu << 10) << "keys beyond D";
  // Mode 9 is capped at 7, the highest value of its three bits; masking it would have given 1.
  EXPECT_EQ(cell_key_pair_encode(0x01, 9, 1), (0x01u << 10) | (7u << 7));
  EXPECT_EQ(cell_key_pair(0x01000000u | (0x5Au << 10)), 0x5A);
  EXPECT_EQ(cell_key_is_single(0x01000000u | (0x55u << 10)), STATUS_OK);
  EXPECT_EQ(cell_key_is_single(0x01000000u | (0x56u << 10)), STATUS_NONE);
}

// layer_letter_name appends to what the buffer already holds, with a blank between unless the text
// is empty or ends in one. The second call therefore continues the "1A" that the first one left.
TEST_F(CellTexts, LevelGroupNames) {
  char text[500] = "";
  layer_letter_name(scene, 0x1A, text);
  EXPECT_STREQ(text, "1A");
  layer_letter_name(scene, 3, text);
  EXPECT_STREQ(text, "1A Sky");
  std::strcpy(text, "x ");
  layer_letter_name(scene, 0, text);
  EXPECT_STREQ(text, "x All");
  // 498 characters and the terminator leave a single free byte of the 500, so the name is left out
  // whole instead of being cut.
  std::string full(498, 'y');
  std::strcpy(text, full.c_str());
  layer_letter_name(scene, 3, text);
  EXPECT_EQ(std::string(text), full) << "nothing that would not fit";
  EXPECT_EQ(layer_letter_parse(scene, "sky"), 3u);
  EXPECT_EQ(layer_letter_parse(scene, "All"), 0u);
  EXPECT_EQ(layer_letter_parse(scene, "1a"), 0x1Au);
  // 0 is the result for All as well as for a text that names no group, so the number alone does
  // not tell them apart.
  EXPECT_EQ(layer_letter_parse(scene, "FF"), 0u);
  EXPECT_EQ(layer_letter_parse(scene, "nope"), 0u);
  EXPECT_EQ(layer_letter_parse(scene, ""), 0u);
}

// Letters are read in either case and the plus sign may be left out: "walk/b" gives 0x100, the
// same as +B. An unreadable part refuses the whole text even when its object exists. A folder by
// itself is no cell and gives kCellNotEffect, unlike a missing name, which gives kCellNotFound.
TEST_F(CellTexts, ParsingCells) {
  struct Case {
    const char* text;
    uint32_t code;
  };
  const Case cases[] = {
      {"", 0},
      {"walk", walk},
      {"walk/+BR", walk | 0x900},
      {"walk/b", walk | 0x100},
      {"walk/-d", walk | 0x700},
      {"walk/N 5//7", walk | 0x400 | 0x80 | 7},
      {"walk/+Q", kCellNotFound},
      {"walk/+B 9", kCellNotFound},
      {"walk//1000", kCellNotFound},
      {"walk//zz", kCellNotFound},
      {"/sky/+C Sky", sky | 0x203},
      {"pan/A-B", mover},
      {"pan/BA/2", mover | 0x180},
      {"pan/C", mover | 0x700},
      {"pan//12", mover | 0x12},
      {"pan/", mover},
      {"pan/x", kCellNotFound},
      {"pan/A/9", kCellNotFound},
      {"/tone/hit", tone | 4},
      {"/tone/8#", tone | (8 + 255)},
      {"/tone/8#/nothing", kCellNotFound},
      {"/tone/70000", kCellNotFound},
      {"prop/half", other | 9},
      {"/chars", kCellNotEffect},
      {"missing", kCellNotFound},
      {"//Fade", 0x4000FF00u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cell_text_parse(&context, c.text, nullptr), c.code) << c.text;
  }
  // A sound start beyond the id form needs the column's remap table; without one the plain id.
  EXPECT_EQ(cell_text_parse(&context, "/tone/4000#", nullptr), tone);
  // 255 + 4000 = 4255 is more than the 4095 that 12 bits hold, so the start moves to the 16 bits
  // above the lowest byte and the object is named through the column's table.
  uint32_t code = cell_text_parse(&context, "/tone/4000#", column);
  ASSERT_TRUE(cell_is_remap(code));
  EXPECT_EQ(column_resolve_code(column, code), tone);
  EXPECT_EQ((code >> 8) & 0xFFFF, 4000u);
  // "///" puts an id-form code into the remap form first.
  code = cell_text_parse(&context, "walk/+B///40", column);
  ASSERT_TRUE(cell_is_remap(code));
  // The +B gives 0x100 and the number after the slashes, read as hex, adds 0x40.
  EXPECT_EQ(code & 0xFFFFFF, 0x140u);
}

// Texts are written with one remap table and parsed into another, that of the column. The indexes
// may differ, so a remap code is compared by the object it leads to and by its low 24 bits; the
// other codes must come back bit for bit.
TEST_F(CellTexts, FormatThenParseGivesTheCodeBack) {
  const uint32_t remap_mover = 0x01000000u | cell_key_pair_encode(0x22, 3, 0) | 3;
  const uint32_t remap_keys = 0x01000000u | cell_key_pair_encode(0x4E, 5, 0);
  const uint32_t remap_sound = 0x02000000u | (4000u << 8) | 4;
  uint32_t table[64] = {};
  table[1] = mover;
  table[2] = tone;
  const uint32_t codes[] = {
      0x4000FF00u, 0x400000FFu, 0x40802020u, 0x40030080u, 0x40058000u, 0x4E001020u,
      0x5A00FF00u, 0x59800102u, 0x5F000001u, 0x5F000702u, 0x5F000A02u, 0x5F000B03u,
      0x5F000004u, 0x5F000304u, 0x5F000205u, 0x5F000105u, 0x5F000006u, 0x5F000007u,
      0x5F000008u, 0x5F000809u, 0x5F03120Cu, walk, walk | 0x918 | 3, walk | 0xF00 | 0xF8,
      sky | 0x203, sky | 0x803, sky | 0x005, sky | 0x805, mover, mover | 0x080, mover | 0x783, mover | 0xF05,
      tone, tone | 4, tone | 0x107, tone | 0x009, other | 0x009, other | 0x011,
      remap_mover, remap_keys, remap_sound,
  };
  for (int type : {kCellTextRooted, kCellTextRelative, kCellTextNoGroup}) {
    for (uint32_t code : codes) {
      // This type leaves the group out of the text, so an effect with a group cannot come back.
      // The mask spares 0x800000, which is the /2 mark and is still written.
      if (type == kCellTextNoGroup && cell_is_effect(code) && (code & 0x7F0000)) continue;
      std::string written = text(code, type, table);
      ExposureColumn* target = column;
      column_remap_compact(target, 0);
      uint32_t back = cell_text_parse(&context, written.c_str(), target);
      if (cell_is_remap(code)) {
        ASSERT_TRUE(cell_is_remap(back)) << written;
        EXPECT_EQ(column_resolve_code(target, back), table[cell_remap_index(code)]) << written;
        EXPECT_EQ(back & 0xFFFFFF, code & 0xFFFFFF) << written;
      } else {
        EXPECT_EQ(back, code) << std::hex << code << " written as " << written;
      }
    }
  }
}

TEST_F(CellTexts, EveryPrefixOfATextIsReadWithinItsBytes) {
  // Each prefix lives in a heap block of exactly its size, so a read past the text is caught.
  const char* texts[] = {"//Fade 25%-50%/2 Back Drop", "//Finefocus/8 Sky", "//Invert AG",
                         "//!120C", "walk/+BR 12//3", "pan/A-B/23 Sky", "/tone/4000#/hit",
                         "walk/+B///40", "prop//011", "/chars/walk"};
  for (const char* text : texts) {
    const size_t length = std::strlen(text);
    // Goes up to and including the full length; the one extra byte of the block is for the
    // terminator.
    for (size_t n = 0; n <= length; ++n) {
      std::unique_ptr<char[]> copy(new char[n + 1]);
      std::memcpy(copy.get(), text, n);
      copy[n] = 0;
      uint32_t code = cell_text_parse(&context, copy.get(), column);
      // A broken-off text may be read or refused, but a small number that is neither a refusal
      // value nor a cell code must not get out.
      EXPECT_TRUE(code == 0 || code == kCellNotEffect || code == kCellNotFound || code >= 256)
          << copy.get();
    }
  }
}

// Translation finds objects by name, not by id: what was chars/walk in the source becomes
// set/walk, as each is reached from the folder given for its side. Effects need no object and pass
// unchanged. Entries keep their lengths even when their object is missing, so the cells after them
// stay at their frames.
TEST_F(CellTexts, ClipboardTranslatesIntoAnotherScene) {
  fill(column, {{2, walk | 0x100}, {3, 0x4000FF00u}, {1, tone}, {2, sky}});
  ColumnCursor cursor;
  column_cursor_init(&cursor, column, 0);
  clipboard_fill(scene, &cursor, 8);
  // Replaces the key that the fill took over, making `chars` the folder that the copied paths
  // start from.
  scene->clipboard.source_key = chars;
  XsheetRecord* other_sheet = xsheet_new(nullptr, nullptr, nullptr, 1);
  ASSERT_NE(other_sheet, nullptr);
  SceneRecord* target = other_sheet->scene;
  PathContext root = path_context_root(target);
  AttributeRecord* dir = object_create_at_path("set", &root, 'D', 0);
  AttributeRecord* head = object_create_at_path("set/walk", &root, 'P', 0);
  AttributeRecord* sound = object_create_at_path("tone", &root, 'S', 0);
  ASSERT_NE(head, nullptr);
  clipboard_translate(target, dir->size, other_sheet->levels->column);
  const CellClipboard& clip = target->clipboard;
  ASSERT_EQ(clip.entry_count, 4u);
  EXPECT_EQ(clip.frame_count, 8u);
  EXPECT_EQ(clip.source_key, dir->size);
  // The head record of an object carries its id in `size`, which is why that field is compared
  // with codes here; the low bits 0x100 are carried over.
  EXPECT_EQ(clip.table[0].stored, head->size | 0x100);
  EXPECT_EQ(clip.table[0].length, 2u);
  EXPECT_EQ(clip.table[1].stored, 0x4000FF00u);
  // The sound is found at the target's root; the sky is missing there and becomes empty.
  EXPECT_EQ(clip.table[2].stored, sound->size);
  EXPECT_EQ(clip.table[3].stored, 0u);
  EXPECT_EQ(clip.table[3].length, 2u);
  // The clipboard's own scene is not a target.
  clipboard_translate(scene, 0, column);
  EXPECT_EQ(scene->clipboard.entry_count, 4u);
  // The translated entries are held by `target`, so they are given up before that scene is
  // released.
  clipboard_clear(target);
  scene_release(target);
}

}  // namespace
