// A "Feedback from items" batch under Xvfb: with three items of the strip selected, one press of
// "Capture" writes each of them in turn, one per idle pass, each written item holding its own
// source item's picture (the next item of the batch is the pending item the level window hands
// out), under names that follow the source names.
#include "tests/windows/picture/picture_window_fixture.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "capture/capture_parameters.h"
#include "image/picture_data.h"
#include "scene/attribute_chain.h"
#include "windows/picture/record_panel.h"

namespace {

constexpr int32_t kSheetW = 40, kSheetH = 30;  // 4:3, so each item is kept whole

// A white sheet with a black square of 6 x 10 pixels at column 2 + 10k.
std::vector<uint32_t> sheet_with_square(int32_t k) {
  std::vector<uint32_t> p(size_t(kSheetW) * kSheetH, 0xFFFFFFFFu);
  for (int32_t y = 10; y < 20; ++y)
    for (int32_t x = 2 + 10 * k; x < 8 + 10 * k; ++x) p[size_t(y) * kSheetW + size_t(x)] = 0xFF000000u;
  return p;
}

class FeedbackBatchTest : public PictureWindowTest {
 protected:
  // The first opaque column in row 15 of the named item's first picture; -1 without a picture.
  int32_t square_column(const char* name) {
    PathContext root = path_context_root(scene_);
    uint32_t code = 0;
    ObjectSlot* slot = object_path_parse(&root, name, nullptr, &code, nullptr);
    AttributeRecord* head = slot ? object_head(slot) : nullptr;
    for (AttributeRecord* r = head ? attribute_record(head->next) : nullptr; r; r = attribute_record(r->next)) {
      if (r->tag != 'F') continue;
      std::vector<uint32_t> out(size_t(kSheetW) * kSheetH, 0);
      picture_decode_expand(reinterpret_cast<const uint32_t*>(attribute_data(r)), out.data(), r->size / 4, kSheetW,
                            kSheetH, nullptr);
      for (int32_t x = 0; x < kSheetW; ++x)
        if ((out[size_t(15) * kSheetW + size_t(x)] >> 24) == 0xFF) return x;
      return -2;
    }
    return -1;
  }
};

TEST_F(FeedbackBatchTest, OneCaptureWritesEverySelectedItemFromItsOwnPicture) {
  ObjectId sources[3];
  for (int32_t k = 0; k < 3; ++k)
    sources[k] = picture_item(("src" + std::to_string(k + 1)).c_str(), sheet_with_square(k), kSheetW, kSheetH);
  ASSERT_EQ(open(kLevelModeCapture), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  RecordPanel& r = w->record;
  int32_t* p = w->capture.parameters.values;
  p[kCapFieldWidth] = p[kCapFieldHeight] = 0;
  p[kCapZoom] = 255;
  p[kCapResolution] = 4000;
  p[kCapFieldAspect] = 37449 - 100;  // the items' own shape
  p[kCapStretch] = 127;
  p[kCapWhitePaper] = 1;  // the square is the ink on the sheet
  w->capture.rotation = 0;
  r.feedback_value.choice = 1;
  record_page_command(w, nullptr, kRecFeedback);
  ASSERT_TRUE(w->state.flags & kDisplayItemSource);
  // The strip's selection of the three items as its activation leaves it: the first item current,
  // the other two pending.
  auto* list = static_cast<uint32_t*>(std::malloc(4 * sizeof(uint32_t)));
  for (int32_t k = 0; k < 3; ++k) list[k] = sources[k];
  list[3] = 0;
  level_->pending_list = list;
  level_->pending_cursor = list + 1;
  level_->anchor_item = sources[0];
  level_->current_item = sources[0];
  level_->selection_first = 1;
  level_->selection_end = 4;
  std::strcpy(level_->item_name, "out1");
  input_update(&level_->item_input);
  std::vector<Step> steps = {{[this] {
                                 xtest_focus(observer_, xid());
                                 return (level_->window.flags & WINDOW_ACTIVE) != 0;
                               }, 10}};
  steps.push_back({[&] {
    click_gadget(xid(), r.capture.gadget);
    return true;
  }, 30});
  steps.push_back({[&] { return !level_->pending_list && !(w->state.flags & kDisplayCapturePending); }, 5});
  steps.push_back({[&] {
    for (int32_t k = 0; k < 3; ++k) {
      const std::string name = "out" + std::to_string(k + 1);
      EXPECT_EQ(square_column(name.c_str()), 2 + 10 * k) << name << " holds src" << k + 1 << "'s picture";
    }
    EXPECT_EQ(square_column("out4"), -1) << "three items, three captures";
    EXPECT_EQ(w->progress_window, nullptr) << "the batch's progress window is closed";
    EXPECT_FALSE(r.capture.gadget.flags & GADGET_INACTIVE_LOOK) << "\"Capture\" is back";
    EXPECT_FALSE(r.next.gadget.flags & GADGET_INACTIVE_LOOK);
    return true;
  }});
  EXPECT_TRUE(run_steps(steps, 3000));
}

}  // namespace
