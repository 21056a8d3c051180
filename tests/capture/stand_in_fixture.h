// The still-camera tests' world: the stand-in libgphoto2 loaded in place of the real library,
// the class registry started, and the stand-in's control record reset before each test.
#pragma once
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "capture/gphoto2_library.h"
#include "capture/still_camera.h"
#include "display/display_options.h"
#include "foundation/class_registry.h"
#include "image/image_descriptor.h"
#include "image/preferred_devices.h"
#include "tests/capture/stand_in/gphoto2_stand_in.h"
#include "tests/support/source_paths.h"

inline StandInControl* stand_in() {
  static void* handle = dlopen(GPHOTO2_STAND_IN, RTLD_NOW);
  static auto control =
      handle ? reinterpret_cast<StandInControl* (*)()>(dlsym(handle, "gp_stand_in_control"))
             : nullptr;
  return control ? control() : nullptr;
}

inline std::vector<unsigned char> capture_fixture(const char* name) {
  std::ifstream in(source_path((std::string("tests/capture/data/") + name).c_str()),
                   std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// The stand-in in place of the library, with a fresh control record, no capture options and no
// preferred or active device; and everything put back.
inline void stand_in_begin() {
  ASSERT_NE(stand_in(), nullptr) << dlerror();
  *stand_in() = StandInControl{};
  ASSERT_EQ(registry_init(), STATUS_OK);
  static const char* const names[] = {GPHOTO2_STAND_IN};
  gphoto2_library_names_set(names, 1);
  g_display_options.capture_flags = 0;
  preferred_capture_device(nullptr, 1);
  vdigi_default_clear();
}

inline void stand_in_end() {
  gphoto2_exit();
  gphoto2_library_names_set(nullptr, 0);
  g_display_options.capture_flags = 0;
  vdigi_default_clear();
  registry_exit();
}

// Cameras the stand-in detects, each with a preview and a full picture.
inline void stand_in_cameras(std::vector<StandInCamera> list) {
  stand_in()->cameras = std::move(list);
  stand_in()->preview = capture_fixture("preview_64x48.jpg");
  stand_in()->full = capture_fixture("full_96x72.jpg");
}

class StandInFixture : public ::testing::Test {
 protected:
  void SetUp() override { stand_in_begin(); }
  void TearDown() override { stand_in_end(); }
  void cameras(std::vector<StandInCamera> list) { stand_in_cameras(std::move(list)); }
};
