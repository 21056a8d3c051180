// The dialog memory: each code reads or writes its value and answers as its table says; code 4
// forgets the widths, the level groups record and the scene list's recent movies.
#include <gtest/gtest.h>

#include "windows/level/dialog_memory.h"
#include "windows/level/scene_list_dialog.h"

namespace {

TEST(DialogMemory, CodesReadAndWriteTheirValues) {
  struct Step {
    int32_t value, code, answer;
  } steps[] = {
      {120, 2, 120}, {80, 3, 120},  {0, 0, 120},  {0, 1, 80},   {300, 14, 120},
      {200, 15, 120}, {0, 12, 300}, {0, 13, 200}, {7, 9, 120},  {0, 8, 7},
      {9, 11, 120},  {0, 10, 9},    {55, 6, 120}, {55, 7, 120}, {55, 16, 120},
      {55, -1, 120}, {0, 0, 120},   {0, 12, 300},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(dialog_memory(s.value, s.code), s.answer) << "code " << s.code;
  }
}

TEST(DialogMemory, ForgettingClearsWidthsRecordAndRecentMovies) {
  dialog_memory(120, 2);
  dialog_memory(80, 3);
  dialog_memory(300, 14);
  dialog_memory(200, 15);
  int marker = 0;
  dialog_memory_groups_record() = &marker;
  for (int i = 0; i < kRecentMovies; ++i) recent_movie_positions()[i] = {0x100u * (i + 1), 5, 6, 7};
  EXPECT_EQ(dialog_memory(0, 4), -1);
  EXPECT_EQ(dialog_memory(0, 0), -1);
  EXPECT_EQ(dialog_memory(0, 12), -1);
  EXPECT_EQ(dialog_memory(0, 1), 80);
  EXPECT_EQ(dialog_memory(0, 13), 200);
  EXPECT_EQ(dialog_memory_groups_record(), nullptr);
  for (int i = 0; i < kRecentMovies; ++i) {
    EXPECT_EQ(recent_movie_positions()[i].movie_key, 0u);
    EXPECT_EQ(recent_movie_positions()[i].scene_id, 5u);
  }
  dialog_memory_groups_record() = &marker;
  EXPECT_EQ(dialog_memory(0, 5), -1);
  EXPECT_EQ(dialog_memory_groups_record(), nullptr);
}

}  // namespace
