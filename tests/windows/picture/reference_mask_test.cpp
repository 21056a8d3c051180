// The tenth entry of the Over name field's menu, chosen with XTest. "Add to mask" in the Record
// variant: the transparent half of the reference picture becomes capture mask, the opaque half
// does not, and the mask's undo takes the new mask away again. "Set as fill pattern" in the Paint
// variant: the reference becomes the fill pattern.
#include "tests/windows/picture/picture_window_fixture.h"

#include <cstring>
#include <vector>

#include "capture/picture_references.h"
#include "image/bitmask.h"
#include "windows/picture/chroma_key_dialog.h"
#include "windows/picture/record_panel.h"
#include "windows/picture/top_bar.h"

namespace {

class ReferenceMaskTest : public PictureWindowTest {
 protected:
  // A 40 x 30 picture: its left half transparent, its right half opaque.
  ObjectId half_clear_item(const char* name) {
    std::vector<uint32_t> raw(40 * 30, 0xFF0000FFu);
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 20; ++x) raw[size_t(y) * 40 + size_t(x)] = 0x0000FFFFu;
    return picture_item(name, raw, 40, 30);
  }
  static uint32_t mask_bit(const Bitmask& m, int32_t x, int32_t y) {
    const auto* row =
        reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(m.buffer) + int64_t(y) * m.row_stride);
    return (row[x >> 5] >> (x & 31)) & 1;
  }
  // Over on, named and resolved; then the steps that focus the window and choose the entry of
  // the Over name field's menu.
  std::vector<Step> over_entry_chosen(PictureWindow* w, const char* name, int entry) {
    w->top.over_value.choice = 1;
    std::strcpy(w->state.references[0].name, name);
    input_update(&w->top.over_name);
    picture_references_resolve(&w->state, kResolveOver);
    EXPECT_LT(int32_t(w->state.references[0].id), 0) << "the reference is resolved";
    std::vector<Step> steps = {{[this] {
                                  xtest_focus(observer_, xid());
                                  return (level_->window.flags & WINDOW_ACTIVE) != 0;
                                }, 10}};
    EXPECT_NE(level_->window.popup_menu, nullptr);
    if (!level_->window.popup_menu) return steps;
    auto* popup = static_cast<ButtonGadget*>(level_->window.popup_menu->owner);
    const GadgetRecord& field = w->top.over_name.gadget;
    for (const Step& s : context_menu_choose(xid(), [&field](int* x, int* y) { hit_centre(field, x, y); }, *popup, entry))
      steps.push_back(s);
    return steps;
  }
};

