// The world of the fx module's tests: the widget tests' private X server and theme, with the fx
// module (and through it the framebuffer module) started for each test.
#pragma once
#include <gtest/gtest.h>

#include "tests/files/file_services_hooks.h"
#include "tests/gui/widget_test_support.h"

#include "compositor/fx_module.h"

class FxFixture : public WidgetFixture {
 protected:
  void SetUp() override {
    WidgetFixture::SetUp();
    ASSERT_EQ(init_fx(), STATUS_OK);
  }
  void TearDown() override {
    exit_fx();
    WidgetFixture::TearDown();
  }
};
