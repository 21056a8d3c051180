// The colour commands RECOLOR, REMAP, FILTER and UNPALETTE run through compiled scripts on
// small synthetic levels (true colours, palette references of two pages with several
// strengths, transparent pixels, empty levels) against an independent numpy model.
#include <random>

#include "tests/support/numpy_models.h"
#include "tests/support/source_paths.h"
#include "tests/vector/run_fixture.h"
#include "vector/command_args.h"

namespace {

// Random but repeatable 9 by 7 levels go through one script per case, and the pixels the engine
// leaves are compared with a Python model. The model gets the same levels as JSON, together with
// the rules and palette tables the engine compiled, so the JSON helpers need a compiled program
// first. The engine runs all the cases before the model is started once for the whole batch. Short
// tests with hand-written pixels then pin down single rules. Scripts count levels from 1,
// picture() and level_pixels() from 0.
constexpr int32_t W = 9, H = 7;

// Pixel words in runs and repeated rows, drawn from a pool of every kind of word.
std::vector<uint32_t> synthetic_level(uint32_t seed) {
  // Apart from T, words from 0x01000000 up are true colours with alpha in the top byte, and
  // smaller ones are references: 0x800101 is strength 0x80, page 1, index 1. T fills two of the 16
  // places, which doubles its share.
  static const uint32_t pool[] = {
      T,          T,          0xFF112233, 0x80445566, 0x01ABCDEF, 0x010100, 0x800101, 0xFF0102,
      0x400103,   0xFF0104,   0x010105,   0x800105,   0x800007,   0xFF0000,  0xC00102, 0x7F0101,
  };
  std::mt19937 random(seed);
  std::vector<uint32_t> raw(size_t(W * H));
  for (int32_t y = 0; y < H; ++y) {
    const bool copy = y > 0 && random() % 4 == 0;
    for (int32_t x = 0; x < W; ++x) {
      uint32_t& p = raw[size_t(y * W + x)];
      if (copy) p = raw[size_t((y - 1) * W + x)];
      else if (x > 0 && random() % 3 == 0) p = raw[size_t(y * W + x - 1)];
      else p = pool[random() % std::size(pool)];
    }
  }
  return raw;
}

class ColourTest : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    scene_palette(1, {"none", "%A1", "%A2", "%B1", "%B2", "%A1B2"});
    // Index 3 and every seventh after it hold colour 0, so references to a colour of alpha 0 occur
    // too. The others vary with the index: index 1 gives 0x41010203.
    for (uint32_t i = 0; i < 256; ++i) page_one[i] = i % 7 == 3 ? 0 : (0x40 + i) << 24 | i * 0x010203;
    // An opaque entry here lets a reference's strength show directly as the alpha of the result.
    page_one[2] = 0xFF204060;
    colours.pages[1] = page_one;
    window.palette_colours = &colours;
  }

  // Stops at a null node or at one whose command id is 0; a program without commands gives null.
  // Scripts put the command under test last, after any MAPLEVEL it needs.
  ShaderNode* last_command() {
    ShaderNode* last = nullptr;
    for (ShaderNode* n = program()->first_command; n && shader_command_id(n); n = n->next) last = n;
    return last;
  }

  // A key is a list of word pairs ended by a first word of 0, so 5, 9, 0 gives [[5,9]]. A missing
  // key becomes null but an empty one [], which keeps the two apart for the model.
  static std::string key_json(const uint32_t* key) {
    if (!key) return "null";
    std::string out = "[";
    for (const uint32_t* k = key; k[0]; k += 2) {
      out += std::string(k == key ? "" : ",") + "[" + std::to_string(k[0]) + "," +
             std::to_string(k[1]) + "]";
    }
    return out + "]";
  }

  // Groups are chained through second, and their rules end with a zero word as keys do. A null g
  // gives [], a group without words an empty rule list.
  static std::string groups_json(const ShaderNode* g) {
    std::string out = "[";
    for (bool first = true; g; g = g->second, first = false) {
      std::string rules = "[";
      for (const uint32_t* r = g->words; r && r[0]; r += 2) {
        rules += std::string(r == g->words ? "" : ",") + "[" + std::to_string(r[0]) + "," +
                 std::to_string(r[1]) + "]";
      }
      out += std::string(first ? "" : ",") + "{\"key\": " + key_json(g->key) +
             ", \"rules\": " + rules + "]}";
    }
    return out + "]";
  }

  std::string tables_json() {
    const PaletteTagTable* t = program()->compile_tables[1];
    std::vector<uint32_t> tag(t->tag, t->tag + 256);
    std::string value = "[", index = "[";
    for (int l = 0; l < 26; ++l) {
      value += (l ? "," : "") + json_list(std::vector<uint32_t>(t->value[l], t->value[l] + 256));
      index += (l ? "," : "") + json_list(std::vector<uint32_t>(t->index[l], t->index[l] + 256));
    }
    return "{\"1\": {\"tag\": " + json_list(tag) + ", \"value\": " + value +
           "], \"index\": " + index + "]}}";
  }

  uint32_t page_one[256];
  ColourPageTable colours{};
};

