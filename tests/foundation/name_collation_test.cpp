/*
 * Tests the ordering of names and what is built on it: sort keys, the sorted linked list with its
 * search and reversal, and the shortening of text into file names. The fixture starts the handle
 * memory, then sets up the main charmap and finishes its order before each test; the last test
 * goes without this, in a process of its own. The direct comparison serves as the yardstick for
 * the sort keys, while its own results are pinned by a table.
 */
#include "foundation/name_collation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/charmap.h"
#include "foundation/handle_memory.h"
#include "tests/support/fresh_process.h"

namespace {
class NameCollation : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(init_mem(), STATUS_OK);
    charmap_init(charmap_main());
    charmap_finish_order(charmap_main());
  }
  void TearDown() override { exit_mem(); }
};

// Each name is followed by a space, the last one too, so the expected strings end in a space.
std::string listed(NameNode* head) {
  std::string out;
  for (NameNode* n = head; n; n = n->next) out += std::string(n->name) + " ";
  return out;
}

// Every node's back links agree with the forward links.
void expect_consistent(NameNode** head) {
  // A node's link holds the address of the pointer that leads to it: the head variable for the
  // first node, the previous node's next field for the others. The walk carries that address
  // along, so a link left stale by an insertion or a reversal shows up at its node.
  NameNode* previous = nullptr;
  NameNode** link = head;
  for (NameNode* n = *head; n; n = n->next) {
    EXPECT_EQ(n->previous, previous) << n->name;
    EXPECT_EQ(n->link, link) << n->name;
    EXPECT_EQ(*n->link, n) << n->name;
    previous = n;
    link = &n->next;
  }
}
}  // namespace

// A sort key's byte order agrees with name_compare's natural order on every pair of a set of
// names built to meet its rules: numbers with and without leading zeros, dots, case, escapes,
// bytes above 0x7F, names that are prefixes of others.
int key_order(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  // Keys compare byte by byte over the shorter length; if they agree there, the shorter key comes
  // first, and only keys of the same length and bytes are equal.
  const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  if (c != 0) return c < 0 ? kNameBefore : kNameAfter;
  if (a.size() == b.size()) return kNameEqual;
  return a.size() < b.size() ? kNameBefore : kNameAfter;
}

TEST_F(NameCollation, SortKeysOrderAsTheNaturalCompare) {
  std::vector<std::string> names = {"take9", "take10", "take10a", "take1", "take01", "take001", "take",
                                    "picture.tga", "picture1.tga", "picture01.tga", "a0", "a00", "a",
                                    "a.1", "a1", "a-1", "a 1", "A1", "a0b", "a00b", "ab", "0", "00", "",
                                    ".", "..", "9.9", "10.0", "caf\\'e", "cafe", "cafg", "x\xe9",
                                    "\xff", "z", "Z", "take2b3", "take2b03", "take02b3", "1_2", "12"};
  // Random names over an alphabet that meets every rule, in both cases.
  const char alphabet[] = {'a', 'B', 'b', '.', '0', '0', '1', '9', '-', ' ', '_', char(0xE9)};
  // A fixed seed gives the same names on each run, so a failure can be repeated. The unsigned
  // arithmetic wraps around by definition.
  uint32_t seed = 12345;
  for (int i = 0; i < 400; ++i) {
    std::string name;
    seed = seed * 1103515245 + 12345;
    // Lengths run from 0 to 8, so empty names turn up as well. The upper half of the seed is used
    // because the low bits of such a generator repeat after short periods.
    const int length = int(seed >> 16) % 9;
    for (int k = 0; k < length; ++k) {
      seed = seed * 1103515245 + 12345;
      name += alphabet[(seed >> 16) % sizeof alphabet];
    }
    names.push_back(name);
  }
  // Keys are built anew for each set of flags and are compared only with keys made under the same
  // flags.
  for (uint32_t flags : {kNameNatural, kNameNatural | kNameCaseSensitive}) {
    ASSERT_TRUE(name_sort_keys_exist(flags));
    std::vector<std::vector<uint8_t>> keys;
    for (const std::string& n : names) {
      std::vector<uint8_t> key(600);
      const uint32_t length = name_sort_key(n.c_str(), flags, key.data(), uint32_t(key.size()));
      ASSERT_GT(length, 0u) << n;
      // Cut to the length returned, or the unused zero bytes would take part and every key would
      // be 600 bytes long.
      key.resize(length);
      keys.push_back(key);
    }
    // 40 written and 400 random names make 440, so 193,600 ordered pairs: both directions of each
    // pair, and each name against itself.
    for (size_t i = 0; i < names.size(); ++i)
      for (size_t k = 0; k < names.size(); ++k)
        ASSERT_EQ(key_order(keys[i], keys[k]), name_compare(names[i].c_str(), names[k].c_str(), flags))
            << '"' << names[i] << "\" and \"" << names[k] << "\" flags " << flags;
  }
}

