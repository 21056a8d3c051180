// Writing freshly made pictures into a picture item: the header 'H' (size, aspect, the pegbar's
// peg line, the camera record, the set of layers with mode bits) and up to three stored
// pictures 'F' (a captured frame with up to two further layers), or one picture filled with a
// single colour. The picture is then moved out of memory and the scene's watchers are told.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct AttributeRecord;
struct Pegbar;
struct SceneRecord;

// The largest width or height of a picture filled with one colour.
constexpr int32_t kUniformPictureMaxSize = 32000;

// Images are raw width x height pictures, each turned into stored form in place; image 2 and 3
// may be null and are ignored without image 1. Without an image, *id above 0xFFFF is the colour
// of a uniform picture. fraction is the aspect fraction; 0 (or one out of range) stands for the
// square-pixel fraction of width x height and is stored as that. flags is the data flags byte of
// image 1 (bits 0-1 mode, 2 vector, 3-5 layer); image 2 goes one layer lower, image 3 two.
// pegbar places the peg line (its r and s orient it against reference); extra is the 136-byte
// camera record. *id receives the object's id. 0; 14 without a head record or for a uniform
// picture above 32000 pixels a side; 1000 when a record cannot be had (the records added before
// stay).
Status picture_item_write(AttributeRecord* head, uint32_t* image1, uint32_t* image2, uint32_t* image3,
                          SceneRecord* scene, int32_t width, int32_t height, int32_t fraction, uint8_t flags,
                          const Pegbar* pegbar, const Pegbar* reference, const uint8_t* extra, int32_t unused,
                          uint32_t* id);
