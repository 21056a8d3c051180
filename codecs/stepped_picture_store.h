// The stored picture of a reader made over several steps of its transfer: a decoded raw
// picture is run-coded band by band, packed and encoded part by part, then stored into the
// item as picture_store_image stores it. The stored data is the same as a store in one call;
// a big picture keeps no single step of the load long.
#pragma once
#include <cstdint>

#include "codecs/picture_store.h"
#include "foundation/status.h"
#include "image/picture_data.h"

// Raw words run-coded, packed or encoded in one step.
constexpr int64_t kPictureStoreStepWords = int64_t(1) << 20;

struct SteppedPictureStore {
  bool active;               // begun and not yet stored
  StoreImage image;          // the raw picture; the stored words at the end
  AttributeRecord* item;
  const uint32_t* colours;   // the palette when subtag asks for one; kept by the caller
  int32_t colour_count;
  uint8_t subtag;
  uint32_t aspect;
  PictureStoreSteps steps;
};

// Begins the store of image's raw pixels into item (the arguments of picture_store_image):
// STATUS_CONTINUE, or 1000 when the work records cannot be had.
Status stepped_picture_store_begin(SteppedPictureStore* store, const StoreImage& image,
                                   AttributeRecord* item, const uint32_t* colours,
                                   int32_t colour_count, uint8_t subtag, uint32_t aspect);
// The next part: STATUS_CONTINUE until the picture is whole, then what its store answers.
Status stepped_picture_store_step(SteppedPictureStore* store);
// Frees what an unfinished store holds (a transfer given up); harmless after the end.
void stepped_picture_store_end(SteppedPictureStore* store);
