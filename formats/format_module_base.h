// What the format modules scbm and sibm share at their start and end: the audio, colour and fx
// modules they stand on and their own class on 'BASE'. A failing step undoes the steps before it.
#pragma once

#include "foundation/class_registry.h"
#include "foundation/status.h"
#include "foundation/tag.h"

// Starts audio, colour and fx, then registers the module's class, tag on 'BASE'.
Status format_module_base_start(ClassRecord* module, Tag tag, const void* descriptor);
// Unregisters the class and ends fx, colour and audio.
void format_module_base_end(ClassRecord* module);
