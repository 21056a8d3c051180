// The module sibm: the file handlers for images and movies (GIF, BMP, Targa, TIFF, AVI, the
// timecode list, the HTML storyboard and six image-sequence exporters), registered on 'FHND' in
// a fixed order with their display names and option records. Handlers not built yet keep
// their named slots.
#pragma once
#include "files/file_handler.h"
#include "foundation/status.h"

Status init_sibm();
void exit_sibm();
// Fetches the display names and option labels again after a change of language.
void sibm_texts_reload();
// The option record of a handler of the module ('TRGA', 'TIFF', 'TCRL', 'HTMS', 'BMPS', 'TGAS',
// 'TIFS', 'DPXS', 'JPGS', 'PNGS'), or null.
const HandlerOptions* sibm_options(Tag tag);
// The option records of the timecode list, the storyboard and the image sequences, filled by the
// module's start (TIFS shares TGAS's).
extern HandlerOptions timecode_list_options, storyboard_options;
extern HandlerOptions bmps_options, tgas_options, dpxs_options, jpgs_options, pngs_options;
// Whether the module's start loaded the PNG library (the PNG sequence exists only then).
bool sibm_png_loaded();