// The model never sees the script text, so these fields must repeat by hand what it says: radius
// has to equal the number after %R.
struct Case {
  const char* kind;
  const char* script;
  bool source;          // the command names level 2 as its source
  bool empty_source;    // level 2 is not stored at all
  int32_t radius = 0;
};

TEST_F(ColourTest, CommandsMatchTheModel) {
  if (!numpy_available()) GTEST_SKIP() << "python3 with numpy is not installed";
  const Case cases[] = {
      {"recolor", "RECOLOR 1 A1B2;", false, false},
      {"recolor", "RECOLOR 1 A1#,B1* *A2;", false, false},
      {"recolor", "RECOLOR 1 (%)*A1 (B)B1A+1 A*:2;", false, false},
      {"recolor", "RECOLOR 1 2 A1B,*=;", true, false},
      {"recolor", "RECOLOR 1 2 *A1;", true, true},
      {"recolor", "RECOLOR 1 (Z)A1B2;", false, false},
      {"remap", "MAPLEVEL 2; REMAP 1 %R0 *A1;", false, false, 0},
      {"remap", "MAPLEVEL 2 (A); REMAP 1 %R2 A1B1,A2# *=;", false, false, 2},
      {"remap", "MAPLEVEL 2 (B); REMAP 1 2 %R3 (A) (%)** B1A2 *#;", true, false, 3},
      {"remap", "MAPLEVEL 1 (A); REMAP 2 1 %R150 (*) AB+1;", true, false, 150},
      {"filter", "FILTER 1 2 (A) *=;", true, false},
      {"filter", "FILTER 1 2 (*) A1B2,B1# (%)*=;", true, false},
      {"filter", "FILTER 1 2 A1:3*;", true, false},
      {"unpalette", "UNPALETTE 1;", false, false},
      {"unpalette", "UNPALETTE 1 2 (A)** (B)**;", true, false},
      {"unpalette", "UNPALETTE 1 (Z)**;", false, false},
  };
  std::string json = "{\"page_now\": 0, \"cases\": [";
  std::vector<std::vector<uint32_t>> results;
  std::string tables;
  for (size_t n = 0; n < std::size(cases); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(c.script);
    const std::vector<uint32_t> one = synthetic_level(uint32_t(n * 2 + 1));
    const std::vector<uint32_t> two = synthetic_level(uint32_t(n * 2 + 2));
    std::vector<std::pair<int, std::vector<uint32_t>>> levels{{0, one}};
    if (!c.empty_source) levels.emplace_back(1, two);
    // REMAP 2 1 writes level 2 from level 1, so target, source and the level read back all change
    // places for it.
    const bool remap_into_two = std::string(c.script).find("REMAP 2") != std::string::npos;
    const ObjectId id = picture(W, H, levels, ("case" + std::to_string(n)).c_str());
    ASSERT_EQ(compile(c.script), STATUS_OK);
    ASSERT_EQ(shader_run(&window), STATUS_OK);
    if (tables.empty()) tables = tables_json();
    const CommandArgs args = command_args(last_command()->second);
    // For UNPALETTE the groups are read from the node chain itself. The model gets groups as the
    // engine parsed them, so these cases check how rules are applied, not how they are parsed.
    const ShaderNode* translator =
        std::string(c.kind) == "unpalette" ? last_command()->second->second : args.translator;
    // A level that is not stored counts as fully transparent, so the model gets a level of T words
    // instead.
    const std::vector<uint32_t> stored_two = c.empty_source ? std::vector<uint32_t>(W * H, T) : two;
    const std::vector<uint32_t>& target = remap_into_two ? stored_two : one;
    const std::vector<uint32_t>& source = remap_into_two ? one : stored_two;
    json += std::string(n ? "," : "") + "{\"kind\": \"" + c.kind + "\", \"w\": " +
            std::to_string(W) + ", \"h\": " + std::to_string(H) +
            ", \"target\": " + json_list(target) +
            ", \"source\": " + (c.source ? json_list(source) : std::string("null")) +
            ", \"groups\": " + groups_json(translator) + ", \"key\": " + key_json(args.key) +
            ", \"radius\": " + std::to_string(c.radius) +
            ", \"colours\": {\"1\": " + json_list(std::vector<uint32_t>(page_one, page_one + 256)) + "}";
    if (std::string(c.kind) == "remap") {
      std::vector<uint32_t> flags, map_colours;
      // The map is copied before the next case can change it. Since the model starts from the
      // engine's own map, REMAP is checked here apart from how MAPLEVEL fills that map.
      for (int32_t i = 0; i < W * H; ++i) {
        flags.push_back(cell(i % W, i / W).flags);
        map_colours.push_back(cell(i % W, i / W).colour);
      }
      json += ", \"map_flags\": " + json_list(flags) + ", \"map_colours\": " + json_list(map_colours);
    }
    json += "}";
    results.push_back(level_pixels(id, remap_into_two ? 1 : 0, W, H));
  }
  json += "], \"tables\": " + tables + "}";
  const ModelResults model =
      run_numpy_models(source_path("tests/vector/colour_model.py"), json);
  for (size_t n = 0; n < std::size(cases); ++n) {
    SCOPED_TRACE(cases[n].script);
    const auto found = model.find("case " + std::to_string(n) + " pixels");
    ASSERT_NE(found, model.end());
    ASSERT_EQ(found->second.size(), results[n].size());
    for (size_t k = 0; k < results[n].size(); ++k) {
      EXPECT_EQ(results[n][k], uint32_t(found->second[k])) << "pixel " << k;
    }
  }
}

