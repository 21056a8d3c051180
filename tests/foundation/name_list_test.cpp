/*
 * Checks the name comparison and the sorted list with a node type declared here, whose fields link
 * it both ways. One list is filled out of order, offered an equal name with and without
 * permission, and then walked and searched.
 */
#include "foundation/name_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
struct Node {
  Node* next;
  Node* previous;
  Node** back_link;
  const char* name;
};

std::string names(Node* head) {
  std::string out;
  for (Node* n = head; n; n = n->next) out += std::string(n->name) + ",";
  return out;
}

TEST(NameCompare, FoldsLettersAndKeepsEscapesWhole) {
  EXPECT_EQ(name_compare("Walk", "wALK", 2), 0);
  EXPECT_LT(name_compare("abc", "abd", 2), 0);
  EXPECT_GT(name_compare("abc", "ab", 2), 0);
  // With 2 the letter of an escape keeps its case although plain letters are folded; with 0 it is
  // folded too.
  EXPECT_NE(name_compare("a\\n", "a\\N", 2), 0);
  EXPECT_EQ(name_compare("a\\n", "a\\N", 0), 0);
}

TEST(NameList, InsertKeepsNameOrderAndRefusesEqualNames) {
  std::vector<Node> nodes = {{nullptr, nullptr, nullptr, "m"}, {nullptr, nullptr, nullptr, "B"},
                             {nullptr, nullptr, nullptr, "z"}, {nullptr, nullptr, nullptr, "a"},
                             {nullptr, nullptr, nullptr, "M"}};
  Node* head = nullptr;
  Node* hint = nullptr;
  // The fifth node is held back: its M equals m once folded, so it is refused until equal names
  // are allowed, and then it goes behind m.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(name_list_insert(&nodes[i], &head, &hint, 2), STATUS_OK);
  EXPECT_EQ(names(head), "a,B,m,z,");
  EXPECT_EQ(hint, &nodes[3]);
  EXPECT_EQ(name_list_insert(&nodes[4], &head, &hint, 2), STATUS_NAME_TAKEN);
  EXPECT_EQ(name_list_insert(&nodes[4], &head, &hint, 2 | kNameListAllowEqual), STATUS_OK);
  EXPECT_EQ(names(head), "a,B,m,M,z,");
  for (Node* n = head; n; n = n->next) {
    EXPECT_EQ(*n->back_link, n);
    if (n->next) {
      EXPECT_EQ(n->next->previous, n);
    }
  }
  // The search starts at z, beyond the target, and has to work back to B.
  NameListSearch<Node> search = {&head, &nodes[2], nullptr, "b", 2};
  EXPECT_EQ(name_list_find(&search), &nodes[1]);
  search = {&head, nullptr, nullptr, "n", 2};
  EXPECT_EQ(name_list_find(&search), nullptr);
  // Nothing matches n, so the place reported is the last name sorting before it, the M added
  // second.
  EXPECT_EQ(search.insert_after, &nodes[4]);
}
}  // namespace
