// The framebuffer module: counted start and end that free the shared state, its tables, and the
// 'FBUF' settings chunk read against hostile lengths.
#include "scene/framebuffer_module.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "display/view_colour.h"
#include "foundation/band_loop.h"
#include "foundation/class_registry.h"
#include "foundation/data_tree.h"
#include "foundation/handle_memory.h"
#include "foundation/tag.h"
#include "image/picture_data.h"
#include "image/pixel_map.h"
#include "image/preferred_devices.h"
#include "raster/square_root_table.h"
#include "tests/support/fresh_process.h"
#include "tests/support/x_server.h"

namespace {

class FramebufferModule : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(init_mem(), STATUS_OK);
    ASSERT_EQ(registry_init(), STATUS_OK);
    ASSERT_EQ(init_fb(), STATUS_OK);
  }
  void TearDown() override {
    while (fb_state()) exit_fb();
    registry_exit();
    exit_mem();
  }
};

TEST_F(FramebufferModule, CountedStartAndEndFreeTheSharedState) {
  ASSERT_EQ(init_fb(), STATUS_OK);
  exit_fb();
  EXPECT_NE(fb_state(), nullptr);
  EXPECT_NE(class_handler_find(0x46425546 /* FBUF */, 0x42415345 /* BASE */, nullptr), nullptr);
  // Leave buffers in the pool and a band-record array behind: the end frees them all.
  PixelMap map;
  pixmap_init(&map);
  map.requested = 5000;
  ASSERT_NE(pixmap_reserve(&map), nullptr);
  pixmap_release(&map);
  ASSERT_NE(band_records_get(64), nullptr);
  EXPECT_GT(pixel_pool()->total, 0);
  exit_fb();
  EXPECT_EQ(fb_state(), nullptr);
  EXPECT_EQ(pixel_pool()->total, 0);
  EXPECT_EQ(class_handler_find(0x46425546, 0x42415345, nullptr), nullptr);
  // Start again: everything is back.
  ASSERT_EQ(init_fb(), STATUS_OK);
  EXPECT_NE(fb_state(), nullptr);
  EXPECT_EQ(fb_view_geometry()->width, -1);
}

TEST_F(FramebufferModule, SquareRootAndSquareTables) {
  const uint8_t* root = sqrt_table();
  EXPECT_EQ(root[1], 1);
  EXPECT_EQ(root[65025], 255);
  for (int v = 0; v < 256; ++v) EXPECT_EQ(root[v * v], v);
  const uint8_t* square = square_table();
  struct Case {
    int d, value;
  };
  for (const Case c : {Case{-510, 255}, {510, 255}, {-255, 64}, {255, 64}, {0, 0}, {272, 73},
                       {-272, 73}}) {
    EXPECT_EQ(square[c.d], c.value) << c.d;
  }
}

std::vector<uint8_t> chunk_copy(const uint8_t* chunk) {
  return std::vector<uint8_t>(chunk, chunk + chunk[4] + 6);
}

TEST_F(FramebufferModule, SettingsChunkRoundTripAndShortLengths) {
  *fb_view_geometry() = {-300, 40, 640, 480};
  fb_state()->display_gamma.flags = 0x13;
  fb_state()->display_gamma.curves[3][9] = 77;
  *fb_picture_window_byte() = -5;
  std::vector<uint8_t> written = chunk_copy(fb_settings_record(nullptr, 8, 8));
  EXPECT_EQ(written[5], 0x81);
  EXPECT_EQ(written[6], 0x2C);
  EXPECT_EQ(written[35], 20);

  *fb_view_geometry() = {0, 0, -1, 0};
  fb_state()->display_gamma = GammaRecord{};
  *fb_picture_window_byte() = 0;
  fb_settings_record(written.data(), 8, 8);
  EXPECT_EQ(fb_view_geometry()->x, -300);
  EXPECT_EQ(fb_view_geometry()->height, 480);
  EXPECT_EQ(fb_state()->display_gamma.flags, 0x13u);
  EXPECT_EQ(fb_state()->display_gamma.curves[3][9], 77);
  EXPECT_EQ(*fb_picture_window_byte(), -5);
  // Scales are eighths.
  fb_settings_record(written.data(), 16, 4);
  EXPECT_EQ(fb_view_geometry()->x, -600);
  EXPECT_EQ(fb_view_geometry()->height, 240);

  // Short chunks, each in a block of exactly its size so that a read past it is caught: length
  // 6 changes nothing, 20 only the geometry, 28 stops before the picture window byte.
  struct Case {
    uint8_t length;
    bool geometry, curves;
  };
  for (const Case c : {Case{6, false, false}, {20, true, false}, {28, true, false},
                       {29, true, true}}) {
    *fb_view_geometry() = {0, 0, -1, 0};
    fb_state()->display_gamma.flags = 0;
    std::vector<uint8_t> cut(written.begin(), written.begin() + c.length + 6);
    cut[4] = c.length;
    fb_settings_record(cut.data(), 8, 8);
    EXPECT_EQ(fb_view_geometry()->width == 640, c.geometry) << int(c.length);
    EXPECT_EQ(fb_state()->display_gamma.flags == 0x13, c.curves) << int(c.length);
  }
}

