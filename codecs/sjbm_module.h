// The module sjbm: the codec-backed file handlers DPX/Cineon ('DPXA'), JPEG ('JPEG'), PNG
// ('PNGA', only when libpng loads) and DV/DVCAM ('DVID'), registered on 'FHND' with their
// display names and option records.
#pragma once
#include "files/file_handler.h"
#include "foundation/status.h"

Status init_sjbm();
void exit_sjbm();
void sjbm_texts_reload();
// The option record of a handler of the module, or null.
const HandlerOptions* sjbm_options(Tag tag);