TEST_F(ReferenceMaskTest, AddToMaskTakesTheReferencesTransparentArea) {
  ASSERT_NE(half_clear_item("half"), 0u);
  ASSERT_EQ(open(kLevelModeCapture), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  CaptureState& c = w->capture;
  ASSERT_EQ(c.clip_mask.buffer, nullptr);
  const int32_t W = w->state.picture_width, H = w->state.picture_height;
  auto bit = [&c](int32_t x, int32_t y) { return mask_bit(c.clip_mask, x, y); };
  std::vector<Step> steps = over_entry_chosen(w, "half", 9);
  steps.push_back({[&] { return c.clip_mask.buffer != nullptr; }, 5});
  steps.push_back({[&] {
    EXPECT_EQ(bit(W / 4, H / 2), 1u) << "the transparent half is masked";
    EXPECT_EQ(bit(3 * W / 4, H / 2), 0u) << "the opaque half is not";
    record_page_command(w, nullptr, kRecMaskUndo);
    EXPECT_EQ(c.clip_mask.buffer, nullptr) << "undo takes the new mask away";
    return true;
  }, 0});
  EXPECT_TRUE(run_steps(steps, 4000));
}

// While the chroma keys are set up (the dialog open, a key in effect) the reference goes into the
// chroma mask, on its own undo chain, and the capture mask stays as it was.
TEST_F(ReferenceMaskTest, WithTheChromaKeyDialogOpenTheChromaMaskTakesTheReference) {
  ASSERT_NE(half_clear_item("keyed"), 0u);
  ASSERT_EQ(open(kLevelModeCapture), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  CaptureState& c = w->capture;
  c.chroma.flags = kChromaSwitch | 0x1;
  ASSERT_EQ(chroma_key_dialog_build(w, 0), STATUS_OK);
  const int32_t W = w->state.picture_width, H = w->state.picture_height;
  auto bit = [&c](int32_t x, int32_t y) { return mask_bit(c.chroma_limit_mask, x, y); };
  std::vector<Step> steps = over_entry_chosen(w, "keyed", 9);
  steps.push_back({[&] { return c.chroma_limit_mask.buffer != nullptr; }, 5});
  steps.push_back({[&] {
    EXPECT_EQ(c.clip_mask.buffer, nullptr) << "the capture mask is left alone";
    EXPECT_EQ(bit(W / 4, H / 2), 1u) << "the transparent half is masked";
    EXPECT_EQ(bit(3 * W / 4, H / 2), 0u) << "the opaque half is not";
    record_page_command(w, nullptr, kRecMaskUndo);
    EXPECT_EQ(c.chroma_limit_mask.buffer, nullptr) << "undo takes the new chroma mask away";
    chroma_key_dialog_close_if_open(w, 0);
    return true;
  }, 0});
  EXPECT_TRUE(run_steps(steps, 4000));
}

TEST_F(ReferenceMaskTest, AnUnresolvedReferenceAddsNothing) {
  ASSERT_EQ(open(kLevelModeCapture), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  w->state.references[1].id = 0;
  reference_to_mask(w, 2);
  EXPECT_EQ(w->capture.clip_mask.buffer, nullptr);
  w->state.references[1].id = 0x80001234u;  // no such object
  reference_to_mask(w, 2);
  EXPECT_EQ(w->capture.clip_mask.buffer, nullptr);
}

// "Set as fill pattern" of the same menu in the Paint variant: the Over picture, drawn at the
// canvas size, becomes the fill pattern.
TEST_F(ReferenceMaskTest, SetAsFillPatternTakesTheOverPictureInPaint) {
  std::vector<uint32_t> raw(40 * 30, 0xFF0000FFu);
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 20; ++x) raw[size_t(y) * 40 + size_t(x)] = 0x0000FFFFu;
  ASSERT_NE(picture_item("pattern", raw, 40, 30), 0u);
  const ObjectId canvas = picture_item("sheet", std::vector<uint32_t>(40 * 30, 0xFFFFFFFFu), 40, 30);
  PictureWindow* w = open_on_item(canvas);
  ASSERT_NE(w, nullptr);
  PictureWindowState& s = w->state;
  ASSERT_EQ(s.pattern, nullptr);
  // A Move left on from before: the pattern's options start again with the new pattern.
  w->panel.move.gadget.button_flags |= BUTTON_ON;
  w->panel.pattern.value.choice = 0;
  std::vector<Step> steps = over_entry_chosen(w, "pattern", 9);
  steps.push_back({[&] { return s.pattern != nullptr; }, 5});
  steps.push_back({[&] {
    EXPECT_EQ(s.pattern[1], uint32_t(s.canvas_width) | uint32_t(s.canvas_height) << 16) << "the canvas size";
    const uint32_t* pixels = s.pattern + 2;
    int64_t blue = 0, clear = 0;
    for (int64_t i = 0; i < int64_t(s.canvas_width) * s.canvas_height; ++i) {
      blue += pixels[i] == 0xFF0000FFu;
      clear += (pixels[i] >> 24) == 0;
    }
    EXPECT_GT(blue, 0) << "the opaque half";
    EXPECT_GT(clear, 0) << "the transparent half";
    EXPECT_EQ(w->panel.pattern.value.choice, 1u) << "the pattern is in use";
    EXPECT_FALSE(w->panel.move.gadget.button_flags & BUTTON_ON) << "Move starts off";
    return true;
  }, 0});
  EXPECT_TRUE(run_steps(steps, 4000));
}

}  // namespace
