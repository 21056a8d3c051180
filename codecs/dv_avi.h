// DV inside RIFF AVI files. The reader walks the chunks of any AVI file, chooses the last video
// stream that holds DV ("dvsd") or uncompressed frames (none, or "UYVY"), and feeds its data to
// the DIF block parser or converts its frames to pixels. The writer produces a type-2 DV file:
// a "dvsd" video stream of one DV frame a chunk and, unless the track is silent, a 48 kHz
// 16-bit PCM stream, interleaved in groups of eight frames, with an idx1 index.
#pragma once
#include "codecs/dv_transfer.h"

// One step of the reader: one chunk header, up to 200 DIF blocks or up to one uncompressed
// frame. 102 while more follows, 0 at the end of the file, 1004 for a damaged structure (a
// chunk too small for its kind, an unusable video stream or frame format), 1008 when the file
// ends before a video stream was found, 1000 without memory.
Status dv_avi_read_step(FileTransfer* transfer, DvTransfer* state);

// Writer: the headers with the expected frame count and the group buffers (0, 1000, 1008).
Status dv_avi_start(DvTransfer* state, uint32_t frames);
// The frame buffer slot the next frame is written into.
uint8_t* dv_avi_frame_slot(DvTransfer* state);
// Ends the frame in its slot with its samples (count a channel, null: silence); the group is
// written when eight frames are buffered. 0 or 1008.
Status dv_avi_frame_end(DvTransfer* state, const int16_t* left, const int16_t* right,
                        int samples);
// Writes the buffered group: its sound chunk, then one chunk a frame. 0 or 1008.
Status dv_avi_flush(DvTransfer* state);
// Flushes, writes the index and rewrites the headers with the counts actually written.
Status dv_avi_finish(DvTransfer* state);
// Frees the writer's buffers.
void dv_avi_release(DvTransfer* state);