TEST_F(NameCollation, NamesWithoutASortKeyAreTold) {
  uint8_t key[600];
  // An escape standing for a digit takes part in numbers differently; a key that does not fit.
  EXPECT_EQ(name_sort_key("take\\'1", kNameNatural, key, sizeof key), 0u);
  // The result 0 stands for no key, so a caller must be ready to use the direct comparison. Five
  // bytes are too few for this name, while the full buffer is enough.
  EXPECT_EQ(name_sort_key("take123", kNameNatural, key, 5), 0u);
  EXPECT_GT(name_sort_key("take123", kNameNatural, key, sizeof key), 0u);
}

TEST_F(NameCollation, CompareTable) {
  // With natural order, equal numbers fall back on their zeros: take1 comes before take01. Without
  // it, characters are compared one at a time, so take01 comes first because '0' ranks below '1'.
  // The twenty-digit number is too large for a signed 64-bit integer and must still rank above 9.
  // A lone backslash at the end counts for nothing.
  struct Case {
    const char *a, *b;
    uint32_t flags;
    int result;
  } cases[] = {
      {"take9", "take10", kNameNatural, kNameBefore},
      {"take10", "take9", kNameNatural, kNameAfter},
      {"take10", "take10a", kNameNatural, kNameBefore},
      {"picture.tga", "picture1.tga", kNameNatural, kNameBefore},
      {"picture1.tga", "picture.tga", kNameNatural, kNameAfter},
      {"take1", "take01", kNameNatural, kNameBefore},
      {"take01", "take001", kNameNatural, kNameBefore},
      {"take001", "take1", kNameNatural, kNameAfter},
      {"take007b", "take7a", kNameNatural, kNameAfter},  // letters decide before zeros
      {"take01", "take1", 0, kNameBefore},
      {"take9", "take10", 0, kNameAfter},
      {"Alpha", "alpha", 0, kNameEqual},
      {"Alpha", "alpha", kNameCaseSensitive, kNameBefore},
      {"caf\\'e", "cafe", 0, kNameEqual},
      {"caf\\'e", "cafe", kNameRaw, kNameAfter},  // the backslash ranks above E
      {"a\\nb", "anb", 0, kNameEqual},
      {"abc", "ab", 0, kNameAfter},
      {"ab", "abc", kNameNatural, kNameBefore},
      {"", "", 0, kNameEqual},
      {"x2", "x", kNameNatural, kNameAfter},
      {"x", "x2", kNameNatural, kNameBefore},
      {"a.b", "a-b", 0, kNameBefore},  // '.' ranks lowest
      {"12345678901234567890", "9", kNameNatural, kNameAfter},
      {"ab\\", "ab", 0, kNameEqual},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(name_compare(c.a, c.b, c.flags), c.result)
        << c.a << " vs " << c.b << " flags " << c.flags;
  }
}

