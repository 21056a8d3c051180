// Drags over the canvas that do not paint, on a picture level opened in a level window on a
// private X server: a reference moved with its "+" toggle on, a selection and a floating
// selection moved with "Move" (and undone), the picture warped with "Morph", the selection
// outline hidden and shown, and a flood mask; the pointer's subject rules and the pattern
// offset's wrap; a loaded or inverted map shown at once over a pattern fill or a selection.
#include "tests/windows/picture/picture_window_fixture.h"

#include <string>
#include <vector>

#include "capture/canvas_load.h"
#include "capture/deformation_map.h"
#include "capture/picture_view_overlays.h"
#include "capture/selection_masks.h"
#include "capture/sublayer_commit.h"
#include "files/file_requests.h"
#include "foundation/byte_order.h"
#include "gui/button.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "image/picture_data.h"
#include "image/run_coded_image.h"
#include "paint/pen_shape_draw.h"
#include "scene/morph_map.h"
#include "windows/picture/canvas_refresh.h"
#include "windows/picture/canvas_render.h"
#include "windows/picture/morph_pointer.h"
#include "windows/picture/painting_input.h"
#include "windows/picture/picture_tools.h"
#include "windows/picture/side_panel.h"
#include "windows/picture/tool_page_events.h"
#include "windows/picture/tool_masks.h"

