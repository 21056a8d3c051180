// Level template files and checks: a saved template loads back byte for byte at the head of the
// movie's chain, files that are not templates (or announce more than a template can hold) are
// refused before anything is allocated, the apply check keeps names and entries inside the
// record, and a level is disconnected from its template once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "capture/level_template_file.h"
#include "files/file_requests.h"
#include "foundation/byte_order.h"
#include "scene/attribute_chain.h"
#include "scene/movie_record.h"
#include "scene/scene_record.h"
#include "tests/support/log_capture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A template record: name, count, entries (kind bytes given, the rest patterned), texts.
Bytes template_record(const std::string& name, const std::vector<uint8_t>& kinds,
                      const std::vector<std::string>& texts) {
  // Each entry is filled with its own number, 1 for the first and 2 for the second, so entries
  // that are swapped or shifted show up in a byte comparison.
  Bytes b(name.begin(), name.end());
  b.push_back(0);
  b.push_back(uint8_t(kinds.size()));
  for (size_t i = 0; i < kinds.size(); ++i) {
    Bytes e(kTemplateEntrySize, uint8_t(i + 1));
    e[0] = kinds[i];
    b.insert(b.end(), e.begin(), e.end());
  }
  for (const auto& t : texts) {
    b.insert(b.end(), t.begin(), t.end());
    b.push_back(0);
  }
  return b;
}

TEST(LevelTemplateCheck, EntriesAndAnnouncedNamesMustLieInsideTheRecord) {
  // Bit 0x4 of a kind byte announces a column name and 0x8 a level name. 0x0C therefore needs two
  // texts, 0x01 none and 0x08 one, which makes the three given here.
  const Bytes good = template_record("walk", {0x0C, 0x01, 0x08}, {"col", "lev", "other"});
  // The name and its zero are 5 bytes, so the record ends just where the count should be.
  Bytes no_count(good.begin(), good.begin() + 5);
  // The count says three entries, which end at byte 6 + 96 = 102, but the record stops after two,
  // at byte 70.
  Bytes cut_entries(good.begin(), good.begin() + 6 + 2 * 32);
  Bytes unterminated = good;
  unterminated.pop_back();
  const Bytes missing_text = template_record("walk", {0x0C}, {"col"});
  struct Case {
    const char* what;
    Bytes record;
    int32_t entry;
    Status status;
  };
  // An entry number of -1 checks the whole template. A number past the last entry gives
  // STATUS_FAILED because the record itself is in order; STATUS_DAMAGED is for records whose
  // contents do not fit their size.
  const Case cases[] = {
      {"whole template", good, -1, STATUS_OK},
      {"entry 2 of 3", good, 2, STATUS_OK},
      {"entry 3 of 3", good, 3, STATUS_FAILED},
      {"name without room for the count", no_count, -1, STATUS_DAMAGED},
      {"name running to the end", Bytes{'a', 'b'}, -1, STATUS_DAMAGED},
      {"fewer bytes than the entries", cut_entries, -1, STATUS_DAMAGED},
      {"last name unterminated", unterminated, -1, STATUS_DAMAGED},
      {"a level name announced but missing", missing_text, 0, STATUS_DAMAGED},
      {"no entries", template_record("x", {}, {}), -1, STATUS_OK},
  };
  for (const Case& c : cases)
    EXPECT_EQ(level_template_check(c.record.data(), c.record.size(), c.entry), c.status) << c.what;
}

// What the caller of a template load was told.
int32_t g_template_status = -1;
void template_caller(FileRequest*, int32_t status) { g_template_status = status; }

// Each test gets a temporary folder for its files and an empty movie whose chain receives the
// loaded templates.
class LevelTemplateFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/tamlo_lvpr_XXXXXX";
    // mkdtemp replaces the X characters in the array itself, so the path is copied to folder_
    // after the call.
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
  }
  void TearDown() override {
    chain_free(&movie_.attributes, 0);
    std::system(("rm -rf " + folder_).c_str());
  }
  void request_for(FileRequest* r, const char* name) {
    file_request_init(r);
    std::snprintf(r->folder, sizeof r->folder, "%s", folder_.c_str());
    std::snprintf(r->name, sizeof r->name, "%s", name);
  }
  // A load as level_template_load_request leaves it (its record keeps the caller's callback,
  // data and the movie), completed with the selector's status.
  int32_t load(const char* name, int32_t status = 0) {
    FileRequest r;
    request_for(&r, name);
    r.done = template_caller;
    // The three slots have a fixed order: callback, callback data, movie. This helper does not
    // free the block; it goes to the load with the request.
    auto* pending = static_cast<void**>(std::malloc(3 * sizeof(void*)));
    pending[0] = reinterpret_cast<void*>(template_caller);
    pending[1] = nullptr;
    pending[2] = &movie_;
    r.data = pending;
    // No case expects -1, so a load that never calls back cannot pass for one that reported a
    // status.
    g_template_status = -1;
    level_template_load(&r, status);
    EXPECT_EQ(r.done, template_caller);
    return g_template_status;
  }
  void write(const char* name, const Bytes& b) {
    // The temporary stream is closed at the end of the statement, so the file is complete on disk
    // before a load opens it.
    std::ofstream(folder_ + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  }
  std::string folder_;
  MovieRecord movie_{};
};

