// Name collation, sorted name lists and file-name-safe text. Names in lists sort the way a
// person expects: case-insensitively if wanted, accented letters next to their base letters,
// numbers in numeric order (take9 before take10), by the ranks of the main charmap's order
// tables. Sorted name lists are doubly linked lists that stay sorted as names are added. Names
// typed by users become file names by shortening them without losing their number, encoding
// them through the charmap and replacing what a file system or shell would misread.
#pragma once
#include <cstdint>

#include "foundation/status.h"

// Compare flags.
constexpr uint32_t kNameCaseSensitive = 1;
constexpr uint32_t kNameNatural = 2;  // runs of digits compare as numbers
constexpr uint32_t kNameRaw = 4;      // raw bytes (without kNameNatural); duplicates allowed

// name_compare results.
constexpr int kNameEqual = 0;
constexpr int kNameAfter = 1;
constexpr int kNameBefore = 2;

// Answered by name_list_insert when an equal name is present.
constexpr Status STATUS_NAME_PRESENT = 12;

// text_to_file_name flags.
constexpr uint32_t kFileNameShorten = 1;  // shorten in place, keeping the first number
constexpr uint32_t kFileNameLabel = 2;    // keep blank, '!', '*', '+', ',', '.', '/', ':', ';', '='

struct NameNode {
  NameNode* next;
  NameNode* previous;
  NameNode** link;  // the pointer that points to this node: the head, or previous->next
  void* user;
  const char* name;
};

struct NameSearch {
  NameNode** head;
  NameNode* start;      // where the walk begins; null for the first node
  NameNode* insertion;  // out: the node after which the name belongs, null for the front
  const char* name;
  uint32_t flags;
};

int name_compare(const char* first, const char* second, uint32_t flags);
NameNode* name_list_find(NameSearch* search);
Status name_list_insert(NameNode* node, NameNode** head, NameNode** hint, uint32_t flags);
void name_list_reverse(NameNode** head);
// Takes the node out of its list (nothing when it is in none).
void name_list_remove(NameNode* node);
uint32_t text_to_file_name(char* name, char* destination, uint32_t capacity, uint32_t flags);

// Sort keys: byte strings whose byte order (memcmp, then the shorter first) is name_compare's
// natural order (kNameNatural, with the folded or the case table), so that a long list sorts
// with plain byte comparisons. They exist when the main charmap's order table ranks '.' below
// the digits and every other character above them, as the built-in tables do.
bool name_sort_keys_exist(uint32_t flags);
// Writes the key of a name into key (capacity bytes) and answers its length; 0 when the name
// has none (an escape that stands for a digit, a key longer than the capacity), and such a name
// compares with name_compare. Only meaningful while name_sort_keys_exist(flags).
uint32_t name_sort_key(const char* name, uint32_t flags, uint8_t* key, uint32_t capacity);
