// Whether the names module's class 'NAMS' is registered: shared by the names module's tests with
// and without the file services.
#pragma once
#include "foundation/class_registry.h"
#include "foundation/tag.h"

inline bool names_class_registered() {
  ClassRecord* record = nullptr;
  return class_handler_find(make_tag("NAMS"), make_tag("BASE"), &record) != nullptr ||
         record != nullptr;
}
