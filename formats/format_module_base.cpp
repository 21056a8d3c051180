// Start and end shared by the format modules.
#include "formats/format_module_base.h"

#include "compositor/fx_module.h"
#include "foundation/tag.h"
#include "scene/color_module.h"
#include "sound/audio_module.h"

// Brings up audio, colour and fx in that order, then fills the caller's record and registers it as
// a class. A failure ends only what had already started, last first, and returns the failing
// step's status. The end function undoes a full start in reverse, class first.
Status format_module_base_start(ClassRecord* module, Tag tag, const void* descriptor) {
  Status status = init_audio();
  if (status != STATUS_OK) return status;
  status = init_color();
  if (status != STATUS_OK) {
    exit_audio();
    return status;
  }
  status = init_fx();
  if (status != STATUS_OK) {
    exit_color();
    exit_audio();
    return status;
  }
  *module = ClassRecord{};
  module->tag = tag;
  module->base = make_tag("BASE");
  module->descriptor = descriptor;
  status = class_register(nullptr, module);
  if (status != STATUS_OK) {
    exit_fx();
    exit_color();
    exit_audio();
  }
  return status;
}

void format_module_base_end(ClassRecord* module) {
  class_unregister(module);
  exit_fx();
  exit_color();
  exit_audio();
}
