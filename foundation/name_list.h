// Sorted name lists: lists of nodes kept in name order under the case-folding name comparison,
// used for object names inside containers and other named lists. A node type keeps its links
// (next, previous, back link: the address of the link that points at it) and a `name` pointer to
// its zero-terminated name.
#pragma once
#include <cstdint>

#include "foundation/status.h"

// Answer of name_list_insert when an equal name is already in the list.
constexpr Status STATUS_NAME_TAKEN = 12;
// name_list_insert flag: equal names are allowed and keep their insertion order.
constexpr int kNameListAllowEqual = 4;

// Negative, 0 or positive: compares two names with letters folded to upper case. Flag bit 1
// treats a backslash escape as one character, so an escape never compares against half of
// another one.
int name_compare(const char* a, const char* b, int flags);

template <class Node>
struct NameListSearch {
  Node** head;         // the place of the list's first node
  Node* guess;         // a node to start from, or null
  Node* insert_after;  // out: the node the name goes after (null: at the head)
  const char* text;
  int flags;
};

// The node whose name equals the text, or null with the insertion point stored in the search.
template <class Node>
Node* name_list_find(NameListSearch<Node>* search) {
  Node* node = search->guess;
  if (!node || name_compare(node->name, search->text, search->flags) > 0) node = *search->head;
  Node* before = nullptr;
  if (node && node != *search->head) before = node->previous;
  for (; node; node = node->next) {
    int order = name_compare(node->name, search->text, search->flags);
    if (order == 0) return node;
    if (order > 0) break;
    before = node;
  }
  search->insert_after = before;
  return nullptr;
}

// Inserts the node at its place in name order and points the hint at it. Answers 0, or 12 when
// an equal name is already there and the flags do not allow equal names.
template <class Node>
Status name_list_insert(Node* node, Node** head, Node** hint, int flags) {
  Node* before = nullptr;
  Node* at = (hint && *hint && name_compare((*hint)->name, node->name, flags) <= 0) ? *hint : *head;
  if (at && at != *head) before = at->previous;
  for (; at; at = at->next) {
    int order = name_compare(at->name, node->name, flags);
    if (order == 0 && !(flags & kNameListAllowEqual)) return STATUS_NAME_TAKEN;
    if (order > 0) break;
    before = at;
  }
  Node** link = before ? &before->next : head;
  node->next = *link;
  node->previous = before;
  node->back_link = link;
  if (node->next) {
    node->next->previous = node;
    node->next->back_link = &node->next;
  }
  *link = node;
  if (hint) *hint = node;
  return STATUS_OK;
}