TEST_F(NameCollation, SortedListInsertFindReverse) {
  const char* names[] = {"take10", "take9", "take1", "Take2", "take001", "take01", "alpha"};
  std::vector<NameNode> nodes(7);
  NameNode* head = nullptr;
  for (int i = 0; i < 7; ++i) {
    // The names arrive out of order, so insertions at the front, in the middle and at the end all
    // occur.
    nodes[i] = NameNode{nullptr, nullptr, nullptr, nullptr, names[i]};
    ASSERT_EQ(name_list_insert(&nodes[i], &head, nullptr, kNameNatural), STATUS_OK);
  }
  EXPECT_EQ(listed(head), "alpha take1 take01 take001 Take2 take9 take10 ");
  expect_consistent(&head);

  // It differs from take9 only in case, which these flags ignore, so it is refused and the list
  // must stay as it was.
  NameNode dup{nullptr, nullptr, nullptr, nullptr, "TAKE9"};
  EXPECT_EQ(name_list_insert(&dup, &head, nullptr, kNameNatural), STATUS_NAME_PRESENT);
  EXPECT_EQ(listed(head), "alpha take1 take01 take001 Take2 take9 take10 ");

  // The second field is the node to start from. Here it is take10, the last in the list, so the
  // search has to go backwards to reach Take2; the insertion point is then the node before it,
  // take001.
  NameSearch search{&head, &nodes[0], nullptr, "take2", kNameNatural};
  EXPECT_EQ(name_list_find(&search), &nodes[3]);
  EXPECT_EQ(search.insertion, &nodes[4]);
  search = NameSearch{&head, &nodes[1], nullptr, "aardvark", kNameNatural};
  EXPECT_EQ(name_list_find(&search), nullptr);
  // A null insertion point means the name belongs at the head, before all the others.
  EXPECT_EQ(search.insertion, nullptr);
  search = NameSearch{&head, nullptr, nullptr, "take5", kNameNatural};
  EXPECT_EQ(name_list_find(&search), nullptr);
  // take5 belongs between Take2 and take9, so the point is Take2; for zulu below it is the last
  // node, take10.
  EXPECT_EQ(search.insertion, &nodes[3]);
  search = NameSearch{&head, nullptr, nullptr, "zulu", kNameNatural};
  EXPECT_EQ(name_list_find(&search), nullptr);
  EXPECT_EQ(search.insertion, &nodes[0]);

  name_list_reverse(&head);
  EXPECT_EQ(listed(head), "take10 take9 Take2 take001 take01 take1 alpha ");
  expect_consistent(&head);
}

// With kNameRaw a second "b" is accepted where the natural flags above refuse an equal name. It
// goes in front of the first one, giving b, c, a by variable.
TEST_F(NameCollation, DuplicatesWithRawFlagGoBeforeTheEqualOne) {
  NameNode a{nullptr, nullptr, nullptr, nullptr, "b"};
  NameNode b{nullptr, nullptr, nullptr, nullptr, "a"};
  NameNode c{nullptr, nullptr, nullptr, nullptr, "b"};
  NameNode* head = nullptr;
  ASSERT_EQ(name_list_insert(&a, &head, nullptr, kNameRaw), STATUS_OK);
  ASSERT_EQ(name_list_insert(&b, &head, nullptr, kNameRaw), STATUS_OK);
  ASSERT_EQ(name_list_insert(&c, &head, nullptr, kNameRaw), STATUS_OK);
  EXPECT_EQ(head, &b);
  EXPECT_EQ(b.next, &c);
  EXPECT_EQ(c.next, &a);
  expect_consistent(&head);
}

TEST_F(NameCollation, HintMakesSortedInputLinear) {
  std::vector<std::string> names;
  for (int i = 0; i < 200; ++i) names.push_back("frame" + std::to_string(i));
  // Both vectors have their full size before any address is taken: the list keeps pointers to the
  // nodes, and the nodes point into the strings, so a later growth would leave them dangling.
  std::vector<NameNode> nodes(names.size());
  NameNode* head = nullptr;
  NameNode* hint = nullptr;
  for (size_t i = 0; i < names.size(); ++i) {
    nodes[i] = NameNode{nullptr, nullptr, nullptr, nullptr, names[i].c_str()};
    ASSERT_EQ(name_list_insert(&nodes[i], &head, &hint, kNameNatural), STATUS_OK);
    // After each insertion the hint is the new node, so the next name, which sorts right behind
    // it, can be placed from there without walking the list from the head. Numeric order matters
    // here, since frame10 has to follow frame9.
    EXPECT_EQ(hint, &nodes[i]);
  }
  size_t i = 0;
  for (NameNode* n = head; n; n = n->next, ++i) EXPECT_EQ(n, &nodes[i]);
  EXPECT_EQ(i, names.size());
  expect_consistent(&head);
}

