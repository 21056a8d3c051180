// The camera module under a private X server: counted start and end, the 'CAME' class with its
// settings chunk, written and read back within its length byte, and the shared state.
#include "camera/cam_module.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "camera/camera_move_file.h"
#include "camera/morph_file.h"
#include "files/file_handler.h"
#include "foundation/byte_order.h"
#include "foundation/class_registry.h"
#include "gui/graf_settings.h"
#include "tests/camera/cam_module_fixture.h"
#include "tests/camera/move_file_support.h"
#include "tests/files/file_services_hooks.h"

namespace {

class CameraModule : public CameraModuleTest {
 protected:
  static bool registered() {
    ClassRecord* record = nullptr;
    class_handler_find(make_tag("CAME"), make_tag("BASE"), &record);
    return record && reinterpret_cast<SettingsChunkHandler>(record->handler) == camera_settings_chunk;
  }
  static void set_dirs(const std::string& general, const std::string& capture) {
    std::snprintf(camera_state()->data_files.directory, kCameraPathSize, "%s", general.c_str());
    std::snprintf(camera_state()->capture_settings.directory, kCameraPathSize, "%s", capture.c_str());
  }
  // The built chunk copied into a buffer of exactly the L + 6 bytes the file stores.
  static std::vector<uint8_t> built() {
    uint8_t* chunk = camera_settings_chunk(nullptr, 8, 8);
    return std::vector<uint8_t>(chunk, chunk + chunk[4] + 6);
  }
};

TEST_F(CameraModule, StartsCountAndTheLastEndTearsDown) {
  EXPECT_TRUE(registered());
  CameraState* state = camera_state();
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->window_width, 0);
  EXPECT_EQ(state->data_files.directory[0], 0);
  ASSERT_EQ(init_cam(), STATUS_OK);
  exit_cam();
  EXPECT_EQ(camera_state(), state);
  EXPECT_TRUE(registered());
  // Work blocks lent out and handed back are freed with the state.
  for (int i = 0; i < 3; ++i) {
    void* block = std::malloc(kCameraWorkBlockSize);
    std::memcpy(block, &state->free_blocks, sizeof(void*));
    state->free_blocks = block;
  }
  exit_cam();
  EXPECT_EQ(camera_state(), nullptr);
  EXPECT_FALSE(registered());
  ASSERT_EQ(init_cam(), STATUS_OK);
}

TEST_F(CameraModule, LongDirectoriesKeepOnlyTheGeneralOne) {
  set_dirs(std::string(200, 'g'), std::string(100, 'c'));
  std::vector<uint8_t> chunk = built();
  EXPECT_EQ(chunk[4], 216);
  set_dirs("", "");
  camera_settings_chunk(chunk.data(), 8, 8);
  EXPECT_EQ(std::string(camera_state()->data_files.directory), std::string(200, 'g'));
  EXPECT_EQ(std::string(camera_state()->capture_settings.directory), std::string(200, 'g'));
}

TEST_F(CameraModule, EmptyGeneralDirectoryBeforeTheCaptureOne) {
  set_dirs("", "0123456789");
  std::vector<uint8_t> chunk = built();
  EXPECT_EQ(chunk[4], 27);
  EXPECT_EQ(chunk[21], 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&chunk[22])), "0123456789");
  set_dirs("x", "y");
  camera_settings_chunk(chunk.data(), 8, 8);
  EXPECT_EQ(std::string(camera_state()->data_files.directory), "");
  EXPECT_EQ(std::string(camera_state()->capture_settings.directory), "0123456789");
}

