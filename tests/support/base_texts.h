// A test fixture with handle memory started, an empty main charmap with its order tables
// finished, and the base text set loaded from the built-in English tables.
#pragma once
#include <gtest/gtest.h>

#include "foundation/charmap.h"
#include "foundation/handle_memory.h"
#include "foundation/text_tables.h"

class BaseTextsTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(init_mem(), STATUS_OK);
    charmap_init(charmap_main());
    charmap_finish_order(charmap_main());
    ASSERT_EQ(texts_load(text_set_base(), kBaseKeyTable, kBaseTextTable, 0), STATUS_OK);
  }
  void TearDown() override {
    text_set_release(text_set_base());
    exit_mem();
  }
};