namespace {

constexpr int32_t kMorphW = 64, kMorphH = 48;
constexpr uint32_t kMorphInk = 0xFF000000, kMorphPaper = 0x0000FFFF;

class MorphPointerTest : public PictureWindowTest {
 protected:
  // An entry of the "Morph" menu chosen, as the level window gets it.
  void morph_menu(PictureWindow* w, uint32_t entry) {
    MessageRecord m{};
    m.target = &level_->window;
    m.code = MSG_CHANGED;
    payload_put_u32(&m, entry, 0);
    payload_put_pointer(&m, &w->panel.morph.value, 8);
    level_->window.handler(&m);
  }
  PictureWindow* open_with(const char* name, const std::vector<uint32_t>& raw) {
    PictureWindow* w = open_on_item(picture_item(name, raw, kMorphW, kMorphH));
    if (w) w->state.pen_size = 20;
    return w;
  }
  // The window point at the centre of canvas pixel (x, y).
  void window_point(PictureWindow* w, int32_t x, int32_t y, int32_t* wx, int32_t* wy) {
    int32_t p[2] = {x, y};
    picture_points_to_view(&w->state, p, 1, true);
    *wx = p[0];
    *wy = p[1];
  }
  // A press at the first picture point, moves through the others, a release at the last.
  std::vector<Step> drag(PictureWindow* w, std::vector<std::pair<int32_t, int32_t>> points) {
    std::vector<Step> steps = {{[this] {
                                  xtest_focus(observer_, xid());
                                  return true;
                                }},
                               {[this] { return (level_->window.flags & WINDOW_ACTIVE) != 0; }, 20}};
    for (size_t i = 0; i < points.size(); ++i) {
      steps.push_back({[this, w, p = points[i]] {
                         int32_t x = 0, y = 0;
                         window_point(w, p.first, p.second, &x, &y);
                         xtest_move_to(observer_, xid(), x, y);
                         return true;
                       }, 5});
      if (i == 0)
        steps.push_back({[this] {
                           button(true);
                           return true;
                         }, 5});
    }
    steps.push_back({[this] {
                       button(false);
                       return true;
                     }, 8});
    steps.push_back(handled());
    return steps;
  }
  static std::vector<uint32_t> shown(PictureWindow* w) {
    painting_idle(w);
    const uint32_t* c = w->state.canvas_map.buffer;
    return c ? std::vector<uint32_t>(c, c + size_t(kMorphW) * kMorphH) : std::vector<uint32_t>{};
  }
  // A sharp rectangle selection from (8, 8) to (19, 17) dragged with the mask tool.
  std::vector<Step> select_rectangle(PictureWindow* w) {
    w->state.tool_page = kToolMask;
    w->panel.shape = kShapeRectangle;
    w->state.combine_mode = 0;
    w->panel.unfocus.value.position = 0;
    w->panel.hard_edge.value.choice = 1;
    return drag(w, {{8, 8}, {19, 17}});
  }
  static void light(PanelButton& b) {
    b.gadget.button_flags |= BUTTON_ON;
    b.gadget.gadget.flags |= GADGET_ACTIVE;
  }
};

std::vector<uint32_t> morph_block_picture() {
  std::vector<uint32_t> p(size_t(kMorphW) * kMorphH, kMorphPaper);
  for (int32_t y = 10; y < 16; ++y)
    for (int32_t x = 10; x < 18; ++x) p[size_t(y) * kMorphW + x] = kMorphInk;
  return p;
}

// With the Over "+" toggle on and "Over:" showing a picture, a drag moves the Over picture by
// the drag in field units (a move of 20 pixels right and 12 down on a 48-pixel-high picture:
// 20/24 right, 12/24 down) and paints nothing; the release gives the pointer back.
TEST_F(MorphPointerTest, DraggingWithTheOverToggleMovesTheOverPicture) {
  PictureWindow* w = open_with("moved", morph_block_picture());
  ASSERT_NE(w, nullptr);
  const std::vector<uint32_t> before = shown(w);
  w->state.tool_page = kToolDraw;
  w->state.references[0].id = picture_item("over", std::vector<uint32_t>(size_t(kMorphW) * kMorphH, kMorphInk),
                                           kMorphW, kMorphH);
  w->top.over_value.choice = 1;
  w->top.plus[0].button_flags |= BUTTON_ON;
  const LayerPlacement start = w->state.layer_placements[0];
  std::vector<Step> steps = drag(w, {{10, 10}, {20, 16}, {30, 22}});
  steps.push_back({[&] {
    const LayerPlacement& p = w->state.layer_placements[0];
    EXPECT_NEAR(p.x - start.x, 20.0 / 24, 1e-9);
    EXPECT_NEAR(p.y - start.y, -12.0 / 24, 1e-9);
    EXPECT_EQ(p.r, start.r);
    EXPECT_EQ(p.s, start.s);
    EXPECT_EQ(w->state.flags & (kInputHandedOff | kInputPressed), 0u) << "the release ends the drag";
    EXPECT_EQ(shown(w), before) << "nothing painted";
    EXPECT_GT(screenshot(xid(), "morph_reference_moved"), 0);
    return true;
  }});
  ASSERT_TRUE(run_steps(steps));
}

// A rectangle selected with the mask tool and dragged with "Move" lit: its content lands where
// it was dragged to; with "Move" off the same drag selects instead.
TEST_F(MorphPointerTest, ASelectionDraggedWithMoveTakesItsContentAlong) {
  PictureWindow* w = open_with("selection", morph_block_picture());
  ASSERT_NE(w, nullptr);
  std::vector<Step> steps = select_rectangle(w);
  std::vector<uint32_t> before;
  std::vector<uint8_t> selection_before;
  const size_t n = size_t(kMorphW) * kMorphH;
  steps.push_back({[&] {
    EXPECT_TRUE(w->state.flags & kPictureFlagSelectionActive);
    if (w->state.selection_mask) selection_before.assign(w->state.selection_mask, w->state.selection_mask + n);
    before = shown(w);
    light(w->panel.move);
    return true;
  }});
  for (Step& s : drag(w, {{12, 12}, {22, 17}, {32, 22}})) steps.push_back(std::move(s));
  steps.push_back({[&] {
    const std::vector<uint32_t> after = shown(w);
    EXPECT_EQ(w->state.flags & kInputHandedOff, 0u);
    int32_t moved = 0;
    for (int32_t y = 20; y < 26; ++y)
      for (int32_t x = 30; x < 38; ++x) moved += after[size_t(y) * kMorphW + x] == kMorphInk;
    EXPECT_EQ(moved, 48) << "the block is at its new place";
    EXPECT_EQ(after[size_t(40) * kMorphW + 60], kMorphPaper) << "far away nothing changed";
    EXPECT_GT(screenshot(xid(), "morph_selection_moved"), 0);
    // One undo takes the move back; the selection is where it was.
    picture_compose(&w->state, nullptr, kCommitDecode);
    w->input.canvas_stale = true;
    EXPECT_EQ(shown(w), before);
    EXPECT_TRUE(w->state.flags & kPictureFlagSelectionActive);
    if (w->state.selection_mask)
      EXPECT_EQ(std::vector<uint8_t>(w->state.selection_mask, w->state.selection_mask + n), selection_before);
    return true;
  }});
  ASSERT_TRUE(run_steps(steps));
}

// Two moves of one selection, one after the other: the second starts from the picture the
// first left, so the content the first one moved stays where it went.
TEST_F(MorphPointerTest, ASecondMoveKeepsWhatTheFirstOneDid) {
  PictureWindow* w = open_with("twice", morph_block_picture());
  ASSERT_NE(w, nullptr);
  std::vector<Step> steps = select_rectangle(w);
  steps.push_back({[&] {
    light(w->panel.move);
    return true;
  }});
  for (Step& s : drag(w, {{12, 12}, {22, 17}, {32, 22}})) steps.push_back(std::move(s));
  for (Step& s : drag(w, {{12, 12}, {12, 25}, {12, 37}})) steps.push_back(std::move(s));
  steps.push_back({[&] {
    const std::vector<uint32_t> after = shown(w);
    int32_t first = 0, second = 0;
    for (int32_t y = 0; y < 6; ++y)
      for (int32_t x = 0; x < 8; ++x) {
        first += after[size_t(20 + y) * kMorphW + 30 + x] == kMorphInk;
        second += after[size_t(35 + y) * kMorphW + 10 + x] == kMorphInk;
      }
    EXPECT_EQ(first, 48) << "the first move's block stays";
    EXPECT_EQ(second, 48) << "the second move's block";
    return true;
  }});
  ASSERT_TRUE(run_steps(steps));
}

// After a fill, a drag with "Move" lit moves the fill pattern: its offset shrinks by the drag
// and wraps into the pattern (a drag 3 to the right takes the offset 3 to the left of 0: 61 on a
// pattern 64 wide); with Shift held the drag keeps to one axis although "Constrain angle" is off.
TEST_F(MorphPointerTest, AfterAFillMoveDragsThePattern) {
  PictureWindow* w = open_with("patterned", morph_block_picture());
  ASSERT_NE(w, nullptr);
  PictureWindowState& s = w->state;
  std::vector<uint32_t> pattern(2 + 64 * 8, 0xFF00FF00);
  pattern[1] = 64 | (8u << 16);
  // The fill is made once the window has taken its item onto the canvas, as a user's fill is:
  // taking an item drops what the last fill left.
  std::vector<Step> steps = {{[&] { return !(s.flags & kDisplayRefreshDue) && (s.flags & kDisplayEnclosePass); }, 20},
                             {[&] {
                                s.tool_page = kToolFill;
                                s.pattern = pattern.data();
                                s.flags |= kMorphFillMade;
                                s.shift_x = s.shift_y = 0;
                                w->panel.constrain.value.choice = 0;
                                light(w->panel.move);
                                return true;
                              }}};
  for (Step& st : drag(w, {{10, 10}, {12, 10}, {13, 10}})) steps.push_back(std::move(st));
  steps.push_back({[&] {
    EXPECT_EQ(s.shift_x, 61);
    EXPECT_EQ(s.shift_y, 0);
    EXPECT_EQ(s.flags & kInputHandedOff, 0u);
    s.flags |= kMorphFillMade;
    return true;
  }, 5});
  // Shift goes down once the drag runs (at the press it would ask for a leak closure).
  auto shift = [this](bool down) {
    return Step{[this, down] {
                  XTestFakeKeyEvent(observer_, XKeysymToKeycode(observer_, XK_Shift_L), down, CurrentTime);
                  XFlush(observer_);
                  return true;
                }, 5};
  };
  std::vector<Step> level = drag(w, {{10, 10}, {15, 12}, {20, 13}});
  level.insert(level.begin() + 4, shift(true));  // after the focus steps, the move and the press
  for (Step& st : level) steps.push_back(std::move(st));
  steps.push_back(shift(false));
  steps.push_back({[&] {
    EXPECT_EQ(s.shift_x, 51) << "10 further to the right";
    EXPECT_EQ(s.shift_y, 0) << "Shift keeps the drag level";
    s.pattern = nullptr;
    return true;
  }, 5});
  ASSERT_TRUE(run_steps(steps));
}

// The Move toggle carries the pointer's handler, which leaves a plain click to the toggle's
// own: clicked on the mask tool's page, Move goes on and off.
TEST_F(MorphPointerTest, TheMoveToggleStillTogglesUnderThePointersHandler) {
  PictureWindow* w = open_with("toggle", morph_block_picture());
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->panel.move.gadget.gadget.handler, &morph_pointer_callback);
  ButtonGadget& move = w->panel.move.gadget;
  auto click = [this](GadgetRecord* g) {
    return Step{[this, g] {
                  int x = 0, y = 0;
                  hit_centre(*g, &x, &y);
                  xtest_move_to(observer_, xid(), x, y);
                  button(true);
                  button(false);
                  return true;
                }, 10};
  };
  std::vector<Step> steps = {{[this] {
                                xtest_focus(observer_, xid());
                                return true;
                              }},
                             {[this] { return (level_->window.flags & WINDOW_ACTIVE) != 0; }, 20}};
  steps.push_back(click(&w->panel.tools[0].gadget.gadget));
  bool was_on = false;
  steps.push_back({[&] {
    if (w->state.tool_page != kToolMask || !(move.gadget.flags & GADGET_ACTIVE)) return false;
    was_on = move.button_flags & BUTTON_ON;
    return true;
  }, 5});
  steps.push_back(click(&move.gadget));
  steps.push_back({[&] {
    EXPECT_NE((move.button_flags & BUTTON_ON) != 0, was_on) << "the click toggled Move";
    return true;
  }});
  steps.push_back(click(&move.gadget));
  steps.push_back({[&] {
    EXPECT_EQ((move.button_flags & BUTTON_ON) != 0, was_on) << "and back";
    EXPECT_EQ(w->state.flags & kInputHandedOff, 0u);
    return true;
  }});
  ASSERT_TRUE(run_steps(steps));
}

