// The file selector's keys: "ok", "help" and "close" act when their key is released; the
// selection actions of multiple selection, "f_parent", moving the cursor with the selection
// extended, "open" and "save"; other keys go to the name field or the lists.
#pragma once

struct SelectorWindowRecord;
struct MessageRecord;

int selector_key(SelectorWindowRecord* window, MessageRecord* message);
