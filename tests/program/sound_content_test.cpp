// The level window's Sounds content in the program as it is assembled, on a sound item made from
// a sox WAV: a phoneme and a word typed into the lip-sync strip with real clicks and keys show
// their labels centred on their markers, the sound and its breakdown are shown again when the
// saved scene is read back from its file, the strip is whole again after the printer dialog
// that lay over it closes, and the whole content is drawn again when the level window is brought
// back over the x-sheet window that covered it.
#include "tests/program/xsheet_table_driving.h"

#include <X11/keysym.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "formats/printer_dialog.h"
#include "sound/sound_markers.h"
#include "windows/camera/sound/lipsync_breakdown.h"
#include "windows/camera/sound/lipsync_view.h"
#include "windows/camera/sound/sound_mode.h"
#include "windows/level/level_window.h"
#include "tests/program/sound_item_making.h"

namespace {

bool ink(uint32_t p) { return ((p >> 16) & 0xFF) < 100 && ((p >> 8) & 0xFF) < 100 && (p & 0xFF) < 100; }

class SoundContentProgram : public XsheetTableDriving {
 protected:
  // The steps that open the x-sheet of a new scene, make the sound item "speech" in it (two
  // seconds of a sweep, or the sox synth arguments given with the samples they make) and open the
  // level window with the x-sheet's Record menu entry "Sounds", until the content shows the
  // whole sound.
  std::vector<Step> sound_shown(const char* scene, XsheetWindow** w, LevelWindow** l, SoundContent** c,
                                const std::string& synth = "2 sine 300:900 vol 0.8", uint32_t samples = 44100) {
    EXPECT_NE(scene_made(scene, {"main"}), nullptr);
    std::vector<Step> steps = xsheet_opening(scene, 0, w);
    steps.push_back({[w, synth] {
      sound_item_made((*w)->xsheet->scene, "speech", synth);
      return true;
    }, 5});
    for (const Step& s : choice_pick(w, kXsRecord, 2)) steps.push_back(s);
    steps.push_back({[w, l, c, samples] {
      *l = (*w)->level_window;
      *c = *l && ((*l)->window.flags & WINDOW_OPEN) ? sound_content_of(*l) : nullptr;
      return *c && (*c)->state.length == samples && (*c)->state.view.view_samples == samples;
    }, 10});
    steps.push_back({[this, l] {
      xtest_focus(observer_, xid(&(*l)->window));
      return true;
    }, 5});
    return steps;
  }

  // The markers of the shown sound: position and text, in chain order.
  static std::vector<std::pair<uint32_t, std::string>> markers(SoundContent* c) {
    std::vector<std::pair<uint32_t, std::string>> out;
    AttributeRecord* item = sound_shown_item(&c->state);
    for (AttributeRecord* m = item ? attribute_record(item->next) : nullptr; m; m = attribute_record(m->next))
      if (m->tag == kSoundMarkerTag) out.emplace_back(sound_marker_position(m), sound_marker_text_of(m));
    return out;
  }

  // The dark pixels of a marker's label line (the label band's upper half for a phoneme, its
  // lower half for a word) in the 40 columns left of the marker's line and in the 40 right of
  // it; -1 each when the window cannot be read.
  std::pair<int, int> label_ink(SoundContent* c, LevelWindow* l, uint32_t position, bool words) {
    const Rect& in = c->strip.inner;
    const Rect band{in.x1, in.y2 - c->strip.band_height + 1, in.x2, in.y2};
    const std::vector<uint32_t> shown = region_pixels(xid(&l->window), band);
    const int32_t width = band.x2 - band.x1, height = band.y2 - band.y1;
    if (shown.size() != size_t(width * height)) return {-1, -1};
    const int32_t x = int32_t(lipsync_strip_sample_to_x(&c->state.view, position, true));
    int left = 0, right = 0;
    for (int32_t y = words ? height / 2 : 0; y < (words ? height : height / 2); ++y) {
      for (int32_t dx = 2; dx <= 41; ++dx) {
        if (x - dx >= 0) left += ink(shown[size_t(y * width + x - dx)]);
        if (x + dx < width) right += ink(shown[size_t(y * width + x + dx)]);
      }
    }
    return {left, right};
  }

