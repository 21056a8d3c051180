// A picture's registration and a level's peg line worked with the real pointer on a level of a
// real scene, the picture found from the level's current cell: with "Transpose" on, a level row
// with a pegbar shows the picture's registration handles; dragging handle 4 a quarter turn
// against the clock about handle 3 turns the picture's registration line the other way, and the
// undo key takes the whole drag back as one step (screenshot of the handles); handle 3 carries
// the picture's centre to the pointer on a level scaled by its transpose; a drag on no handle
// with a pivot set (the "set_pivot" key) turns the picture about the pivot with the pointer; a
// peg line's end dragged on a transposed level lands under the pointer.
#include "tests/windows/camera/camera_scene_fixture.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

#include "camera/pegbar.h"
#include "scene/attribute_chain.h"
#include "scene/fixed17.h"
#include "scene/object_store.h"
#include "windows/camera/camera_view_geometry.h"
#include "windows/camera/mover_mode_commands.h"
#include "windows/camera/mover_panel.h"
#include "windows/camera/mover_panel_rules.h"

namespace {

class CameraRegistrationDragTest : public CameraSceneFixture {
 protected:
  const char* movie_name() const override { return "camregdrag"; }
  std::vector<ItemSpec> item_specs() const override { return {{"drawing", 'P'}}; }
  void SetUp() override {
    CameraSceneFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    level_->window.width = 1000;
    level_->window.height = 800;
    // The level on its own bottom pegbar; the picture with a plain header.
    ColumnEntry* entry = xsheet_->levels;
    ASSERT_NE(entry, nullptr);
    entry->flags = (entry->flags & ~kPegbarKindMask) | (1u << kPegbarKindShift);
    const double line[4] = {-0.75, -1.3125, 0.75, -1.3125};
    for (int i = 0; i < 4; ++i) entry->pegbar[i] = fixed17_from_double(line[i]);
    AttributeRecord* h = attribute_add(&object_head(object_slot_find(scene_, ids_[0]))->next, 24);
    h->tag = 'H';
    std::memset(attribute_data(h), 0, 24);
    ASSERT_TRUE(first_level_expose(xsheet_, ids_[0], 3));
  }
  // The level's transpose: position (x, y), scale k, angle t.
  void transpose_level(double x, double y, double k, double t) {
    auto* data = static_cast<uint8_t*>(level_attribute_add(xsheet_->levels, 16, 'A', 4));
    ASSERT_NE(data, nullptr);
    const double v[4] = {x, y, k * std::sin(t), k * std::cos(t)};
    for (int i = 0; i < 4; ++i) fixed17_write(data + 4 * i, v[i]);
  }
  // The first steps: the window active, the level row drawn with its pegbar, and with
  // "Transpose" clicked on the registration handles shown.
  std::vector<Step> opening(CameraWindowState* s, bool handles) {
    std::vector<Step> steps = {
        {[this] {
           xtest_focus(observer_, xid());
           return true;
         }},
        {[this] { return (level_->window.flags & WINDOW_ACTIVE) != 0; }, 20},
        {[s] { return (s->flags & kCamViewCurrent) && (s->flags & kCamLevelRow) && s->view.marker_count == 3; }, 10},
    };
    if (!handles) return steps;
    steps.push_back({[this, s] {
                       click_gadget(xid(), *camera_gadget(s, kMoverPanelTranspose)->made);
                       return true;
                     }, 5});
    steps.push_back({[s] { return handles_shown(s); }, 10});
    return steps;
  }
  static bool handles_shown(const CameraWindowState* s) {
    return (s->flags & kCamViewCurrent) && (s->flags & kCamTransposeHandles) &&
           s->view.marker_count == 5 && s->level->window.list_kind != 2;
  }
  // A press at (x, y), moves through the points (each once the view has caught up), a release.
  void drag(std::vector<Step>& steps, CameraWindowState* s, std::function<FbPoint()> from,
            std::function<std::vector<FbPoint>()> path) {
    auto points = std::make_shared<std::vector<FbPoint>>();
    auto at = std::make_shared<size_t>(0);
    steps.push_back({[this, from] {
                       const FbPoint p = from();
                       xtest_move_to(observer_, xid(), p.x, p.y);
                       return true;
                     }, 5});
    steps.push_back({[this, path, points] {
                       *points = path();
                       button(true);
                       return true;
                     }, 5});
    steps.push_back({[this, s, points, at] {
                       if (!(s->flags & kCamViewCurrent) || s->level->window.list_kind == 2) return false;
                       const FbPoint p = (*points)[(*at)++];
                       xtest_move_to(observer_, xid(), p.x, p.y);
                       return *at == points->size();
                     }, 5});
    // A move that reaches the window while it waits for its idle pass is not taken: on a busy
    // machine the last one can be, so the pointer comes to the end point once more, settled.
    for (int off : {1, 0}) {
      steps.push_back({[this, s, points, off] {
                         if (!(s->flags & kCamViewCurrent) || s->level->window.list_kind == 2) return false;
                         const FbPoint p = points->back();
                         xtest_move_to(observer_, xid(), p.x + off, p.y);
                         return true;
                       }, 5});
    }
    steps.push_back({[this, s] {
                       if (!(s->flags & kCamViewCurrent) || s->level->window.list_kind == 2) return false;
                       button(false);
                       return true;
                     }, 5});
  }
  const uint8_t* header() {
    return static_cast<const uint8_t*>(
        attribute_find_simple(object_head(object_slot_find(scene_, ids_[0]))->next, 'H', 0, nullptr));
  }
};

TEST_F(CameraRegistrationDragTest, HandleFourTurnsThePictureAndUndoTakesItBack) {
  ASSERT_EQ(open_on(ids_[0], kLevelModeMover), STATUS_OK);
  CameraWindowState* s = camera_state_of(level_);
  ASSERT_NE(s, nullptr);
  FbPoint centre{}, top{};
  std::vector<Step> steps = {
      {[this] {
         xtest_focus(observer_, xid());
         return true;
       }},
      {[this] { return (level_->window.flags & WINDOW_ACTIVE) != 0; }, 20},
      {[&] { return (s->flags & kCamViewCurrent) && (s->flags & kCamLevelRow) && s->view.marker_count == 3; }, 10},
      {[&] {
         click_gadget(xid(), *camera_gadget(s, kMoverPanelTranspose)->made);
         return true;
       }, 5},
      {[&] {
         return (s->flags & kCamViewCurrent) && (s->flags & kCamTransposeHandles) &&
                s->view.marker_count == 5;
       }, 10},
      {[&] {
         XSync(g_display.main.display, False);
         EXPECT_GT(screenshot(xid(), "camera_registration_handles"), 0);
         centre = s->view.markers[3];
         top = s->view.markers[4];
         EXPECT_LT(top.y, centre.y) << "handle 4 sits above the picture's centre";
         xtest_move_to(observer_, xid(), top.x, top.y);
         return true;
       }, 5},
      {[&] {
         button(true);
         return true;
       }, 5},
      {[&] {
         // A quarter turn against the clock about handle 3, on the screen.
         xtest_move_to(observer_, xid(), centre.x + (top.y - centre.y), centre.y - (top.x - centre.x));
         return true;
       }, 5},
      {[&] {
         button(false);
         return true;
       }, 5},
      {[&] { return header() && (header()[6] & 0x80) && (s->flags & kCamViewCurrent); }, 10},
      {[&] {
         // The bottom pegs turned a quarter with the clock: the picture turned against it.
         const uint8_t* h = header();
         EXPECT_NEAR(fixed17_read(h + 8), -1.3125, 0.1);
         EXPECT_NEAR(fixed17_read(h + 12), 0.75, 0.1);
         EXPECT_NEAR(fixed17_read(h + 16), -1.3125, 0.1);
         EXPECT_NEAR(fixed17_read(h + 20), -0.75, 0.1);
         key(XK_u);
         return true;
       }, 5},
      {[&] { return header() && !(header()[6] & 0x80); }, 10},
  };
  EXPECT_TRUE(run_steps(steps));
}

TEST_F(CameraRegistrationDragTest, HandleThreeCarriesThePictureCentreToThePointer) {
  // The level half as large again by its transpose: the picture's own unit is not the field's.
  transpose_level(0.25, 0.1, 1.5, 0);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(open_on(ids_[0], kLevelModeMover), STATUS_OK);
  CameraWindowState* s = camera_state_of(level_);
  ASSERT_NE(s, nullptr);
  FbPoint target{};
  std::vector<Step> steps = opening(s, true);
  drag(steps, s, [&] { return s->view.markers[3]; },
       [&] {
         target = {s->view.markers[3].x + 40, s->view.markers[3].y + 25};
         return std::vector<FbPoint>{target};
       });
  steps.push_back({[&] { return header() && (header()[6] & 0x80) && handles_shown(s); }, 10});
  steps.push_back({[&] {
    EXPECT_NEAR(s->view.markers[3].x, target.x, 2);
    EXPECT_NEAR(s->view.markers[3].y, target.y, 2);
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
}

TEST_F(CameraRegistrationDragTest, ADragAboutThePivotTurnsThePictureWithThePointer) {
  ASSERT_EQ(open_on(ids_[0], kLevelModeMover), STATUS_OK);
  CameraWindowState* s = camera_state_of(level_);
  ASSERT_NE(s, nullptr);
  FbPoint centre{}, top{}, pivot{};
  std::vector<Step> steps = opening(s, true);
  steps.push_back({[&] {
    centre = s->view.markers[3];
    top = s->view.markers[4];
    pivot = {centre.x + 60, centre.y};
    xtest_move_to(observer_, xid(), pivot.x, pivot.y);
    return true;
  }, 5});
  steps.push_back({[&] {
    key(XK_x);  // "set_pivot" at the pointer
    return true;
  }, 5});
  steps.push_back({[&] { return (s->flags & kCamPivotSet) && handles_shown(s); }, 10});
  // From above the pivot a quarter turn with the clock, in six moves.
  drag(steps, s, [&] { return FbPoint{pivot.x, pivot.y - 50}; },
       [&] {
         std::vector<FbPoint> arc;
         for (int i = 1; i <= 6; ++i) {
           const double a = i * M_PI / 12;
           arc.push_back({pivot.x + int32_t(std::lround(50 * std::sin(a))),
                          pivot.y - int32_t(std::lround(50 * std::cos(a)))});
         }
         return arc;
       });
  steps.push_back({[&] { return header() && (header()[6] & 0x80) && handles_shown(s); }, 10});
  steps.push_back({[&] {
    // The centre, 60 pixels left of the pivot, now stands 60 above it; the top of the picture
    // points right, as far from the centre as before.
    const FbPoint c = s->view.markers[3], t = s->view.markers[4];
    EXPECT_NEAR(c.x, pivot.x, 3);
    EXPECT_NEAR(c.y, pivot.y - 60, 3);
    EXPECT_NEAR(t.x - c.x, centre.y - top.y, 3);
    EXPECT_NEAR(t.y, c.y, 3);
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
}

TEST_F(CameraRegistrationDragTest, APegLineEndLandsUnderThePointerOnATransposedLevel) {
  // Raised so that its pegs are in the view, smaller and turned.
  transpose_level(0.3, 0.9, 0.8, 0.3);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(open_on(ids_[0], kLevelModeMover), STATUS_OK);
  CameraWindowState* s = camera_state_of(level_);
  ASSERT_NE(s, nullptr);
  FbPoint target{};
  const int32_t before = xsheet_->levels->pegbar[0];
  std::vector<Step> steps = opening(s, false);
  drag(steps, s, [&] { return s->view.markers[1]; },
       [&] {
         target = {s->view.markers[1].x - 30, s->view.markers[1].y + 20};
         return std::vector<FbPoint>{target};
       });
  steps.push_back({[&] {
    return xsheet_->levels->pegbar[0] != before && (s->flags & kCamViewCurrent) &&
           s->view.marker_count == 3 && level_->window.list_kind != 2;
  }, 10});
  steps.push_back({[&] {
    EXPECT_NEAR(s->view.markers[1].x, target.x, 2);
    EXPECT_NEAR(s->view.markers[1].y, target.y, 2);
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
}

// A vector level's picture content: with "Transpose:" on and the first vector chosen, the handles
// show that vector (handle 3 moved by its offset along the picture's axes, handle 4 at its
// direction from there), and dragging handle 4 with the pointer sets the vector's direction to
// where the pointer left it.
TEST_F(CameraRegistrationDragTest, AVectorHandleFollowsThePointer) {
  ColumnEntry* entry = xsheet_->levels;
  entry->settings[6] = uint8_t((entry->settings[6] & ~0x1F) | 9);  // a vector level
  MemHandle* chain = &object_head(object_slot_find(scene_, ids_[0]))->next;
  AttributeRecord* before = nullptr;
  void* old = attribute_find_simple(*chain, 'H', 0, &before);
  ASSERT_NE(old, nullptr);
  attribute_remove(chain, attribute_header(old), before);
  AttributeRecord* h = attribute_add(chain, 160);
  ASSERT_NE(h, nullptr);
  h->tag = 'H';
  uint8_t* d = attribute_data(h);
  std::memset(d, 0, 160);
  d[6] = 0x20;  // the vector flag bytes are valid
  d[24] = 1;    // vector 1 is set: offset half an axis across, direction up
  fixed17_write(d + 32, 0.5);
  fixed17_write(d + 36, 0.0);
  fixed17_write(d + 40, 0.0);
  fixed17_write(d + 44, 1.0);
  ASSERT_EQ(open_on(ids_[0], kLevelModeMover), STATUS_OK);
  CameraWindowState* s = camera_state_of(level_);
  ASSERT_NE(s, nullptr);
  FbPoint m3{}, m4{}, centre{};
  auto vector_word = [&](int i) {
    const uint8_t* now = header();
    return now ? fixed17_read(now + 32 + 4 * i) : -99.0;
  };
  std::vector<Step> steps = {
      {[this] {
         xtest_focus(observer_, xid());
         return true;
       }},
      {[this] { return (level_->window.flags & WINDOW_ACTIVE) != 0; }, 20},
      {[&] { return (s->flags & kCamViewCurrent) && (s->flags & kCamLevelRow) && s->panel_mode == 4; }, 10},
      {[&] {
         click_gadget(xid(), *camera_gadget(s, kMoverPanelTranspose)->made);
         return true;
       }, 5},
      {[&] { return (s->flags & kCamViewCurrent) && (s->flags & kCamTransposeHandles); }, 10},
      {[&] {
         // "Transpose" turned "Transpose:" on with it, which offers "Picture content".
         EXPECT_EQ(camera_gadget_value(s, kMoverPanelTransposeMenuOn), 1u);
         centre = s->view.markers[3];  // no vector chosen: the picture's centre
         // The first vector chosen in "Picture content" (a menu the tests set directly).
         camera_gadget_set(s, kMoverPanelPictureContent, 1);
         s->flags &= ~kCamViewCurrent;
         level_window_poll_start(level_);
         return true;
       }, 3},
      {[&] { return (s->flags & kCamViewCurrent) && s->view.marker_count == 5; }, 10},
      {[&] {
         XSync(g_display.main.display, False);
         EXPECT_GT(screenshot(xid(), "camera_vector_handles"), 0);
         ColumnLayer* layer = s->layers.rows[s->current_row].layer;
         EXPECT_NE(layer, nullptr);
         if (layer && !layer->held_picture) layer->held_picture = ids_[0];
         const double* a = s->handle_axes;
         m3 = s->view.markers[3];
         m4 = s->view.markers[4];
         // Marker 3 half the across axis from the centre; marker 4 one up axis above it.
         EXPECT_NEAR(m3.x - centre.x, 0.5 * a[0], 1.5);
         EXPECT_NEAR(m3.y - centre.y, 0.5 * a[1], 1.5);
         EXPECT_NEAR(m4.x - m3.x, a[2], 1.5);
         EXPECT_NEAR(m4.y - m3.y, a[3], 1.5);
         EXPECT_GT(std::hypot(a[0], a[1]), 10) << "the picture's axes are seen";
         xtest_move_to(observer_, xid(), m4.x, m4.y);
         return true;
       }, 5},
      {[&] {
         button(true);
         return true;
       }, 5},
      {[&] {
         // To marker 3 plus the across axis: the direction turns to (1, 0).
         const double* a = s->handle_axes;
         xtest_move_to(observer_, xid(), int(std::lround(m3.x + a[0])), int(std::lround(m3.y + a[1])));
         return true;
       }, 5},
      {[&] {
         button(false);
         return true;
       }, 5},
      {[&] { return std::fabs(vector_word(2) - 1.0) < 0.1 && (s->flags & kCamViewCurrent); }, 10},
      {[&] {
         EXPECT_NEAR(vector_word(3), 0.0, 0.1);
         EXPECT_NEAR(vector_word(0), 0.5, 1e-6) << "the offset stays";
         EXPECT_NEAR(vector_word(1), 0.0, 1e-6);
         // The handle stands where the pointer left it.
         const double* a = s->handle_axes;
         EXPECT_NEAR(s->view.markers[4].x, m3.x + a[0], 2.0);
         EXPECT_NEAR(s->view.markers[4].y, m3.y + a[1], 2.0);
         return true;
       }, 5},
  };
  EXPECT_TRUE(run_steps(steps));
}

}  // namespace