TEST_F(FramebufferModule, NoGeometryAndHostileNames) {
  *fb_view_geometry() = {5, 5, -1, 0};
  std::vector<uint8_t> written = chunk_copy(fb_settings_record(nullptr, 8, 8));
  EXPECT_EQ(written[9], 0xFF);
  fb_settings_record(written.data(), 8, 8);
  EXPECT_EQ(fb_view_geometry()->width, -1);
  // A curve count pointing past the end and names without terminator are ignored.
  written[35] = 250;
  fb_settings_record(written.data(), 8, 8);
  written[35] = 20;
  written.back() = 'x';
  written[written.size() - 2] = 'y';
  fb_settings_record(written.data(), 8, 8);
}

TEST_F(FramebufferModule, LongDeviceNamesCannotWrapTheLength) {
  std::string display(300, 'd'), capture(300, 'c');
  preferred_display_device(display.c_str());
  preferred_capture_device(capture.c_str(), 1);
  const uint8_t* chunk = fb_settings_record(nullptr, 8, 8);
  const uint32_t length = chunk[4];
  EXPECT_EQ(length, 52 + 2 * kFbNameMax);
  // Both names end inside the chunk.
  EXPECT_EQ(chunk[length + 5], 0);
  EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(chunk) + 56), kFbNameMax);
  preferred_capture_device(nullptr, 1);
}

bool registered(Tag tag) { return class_handler_find(tag, make_tag("BASE"), nullptr) != nullptr; }

// A start and end of the modules in a fresh program: what the framebuffer module and the modules
// it starts own is all freed at the end, so a second start and end leave nothing behind.
TEST(FramebufferModuleLife, StartStopStartLeavesNoLeak) {
  run_in_fresh_process([] {
    Problems p;
    PrivateXServer server;
    char folder[] = "/tmp/fb-module-XXXXXX";
    if (!mkdtemp(folder)) return std::string("no temporary folder");
    const std::string root = std::string(folder) + "/";
    mkdir((root + "var").c_str(), 0775);
    data_root_set(root.c_str(), 0);
    for (int round = 0; round < 2; ++round) {
      p.expect(init_mem() == STATUS_OK, "memory");
      p.expect(init_fb() == STATUS_OK, "start");
      p.expect(registered(make_tag("SHET")) && registered(make_tag("ENGI")), "sheet and engine started");
      // Leave everything the module owns in use: pool buffers, band records, display colour
      // tables, the reduced decoder's work buffers.
      PixelMap map;
      pixmap_init(&map);
      map.requested = 100000;
      p.expect(pixmap_reserve(&map) != nullptr, "pool buffer");
      pixmap_release(&map);
      p.expect(band_records_get(64) != nullptr, "band records");
      p.expect(view_colour_tables(nullptr, kColourTablesRebuild, nullptr) == STATUS_OK, "tables");
      p.expect(display_gamma()->block != nullptr, "table block");
      exit_fb();
      p.expect(fb_state() == nullptr, "state freed");
      p.expect(!registered(make_tag("SHET")) && !registered(make_tag("ENGI")), "sheet and engine ended");
      exit_mem();
    }
#if defined(__SANITIZE_ADDRESS__)
    p.expect(__lsan_do_recoverable_leak_check() == 0, "no leaks");
#endif
    return p.text;
  });
}

}  // namespace
