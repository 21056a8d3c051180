// The fill tool after other edits, in the program as it is assembled: the fill keeps its mask
// for another click into the area it just filled, and nothing else may make it reuse that mask.
// A stroke drawn after a fill, or an Undo, leaves the next fill acting on the picture as it is:
// the fill covers the whole area its click reaches, and what the item stores (and the scene
// saved and opened again shows) is what the canvas shows.
// Fault: after a fill, Undo and an eraser stroke, a fill clicked inside the stroke's path filled
// only the path, as a band; after two Undos, a fill clicked where the first fill had been filled
// only that old area.
#include "tests/program/paint_driving.h"

#include <algorithm>
#include <vector>

namespace {

class PaintFillMaskProgram : public PaintWindowDriving {
 protected:
  static int64_t count_of(const std::vector<uint32_t>& c, uint32_t word) { return std::count(c.begin(), c.end(), word); }

  // The steps that drag the "Pen size:" slider's knob from where it is to a point of its track, a
  // fraction of the track's length (0 its start, less than 0 before it).
  std::vector<Step> pen_size_dragging(PictureWindow** p, double to) {
    const auto move = [this, p](bool knob, double at) {
      const ScrollerGadget& g = (*p)->panel.pensize.gadget;
      const Rect& r = g.gadget.box.rect;
      const int32_t x = knob ? g.knob_start + g.knob_length / 2
                             : g.track_start + int32_t((g.track_end - g.track_start) * at);
      xtest_move_to(observer_, xid(&(*p)->level->window), x, (r.y1 + r.y2) / 2);
    };
    return {acted([move, this] {
              move(true, 0);
              button(true);
            }),
            acted([move, to] { move(false, to); }), acted([this] { button(false); })};
  }

  // The steps that choose the pen mode entry of the pen mode menu.
  std::vector<Step> pen_mode_choosing(PictureWindow** p, int entry) {
    std::vector<Step> steps = choice_menu_choose([p] { return xid(&(*p)->level->window); },
                                                 [p] { return &(*p)->panel.pen_mode.gadget; }, entry);
    steps.push_back({[p, entry] { return (*p)->panel.pen_mode.value.choice == uint32_t(entry); }, 10});
    return steps;
  }

