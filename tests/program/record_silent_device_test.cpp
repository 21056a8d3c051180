// Capturing from a device that sends no picture, in the program as it is assembled: a card whose
// driver starts its stream and never delivers a frame stands in for a camera that is switched off
// or unplugged at its far end. The capture layer lists it first, as it lists a plugged-in card;
// the devices are probed again before each case, as the Record panel's device menu probes them,
// and the test device comes back after it.
#include "tests/program/record_driving.h"

#include <chrono>
#include <limits>
#include <vector>

#include "capture/card_layer.h"
#include "capture/io_module.h"
#include "files/message_request.h"
#include "foundation/charmap.h"
#include "foundation/text_sets.h"
#include "scene/object_store.h"
#include "tests/support/picture_items.h"
#include "windows/message/message_window.h"

namespace {

constexpr uint32_t kTextNoPicture = 0x1001C8;

const CardMode kSilentModes[] = {{1, 1280, 720, true, 1, 25, kCardProgressive}};

void silent_start(CardSource*, const CardMode*, CardInputCallback*) {}
void silent_stop(CardSource*) {}

CardSource g_silent{"Silent camera", kSilentModes, 1, silent_start, silent_stop, nullptr, nullptr, false, nullptr};

class SilentDeviceProgram : public RecordDriving {
 protected:
  void SetUp() override {
    RecordDriving::SetUp();
    card_source_register(&g_silent);
    capture_devices_reprobe(0);
  }
  void TearDown() override {
    RecordDriving::TearDown();
    card_source_register(nullptr);
    capture_devices_reprobe(0);
  }
};

// A capture pressed while the device sends nothing is given up after a while and the animator is
// told in a message; nothing lands in the level, the capture waits no longer, and once the
// message is answered the window closes as usual.
// Fault: the capture waited for the device's first frame for ever without a word: no message, no
// item, and the panel's device menu refused every other device while the capture waited.
TEST_F(SilentDeviceProgram, ACaptureFromADeviceThatSendsNothingIsToldAndGivenUp) {
  XsheetWindow* w = nullptr;
  LevelWindow* l = nullptr;
  PictureWindow* p = nullptr;
  std::vector<Step> steps = record_opening("silent", &w, &l, &p);
  steps.push_back({[&] {
                     xtest_focus(observer_, xid(&l->window));
                     key(XK_Return);  // the capture key
                     return true;
                   }, 5});
  steps.push_back({[&] { return (p->state.flags & kDisplayCapturePending) != 0; }, 5});
  ASSERT_TRUE(run_steps(steps));
  // The device is given some seconds to send its picture; the case waits for the message, and
  // a minute without one (six times what the program waits) counts as a capture left waiting.
  const auto given_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  run_until([&] { return notice_of(p) != nullptr || std::chrono::steady_clock::now() > given_up; },
            std::numeric_limits<int>::max());
  ASSERT_NE(notice_of(p), nullptr) << "no message tells of the missing picture";
  // The message is the program's numbered text, which a language file translates.
  // Fault: it was English written in the code, shown in English whatever the language.
  EXPECT_EQ(p->record.messages->text_id, kTextNoPicture);
  const char* english = text_by_id(nullptr, kTextNoPicture, nullptr);
  ASSERT_NE(english, nullptr);
  char shown[1024] = {};
  ASSERT_EQ(text_encode_into(english, shown, sizeof shown, nullptr), STATUS_OK);
  EXPECT_STREQ(notice_of(p)->text, shown);
  EXPECT_EQ(p->state.flags & kDisplayCapturePending, 0u) << "the capture still waits";
  EXPECT_EQ(l->strip_head, nullptr) << "an item landed in the level without a picture";
  EXPECT_TRUE(run_steps(notice_answered(p)));
  EXPECT_TRUE(run_steps(closing(&w)));  // nothing changed the scene
}

// "Next" pressed while the device sends nothing is given up as a capture is, and leaves the name
// where it was; in exposure-sheet mode the item after the name keeps its name too, as no room
// was needed for a picture that never came.
// Fault: the name had moved on to the next number as if a picture had been captured, and in
// exposure-sheet mode the items after it had been renumbered.
TEST_F(SilentDeviceProgram, ANextGivenUpLeavesTheNameAndTheItemsAsTheyWere) {
  for (const bool sheet_mode : {false, true}) {
    SCOPED_TRACE(sheet_mode ? "exposure-sheet mode" : "without exposure-sheet mode");
    XsheetWindow* w = nullptr;
    LevelWindow* l = nullptr;
    PictureWindow* p = nullptr;
    ObjectId after = 0;
    std::vector<Step> steps = record_opening(sheet_mode ? "silent-sheet" : "silent-next", &w, &l, &p);
    steps.push_back({[&] {
                       EXPECT_STREQ(l->item_name, "a1");
                       after = picture_item_add(l->scene, "a2", std::vector<uint32_t>(16, 0xFF000000u), 4, 4);
                       if (((p->top.sheet_mode_value.choice & 1) != 0) != sheet_mode)
                         click_gadget_of(&l->window, p->top.sheet_mode.gadget);
                       return true;
                     }, 5});
    steps.push_back(settled([&] { return ((p->top.sheet_mode_value.choice & 1) != 0) == sheet_mode; }));
    steps.push_back({[&] {
                       xtest_focus(observer_, xid(&l->window));
                       key(XK_space);  // "vdigi_next"
                       return true;
                     }, 5});
    steps.push_back({[&] { return (p->state.flags & kDisplayCapturePending) != 0; }, 5});
    ASSERT_TRUE(run_steps(steps));
    ASSERT_NE(after, 0u);
    const auto given_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    run_until([&] { return notice_of(p) != nullptr || std::chrono::steady_clock::now() > given_up; },
              std::numeric_limits<int>::max());
    ASSERT_NE(notice_of(p), nullptr) << "no message tells of the missing picture";
    EXPECT_EQ(p->state.flags & kDisplayCapturePending, 0u) << "the capture still waits";
    EXPECT_STREQ(l->item_name, "a1") << "the name moved on";
    const ObjectSlot* slot = object_slot_find(l->scene, after);
    ASSERT_NE(slot, nullptr);
    EXPECT_STREQ(slot->node.name, "a2") << "the item after the name was renumbered";
    EXPECT_TRUE(run_steps(notice_answered(p)));
    EXPECT_TRUE(closed_without_saving(&w));
  }
}

}  // namespace
