// The colour module: counted starts, the clamp table, the 'COLR' class, and a failed start that
// leaves nothing started behind.
#include "scene/color_module.h"

#include <gtest/gtest.h>

#include <fstream>

#include "display/framebuffer_state.h"
#include "foundation/class_registry.h"
#include "foundation/handle_memory.h"
#include "image/clamp_table.h"
#include "scene/movie_list.h"
#include "tests/scene/movie_db_folder.h"
#include "tests/support/x_server.h"

namespace {

class ColorModule : public testing::Test {
 protected:
  // The framebuffer module under the colour module opens the display: the process has a server
  // of its own, so no other test's clients can disturb it.
  static void SetUpTestSuite() { ASSERT_TRUE(process_x_server()); }
  void SetUp() override {
    ASSERT_EQ(init_mem(), STATUS_OK);
    ASSERT_EQ(registry_init(), STATUS_OK);
  }
  void TearDown() override {
    while (color_module_starts() > 0) exit_color();
    registry_exit();
    exit_mem();
  }
  static bool registered() {
    return class_handler_find(make_tag("COLR"), make_tag("BASE"), nullptr) != nullptr;
  }
};

TEST_F(ColorModule, CountedStartsKeepEverythingUntilTheLastExit) {
  // No movie list exists here: the module starts all the same.
  ASSERT_EQ(init_color(), STATUS_OK);
  ASSERT_EQ(init_color(), STATUS_OK);
  EXPECT_TRUE(registered());
  EXPECT_NE(fb_state(), nullptr) << "the framebuffer module runs under the colour module";
  exit_color();
  EXPECT_TRUE(registered());
  EXPECT_NE(clamp_table(), nullptr);
  EXPECT_NE(fb_state(), nullptr);
  exit_color();
  EXPECT_FALSE(registered());
  EXPECT_EQ(clamp_table(), nullptr);
  EXPECT_EQ(fb_state(), nullptr);
  exit_color();  // one exit too many changes nothing
  EXPECT_EQ(color_module_starts(), 0);
  ASSERT_EQ(init_color(), STATUS_OK) << "a start after the end builds everything again";
  EXPECT_TRUE(registered());
  EXPECT_NE(clamp_table(), nullptr);
}

TEST_F(ColorModule, TwoStartsAndOneExitKeepTheMovieLists) {
  std::ofstream(movie_db_folder() + "var/admin/dfmv")
      << "0x5 /* Serial number */\n/* Computer generated - do not change */\n/* Movies : */\n"
         "0x100 0x1900 0x9249 Shots\n/* Max. movie id : */\n0x100\n";
  ASSERT_EQ(init_color(), STATUS_OK);
  ASSERT_NE(movie_find_by_name("Shots"), nullptr) << "the first start loads the movie list";
  ASSERT_EQ(init_color(), STATUS_OK);
  exit_color();
  EXPECT_NE(movie_find_by_name("Shots"), nullptr) << "an inner exit keeps the movies";
  exit_color();
  EXPECT_EQ(movie_find_by_name("Shots"), nullptr) << "the last exit frees them";
}

TEST_F(ColorModule, ClampTableMapsZeroTo160OntoTheByteRangeAndClamps) {
  ASSERT_EQ(init_color(), STATUS_OK);
  const uint8_t* t = clamp_table();
  ASSERT_NE(t, nullptr);
  const struct {
    int index;
    int value;
  } cases[] = {{-256, 0}, {-1, 0}, {0, 0}, {1, 1}, {2, 3}, {80, 127}, {159, 254},
               {160, 255}, {161, 255}, {255, 255}};
  for (const auto& c : cases) EXPECT_EQ(t[c.index], c.value) << "index " << c.index;
  for (int i = 1; i <= 160; ++i) EXPECT_GE(t[i], t[i - 1]) << "rising at " << i;
}

TEST_F(ColorModule, AFailedRegistrationUndoesTheStart) {
  ClassRecord taken{};
  taken.tag = make_tag("COLR");
  taken.base = make_tag("BASE");
  taken.descriptor = &taken;
  ASSERT_EQ(class_register(nullptr, &taken), STATUS_OK);
  EXPECT_EQ(init_color(), STATUS_EXISTS);
  EXPECT_EQ(color_module_starts(), 0);
  EXPECT_EQ(fb_state(), nullptr) << "the framebuffer module was ended again";
  EXPECT_EQ(clamp_table(), nullptr);
  class_unregister(&taken);
  EXPECT_EQ(init_color(), STATUS_OK);
}

}  // namespace