  std::vector<Step> undoing(PictureWindow** p) {
    return {acted([this, p] { click_in_level(*p, (*p)->panel.undo.gadget.gadget); })};
  }
};

// New picture, the eraser with the opaque black pen (it erases nothing), a stroke, a fill, Undo,
// a second eraser stroke and a fill clicked inside that stroke's path: the eraser left the
// picture transparent, so the fill covers all of it.
TEST_F(PaintFillMaskProgram, AFillAfterUndoAndAnEraserStrokeFillsTheWholeArea) {
  XsheetWindow* x = nullptr;
  PictureWindow* p = nullptr;
  std::vector<Step> steps = picture_shown("fill after undo", &x, &p);
  for (Step& s : pen_mode_choosing(&p, 5)) steps.push_back(s);  // "Eraser"
  steps.push_back({[&] { return p->pen_page == 0 && p->state.colour_slots[0] == kBlack; }, 5});
  for (Step& s : pen_size_dragging(&p, 0.25)) steps.push_back(s);
  steps.push_back({[&] { return p->state.pen_size >= 16; }, 5});
  for (Step& s : stroke(&p, {{20, 100}, {150, 110}, {300, 120}})) steps.push_back(s);
  for (Step& s : tool_choosing(&p, 2)) steps.push_back(s);  // F
  for (Step& s : stroke(&p, {{200, 200}})) steps.push_back(s);
  steps.push_back({[&] { return count_of(canvas(p), kBlack) == int64_t(canvas(p).size()); }, 10});
  for (Step& s : undoing(&p)) steps.push_back(s);
  steps.push_back({[&] { return count_of(canvas(p), kTransparentWord) == int64_t(canvas(p).size()); }, 10});
  for (Step& s : tool_choosing(&p, 5)) steps.push_back(s);  // D
  for (Step& s : stroke(&p, {{20, 200}, {150, 210}, {300, 220}})) steps.push_back(s);
  std::vector<uint32_t> stroked, filled, kept;
  steps.push_back(acted([&] { stroked = canvas(p); }));
  for (Step& s : tool_choosing(&p, 2)) steps.push_back(s);  // F
  for (Step& s : stroke(&p, {{150, 210}})) steps.push_back(s);
  steps.push_back(acted([&] {
    filled = canvas(p);
    kept = stored(p);
  }));
  for (Step& s : saved_and_reopened("fill after undo", &x, &p)) steps.push_back(s);
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  ASSERT_FALSE(filled.empty());
  EXPECT_EQ(count_of(stroked, kTransparentWord), int64_t(stroked.size())) << "the opaque eraser erased nothing";
  EXPECT_EQ(count_of(filled, kBlack), int64_t(filled.size())) << "the fill covers the whole picture, not the stroke's path";
  EXPECT_EQ(kept, filled) << "the item stores what the canvas shows";
  EXPECT_EQ(canvas(p), filled) << "the scene opened again shows it";

  // The pen goes back to the smallest "Replace" pen for the cases after this one.
  steps = tool_choosing(&p, 5);  // D, whose page shows the pen size
  for (Step& s : pen_size_dragging(&p, -0.2)) steps.push_back(s);
  steps.push_back({[&] { return p->state.pen_size == 0; }, 5});
  for (Step& s : pen_mode_choosing(&p, 0)) steps.push_back(s);
  for (Step& s : saving(&x)) steps.push_back(s);
  EXPECT_TRUE(run_steps(steps));
}

// A rectangle outline, a fill inside it, then Undo twice (the fill, then the outline) and a click
// at the same place, the fill tool still in use: the picture has no outline any more, so the
// fill covers all of it.
TEST_F(PaintFillMaskProgram, AFillAfterUndoingTheOutlineFillsThePictureWithoutIt) {
  XsheetWindow* x = nullptr;
  PictureWindow* p = nullptr;
  std::vector<Step> steps = picture_shown("fill after outline undo", &x, &p);
  for (Step& s : tool_choosing(&p, 3)) steps.push_back(s);  // O
  for (Step& s : stroke(&p, {{100, 100}, {200, 150}, {300, 200}})) steps.push_back(s);
  std::vector<uint32_t> outlined, inside;
  steps.push_back({[&] {
    outlined = canvas(p);
    return count_of(outlined, kBlack) > 0;
  }, 10});
  for (Step& s : tool_choosing(&p, 2)) steps.push_back(s);  // F
  for (Step& s : stroke(&p, {{200, 150}})) steps.push_back(s);
  steps.push_back({[&] { return canvas(p) != outlined; }, 10});
  steps.push_back(acted([&] { inside = canvas(p); }));
  for (Step& s : undoing(&p)) steps.push_back(s);
  steps.push_back({[&] { return canvas(p) == outlined; }, 10});
  for (Step& s : undoing(&p)) steps.push_back(s);
  steps.push_back({[&] { return count_of(canvas(p), kTransparentWord) == int64_t(canvas(p).size()); }, 10});
  for (Step& s : stroke(&p, {{200, 150}})) steps.push_back(s);
  std::vector<uint32_t> filled, kept;
  steps.push_back(acted([&] {
    filled = canvas(p);
    kept = stored(p);
  }));
  for (Step& s : saving(&x)) steps.push_back(s);
  ASSERT_TRUE(run_steps(steps));
  const int64_t n = int64_t(inside.size());
  EXPECT_GT(count_of(inside, kTransparentWord), n / 2) << "the first fill stayed inside the outline";
  EXPECT_EQ(count_of(filled, kBlack), n) << "the fill after the Undos covers the whole picture";
  EXPECT_EQ(kept, filled) << "the item stores what the canvas shows";
}

}  // namespace
