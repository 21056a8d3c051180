// Fuzzes the frame packer's reader: any bytes handed to frame_unpack are either refused or
// written inside the destination frame.
#include <cstdint>
#include <cstring>
#include <vector>

#include "image/frame_packer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  int32_t words_per_row = 1 + data[0] % 40, rows = 1 + data[1] % 30;
  data += 2;
  size -= 2;
  // The packed data as it would sit in a stored frame: at most a whole frame and its marks.
  size_t limit = size_t(words_per_row) * size_t(rows) + 2;
  std::vector<uint32_t> packed(limit, 0);
  std::memcpy(packed.data(), data, size / 4 < limit ? size / 4 * 4 : limit * 4);
  // Make the size word right now and then, so that the runs get looked at.
  if (size > 8 && (data[0] & 1)) packed[1] = uint32_t(words_per_row) << 16 | uint32_t(rows);
  if (size > 8 && (data[0] & 2)) packed[0] = 0x46504B44;
  std::vector<uint32_t> frame(size_t(words_per_row) * size_t(rows));
  FramePacker packer;
  frame_packer_init(&packer);
  packer.current = frame.data();
  packer.packed = packed.data();
  packer.words_per_row = words_per_row;
  packer.rows = rows;
  packer.row_stride = int64_t(words_per_row) * 4;
  frame_unpack(&packer);
  frame_packer_free(&packer);
  return 0;
}
