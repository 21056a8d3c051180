// The module sxbm: the TVPaint CSV exchange handler 'TVPC', registered on 'FHND' only when the
// PNG library loads (its pictures are PNG files), with its option record. Starts the camera
// module first.
#pragma once
#include "files/file_handler.h"
#include "foundation/status.h"

Status init_sxbm();
void exit_sxbm();
// Fetches the option labels again after a change of language.
void sxbm_texts_reload();
// The option record of 'TVPC' (slots 0 to 2 and 9).
const HandlerOptions* sxbm_options();
