// The row of a level in the player's layer list: entries that cover the frame, each followed
// by its shown levels, counted from 1.
#include <gtest/gtest.h>

#include "compositor/compositor_context.h"
#include "compositor/compositor_flags.h"
#include "player/player_layer_row.h"
#include "scene/scene_record.h"

namespace {

TEST(PlayerLayerRow, CountsTheEntriesOfTheFrameAndTheirShownLevels) {
  XsheetRecord a{}, b{}, loose{};
  ColumnEntry a1{}, a2{}, a3{}, b1{}, b2{}, stranger{};
  a.levels = &a1;
  a1.next = &a2;
  a2.next = &a3;
  b.levels = &b1;
  b1.next = &b2;
  for (ColumnEntry* l : {&a1, &a2, &a3}) l->xsheet = &a;
  for (ColumnEntry* l : {&b1, &b2}) l->xsheet = &b;
  stranger.xsheet = &loose;
  for (ColumnEntry* l : {&a1, &a3, &b1, &b2, &stranger}) l->groups[0] = 1;  // a2 hidden
  CompositorEntry ea{}, eb{};
  ea.xsheet = &a;
  ea.start = 0;
  ea.end = 10;
  ea.next = &eb;
  eb.xsheet = &b;
  eb.start = 5;
  eb.end = 20;
  struct Case {
    uint32_t frame;
    const ColumnEntry* level;
    uint32_t row;
  };
  const Case cases[] = {
      {2, &a1, 2},  {2, &a3, 3},  // a2 is hidden: it takes no row
      {2, &a2, 0},  {2, &b1, 0},  // the second entry does not cover frame 2
      {6, &b1, 5},  {6, &b2, 6},  {12, &b2, 3},  {12, &a1, 0},
      {6, nullptr, 0}, {6, &stranger, 0},  // none, or in no entry
      {25, &b1, 0},  // past every entry
  };
  for (const Case& c : cases)
    EXPECT_EQ(player_layer_row(&ea, c.frame, c.level), c.row) << "frame " << c.frame;
  EXPECT_EQ(player_layer_row(nullptr, 2, &a1), 0u);
  // A disabled entry takes no row; one that stays on past its end still does.
  ea.flags |= kEntryDisabled;
  EXPECT_EQ(player_layer_row(&ea, 6, &b1), 2u);
  ea.flags &= ~kEntryDisabled;
  eb.flags |= kEntryStaysActive;
  EXPECT_EQ(player_layer_row(&ea, 25, &b2), 3u);
}

}  // namespace