// With "Morph" lit and no selection, a drag warps the picture around the drag's start: stripes
// near it bend, the corners far away stay, and one undo takes it back.
TEST_F(MorphPointerTest, AMorphDragWarpsThePictureAroundTheDrag) {
  std::vector<uint32_t> stripes(size_t(kMorphW) * kMorphH, kMorphPaper);
  for (int32_t y = 0; y < kMorphH; ++y)
    for (int32_t x = 0; x < kMorphW; x += 4) stripes[size_t(y) * kMorphW + x] = kMorphInk;
  PictureWindow* w = open_with("warped", stripes);
  ASSERT_NE(w, nullptr);
  w->state.tool_page = kToolMask;
  w->state.pen_size = 240;  // a warp held close to the drag
  light(w->panel.morph);
  const std::vector<uint32_t> before = shown(w);
  std::vector<Step> steps = drag(w, {{30, 24}, {34, 24}, {38, 24}});
  steps.push_back({[&] {
    const std::vector<uint32_t> after = shown(w);
    int32_t changed = 0;
    for (int32_t y = 18; y < 30; ++y)
      for (int32_t x = 24; x < 44; ++x) changed += after[size_t(y) * kMorphW + x] != before[size_t(y) * kMorphW + x];
    EXPECT_GT(changed, 0) << "the stripes near the drag bend";
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[size_t(kMorphH - 1) * kMorphW + kMorphW - 4], before[size_t(kMorphH - 1) * kMorphW + kMorphW - 4]);
    EXPECT_EQ(w->state.flags & kInputHandedOff, 0u);
    EXPECT_GT(screenshot(xid(), "morph_warped"), 0);
    picture_compose(&w->state, nullptr, kCommitDecode);
    w->input.canvas_stale = true;
    EXPECT_EQ(shown(w), before);
    return true;
  }});
  ASSERT_TRUE(run_steps(steps));
}

// A Flood click with the mask tool inside a closed ring selects the ring's inside: the
// selection is the flood region of the picture at that point.
TEST_F(MorphPointerTest, AFloodClickSelectsTheRegionItLandsIn) {
  std::vector<uint32_t> ring(size_t(kMorphW) * kMorphH, kMorphPaper);
  for (int32_t y = 6; y <= 30; ++y)
    for (int32_t x = 8; x <= 40; ++x)
      if (y == 6 || y == 30 || x == 8 || x == 40) ring[size_t(y) * kMorphW + x] = kMorphInk;
  PictureWindow* w = open_with("flooded", ring);
  ASSERT_NE(w, nullptr);
  w->state.tool_page = kToolMask;
  w->panel.shape = kShapeFlood;
  w->state.combine_mode = 0;
  w->state.fill_tolerance = 0;
  w->panel.unfocus.value.position = 0;
  w->panel.hard_edge.value.choice = 1;
  // The pixels the selection gets wrong: outside the ring, or the ring's inside left out; -1
  // while there is no selection.
  const auto wrong = [w] {
    const uint8_t* sel = w->state.selection_mask;
    if (!sel) return -1;
    int32_t count = 0;
    for (int32_t y = 0; y < kMorphH; ++y)
      for (int32_t x = 0; x < kMorphW; ++x) {
        const bool inside = x > 8 && x < 40 && y > 6 && y < 30;
        count += (sel[size_t(y) * kMorphW + x] != 0) != inside;
      }
    return count;
  };
  std::vector<Step> steps = drag(w, {{20, 20}});
  steps.push_back(settled([&] { return wrong() == 0; }));
  steps.push_back({[&] {
    EXPECT_NE(w->state.selection_mask, nullptr);
    EXPECT_EQ(wrong(), 0);
    EXPECT_GT(screenshot(xid(), "mask_flood"), 0);
    return true;
  }});
  ASSERT_TRUE(run_steps(steps));
}

// The subject of a drag: a "+" toggle that is only held down already counts for the pointer
// (not for the canvas press), a reference whose mode is Off is passed over for the next, and a
// reference without its item is reported missing.
TEST_F(MorphPointerTest, TheSubjectFollowsTheTogglesModesAndItems) {
  ASSERT_EQ(open(kLevelModePaint), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  TopBar& b = w->top;
  const struct {
    const char* name;
    uint64_t on[4];       // button flags of the four toggles
    uint64_t pressed[4];  // gadget press flags
    uint32_t over_mode, under_mode, onion_mode;
    uint32_t over_id, under_id;
    uint8_t before, after;
    bool with_pressed;
    int32_t subject;
    bool missing;
  } cases[] = {
      {"none", {0, 0, 0, 0}, {0, 0, 0, 0}, 1, 1, 1, 5, 6, 1, 1, true, kMorphSubjectPattern, false},
      {"over", {BUTTON_ON, 0, 0, 0}, {0, 0, 0, 0}, 1, 1, 1, 5, 6, 1, 1, true, kMorphSubjectOver, false},
      {"over held down", {0, 0, 0, 0}, {GADGET_PRESS_GRAB, 0, 0, 0}, 1, 1, 1, 5, 6, 1, 1, true, kMorphSubjectOver, false},
      {"held down, not at a press", {0, 0, 0, 0}, {GADGET_PRESS_GRAB, 0, 0, 0}, 1, 1, 1, 5, 6, 1, 1, false,
       kMorphSubjectPattern, false},
      {"over off: under next", {BUTTON_ON, BUTTON_ON, 0, 0}, {0, 0, 0, 0}, 0, 2, 1, 5, 6, 1, 1, true,
       kMorphSubjectUnder, false},
      {"under without item", {0, BUTTON_ON, 0, 0}, {0, 0, 0, 0}, 1, 1, 1, 5, 0, 1, 1, true, kMorphSubjectUnder, true},
      {"onion after", {0, 0, 0, BUTTON_ON}, {0, 0, 0, 0}, 1, 1, 3, 5, 6, 1, 2, true, kMorphSubjectOnionAfter, false},
      {"onion before without value", {0, 0, BUTTON_ON, 0}, {0, 0, 0, 0}, 1, 1, 3, 5, 6, 0, 2, true,
       kMorphSubjectOnionBefore, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int32_t i = 0; i < kPlusButtons; ++i) {
      b.plus[i].button_flags = (b.plus[i].button_flags & ~BUTTON_ON) | c.on[i];
      b.plus[i].gadget.flags = (b.plus[i].gadget.flags & ~GADGET_PRESS_GRAB) | c.pressed[i];
    }
    b.over_value.choice = c.over_mode;
    b.under_value.choice = c.under_mode;
    b.onion_value.choice = c.onion_mode;
    w->state.references[0].id = c.over_id;
    w->state.references[1].id = c.under_id;
    w->state.onion_before = c.before;
    w->state.onion_after = c.after;
    bool missing = false;
    EXPECT_EQ(morph_subject(w, c.with_pressed, false, &missing), c.subject);
    EXPECT_EQ(missing, c.missing);
  }
  for (int32_t i = 0; i < kPlusButtons; ++i) {
    b.plus[i].button_flags &= ~BUTTON_ON;
    b.plus[i].gadget.flags &= ~GADGET_PRESS_GRAB;
  }
  w->state.references[0].id = w->state.references[1].id = 0;
}

// The fill pattern's offset stays within the pattern: 3 to the left of 0 on a pattern 64 wide
// is 61.
TEST(PatternOffset, WrapsIntoThePattern) {
  const struct {
    int32_t value, size, wrapped;
  } cases[] = {{-3, 64, 61}, {0, 64, 0}, {63, 64, 63}, {64, 64, 0}, {130, 64, 2}, {-64, 64, 0},
               {-65, 64, 63}, {-1, 1, 0}, {5, 0, 0}};
  for (const auto& c : cases) EXPECT_EQ(pattern_offset_wrap(c.value, c.size), c.wrapped) << c.value << " in " << c.size;
}

}  // namespace

