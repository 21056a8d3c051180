// The module scbm: the file handlers of the earlier scene files, IFF pictures and sounds, t64
// pictures, soundtrack export, MohoSwitch data, SWF export, GIMP XCF and MicroDVD subtitles,
// registered on 'FHND' in a fixed order with their display names and option records. It loads
// zlib (optional) for the XCF reader. Handlers not built yet keep their named slots.
#pragma once
#include "files/file_handler.h"
#include "foundation/status.h"

Status init_scbm();
void exit_scbm();
// Fetches the display names and option labels again after a change of language.
void scbm_texts_reload();
// The WAV soundtrack exporter; null while it is not available.
const FileHandler* wavt_descriptor_get();
// The option records of the WAV and TKD soundtracks, the MohoSwitch writer and the SWF export.
const HandlerOptions* scbm_options(Tag tag);
// The option records of the soundtrack, MohoSwitch and SWF writers, filled by the module's start.
extern HandlerOptions wavt_options, tkdt_options, mswt_options, swfl_options;
// Whether the module's start loaded zlib.
bool scbm_zlib_loaded();
