// Test support for the camera module: a widget fixture with the module started for each test and
// ended after it.
#pragma once
#include "camera/cam_module.h"
#include "tests/gui/widget_test_support.h"

class CameraModuleTest : public WidgetFixture {
 protected:
  void SetUp() override {
    WidgetFixture::SetUp();
    ASSERT_EQ(init_cam(), STATUS_OK);
  }
  void TearDown() override {
    exit_cam();
    WidgetFixture::TearDown();
  }
};