TEST_F(CameraModule, WindowSizeFollowsTheScreenRatio) {
  CameraState* state = camera_state();
  state->window_width = 300;
  state->window_height = 200;
  state->print_word = 0x10000400;
  state->print_value2 = 150;
  set_dirs("/a", "/b");
  std::vector<uint8_t> chunk = built();
  EXPECT_EQ(chunk[4], 15 + 6);
  for (int i = 17; i < 21; ++i) EXPECT_EQ(chunk[i], 0);
  *state = CameraState{};
  camera_settings_chunk(chunk.data(), 16, 8);
  EXPECT_EQ(state->window_width, 600);
  EXPECT_EQ(state->window_height, 200);
  EXPECT_EQ(state->print_word, 0x10000400u);
  EXPECT_EQ(state->print_value2, 150u);
  EXPECT_EQ(std::string(state->capture_settings.directory), "/b");
  // No size stored: byte 5 is 255 and the size read back stays.
  state->window_width = -1;
  chunk = built();
  EXPECT_EQ(chunk[5], 255);
  state->window_width = 77;
  camera_settings_chunk(chunk.data(), 8, 8);
  EXPECT_EQ(state->window_width, 77);
}

TEST_F(CameraModule, ChunkIsReadOnlyWithinItsLengthByte) {
  CameraState* state = camera_state();
  // Too short: ignored whole.
  std::vector<uint8_t> short_chunk = {'C', 'A', 'M', 'E', 14, 0, 10, 0, 10, 0, 0, 0, 0,
                                      0,   0,   0,   0,   0,  0, 0,  0};
  state->window_width = 5;
  camera_settings_chunk(short_chunk.data(), 8, 8);
  EXPECT_EQ(state->window_width, 5);
  // A names part without a terminator inside the length: the text stops at the last byte.
  std::vector<uint8_t> chunk(21, 0);
  chunk[4] = 15 + 4;
  chunk.insert(chunk.end(), {'a', 'b', 'c', 'd'});  // up to the last byte the length covers
  ASSERT_EQ(chunk.size(), size_t(chunk[4] + 6));
  camera_settings_chunk(chunk.data(), 8, 8);
  EXPECT_EQ(std::string(state->data_files.directory), "abcd");
  EXPECT_EQ(std::string(state->capture_settings.directory), "abcd");
  // A size beyond 16 bits after scaling saturates instead of wrapping.
  std::vector<uint8_t> wide = built();
  be16_write(&wide[5], 0x7000);
  camera_settings_chunk(wide.data(), 32, 8);
  EXPECT_EQ(state->window_width, INT16_MAX);
}

TEST_F(CameraModule, ResultSlotAndWarningRequest) {
  EXPECT_EQ(cam_result_slot(), camera_state()->result_slot);
  WarningRequest request{std::malloc(16)};
  object_warning_free(&request);
  EXPECT_EQ(request.data, nullptr);
}

// The camera-move and morph handlers are found by their files' heads once the module is up, and
// leave the registry with its last end.
TEST_F(CameraModule, RegistersTheCameraMoveAndMorphHandlers) {
  ClassRecord* record = nullptr;
  EXPECT_EQ(class_handler_find(make_tag("MVTX"), kHandlerBase, &record), &kCameraFileHandler);
  ASSERT_NE(record, nullptr);
  EXPECT_STREQ(file_handler_display_name(record), "Text (TMV)");
  EXPECT_EQ(class_handler_find(make_tag("MORF"), kHandlerBase, &record), &kMorphFileHandler);
  EXPECT_STREQ(file_handler_display_name(record), "Own morph (MRF)");
  ASSERT_EQ(init_mem(), STATUS_OK);
  MemHandle handle = 0;
  AttributeRecord* item = attribute_add(&handle, 0);
  TempFile file("TAMLO CAMERA 2D DIRECT\n0.5 0 0 1\n");
  const FileHandler* chosen = nullptr;
  EXPECT_EQ(load_file_fd(file.fd(), kFileLevelItem | kFileMover, 0, item, nullptr, "m.tmv",
                         nullptr, &chosen, nullptr),
            STATUS_OK);
  EXPECT_EQ(chosen, &kCameraFileHandler);
  EXPECT_EQ(item->tag, 'M');
  chain_free(&handle, 0);
  exit_mem();
  exit_cam();
  EXPECT_EQ(class_handler_find(make_tag("MVTX"), kHandlerBase, nullptr), nullptr);
  ASSERT_EQ(init_cam(), STATUS_OK);
}

}  // namespace