namespace {

// A position map object 'X' of 4 x 4 for the morph map loader (records go in front of the
// chain: data, header, head); its data form 3 stops the loader after the window's part.
AttributeRecord* morph_position_map(MemHandle* chain) {
  AttributeRecord* f = attribute_add(chain, 16 * 4);
  f->tag = 'F';
  f->subtag = 3;
  std::memset(attribute_data(f), 0, 16 * 4);
  AttributeRecord* h = attribute_add(chain, 8);
  h->tag = 'H';
  std::memset(attribute_data(h), 0, 8);
  attribute_data(h)[1] = 4;
  attribute_data(h)[3] = 4;
  AttributeRecord* head = attribute_add(chain, 0);
  head->tag = 'X';
  return head;
}

// What the window does for the morph maps and the selection: a loaded map lights "Morph"; a map
// for the fill pattern without a pattern tells the user so, once; "Deselect" and "Floating
// selection" are dimmed without a selection and lit with one.
TEST_F(MorphPointerTest, MapLoadsAndSelectionsReachThePanel) {
  PictureWindow* w = open_with("hooks", morph_block_picture());
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->panel.attached);
  PictureWindowState& s = w->state;
  MemHandle chain = 0;
  AttributeRecord* map = morph_position_map(&chain);
  const int32_t tool = s.tool_page;
  ASSERT_EQ(s.paint_variant, 2) << "a Paint window loads maps";
  s.tool_page = 1;
  w->panel.morph.gadget.button_flags &= ~BUTTON_ON;
  deformation_map_load(&s, map);
  EXPECT_TRUE(w->panel.morph.gadget.button_flags & BUTTON_ON) << "the loaded map lights Morph";
  messages_clear();
  s.tool_page = 2;
  s.pattern = nullptr;
  deformation_map_load(&s, map);
  deformation_map_load(&s, map);
  int32_t shown_count = 0;
  for (const SeenMessage& m : seen_messages()) shown_count += m.text.find("No pattern defined") != std::string::npos;
  EXPECT_EQ(shown_count, 1) << "no pattern: told once";
  s.tool_page = tool;
  w->panel.morph.gadget.button_flags &= ~BUTTON_ON;  // a lit Morph would take the mask drag
  while (AttributeRecord* r = attribute_record(chain)) attribute_remove(&chain, r, nullptr);

  GadgetRecord& deselect = w->panel.deselect.gadget.gadget;
  GadgetRecord& floating = w->panel.floating.gadget.gadget;
  selection_operation(&s, kSelectionClear);
  EXPECT_TRUE(deselect.flags & GADGET_INACTIVE_LOOK);
  EXPECT_TRUE(floating.flags & GADGET_INACTIVE_LOOK);
  w->state.tool_page = kToolMask;
  w->panel.shape = kShapeRectangle;
  w->state.combine_mode = 0;
  w->panel.hard_edge.value.choice = 1;
  std::vector<Step> steps = drag(w, {{8, 8}, {19, 17}});
  steps.push_back({[&] {
    EXPECT_TRUE(s.flags & kPictureFlagSelectionActive);
    EXPECT_FALSE(deselect.flags & GADGET_INACTIVE_LOOK) << "a selection lights Deselect";
    EXPECT_FALSE(floating.flags & GADGET_INACTIVE_LOOK);
    return true;
  }});
  ASSERT_TRUE(run_steps(steps));
}

}  // namespace

