// Fuzzes the new-picture settings reader: whatever it accepts must hold sizes within 1..32000
// and must come back the same after being applied to dialog values, written and read again.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "windows/level/new_picture_values.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  NewPictureFile file{};
  if (new_picture_file_parse(data, size, &file) != STATUS_OK) return 0;
  if (file.width < 1 || file.width > kNewPictureSizeMax) std::abort();
  if (file.height < 1 || file.height > kNewPictureSizeMax) std::abort();
  NewPictureValues values{};
  new_picture_file_apply(&file, &values);
  if (values.slider > kNewPictureSliderMost || values.x_offset > kNewPictureSizeMax ||
      values.y_offset > kNewPictureSizeMax)
    std::abort();
  uint8_t record[kNewPictureFileBytes];
  new_picture_file_build(&values, record);
  NewPictureFile again{};
  if (new_picture_file_parse(record, sizeof record, &again) != STATUS_OK) std::abort();
  NewPictureValues back{};
  new_picture_file_apply(&again, &back);
  if (std::memcmp(&back, &values, sizeof back) != 0) std::abort();
  return 0;
}
