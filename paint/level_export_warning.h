// The warning of an export that cannot carry every component of a level: a message window
// naming the level and the frame; the export goes on.
#pragma once
#include <cstdint>

// The level object as the export sees it: its name and its part name (either may be null).
struct ExportLevelObject {
  const char* name;
  const char* part_name;
};

// Opens the warning for the level at frame index (shown as index + 1); without an object, or
// when memory or a message request cannot be had, the plain warning that names no level.
void object_warning_open(const ExportLevelObject* object, int32_t frame_index);