namespace {

// In the Record variant a drag with the Under "+" toggle on moves the Under picture instead of
// drawing a capture mask shape, and the release gives the pointer back.
TEST_F(MorphPointerTest, ARecordDragWithTheUnderToggleMovesTheUnderPicture) {
  ASSERT_EQ(open(kLevelModeCapture), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  PictureWindowState& s = w->state;
  s.canvas_map.requested = int64_t(kMorphW) * kMorphH;
  uint32_t* c = pixmap_reserve(&s.canvas_map);
  ASSERT_NE(c, nullptr);
  std::fill(c, c + kMorphW * kMorphH, 0xFF808080u);
  s.canvas_width = s.picture_width = kMorphW;
  s.canvas_height = s.picture_height = kMorphH;
  s.picture_aspect = 37449;  // square pixels
  s.view_visible = Rect{0, 0, kMorphW, kMorphH};
  picture_view_scroll_update(&s, 0);
  s.references[1].id = picture_item("under", std::vector<uint32_t>(size_t(kMorphW) * kMorphH, kMorphInk), kMorphW,
                                    kMorphH);
  w->top.under_value.choice = 1;
  w->top.plus[1].button_flags |= BUTTON_ON;
  w->input.mask_shape = 0;
  const LayerPlacement start = s.layer_placements[1];
  std::vector<Step> steps = drag(w, {{20, 20}, {26, 17}, {32, 14}});
  // On a busy machine the release can come a few passes late.
  steps.push_back({[&, tries = 0]() mutable { return !(s.flags & kInputRecordMove) || ++tries > 300; }});
  steps.push_back({[&] {
    const LayerPlacement& p = s.layer_placements[1];
    EXPECT_NE(p.x, start.x);
    EXPECT_GT(p.x - start.x, 0) << "moved right";
    EXPECT_GT(p.y - start.y, 0) << "moved up";
    EXPECT_EQ(s.flags & kInputRecordMove, 0u) << "the release ends the drag";
    EXPECT_EQ(w->capture.clip_mask.buffer, nullptr) << "no mask shape was drawn";
    w->top.plus[1].button_flags &= ~BUTTON_ON;
    s.references[1].id = 0;
    return true;
  }});
  ASSERT_TRUE(run_steps(steps));
}

}  // namespace

namespace {

// The canvas view's pixels on the screen in the selection outline's pink.
int64_t selection_outline_pixels(Display* observer, Window window, const GadgetRecord& view) {
  XSync(g_display.main.display, False);
  const Rect& r = view.box.rect;
  XImage* image =
      XGetImage(observer, window, r.x1, r.y1, unsigned(r.x2 - r.x1), unsigned(r.y2 - r.y1), AllPlanes, ZPixmap);
  if (!image) return -1;
  int64_t n = 0;
  for (int y = 0; y < r.y2 - r.y1; ++y)
    for (int x = 0; x < r.x2 - r.x1; ++x) {
      const uint32_t p = uint32_t(XGetPixel(image, x, y) & 0xFFFFFF);
      const uint32_t red = p >> 16, green = (p >> 8) & 0xFF, blue = p & 0xFF;
      if (red >= 0xE0 && green >= 0x60 && green <= 0xA0 && blue >= 0x60 && blue <= 0xA0) ++n;
    }
  XDestroyImage(image);
  return n;
}

// A floating selection dragged with "Move": its content lands at the drag's end and the floating
// selection goes along, from the pattern offset 0 although a fill left another; one undo (the
// key) puts back both the picture and the floating selection, and the next undo is the step
// before the move (the selection made floating).
TEST_F(MorphPointerTest, AFloatingSelectionMovesWithItsContentAndOneUndoPutsBothBack) {
  PictureWindow* w = open_with("floating", morph_block_picture());
  ASSERT_NE(w, nullptr);
  PictureWindowState& s = w->state;
  const int64_t n = int64_t(kMorphW) * kMorphH;
  std::vector<Step> steps = select_rectangle(w);
  std::vector<uint32_t> before;
  std::vector<uint8_t> mask_before;
  Rect rect_before{};
  steps.push_back({[&] {
    EXPECT_TRUE(s.flags & kPictureFlagSelectionActive);
    MessageRecord m{};
    m.code = MSG_CHANGED;
    EXPECT_TRUE(tool_page_event(w, &m, kPanelFloating));
    EXPECT_NE(s.piece_mask, nullptr) << "the selection became the floating selection";
    if (!s.piece_mask) return true;
    mask_before.assign(s.piece_mask, s.piece_mask + n);
    rect_before = s.piece_rect;
    before = shown(w);
    s.shift_x = 5;  // a pattern offset left by an earlier fill
    s.shift_y = 3;
    light(w->panel.move);
    return true;
  }});
  for (Step& st : drag(w, {{12, 12}, {22, 17}, {32, 22}})) steps.push_back(std::move(st));
  steps.push_back({[&] {
    const std::vector<uint32_t> after = shown(w);
    int32_t moved = 0;
    for (int32_t y = 20; y < 26; ++y)
      for (int32_t x = 30; x < 38; ++x) moved += after[size_t(y) * kMorphW + x] == kMorphInk;
    EXPECT_EQ(moved, 48) << "the block is where the drag ended";
    EXPECT_EQ(after[size_t(26) * kMorphW + 38], kMorphPaper) << "nothing past the drag";
    EXPECT_EQ(s.piece_rect.x1, rect_before.x1 + 20);
    EXPECT_EQ(s.piece_rect.y1, rect_before.y1 + 10);
    EXPECT_EQ(s.piece_rect.x2, rect_before.x2 + 20);
    EXPECT_EQ(s.piece_rect.y2, rect_before.y2 + 10);
    EXPECT_EQ(s.flags & kMorphRunningMove, 0u);
    EXPECT_EQ(s.piece_mask2, nullptr) << "the drag's copy is gone with it";
    EXPECT_GT(screenshot(xid(), "morph_floating_moved"), 0);
    key(XK_z, true);
    return true;
  }, 10});
  steps.push_back({[&] {
    w->input.canvas_stale = true;
    EXPECT_EQ(shown(w), before) << "one undo: the picture as before the move";
    EXPECT_NE(s.piece_mask, nullptr);
    if (s.piece_mask) EXPECT_EQ(std::vector<uint8_t>(s.piece_mask, s.piece_mask + n), mask_before);
    EXPECT_EQ(s.piece_rect.x1, rect_before.x1);
    EXPECT_EQ(s.piece_rect.y2, rect_before.y2);
    key(XK_z, true);
    return true;
  }, 10});
  steps.push_back({[&] {
    EXPECT_EQ(s.piece_mask, nullptr) << "the next undo takes the floating selection back";
    EXPECT_TRUE(s.flags & kPictureFlagSelectionActive);
    w->input.canvas_stale = true;
    EXPECT_EQ(shown(w), before);
    return true;
  }});
  ASSERT_TRUE(run_steps(steps));
}

// A floating selection warped with "Morph": the picture and the floating selection both bend
// with the drag, and one undo puts both back.
TEST_F(MorphPointerTest, AWarpedFloatingSelectionBendsAlongAndOneUndoPutsBothBack) {
  PictureWindow* w = open_with("warped_floating", morph_block_picture());
  ASSERT_NE(w, nullptr);
  PictureWindowState& s = w->state;
  const int64_t n = int64_t(kMorphW) * kMorphH;
  std::vector<Step> steps = select_rectangle(w);
  std::vector<uint32_t> before;
  std::vector<uint8_t> mask_before;
  steps.push_back({[&] {
    MessageRecord m{};
    m.code = MSG_CHANGED;
    EXPECT_TRUE(tool_page_event(w, &m, kPanelFloating));
    EXPECT_NE(s.piece_mask, nullptr);
    if (!s.piece_mask) return true;
    mask_before.assign(s.piece_mask, s.piece_mask + n);
    before = shown(w);
    s.pen_size = 240;
    light(w->panel.morph);
    return true;
  }});
  for (Step& st : drag(w, {{18, 12}, {22, 12}, {26, 12}})) steps.push_back(std::move(st));
  steps.push_back({[&] {
    EXPECT_NE(shown(w), before) << "the picture bent";
    EXPECT_NE(s.piece_mask, nullptr);
    if (s.piece_mask)
      EXPECT_NE(std::vector<uint8_t>(s.piece_mask, s.piece_mask + n), mask_before) << "the floating selection bent along";
    EXPECT_EQ(s.flags & kMorphRunningMove, 0u);
    key(XK_z, true);
    return true;
  }, 10});
  steps.push_back({[&] {
    w->input.canvas_stale = true;
    EXPECT_EQ(shown(w), before) << "one undo: the picture as before";
    EXPECT_NE(s.piece_mask, nullptr);
    if (s.piece_mask)
      EXPECT_EQ(std::vector<uint8_t>(s.piece_mask, s.piece_mask + n), mask_before) << "and the floating selection";
    return true;
  }});
  ASSERT_TRUE(run_steps(steps));
}

// A warp made by a drag is the map the "Morph" menu works on after the release: "Opposite
// morph" and "Relaxation" change it and "Save morph" offers it to the file selector, none of them
// telling that there is no morph; the release still files the warp as one undo step. A plain
// move afterwards drops the map and the menu tells so again.
TEST_F(MorphPointerTest, TheMorphMenuWorksOnTheMapADragLeft) {
  PictureWindow* w = open_with("menu_warped", morph_block_picture());
  ASSERT_NE(w, nullptr);
  PictureWindowState& s = w->state;
  const int64_t n = int64_t(kMorphW) * kMorphH;
  const std::string no_morph = "No morph created yet.";
  auto map_now = [&] {
    return s.deformation_map ? std::vector<uint32_t>(s.deformation_map, s.deformation_map + n)
                             : std::vector<uint32_t>{};
  };
  auto told_no_morph = [&](size_t since) {
    for (size_t i = since; i < seen_messages().size(); ++i)
      if (seen_messages()[i].text.rfind(no_morph, 0) == 0) return true;
    return false;
  };
  std::vector<Step> steps = select_rectangle(w);
  std::vector<uint32_t> before;
  steps.push_back({[&] {
    before = shown(w);
    s.pen_size = 240;
    light(w->panel.morph);
    return true;
  }});
  for (Step& st : drag(w, {{12, 12}, {15, 12}, {18, 12}})) steps.push_back(std::move(st));
  steps.push_back({[&] {
    EXPECT_NE(shown(w), before) << "the drag warped the picture";
    EXPECT_NE(s.deformation_map, nullptr) << "and left its map";
    if (!s.deformation_map) return true;
    const struct {
      const char* what;
      uint32_t entry;
      bool map_changes;
      bool selector;
    } cases[] = {
        {"opposite", 5, true, false},
        {"relaxation", 6, true, false},
        {"save", 4, false, true},
    };
    for (const auto& c : cases) {
      const std::vector<uint32_t> map = map_now();
      const size_t seen = seen_messages().size();
      morph_menu(w, c.entry);
      EXPECT_FALSE(told_no_morph(seen)) << c.what;
      EXPECT_EQ(map_now() != map, c.map_changes) << c.what;
      EXPECT_EQ(w->files.request.selector != nullptr, c.selector) << c.what;
      if (w->files.request.selector) file_request_close(&w->files.request, 0);
      EXPECT_EQ(s.flags & kPictureFlagProvisionalEdit, 0u) << c.what << ": the drag's edit stays finished";
    }
    key(XK_z, true);
    return true;
  }, 10});
  steps.push_back({[&] {
    w->input.canvas_stale = true;
    EXPECT_EQ(shown(w), before) << "one undo takes the warp back";
    w->panel.morph.gadget.button_flags &= ~BUTTON_ON;
    light(w->panel.move);
    return true;
  }});
  for (Step& st : drag(w, {{12, 12}, {15, 12}, {18, 12}})) steps.push_back(std::move(st));
  steps.push_back({[&] {
    const size_t seen = seen_messages().size();
    morph_menu(w, 5);
    EXPECT_TRUE(told_no_morph(seen)) << "a plain move leaves no map";
    return true;
  }});
  ASSERT_TRUE(run_steps(steps));
}

// The middle button ("drag_only") pressed on the Over "+" toggle and dragged moves the Over
// picture as a drag on the canvas with the toggle on would, though the toggle is off; the
// release ends the drag and the toggle stays off.
TEST_F(MorphPointerTest, AMiddleButtonDragFromTheOverToggleMovesTheOverPicture) {
  PictureWindow* w = open_with("toggle_drag", morph_block_picture());
  ASSERT_NE(w, nullptr);
  PictureWindowState& s = w->state;
  s.tool_page = kToolDraw;
  s.references[0].id = picture_item("over_dragged", std::vector<uint32_t>(size_t(kMorphW) * kMorphH, kMorphInk),
                                    kMorphW, kMorphH);
  w->top.over_value.choice = 1;
  w->top.plus[0].button_flags &= ~BUTTON_ON;
  const LayerPlacement start = s.layer_placements[0];
  const std::vector<uint32_t> before = shown(w);
  int x = 0, y = 0;
  std::vector<Step> steps = {{[this] {
                                xtest_focus(observer_, xid());
                                return true;
                              }},
                             {[this] { return (level_->window.flags & WINDOW_ACTIVE) != 0; }, 20}};
  // The pointer k steps of (30, 20) from the toggle's centre, the middle button down or up.
  auto at = [&](int32_t k, int down) {
    return Step{[&, k, down] {
                  if (k == 0) hit_centre(w->top.plus[0].gadget, &x, &y);
                  xtest_move_to(observer_, xid(), x + 30 * k, y + 20 * k);
                  if (down >= 0) button(down != 0, 2);
                  return true;
                }, 8};
  };
  steps.push_back(at(0, 1));
  for (int32_t k = 1; k <= 3; ++k) steps.push_back(at(k, -1));
  steps.push_back(at(3, 0));
  steps.push_back({[&] {
    const LayerPlacement& p = s.layer_placements[0];
    EXPECT_GT(p.x, start.x) << "moved right";
    EXPECT_LT(p.y, start.y) << "moved down";
    EXPECT_EQ(p.r, start.r);
    EXPECT_EQ(s.flags & kInputHandedOff, 0u) << "the release ends the drag";
    EXPECT_FALSE(w->top.plus[0].button_flags & BUTTON_ON) << "the toggle stays off";
    EXPECT_EQ(shown(w), before) << "nothing painted";
    s.references[0].id = 0;
    return true;
  }});
  ASSERT_TRUE(run_steps(steps));
}

// The selection outline is on the view, off it while hidden and back when shown again; a move
// hides it while it composes and leaves it shown.
TEST_F(MorphPointerTest, TheSelectionOutlineLeavesTheViewOnlyWhileHidden) {
  PictureWindow* w = open_with("outlined", morph_block_picture());
  ASSERT_NE(w, nullptr);
  const GadgetRecord& view = w->canvas_view.gadget;
  int64_t shown_before = -1, hidden = -1;
  std::vector<Step> steps = select_rectangle(w);
  steps.push_back({[&] {
                     canvas_refresh(w, kRefreshRequest);
                     return true;
                   }, 30});
  steps.push_back({[&] {
                     shown_before = selection_outline_pixels(observer_, xid(), view);
                     EXPECT_GT(screenshot(xid(), "selection_outline_shown"), 0);
                     selection_overlay_toggle(w, 0);
                     return true;
                   }, 30});
  steps.push_back({[&] {
                     hidden = selection_outline_pixels(observer_, xid(), view);
                     selection_overlay_toggle(w, 1);
                     light(w->panel.move);
                     return true;
                   }, 30});
  for (Step& st : drag(w, {{12, 12}, {16, 14}, {20, 16}})) steps.push_back(std::move(st));
  steps.push_back({[&] {
                     canvas_refresh(w, kRefreshRequest);
                     return true;
                   }, 30});
  steps.push_back({[&] {
    EXPECT_GT(shown_before, 10) << "the outline is on the view";
    EXPECT_EQ(hidden, 0) << "hidden: no outline";
    EXPECT_FALSE(w->selection_outlines_hidden) << "the move shows it again";
    EXPECT_GT(selection_outline_pixels(observer_, xid(), view), 10);
    return true;
  }});
  ASSERT_TRUE(run_steps(steps));
}

}  // namespace

namespace {

// An 8 x 8 fill pattern whose every word differs: (px, py) is 0xFF000000 | px << 20 | py << 12 | 0x80.
constexpr int32_t kMapPatternSide = 8;
std::vector<uint32_t> map_test_pattern() {
  std::vector<uint32_t> p(2 + kMapPatternSide * kMapPatternSide);
  p[1] = uint32_t(kMapPatternSide) | uint32_t(kMapPatternSide) << 16;
  for (int32_t y = 0; y < kMapPatternSide; ++y)
    for (int32_t x = 0; x < kMapPatternSide; ++x)
      p[2 + size_t(y) * kMapPatternSide + x] = 0xFF000080u | uint32_t(x) << 20 | uint32_t(y) << 12;
  return p;
}

uint32_t map_test_pattern_at(int32_t x, int32_t y) {
  const int32_t px = ((x % kMapPatternSide) + kMapPatternSide) % kMapPatternSide;
  const int32_t py = ((y % kMapPatternSide) + kMapPatternSide) % kMapPatternSide;
  return 0xFF000080u | uint32_t(px) << 20 | uint32_t(py) << 12;
}

// A position-map item ('X') of the canvas size in the row-delta form whose every pixel shows the
// pixel dx to its right (wrapping): records go in front of the chain, the data first.
AttributeRecord* shifting_map_item(MemHandle* chain, int32_t dx) {
  std::vector<uint32_t> words(size_t(kMorphW) * kMorphH);
  for (int32_t y = 0; y < kMorphH; ++y)
    for (int32_t x = 0; x < kMorphW; ++x) words[size_t(y) * kMorphW + x] = 0xFF000000u | uint32_t(y * kMorphW + (x + dx) % kMorphW);
  morph_map_code(words.data(), kMorphW, kMorphH, 1);
  compress_runs(words.data(), kMorphW, kMorphH);
  const int64_t n = picture_pack(words.data(), kMorphW, kMorphH);
  AttributeRecord* f = attribute_add(chain, uint32_t(n * 4));
  f->tag = 'F';
  f->subtag = 1;
  std::memcpy(attribute_data(f), words.data(), size_t(n) * 4);
  AttributeRecord* h = attribute_add(chain, 8);
  h->tag = 'H';
  std::memset(attribute_data(h), 0, 8);
  be16_write(attribute_data(h), uint16_t(kMorphW));
  be16_write(attribute_data(h) + 2, uint16_t(kMorphH));
  AttributeRecord* head = attribute_add(chain, 0);
  head->tag = 'X';
  return head;
}

// The ring of ink from (8, 6) to (40, 30) on paper, and whether a pixel lies inside it.
std::vector<uint32_t> map_test_ring() {
  std::vector<uint32_t> ring(size_t(kMorphW) * kMorphH, kMorphPaper);
  for (int32_t y = 6; y <= 30; ++y)
    for (int32_t x = 8; x <= 40; ++x)
      if (y == 6 || y == 30 || x == 8 || x == 40) ring[size_t(y) * kMorphW + x] = kMorphInk;
  return ring;
}
bool map_test_inside(int32_t x, int32_t y) { return x > 8 && x < 40 && y > 6 && y < 30; }

class MorphMapRedrawTest : public MorphPointerTest {
 protected:
  // The fill page with the pattern in use (taken, offset 0) and a plain colour slot, so that a
  // click fills the region with the pattern.
  static void pattern_fill_ready(PictureWindow* w, std::vector<uint32_t>& pattern) {
    PictureWindowState& s = w->state;
    tool_page_switch(w, kToolFill, 0);
    s.pattern = pattern.data();
    s.shift_x = s.shift_y = 0;
    s.fill_pattern_on = 1;
    s.flags |= kPictureFlagPatternTaken;
    s.flags &= ~kPictureFlagFillMaskValid;
    w->panel.pattern.value.choice = 1;
    s.pen_colour = 0;
    s.colour_slot_index = 0;
    s.colour_slots[0] = 0xFF3060A0u;
    s.fill_tolerance = 0;
    s.fill_patching = s.fill_underflow = 0;
  }
  void TearDown() override {
    while (AttributeRecord* r = attribute_record(map_chain_)) attribute_remove(&map_chain_, r, nullptr);
    MorphPointerTest::TearDown();
  }
  // A map item whose every pixel shows the one dx to its right, kept until the test ends.
  AttributeRecord* shifting_map(int32_t dx) { return shifting_map_item(&map_chain_, dx); }
  // "Opposite morph" chosen from the menu; whether it changed the window's map.
  bool map_inverted(PictureWindow* w) {
    const int64_t n = int64_t(kMorphW) * kMorphH;
    const uint32_t* map = w->state.deformation_map;
    const std::vector<uint32_t> before = map ? std::vector<uint32_t>(map, map + n) : std::vector<uint32_t>{};
    morph_menu(w, 5);
    map = w->state.deformation_map;
    return map && std::vector<uint32_t>(map, map + n) != before;
  }
  // The pixels that differ from what the ring filled with the pattern seen dx to the right shows.
  static int64_t pattern_misses(const std::vector<uint32_t>& c, int32_t dx) {
    if (c.size() != size_t(kMorphW) * kMorphH) return -1;
    const std::vector<uint32_t> ring = map_test_ring();
    int64_t wrong = 0;
    for (int32_t y = 0; y < kMorphH; ++y)
      for (int32_t x = 0; x < kMorphW; ++x) {
        const uint32_t want = map_test_inside(x, y) ? map_test_pattern_at(x + dx, y) : ring[size_t(y) * kMorphW + x];
        wrong += c[size_t(y) * kMorphW + x] != want;
      }
    return wrong;
  }
  MemHandle map_chain_ = 0;
};

// After a click of the fill tool with a pattern, a loaded map shows at once: the filled region
// is the pattern seen through the map (each pixel the pattern 3 to its right), and nothing else
// changed. "Opposite morph" then shows the pattern through the inverse (3 to the left) at once.
// Each is filed: one undo takes the inverse back, the next the loaded map.
TEST_F(MorphMapRedrawTest, AMapLoadedAfterAPatternFillShowsAtOnceAndUndoesInOneStep) {
  PictureWindow* w = open_with("map_on_fill", map_test_ring());
  ASSERT_NE(w, nullptr);
  PictureWindowState& s = w->state;
  std::vector<uint32_t> pattern = map_test_pattern();
  AttributeRecord* map = shifting_map(3);
  pattern_fill_ready(w, pattern);
  std::vector<Step> steps = drag(w, {{20, 20}});
  steps.push_back({[&] {
    EXPECT_EQ(pattern_misses(shown(w), 0), 0) << "the fill laid the pattern down";
    deformation_map_load(&s, map);
    EXPECT_NE(s.deformation_map, nullptr);
    EXPECT_EQ(pattern_misses(shown(w), 3), 0) << "the loaded map shows at once";
    EXPECT_GT(screenshot(xid(), "morph_map_loaded_on_fill"), 0);
    EXPECT_TRUE(map_inverted(w));
    EXPECT_EQ(pattern_misses(shown(w), -3), 0) << "the inverse shows at once";
    key(XK_z, true);
    return true;
  }, 10});
  steps.push_back({[&] {
    w->input.canvas_stale = true;
    EXPECT_EQ(pattern_misses(shown(w), 3), 0) << "one undo takes the inverse back";
    key(XK_z, true);
    return true;
  }, 10});
  steps.push_back({[&] {
    w->input.canvas_stale = true;
    EXPECT_EQ(pattern_misses(shown(w), 0), 0) << "and the next the loaded map";
    s.pattern = nullptr;
    return true;
  }});
  ASSERT_TRUE(run_steps(steps));
}

// With the mask tool a loaded map warps the selected part of the picture at once (each selected
// pixel shows the one 3 to its right; nothing outside the selection changes) and files it as one
// step. The map is then the finished warp's: "Opposite morph" inverts it without warping the
// picture a second time.
TEST_F(MorphMapRedrawTest, AMapLoadedWithTheMaskToolWarpsTheSelectionOnce) {
  PictureWindow* w = open_with("map_on_selection", morph_block_picture());
  ASSERT_NE(w, nullptr);
  PictureWindowState& s = w->state;
  AttributeRecord* map = shifting_map(3);
  std::vector<Step> steps = select_rectangle(w);
  std::vector<uint32_t> before, loaded;
  steps.push_back({[&] {
    EXPECT_NE(s.selection_mask, nullptr);
    if (!s.selection_mask) return true;
    before = shown(w);
    deformation_map_load(&s, map);
    EXPECT_TRUE(w->panel.morph.gadget.button_flags & BUTTON_ON);
    loaded = shown(w);
    int64_t wrong = 0, selected = 0;
    for (int32_t y = 0; y < kMorphH; ++y)
      for (int32_t x = 0; x < kMorphW; ++x) {
        const uint8_t m = s.selection_mask[size_t(y) * kMorphW + x];
        if (m != 0 && m != 255) continue;
        selected += m == 255;
        const uint32_t want = m ? before[size_t(y) * kMorphW + (x + 3) % kMorphW] : before[size_t(y) * kMorphW + x];
        wrong += loaded[size_t(y) * kMorphW + x] != want;
      }
    EXPECT_GT(selected, 0);
    EXPECT_EQ(wrong, 0) << "the selection shows the picture through the map, the rest as it was";
    EXPECT_NE(loaded, before);
    EXPECT_TRUE(map_inverted(w));
    w->input.canvas_stale = true;
    EXPECT_EQ(shown(w), loaded) << "and the picture not warped again";
    key(XK_z, true);
    return true;
  }, 10});
  steps.push_back({[&] {
    w->input.canvas_stale = true;
    EXPECT_EQ(shown(w), before) << "one undo takes the loaded map's warp back";
    w->panel.morph.gadget.button_flags &= ~BUTTON_ON;
    return true;
  }});
  ASSERT_TRUE(run_steps(steps));
}

// After a pattern fill and a loaded map, a stroke of the draw tool puts its own marks into the
// coverage mask: "Opposite morph" on the draw page then inverts the map but lays no pattern over
// the stroke's marks, and the picture stays as drawn.
TEST_F(MorphMapRedrawTest, AnInverseOnTheDrawPageLaysNoPatternOverAStroke) {
  PictureWindow* w = open_with("map_then_stroke", map_test_ring());
  ASSERT_NE(w, nullptr);
  PictureWindowState& s = w->state;
  std::vector<uint32_t> pattern = map_test_pattern();
  AttributeRecord* map = shifting_map(3);
  pattern_fill_ready(w, pattern);
  std::vector<Step> steps = drag(w, {{20, 20}});
  steps.push_back({[&] {
    deformation_map_load(&s, map);
    EXPECT_EQ(pattern_misses(shown(w), 3), 0);
    // A plain pen for the stroke, with "Morph" off so that the drag draws.
    w->panel.morph.gadget.button_flags &= ~BUTTON_ON;
    tool_page_switch(w, kToolDraw, 0);
    s.pen_mode = 0;
    s.pen_size = 12;
    s.pen_pressure = 255;
    s.pen_shape = 0;
    s.pressure_mode = s.opacity_mode = s.thickness_mode = 0;
    return true;
  }, 5});
  for (Step& st : drag(w, {{14, 12}, {24, 18}, {34, 24}})) steps.push_back(std::move(st));
  steps.push_back({[&] {
    const std::vector<uint32_t> drawn = shown(w);
    EXPECT_GT(pattern_misses(drawn, 3), 0) << "the stroke is in the picture";
    EXPECT_TRUE(map_inverted(w));
    w->input.canvas_stale = true;
    EXPECT_EQ(shown(w), drawn) << "the picture stays as drawn";
    s.pattern = nullptr;
    return true;
  }});
  ASSERT_TRUE(run_steps(steps));
}

}  // namespace