TEST_F(NameCollation, ReverseOfOneNode) {
  NameNode a{nullptr, nullptr, nullptr, nullptr, "only"};
  NameNode* head = nullptr;
  ASSERT_EQ(name_list_insert(&a, &head, nullptr, 0), STATUS_OK);
  name_list_reverse(&head);
  EXPECT_EQ(head, &a);
  // The only node is first before and after, so its link must still lead back to the caller's head
  // variable.
  EXPECT_EQ(a.link, &head);
  EXPECT_EQ(a.next, nullptr);
  EXPECT_EQ(a.previous, nullptr);
  NameNode* empty = nullptr;
  name_list_reverse(&empty);
  EXPECT_EQ(empty, nullptr);
}

TEST_F(NameCollation, FileNameSafeText) {
  // The capacity includes the terminator, so 10 leaves nine characters. Shortening keeps the
  // digits and gives up letters around them: verylongname0001 becomes veryl plus 0001. In
  // abcdef12xyz with room for seven, abcd, 12 and x remain. When the digits alone exceed the room,
  // as in ab123456789xyz with five places, the first five digits are kept. Without the shorten
  // flag the text is simply cut off, and an escape such as \n turns into a single underscore.
  struct Case {
    const char* name;
    uint32_t capacity, flags;
    const char* result;
  } cases[] = {
      {"my scene: 2", 64, 0, "my_scene__2"},
      {"my scene: 2", 64, kFileNameLabel, "my scene: 2"},
      {"a/b.c\"d#e$f%g&h'i<j>k?l\\\\m|n~o*p+q,r;s=t", 64, kFileNameLabel,
       "a/b.c_d_e_f_g_h_i_j_k_l_m_n_o*p+q,r;s=t"},
      {"../etc", 64, 0, "___etc"},
      {"line\\nbreak\\ttab", 64, 0, "line_break_tab"},
      {"verylongname0001", 10, kFileNameShorten, "veryl0001"},
      {"longname", 5, kFileNameShorten, "long"},
      {"ab123456789xyz", 6, kFileNameShorten, "12345"},
      {"abcdef12x", 20, kFileNameShorten, "abcdef12x"},
      {"ab12cdefghij", 8, kFileNameShorten, "ab12cde"},
      {"abcdef12xyz", 8, kFileNameShorten, "abcd12x"},
      {"abcdefg12xyz", 8, kFileNameShorten, "abcd12x"},
      {"verylongname0001", 10, 0, "verylongn"},
  };
  for (const Case& c : cases) {
    char name[64], out[64];
    std::strcpy(name, c.name);
    // The returned length leaves out the terminator.
    EXPECT_EQ(text_to_file_name(name, out, c.capacity, c.flags), std::strlen(c.result))
        << c.name;
    EXPECT_STREQ(out, c.result) << c.name;
  }
  char out[4] = "xyz";
  // A null name gives an empty text. With capacity 0, as below, there is no room even for a
  // terminator, and the result is 0 as well.
  EXPECT_EQ(text_to_file_name(nullptr, out, 4, 0), 0u);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(text_to_file_name(nullptr, out, 0, 0), 0u);
}

TEST(NameCollationFresh, NamesSortBeforeAnyCharmapIsRead) {
  // The fixture's tests set up the charmap in their own process, so the order in force before any
  // setup can only be seen in a new one.
  run_in_fresh_process([] {
    Problems p;
    p.expect(name_compare("apple", "Banana", kNameNatural) == kNameBefore, "apple < Banana");
    p.expect(name_compare("Walk", "wALK", kNameNatural) == kNameEqual, "case folded");
    p.expect(name_compare("take9", "take10", kNameNatural) == kNameBefore, "natural numbers");
    p.expect(name_compare("a", "B", kNameCaseSensitive) != kNameEqual, "case-sensitive differs");
    return p.text;
  });
}
