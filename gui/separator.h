// The separator: a thin horizontal rule along the bottom of its rect between groups of gadgets,
// in the edge colour of the button or tab look. It takes no input.
#pragma once
#include "gui/gadget.h"

GadgetRecord* separator_init(GadgetRecord* separator, void* value, WindowRecord* window);
int separator_update(GadgetRecord* separator);
int separator_handler(MessageRecord* message, GadgetRecord* gadget);
void separator_release(GadgetRecord* separator);
void separator_disable(GadgetRecord* separator);
