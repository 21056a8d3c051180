// The fuzz build holds no sound mixing or printer device, which the animation writer's compositor
// context reaches: the GIF handler's animation writer answers 14 there.
#include "formats/gif_animation.h"

Status gif_animation_create(FileTransfer*, GifCodec*) { return STATUS_DENIED; }
void gif_animation_destroy(FileTransfer*, GifCodec*) {}
Status gif_animation_set_up(FileTransfer*, GifCodec*) { return STATUS_DENIED; }
Status gif_animation_run(FileTransfer*, GifCodec*) { return STATUS_DENIED; }
