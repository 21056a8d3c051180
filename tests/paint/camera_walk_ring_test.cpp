// The region walk's ring while the camera module runs: the walk queues its entries at the head
// of the module's work area.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "paint/byte_mask.h"
#include "tests/camera/cam_module_fixture.h"
#include "tests/files/file_services_hooks.h"

namespace {

using CameraModule = CameraModuleTest;

// While the module is up the region walk queues its entries in the module's work area.
TEST_F(CameraModule, RegionWalkRingLivesInTheWorkArea) {
  std::vector<uint8_t> mask(9, 0x40);
  RegionWalk walk{};
  walk.mask = mask.data();
  walk.width = 3;
  walk.height = 3;
  EXPECT_EQ(bytemask_region_walk(&walk, &mask[4], 1, 1), STATUS_OK);
  EXPECT_EQ(walk.count, 9);
  RegionWalkEntry first;
  std::memcpy(&first, camera_state()->work_area, sizeof(first));
  EXPECT_EQ(first.pixel, &mask[4]);
  EXPECT_EQ(first.x, 1);
  EXPECT_EQ(first.y, 1);
}

}  // namespace
