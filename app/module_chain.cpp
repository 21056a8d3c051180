// The module init chain (see module_chain.h).
#include "app/module_chain.h"

#include "app/shgui_start.h"
#include "capture/io_module.h"
#include "codecs/sjbm_module.h"
#include "compositor/fx_module.h"
#include "formats/scbm_module.h"
#include "formats/sibm_module.h"
#include "formats/sxbm_module.h"

namespace {
// Keeps the start order of the modules as a table and walks it forwards both to start and to end
// them. The count a run hands back is what the exit walk takes, so after a failed start just the
// steps that succeeded are ended.
const ChainStep kSteps[kChainSteps] = {
    {init_fx, exit_fx, 15},       {init_io, exit_io, 25},     {init_man, exit_man, 30},
    {init_scbm, exit_scbm, 70},   {init_shgui, exit_shgui, 85}, {init_sibm, exit_sibm, 90},
    {init_sjbm, exit_sjbm, 95},   {init_sxbm, exit_sxbm, 99},
};
}  // namespace

const ChainStep* module_chain_steps() { return kSteps; }

int32_t module_chain_run(const ChainStep* steps, int count, void (*progress)(int32_t percent),
                         int* done_out) {
  int done = 0;
  int32_t result = kChainDone;
  for (; done < count; ++done) {
    if (steps[done].init() != STATUS_OK) {
      // done still indexes the failing step here: when the third step fails, the result is 3 and
      // done_out receives 2.
      result = done + 1;
      break;
    }
    if (progress) progress(steps[done].percent);
  }
  *done_out = done;
  return result;
}

void module_chain_exit(const ChainStep* steps, int done) {
  for (int i = 0; i < done; ++i) steps[i].exit();
}
