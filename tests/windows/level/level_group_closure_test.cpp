// The dependency closure of a level group on real x-sheets: a table of groups, modes, focus
// values and cells (pictures, sounds, movers, morphs and effects), each case's answer checked
// against a small Python model of the rules, and a few cases whose answer is known by hand: the
// chain through a mask level in either order, a mover that does not join through a joined
// level, a compose cell that always joins, and an x-sheet beyond the scratch buffer's 8,192
// levels.
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/handle_memory.h"
#include "scene/object_paths.h"
#include "scene/object_store.h"
#include "scene/scene_life.h"
#include "scene/scene_record.h"
#include "scene/xsheet_ops.h"
#include "tests/scene/document_fixture.h"
#include "tests/support/source_paths.h"
#include "windows/level/level_group_closure.h"

namespace {

// One cell of a case: an object of a kind ('P', 'S', 'M', 'X') with a group field, or an
// effect ('E') of a kind and sub-kind with a group field.
struct ClosureCell {
  char what;
  uint32_t kind, sub, group;
};
struct ClosureLevelCase {
  std::vector<uint32_t> groups;
  uint32_t own, mode, focus;
  std::vector<ClosureCell> cells;
};
struct ClosureCase {
  const char* name;
  uint32_t group;
  std::vector<ClosureLevelCase> levels;
};

ClosureCell pic() { return {'P', 0, 0, 0}; }
ClosureCell snd() { return {'S', 0, 0, 0}; }
ClosureCell mover(uint32_t g) { return {'M', 0, 0, g}; }
ClosureCell morph(uint32_t g) { return {'X', 0, 0, g}; }
ClosureCell fx(uint32_t kind, uint32_t g, uint32_t sub = 0) { return {'E', kind, sub, g}; }

const std::vector<ClosureCase>& closure_cases() {
  static const std::vector<ClosureCase> cases = {
      {"chain through a mask", 3,
       {{{0, 3, 5}, 0, 0, 255, {pic()}}, {{0, 9}, 5, 1, 255, {pic()}},
        {{0}, 0, 0, 255, {fx(0x5F, 9, 2)}}}},
      {"chain with the effect first", 3,
       {{{0, 9}, 0, 0, 255, {fx(0x5F, 9, 2)}}, {{0, 3, 5}, 0, 0, 255, {pic()}},
        {{0, 9}, 5, 1, 255, {pic()}}}},
      {"mask over no composing picture", 3,
       {{{0, 3, 5}, 0, 1, 255, {pic()}}, {{0}, 5, 2, 255, {pic()}}}},
      {"compose always joins", 4,
       {{{0, 4}, 0, 0, 255, {}}, {{0}, 0, 0, 255, {fx(0x5F, 0, 4)}},
        {{0}, 0, 1, 255, {fx(0x5F, 0, 8)}}, {{0}, 0, 0, 255, {fx(0x5F, 0, 9)}}}},
      {"mover only through a seed level", 2,
       {{{0, 2}, 0, 0, 255, {pic()}}, {{0, 7}, 2, 5, 255, {pic()}},
        {{0}, 0, 0, 255, {mover(7)}}, {{0}, 0, 0, 255, {mover(2)}}}},
      {"sound, audio effects and ease", 6,
       {{{0, 6}, 0, 0, 255, {snd()}}, {{0, 11}, 0, 0, 255, {fx(0x48, 6)}},
        {{0}, 0, 0, 255, {fx(0x53, 11)}}, {{0}, 0, 0, 255, {fx(0x53, 6)}},
        {{0}, 0, 0, 255, {fx(0x49, 12)}}, {{0, 12}, 0, 0, 255, {snd(), fx(0x5F, 0, 4)}},
        {{0}, 0, 0, 255, {fx(0x4A, 12)}}}},
      {"unfocus over a morph, then a quick unfocus", 8,
       {{{0, 8}, 0, 0, 255, {morph(0)}}, {{0, 20}, 0, 0, 255, {fx(0x41, 8)}},
        {{0}, 0, 0, 255, {fx(0x5F, 8, 1)}}, {{0}, 0, 0, 255, {fx(0x5F, 21, 5)}},
        {{0, 21}, 0, 0, 40, {pic()}}}},
      {"fade on pictures, ease on the fade's groups", 1,
       {{{0, 1}, 0, 3, 255, {pic()}}, {{0, 30}, 0, 0, 255, {fx(0x40, 1)}},
        {{0}, 0, 0, 255, {fx(0x53, 30)}}, {{0}, 0, 0, 255, {fx(0x53, 31)}},
        {{0}, 0, 0, 255, {fx(0x45, 31)}}}},
      {"a morph over composing pictures feeds a deformation path", 5,
       {{{0, 5}, 0, 0, 255, {pic()}}, {{0, 14}, 0, 0, 255, {morph(5)}},
        {{0}, 14, 9, 255, {pic()}}, {{0}, 5, 9, 255, {pic()}}, {{0}, 14, 0, 255, {mover(14)}}}},
      {"a group whose levels hold nothing", 2,
       {{{0, 2}, 0, 0, 255, {}}, {{0}, 0, 0, 255, {mover(2)}}, {{0}, 0, 0, 255, {fx(0x40, 2)}}}},
      {"focus map and directional focus", 10,
       {{{0, 10}, 0, 16, 255, {pic()}}, {{0, 40}, 10, 23, 255, {pic()}},
        {{0}, 0, 0, 255, {fx(0x5F, 0, 6)}}, {{0, 10}, 0, 0, 255, {}},
        {{0}, 0, 0, 255, {fx(0x41, 40)}}, {{0}, 0, 0, 255, {fx(0x5F, 40, 7)}}}},
      {"unfocus effect in the seed marks its group as focus", 12,
       {{{0, 12}, 0, 0, 255, {fx(0x41, 13), pic()}}, {{0, 13}, 0, 0, 255, {fx(0x5F, 12, 3)}},
        {{0, 13}, 0, 0, 77, {fx(0x5F, 12, 1)}}, {{0, 12}, 0, 11, 255, {pic()}},
        {{0}, 12, 11, 255, {pic()}}}},
  };
  return cases;
}

std::string case_json(const ClosureCase& c) {
  std::string j = "{\"group\":" + std::to_string(c.group) + ",\"levels\":[";
  for (size_t i = 0; i < c.levels.size(); ++i) {
    const ClosureLevelCase& l = c.levels[i];
    j += i ? ",{" : "{";
    j += "\"groups\":[";
    for (size_t k = 0; k < l.groups.size(); ++k) j += (k ? "," : "") + std::to_string(l.groups[k]);
    j += "],\"own\":" + std::to_string(l.own) + ",\"mode\":" + std::to_string(l.mode) +
         ",\"focus\":" + std::to_string(l.focus) + ",\"cells\":[";
    for (size_t k = 0; k < l.cells.size(); ++k) {
      const ClosureCell& cell = l.cells[k];
      j += k ? "," : "";
      if (cell.what == 'E') {
        j += "[\"E\"," + std::to_string(cell.kind) + "," + std::to_string(cell.sub) + "," +
             std::to_string(cell.group) + "]";
      } else {
        j += std::string("[\"") + cell.what + "\"," + std::to_string(cell.group) + "]";
      }
    }
    j += "]}";
  }
  return j + "]}";
}

// The model's answers, one line of level indices a case.
std::vector<std::string> model_answers(const std::vector<ClosureCase>& cases) {
  std::string json = "[";
  for (size_t i = 0; i < cases.size(); ++i) json += (i ? "," : "") + case_json(cases[i]);
  json += "]";
  char input[] = "/tmp/tamlo_closure_XXXXXX";
  const int fd = mkstemp(input);
  if (fd < 0) return {};
  FILE* f = fdopen(fd, "w");
  std::fputs(json.c_str(), f);
  std::fclose(f);
  const std::string command =
      "python3 '" + source_path("tests/windows/level/group_closure_model.py") + "' < " + input;
  std::vector<std::string> lines;
  if (FILE* p = popen(command.c_str(), "r")) {
    char line[4096];
    while (std::fgets(line, sizeof line, p)) {
      std::string s = line;
      while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
      lines.push_back(s);
    }
    pclose(p);
  }
  std::remove(input);
  return lines;
}

class GroupClosure : public DocumentTest {
 protected:
  // A fresh x-sheet of the case's levels and cells (one frame a cell).
  XsheetRecord* build(const ClosureCase& c) {
    XsheetRecord* x = xsheet_new(scene, ("case" + std::to_string(++serial_)).c_str(), nullptr,
                                 int32_t(c.levels.size()));
    EXPECT_NE(x, nullptr);
    ColumnEntry* level = x->levels;
    for (const ClosureLevelCase& l : c.levels) {
      for (uint32_t& w : level->groups) w = 0;
      for (uint32_t g : l.groups) level->groups[g >> 5] |= 1u << (g & 31);
      level->settings[kLevelOwnGroupByte] = uint8_t(l.own);
      level->settings[6] = uint8_t(l.mode);
      level->settings[1] = uint8_t(l.focus);
      std::vector<ExposureRun> runs;
      for (const ClosureCell& cell : l.cells) {
        uint32_t code;
        if (cell.what == 'E') code = (cell.kind << 24) | (cell.group << 16) | cell.sub;
        else code = object(cell.what) | cell.group;
        runs.push_back({1, code});
      }
      if (!runs.empty()) fill(level->column, runs);
      level = level->next;
    }
    return x;
  }

