// Fuzzes the camera window's position data files, which come from anywhere: the loader takes a
// record only from a whole file with its family and kind, and applying any record in any panel
// mode to the overlay's peg line and the panel's value texts stays within its buffers.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "windows/camera/camera_window_state.h"
#include "windows/camera/placement_edit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint32_t mode = data[0] % 12;
  const std::vector<uint8_t> file(data + 1, data + size);
  const uint8_t* record = position_file_record(file.data(), uint32_t(file.size()));
  if (record && (record < file.data() || record + 20 > file.data() + file.size())) std::abort();
  if (!record) return 0;
  static LevelWindow level{};
  auto* s = static_cast<CameraWindowState*>(std::calloc(1, sizeof(CameraWindowState)));
  if (!s) return 0;
  s->level = &level;
  s->panel_mode = mode;
  s->row.overlay = true;
  s->row.pegbar = true;
  s->current_row = 0;
  position_data_apply(s, record);
  for (const double v : s->overlay_peg_line) {
    if (v != v) std::abort();
  }
  std::free(s);
  return 0;
}
