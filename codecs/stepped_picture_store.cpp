// The stepped store of a decoded picture into its item.
#include "codecs/stepped_picture_store.h"

Status stepped_picture_store_begin(SteppedPictureStore* store, const StoreImage& image,
                                   AttributeRecord* item, const uint32_t* colours,
                                   int32_t colour_count, uint8_t subtag, uint32_t aspect) {
  *store = SteppedPictureStore{};
  if (Status status = picture_store_steps_begin_raw(&store->steps, image.width, image.height))
    return status;
  store->active = true;
  store->image = image;
  store->item = item;
  store->colours = colours;
  store->colour_count = colour_count;
  store->subtag = subtag;
  store->aspect = aspect;
  return STATUS_CONTINUE;
}

Status stepped_picture_store_step(SteppedPictureStore* store) {
  if (!picture_store_step(&store->steps, store->image.pixels, kPictureStoreStepWords))
    return STATUS_CONTINUE;
  store->active = false;
  // No stored word at all counts as damage (0 would ask the store to pack the buffer again).
  return picture_store_image(&store->image, store->item, store->colours, store->colour_count,
                             store->subtag, store->aspect,
                             store->steps.out ? store->steps.out : -1);
}

void stepped_picture_store_end(SteppedPictureStore* store) {
  picture_store_steps_end(&store->steps);
  store->active = false;
}