  std::string answer(XsheetRecord* x, uint32_t group) {
    std::vector<uint32_t> bits(1 + 8200 / 32, 0);
    EXPECT_EQ(level_groups_dependencies(x, group, bits.data()), STATUS_OK);
    std::string out;
    uint32_t i = 0;
    for (ColumnEntry* l = x->levels; l; l = l->next, ++i) {
      if (bits[i >> 5] & (1u << (i & 31))) out += (out.empty() ? "" : " ") + std::to_string(i);
    }
    return out;
  }

  ObjectId object(char kind) {
    for (auto& [k, id] : objects_) {
      if (k == kind) return id;
    }
    const std::string name = std::string("obj_") + kind;
    const ObjectId id = make(name.c_str(), uint8_t(kind));
    EXPECT_NE(id, 0u);
    objects_.push_back({kind, id});
    return id;
  }

  std::vector<std::pair<char, ObjectId>> objects_;
  int serial_ = 0;
};

TEST_F(GroupClosure, TheTableAgreesWithTheModel) {
  const std::vector<ClosureCase>& cases = closure_cases();
  const std::vector<std::string> expected = model_answers(cases);
  ASSERT_EQ(expected.size(), cases.size()) << "the Python model did not answer every case";
  for (size_t i = 0; i < cases.size(); ++i) {
    XsheetRecord* x = build(cases[i]);
    EXPECT_EQ(answer(x, cases[i].group), expected[i]) << cases[i].name;
  }
}

// Answers known by hand, so the model itself is held to the rules.
TEST_F(GroupClosure, KnownAnswers) {
  const std::vector<ClosureCase>& cases = closure_cases();
  const struct {
    size_t index;
    const char* answer;
  } known[] = {
      {0, "1 2"},     // the mask joins over the composing picture, then the Inverted cell
      {1, "0 2"},     // the Inverted cell comes first: it joins on the next pass
      {2, ""},        // no composing picture under the mask
      {3, "1 2"},     // compose and repeat always; render-to-file never
      {4, "1 3"},     // the mover of group 7 sees only a joined level; group 2 holds the seed
      {9, ""},        // the group's level has no cells
  };
  for (const auto& k : known) {
    XsheetRecord* x = build(cases[k.index]);
    EXPECT_EQ(answer(x, cases[k.index].group), k.answer) << cases[k.index].name;
  }
}

// Beyond 8,192 levels the marks live in a block of their own: a dependency at the far end is
// still found, and the levels between are left out.
TEST_F(GroupClosure, MoreLevelsThanTheScratchBufferHolds) {
  // The seed, an empty level, and the mask over the seed's pictures; the empty level's column
  // is then shared by as many levels again as the case needs between them.
  ClosureCase c{"long", 3,
                {{{0, 3}, 0, 0, 255, {pic()}}, {{0}, 0, 0, 255, {}}, {{0}, 3, 1, 255, {pic()}}}};
  for (uint32_t extra : {8189u, 8190u}) {
    XsheetRecord* x = build(c);
    ColumnEntry* empty = x->levels->next;
    ASSERT_NE(xsheet_add_levels(x, empty, nullptr, nullptr, empty->column, 0, extra, 0), nullptr);
    const uint32_t last = extra + 2;  // 8,192 levels in all, then 8,193
    EXPECT_EQ(answer(x, 3), std::to_string(last)) << last + 1 << " levels";
  }
}

}  // namespace
