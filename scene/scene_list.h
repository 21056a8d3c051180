// The linked lists of the document model: every member starts with next, previous and a back
// link (the address of the link that points at it), so that a member unlinks itself without
// knowing its list. Watcher lists are walked so that a callback may add or remove watchers.
#pragma once

template <class T>
void list_link_head(T** head, T* member) {
  member->next = *head;
  member->previous = nullptr;
  member->back_link = head;
  if (member->next) {
    member->next->previous = member;
    member->next->back_link = &member->next;
  }
  *head = member;
}

template <class T>
void list_link_after(T* before, T* member) {
  member->next = before->next;
  member->previous = before;
  member->back_link = &before->next;
  if (member->next) {
    member->next->previous = member;
    member->next->back_link = &member->next;
  }
  before->next = member;
}

template <class T>
void list_unlink(T* member) {
  if (!member->back_link) return;
  *member->back_link = member->next;
  if (member->next) {
    member->next->previous = member->previous;
    member->next->back_link = member->back_link;
  }
  member->next = nullptr;
  member->previous = nullptr;
  member->back_link = nullptr;
}

// Calls call(watcher) for every watcher of the list at *head. The list is detached first and
// each watcher is linked back at the head before its call, so a callback may unlink itself or
// any other watcher, or add new ones (which this walk does not call). Each walk reverses the
// order of the list.
template <class T, class Call>
void watcher_walk(T** head, Call call) {
  T* pending = *head;
  *head = nullptr;
  if (pending) pending->back_link = &pending;
  while (pending) {
    T* watcher = pending;
    list_unlink(watcher);
    list_link_head(head, watcher);
    call(watcher);
  }
}