TEST_F(LevelTemplateFiles, ASavedTemplateLoadsBackByteForByteAtTheHeadOfTheChain) {
  const Bytes rec = template_record("run cycle", {0x0C, 0x09}, {"A", "first", "second"});
  AttributeRecord* original = attribute_add(&movie_.attributes, uint32_t(rec.size()));
  ASSERT_NE(original, nullptr);
  // Owner '0', tag '+' and subtag 1 mark a movie attribute as a template; the loaded copy must
  // carry the same three values.
  original->owner = '0', original->tag = '+', original->subtag = 1;
  std::memcpy(attribute_data(original), rec.data(), rec.size());
  FileRequest r;
  request_for(&r, "run.lvpr");
  // The save is given the address of the template's bytes, not of the attribute record that holds
  // them.
  r.data = attribute_data(original);
  level_template_save(&r, 0);
  EXPECT_EQ(load("run.lvpr"), STATUS_OK);
  AttributeRecord* head = attribute_record(movie_.attributes);
  // The loaded template is a second record linked in front of the first, so the original stays in
  // the chain.
  ASSERT_NE(head, original);
  EXPECT_EQ(head->owner, '0');
  EXPECT_EQ(head->tag, '+');
  EXPECT_EQ(head->subtag, 1);
  ASSERT_EQ(head->size, rec.size());
  EXPECT_EQ(0, std::memcmp(attribute_data(head), rec.data(), rec.size()));
}

TEST_F(LevelTemplateFiles, FilesThatAreNoTemplatesAreRefused) {
  const Bytes rec = template_record("t", {0}, {});
  // Builds a 12-byte head, "ZEMB", a four-letter kind and a big-endian length, followed by
  // template bytes. Length and byte count are separate arguments so that a head can announce more
  // than the file holds.
  auto file = [&](const char* kind, uint32_t length, size_t bytes) {
    Bytes b = {'Z', 'E', 'M', 'B'};
    b.insert(b.end(), kind, kind + 4);
    b.resize(12);
    be32_write(b.data() + 8, length);
    b.insert(b.end(), rec.begin(), rec.begin() + std::min(bytes, rec.size()));
    return b;
  };
  write("other.lvpr", file("LVPX", uint32_t(rec.size()), rec.size()));
  // The record is 35 bytes: 2 for the name "t", 1 for the count and 32 for the entry. The head
  // announces 35 and 34 follow.
  write("short.lvpr", file("LVPR", uint32_t(rec.size()), rec.size() - 1));
  write("huge.lvpr", file("LVPR", 0xFFFFFFF0u, rec.size()));
  // Five bytes stop inside the 12-byte head, before the kind is complete.
  write("head.lvpr", Bytes{'Z', 'E', 'M', 'B', 'L'});
  struct Case {
    const char* what;
    const char* name;
    int32_t selector;
    int32_t status;
  };
  // A non-zero selector status reaches the caller unchanged. The cancelled case names a file that
  // would give 1008 if it were read, so the 10 shows that the selector's status wins.
  const Case cases[] = {
      {"missing", "none.lvpr", 0, 8},
      {"another kind", "other.lvpr", 0, 1008},
      {"data cut short", "short.lvpr", 0, 1008},
      {"length beyond any template", "huge.lvpr", 0, 1008},
      {"head cut short", "head.lvpr", 0, 1008},
      {"cancelled", "other.lvpr", 10, 10},
  };
  for (const Case& c : cases) {
    LogCapture log;
    EXPECT_EQ(load(c.name, c.selector), c.status) << c.what;
    EXPECT_EQ(movie_.attributes, 0u) << c.what << ": nothing is linked";
  }
}

TEST(LevelTemplateDisconnect, ALevelIsDisconnectedOnce) {
  ColumnEntry level{};
  auto* link = static_cast<uint8_t*>(level_attribute_add(&level, 6, '+', 2));
  ASSERT_NE(link, nullptr);
  // The six bytes are the entry number 1, the byte 0xF3 and the four letters of the name.
  std::memcpy(link, "\x01\xF3walk", 6);
  level_attribute_add(&level, 4, 'x', 1);
  EXPECT_EQ(level_template_disconnect(&level), STATUS_OK);
  EXPECT_EQ(level_attribute_find(&level, '+', 2), nullptr);
  EXPECT_NE(level_attribute_find(&level, 'x', 1), nullptr) << "other attributes stay";
  // Both bits must be set, so the masked value is compared with the mask; a plain truth test would
  // pass with one of them.
  EXPECT_EQ(level.flags & 0x100004u, 0x100004u);
  // The first call removed the link, so the second finds nothing to disconnect and reports
  // failure.
  EXPECT_EQ(level_template_disconnect(&level), STATUS_FAILED);
  // The 'x' attribute is still on the chain, and no fixture frees it for this local level.
  chain_free(&level.attributes, 0);
}

}  // namespace