  // The steps that click into the label band at a share of the strip's width, in its upper
  // (phonemes) or lower (words) half, and type the text with Return.
  std::vector<Step> label_typed(SoundContent** c, LevelWindow** l, int32_t eighths, bool words,
                                const std::string& text) {
    return {{[this, c, l, eighths, words] {
              const Rect& in = (*c)->strip.inner;
              const int32_t band = (*c)->strip.band_height;
              const int32_t y = words ? in.y2 - band / 4 : in.y2 - band + band / 4;
              xtest_move_to(observer_, xid(&(*l)->window), in.x1 + (in.x2 - in.x1) * eighths / 8, y);
              button(true);
              button(false);
              return true;
            }, 5},
            {[c] { return (*c)->editing; }, 5},
            {[this, text] {
              type(text);
              key(XK_Return);
              return true;
            }, 5},
            {[c] { return !(*c)->editing; }, 5}};
  }

  // The sound shown as above with the phoneme "AI" typed at a quarter of the strip and the word
  // "hello" at its middle.
  std::vector<Step> breakdown_typed(const char* scene, XsheetWindow** w, LevelWindow** l, SoundContent** c) {
    std::vector<Step> steps = sound_shown(scene, w, l, c);
    for (const Step& s : label_typed(c, l, 2, false, "AI")) steps.push_back(s);
    for (const Step& s : label_typed(c, l, 4, true, "hello")) steps.push_back(s);
    return steps;
  }

  // Runs the steps and then the loop until the program is idle.
  bool reached(const std::vector<Step>& steps) { return run_steps(steps) && wait_idle(); }

  // The part of the area (window coordinates of `under`) that the window `over`, of that size,
  // lies on.
  Rect part_covered(Window over, int32_t width, int32_t height, Window under, const Rect& area) {
    int dx = 0, dy = 0;
    ::Window child = 0;
    XTranslateCoordinates(observer_, over, under, 0, 0, &dx, &dy, &child);
    return Rect{std::max(dx, area.x1), std::max(dy, area.y1), std::min(dx + width, area.x2),
                std::min(dy + height, area.y2)};
  }

