// The outline of a level row's picture in the camera view: a picture that the x-sheet's frame
// format shows larger than its own size is framed in the warning colour, one shown at its own size
// in the field colour; the check itself over a table of placements and headers, and the looks by
// stereoscopic view.
#include "tests/windows/camera/camera_scene_fixture.h"

#include <algorithm>
#include <cstring>

#include "foundation/byte_order.h"
#include "scene/attribute_chain.h"
#include "scene/picture_swap.h"
#include "tests/windows/camera/camera_mover_data.h"
#include "windows/camera/motion_path_overlay.h"
#include "windows/camera/picture_outline.h"

namespace {

constexpr uint32_t kEnlargedLook = 0xFF800000;

class PictureOutlineTest : public CameraSceneFixture {
 protected:
  const char* movie_name() const override { return "camoutline"; }
  std::vector<ItemSpec> item_specs() const override { return {{"drawing", 'P'}, {"walk", 'M'}}; }
  void SetUp() override {
    CameraSceneFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    level_->window.width = 1000;
    level_->window.height = 800;
    ASSERT_TRUE(first_level_expose(xsheet_, ids_[0], 3));
  }
  AttributeRecord* item(int n) { return object_head(object_slot_find(scene_, ids_[size_t(n)])); }
  // The picture's 'H' header: its size, the 4:3 aspect, flags, and for a proxy (flag 0x40) the
  // full size; without the flag the full size bytes are not read.
  void header_set(uint16_t width, uint16_t height, uint8_t flags = 0, uint16_t full_width = 0,
                  uint16_t full_height = 0) {
    AttributeRecord* head = item(0);
    void* old = attribute_find_simple(head->next, 'H', 0, nullptr);
    const uint32_t size = kProxyHeaderSize;  // room for a proxy's full size
    AttributeRecord* h = old ? attribute_header(old) : attribute_add(&head->next, size);
    ASSERT_NE(h, nullptr);
    ASSERT_GE(h->size, size);
    h->tag = 'H';
    uint8_t* d = attribute_data(h);
    std::memset(d, 0, size);
    be16_write(d, width);
    be16_write(d + 2, height);
    be16_write(d + 4, 37449);
    d[6] = flags;
    if (flags & kHeaderIsProxy) {
      be16_write(d + 160, full_width);
      be16_write(d + 162, full_height);
    }
  }
  static size_t count_of(const CameraWindowState* s, uint32_t colour) {
    const size_t n = size_t(s->picture.width) * size_t(s->picture.height);
    return size_t(std::count_if(s->picture.pixels, s->picture.pixels + n,
                                [colour](uint32_t p) { return p == colour; }));
  }
};

TEST_F(PictureOutlineTest, TheCheckComparesThePlacedEdgesWithThePictureSize) {
  header_set(400, 300);
  struct Case {
    const char* placement;
    ResampleRequest r;
    int32_t format_width;
    Status want;
  };
  auto placed = [](int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    ResampleRequest r{};
    r.x0 = x0, r.y0 = y0, r.x1 = x1, r.y1 = y1, r.x2 = x2, r.y2 = y2;
    return r;
  };
  const Case cases[] = {
      {"own size", placed(10, 20, 410, 20, 10, 320), 768, STATUS_OK},
      {"one pixel wider", placed(0, 0, 401, 0, 0, 301), 768, STATUS_OK},
      {"two pixels wider", placed(0, 0, 402, 0, 0, 300), 768, kStatusPictureEnlarged},
      {"two pixels higher", placed(0, 0, 400, 0, 0, 302), 768, kStatusPictureEnlarged},
      {"mirrored at own size", placed(400, 0, 0, 0, 400, 300), 768, STATUS_OK},
      {"turned, no longer", placed(0, 0, 283, 283, -212, 212), 768, STATUS_OK},
      {"turned and longer", placed(0, 0, 285, 285, -212, 212), 768, kStatusPictureEnlarged},
      {"halved", placed(0, 0, 200, 0, 0, 150), 768, STATUS_OK},
      {"no format width", placed(0, 0, 800, 0, 0, 600), 0, STATUS_OK},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(picture_enlarged_check(item(0), c.r, c.format_width), c.want) << c.placement;
  }
  const ResampleRequest doubled = placed(0, 0, 800, 0, 0, 600);
  EXPECT_EQ(picture_enlarged_check(item(1), doubled, 768), STATUS_OK) << "not a picture";
  // A proxy's header: the full picture's size counts.
  header_set(200, 150, kHeaderIsProxy, 800, 600);
  EXPECT_EQ(picture_enlarged_check(item(0), doubled, 768), STATUS_OK);
  header_set(200, 150, kHeaderIsProxy, 400, 300);
  EXPECT_EQ(picture_enlarged_check(item(0), doubled, 768), kStatusPictureEnlarged);
}

TEST_F(PictureOutlineTest, APictureWithoutHeaderCannotBeChecked) {
  ResampleRequest r{};
  r.x1 = 100;
  r.y2 = 100;
  EXPECT_EQ(picture_enlarged_check(item(0), r, 768), STATUS_FAILED);
}

TEST_F(PictureOutlineTest, TheLookFollowsTheStereoscopicViewAndTheEnlargement) {
  for (uint32_t mode = 0; mode <= 9; ++mode) {
    const PictureOutlineLook plain = picture_outline_look(mode, false);
    EXPECT_EQ(plain.colour, 0xFF00003Fu) << mode;
    EXPECT_EQ(plain.style, mode >= 7 ? 36 : 4) << mode;
    const PictureOutlineLook enlarged = picture_outline_look(mode, true);
    EXPECT_EQ(enlarged.colour, kEnlargedLook) << mode;
    EXPECT_EQ(enlarged.style, 36) << mode;
  }
  // The right eye's outline in the views of both eyes: the view's number, dashed from 7 on, with
  // the mark of the second outline.
  const struct {
    uint32_t mode;
    int32_t style;
  } right[] = {{3, 0x83}, {6, 0x86}, {7, 0xA7}, {9, 0xA9}};
  for (const auto& c : right) EXPECT_EQ(right_eye_style(c.mode), c.style) << c.mode;
}

// In the window: the level's picture at half the frame format is enlarged by the output and is
// framed in the warning colour; at the format's own size it is not.
TEST_F(PictureOutlineTest, TheViewFramesAnEnlargedPictureInTheWarningColour) {
  struct Case {
    const char* picture;
    uint16_t width, height;
    bool warned;
  };
  const Case cases[] = {
      {"half the format", 384, 288, true},
      {"the format's size", 768, 576, false},
  };
  for (const Case& c : cases) {
    header_set(c.width, c.height);
    ASSERT_EQ(open_on(ids_[0], kLevelModeMover), STATUS_OK) << c.picture;
    CameraWindowState* s = camera_state_of(level_);
    ASSERT_NE(s, nullptr);
    camera_view_attach(s);
    ASSERT_TRUE(s->flags & kCamViewCurrent) << c.picture;
    ASSERT_TRUE(s->flags & kCamLevelRow) << c.picture;
    EXPECT_EQ(count_of(s, kEnlargedLook) > 0, c.warned) << c.picture;
    // The picture was placed and outlined in either case.
    const OverlayTarget target{s->picture.pixels, s->picture.width, s->picture.height, 0, 0, 1, 1, false};
    EXPECT_TRUE(picture_outline_draw(s, s->layers.rows[0].layer, target)) << c.picture;
    level_window_close(level_, 0);
  }
}

}  // namespace