// The alpha becomes the strength and the colour itself is dropped: 0x80445566 turns into 0x800101,
// which is strength 0x80 on page 1, index 1, the entry tagged %A1.
TEST_F(ColourTest, TrueColourThroughALetterRuleBecomesAReferenceOfItsAlpha) {
  const ObjectId id = picture(2, 1, {{0, {0x80445566, 0xFF000001}}});
  ASSERT_EQ(compile("RECOLOR 1 *A1:1;"), STATUS_OK);
  ASSERT_EQ(shader_run(&window), STATUS_OK);
  EXPECT_EQ(level_pixels(id, 0, 2, 1), (std::vector<uint32_t>{0x800101, 0xFF0101}));
}

TEST_F(ColourTest, UnpaletteGivesThePaletteColourAtFullStrength) {
  // The last word is 0x010103: strength 1, page 1, index 3, where SetUp stores colour 0 because 3
  // % 7 is 3.
  const ObjectId id = picture(3, 1, {{0, {0xFF0102, 0x7F0102, 0x000103 | 0x10000}}});
  ASSERT_EQ(compile("UNPALETTE 1;"), STATUS_OK);
  ASSERT_EQ(shader_run(&window), STATUS_OK);
  // Full strength: the colour itself; half strength halves the alpha; a colour of alpha 0
  // stays transparent rather than becoming a word below the pixel range.
  EXPECT_EQ(level_pixels(id, 0, 3, 1), (std::vector<uint32_t>{0xFF204060, 0x7F204060, T}));
}

// Both source pixels are the same reference, so only the target differs: the visible pixel moves
// to index 2, tagged %A2, while the transparent one stays T.
TEST_F(ColourTest, FilterOfATransparentTargetGivenAnIndexStaysTransparent) {
  const ObjectId id = picture(2, 1, {{0, {T, 0xFF0101}}, {1, {0xFF0101, 0xFF0101}}});
  ASSERT_EQ(compile("FILTER 1 2 *A2;"), STATUS_OK);
  ASSERT_EQ(shader_run(&window), STATUS_OK);
  EXPECT_EQ(level_pixels(id, 0, 2, 1), (std::vector<uint32_t>{T, 0xFF0102}));
}

TEST_F(ColourTest, Failures) {
  picture(2, 1, {{0, {T, T}}});
  // Both scripts compile, so a missing map is found only when the script runs. The row without
  // MAPLEVEL comes first, before this test has made a map; the second shows that REMAP with a key
  // and no rules is accepted.
  struct Failure {
    const char* script;
    Status status;
    const char* text;
  } failures[] = {
      {"REMAP 1 *A1;", STATUS_DENIED, "undefined map"},
      {"MAPLEVEL 1; REMAP 1 (A);", STATUS_OK, nullptr},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.script);
    ASSERT_EQ(compile(f.script), STATUS_OK);
    EXPECT_EQ(shader_run(&window), f.status);
    if (f.text) {
      EXPECT_STREQ(program()->error_text, f.text);
    }
  }
}

}  // namespace
