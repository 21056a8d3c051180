// The DV/DVCAM file handler 'DVID': reads raw DV streams and DV-in-AVI files (and AVI files of
// uncompressed frames) into a scene's x-sheet as pictures and sound, and writes the rendered
// frames and mixed sound of an x-sheet, a scene or a compositor entry list as raw DV or DV in
// AVI, 720 pixels wide, 525/60 4:1:1 or 625/50 4:2:0.
#pragma once
#include "files/file_handler.h"

struct CompositorContext;
struct SoundSource;

constexpr uint32_t kDvCapabilities = 0x3873E803;

extern const FileHandler kDvHandler;
// The "Encode to AVI" option record, filled by the module.
extern HandlerOptions dv_handler_options;

// Save probe 900; an AVI head 990; a DIF header block 950; else 0.
int32_t dv_probe(FileTransfer* transfer);
// 0, 9 (the scene is busy, after a message), 14 (unsuitable request) or 1000.
Status dv_create(FileTransfer* transfer);
// One step: 102 while more steps are needed, 0 when done, else a failure.
Status dv_main(FileTransfer* transfer);
Status dv_destroy(FileTransfer* transfer);
// The writer's compositor callbacks: a composed picture (code 1 acts) and new mixed sound.
Status dv_frame_sink(void* state, int32_t code, int64_t value);
void dv_sound_sink(SoundSource* source, int64_t count);