  // The number of pixels that differ between two reads of one area.
  static size_t pixels_changed(const std::vector<uint32_t>& before, const std::vector<uint32_t>& after) {
    size_t changed = before.size() == after.size() ? 0 : std::max(before.size(), after.size());
    for (size_t i = 0; i < std::min(before.size(), after.size()); ++i) changed += after[i] != before[i];
    return changed;
  }
};

// Fault: a marker's label was drawn from two pixels right of its line, where the strip centres
// it on the line.
TEST_F(SoundContentProgram, ALabelIsCentredOnItsMarker) {
  XsheetWindow* w = nullptr;
  LevelWindow* l = nullptr;
  SoundContent* c = nullptr;
  ASSERT_TRUE(reached(breakdown_typed("centred", &w, &l, &c)));
  const auto typed = markers(c);
  ASSERT_EQ(typed.size(), 2u);
  EXPECT_EQ(typed[0].second, "AI");
  EXPECT_EQ(typed[1].second, "hello");

  // The phoneme's label on the band's first line, the word's on its last.
  for (size_t i = 0; i < typed.size(); ++i) {
    SCOPED_TRACE(typed[i].second);
    const auto [left, right] = label_ink(c, l, typed[i].first, i == 1);
    EXPECT_GT(left, 3);
    EXPECT_GT(right, 3);
    EXPECT_GT(left * 5, right * 2) << left << " dark pixels left of the line, " << right << " right";
    EXPECT_GT(right * 5, left * 2) << left << " dark pixels left of the line, " << right << " right";
  }
  EXPECT_TRUE(run_steps(closing_unsaved(&w)));
  EXPECT_TRUE(scene_removed("centred"));
}

// The scene saved with the x-sheet's Save, its window closed (which lets the scene go) and opened
// again from the scene list, read from its file: the Sounds content shows the saved sound with
// its commands enabled and the typed breakdown in its label band.
TEST_F(SoundContentProgram, ASavedSoundShowsItsBreakdownWhenItsSceneIsReadAgain) {
  XsheetWindow* w = nullptr;
  LevelWindow* l = nullptr;
  SoundContent* c = nullptr;
  ASSERT_TRUE(run_steps(breakdown_typed("reread", &w, &l, &c)));
  ASSERT_EQ(markers(c).size(), 2u);
  const AttributeRecord* saved_item = sound_shown_item(&c->state);
  std::vector<Step> steps = activate(&w->window);
  steps.push_back({[&] {
    click_gadget_of(&w->window, *xsheet_window_gadget(w, kXsSave));
    return true;
  }, 5});
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  // Saved, the scene closes without a question.
  ASSERT_TRUE(run_steps(closing(&w)));
  ASSERT_TRUE(wait_idle());

  steps = xsheet_opening("reread", 0, &w);
  for (const Step& s : choice_pick(&w, kXsRecord, 2)) steps.push_back(s);
  steps.push_back({[&] {
    l = w->level_window;
    c = l && (l->window.flags & WINDOW_OPEN) ? sound_content_of(l) : nullptr;
    return c && sound_shown_item(&c->state);
  }, 10});
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  EXPECT_NE(sound_shown_item(&c->state), saved_item) << "the scene was not read again";
  EXPECT_EQ(c->state.length, 44100u);
  EXPECT_EQ(c->state.view.view_samples, 44100u);
  const auto typed = markers(c);
  ASSERT_EQ(typed.size(), 2u);
  EXPECT_EQ(typed[0].second, "AI");
  EXPECT_EQ(typed[1].second, "hello");
  for (uint32_t i = 0; i < kSoundButtonCount; ++i) {
    if (!c->button_made[i] || c->button_values[i].value != kSoundCapture) continue;
    EXPECT_FALSE(c->buttons[i].gadget.flags & GADGET_INACTIVE_LOOK) << "Capture is enabled";
  }
  for (size_t i = 0; i < typed.size(); ++i) {
    SCOPED_TRACE(typed[i].second);
    const auto [left, right] = label_ink(c, l, typed[i].first, i == 1);
    EXPECT_GT(left + right, 10) << "dark pixels of the label around its marker";
  }
  EXPECT_TRUE(run_steps(closing(&w)));
  EXPECT_TRUE(scene_removed("reread"));
}

// Fault: a sound of more than 2^23 samples (six and a half minutes at 22,050 a second, three at
// 44,100) shown whole drew no waveform at all, as one mix of that many samples mixes nothing.
// The waveform of a loud tone of 400 seconds reaches past half amplitude across the strip.
TEST_F(SoundContentProgram, ASoundOfSeveralMinutesShowsItsWaveformWhole) {
  XsheetWindow* w = nullptr;
  LevelWindow* l = nullptr;
  SoundContent* c = nullptr;
  ASSERT_TRUE(reached(sound_shown("long", &w, &l, &c, "400 sine 440 vol 0.8", 400 * 22050)));
  const Rect& in = c->strip.inner;
  const int32_t top = in.y1 + c->strip.ruler_height, bottom = in.y2 - c->strip.band_height;
  const std::vector<uint32_t> shown = region_pixels(xid(&l->window), Rect{in.x1, top, in.x2, bottom});
  const int32_t width = in.x2 - in.x1, height = bottom - top;
  ASSERT_EQ(shown.size(), size_t(width * height));
  // Halfway between the centre line and the half-amplitude line, in the colour of the centre line.
  const int32_t centre = height / 2, half = std::max(height / 2, 1), full = half - half / 8;
  const int32_t row = centre - full / 4;
  int32_t columns = 0;
  for (int32_t x = 0; x < width; ++x) columns += shown[size_t(row * width + x)] == shown[size_t(centre * width + x)];
  EXPECT_GT(columns * 10, width * 9) << columns << " of " << width << " columns show the waveform";
  EXPECT_TRUE(run_steps(closing(&w)));
  EXPECT_TRUE(scene_removed("long"));
}

// Fault: a redraw of the part of the strip a closed window had covered filled the whole strip
// with its background and painted only that part again, so the rest of the waveform, the ruler
// and the row names were gone.
TEST_F(SoundContentProgram, TheStripIsWholeAfterTheDialogOverItCloses) {
  XsheetWindow* w = nullptr;
  LevelWindow* l = nullptr;
  SoundContent* c = nullptr;
  ASSERT_TRUE(reached(sound_shown("overlapped", &w, &l, &c)));
  const Rect strip = c->strip.gadget.box.rect;
  const std::vector<uint32_t> before = region_pixels(xid(&l->window), strip);
  ASSERT_FALSE(before.empty());

  ButtonGadget* print = nullptr;
  for (uint32_t i = 0; i < kSoundButtonCount; ++i)
    if (c->button_made[i] && c->button_values[i].value == kSoundPrint) print = &c->buttons[i];
  ASSERT_NE(print, nullptr) << "the user may print";
  auto dialog = [&] { return static_cast<PrinterDialog*>(c->print_request.dialog); };
  std::vector<Step> steps = {{[&] {
                                click_gadget_of(&l->window, print->gadget);
                                return true;
                              }, 5},
                             {[&] { return dialog() && (dialog()->window.flags & WINDOW_OPEN); }, 10}};
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  // The dialog lies over a part of the strip, not over all of it.
  const Rect over = part_covered(xid(&dialog()->window), dialog()->window.width, dialog()->window.height,
                                 xid(&l->window), strip);
  ASSERT_TRUE(over.x1 < over.x2 && over.y1 < over.y2) << "the dialog does not cover the strip";
  ASSERT_TRUE(over.x1 > strip.x1 || over.y1 > strip.y1 || over.x2 < strip.x2 || over.y2 < strip.y2);

  steps = {{[&] {
             click_gadget_of(&dialog()->window, dialog()->cancel_button.gadget);
             return true;
           }, 5},
           {[&] { return dialog() == nullptr; }, 10}};
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(pixels_changed(before, region_pixels(xid(&l->window), strip)), 0u)
      << "pixels of the strip that differ from before the dialog opened";
  EXPECT_TRUE(run_steps(closing(&w)));
  EXPECT_TRUE(scene_removed("overlapped"));
}

// Fault: a window that asks for every configure notice (the level window does) got one when it
// was raised, taken as a resize, and the exposures of the same pass were dropped for the redraw a
// resize brings; the size had not changed, nothing was redrawn, and what the x-sheet window had
// covered stayed blank: the strip, the waveform, the breakdown and the panel.
TEST_F(SoundContentProgram, TheContentIsDrawnAgainWhenTheLevelWindowIsRaisedOverTheXsheet) {
  XsheetWindow* w = nullptr;
  LevelWindow* l = nullptr;
  SoundContent* c = nullptr;
  ASSERT_TRUE(reached(breakdown_typed("raised", &w, &l, &c)));
  const Window level = xid(&l->window), sheet = xid(&w->window);
  XRaiseWindow(observer_, level);
  XSync(observer_, False);
  ASSERT_TRUE(wait_idle());
  const Rect content = l->content_area;
  const std::vector<uint32_t> before = region_pixels(level, content);
  ASSERT_FALSE(before.empty());
  // The x-sheet window lies over a part of the content.
  const Rect over = part_covered(sheet, w->window.width, w->window.height, level, content);
  ASSERT_TRUE(over.x1 < over.x2 && over.y1 < over.y2) << "the x-sheet window does not cover the content";

  // The x-sheet brought to the front over the level window, then the level window over it.
  XRaiseWindow(observer_, sheet);
  XSync(observer_, False);
  ASSERT_TRUE(wait_idle());
  EXPECT_NE(region_pixels(level, content), before) << "the x-sheet window covers nothing";
  XRaiseWindow(observer_, level);
  XSync(observer_, False);
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(pixels_changed(before, region_pixels(level, content)), 0u)
      << "pixels of the content that differ from before the x-sheet window covered it";
  EXPECT_TRUE(run_steps(closing_unsaved(&w)));
  EXPECT_TRUE(scene_removed("raised"));
}

}  // namespace
