// Keys the sound content hands on to its level window, pressed for real on a private X server:
// Page Down and Page Up step the window's item strip to the next and previous item wherever
// the pointer and the focus are, and the help and close keys act as the frame's Help and Close
// buttons once the key is let go.
#include "tests/windows/camera/lipsync_fixture.h"

#include <X11/keysym.h>

#include <vector>

#include "sound/audio_module.h"
#include "tests/support/xtest_input.h"
#include "windows/camera/sound/sound_mode.h"
#include "windows/message/message_window.h"

namespace {

class SoundFrameKeys : public LipsyncFixture {
 protected:
  std::vector<ItemSpec> item_specs() const override {
    return {{"voice", 'S'}, {"voice2", 'S'}, {"voice3", 'S'}};
  }
  // The windows opened since opened_before_ was taken: the help.
  std::vector<WindowRecord*> help_windows() { return windows_opened_since(opened_before_); }
  std::vector<WindowRecord*> opened_before_;
  SoundContent* content() { return sound_content_of(level_); }
  ObjectId shown() const { return level_->current_item & ~kIdModifierMask; }
  // The row of the strip that holds the item.
  int32_t row_of(ObjectId id) {
    int32_t row = 0;
    for (NameNode* n = level_->strip_head; n; n = n->next, ++row)
      if ((object_id_of(object_slot_of(n)) & ~kIdModifierMask) == (id & ~kIdModifierMask)) return row;
    return -1;
  }
  std::vector<Step> ready() {
    return {{[this] {
               xtest_focus(observer_, xid());
               return true;
             }},
            {[this] {
               SoundContent* c = content();
               return (level_->window.flags & WINDOW_ACTIVE) && c && c->state.length == 96000 &&
                      c->strip.inner.x2 - c->strip.inner.x1 > 200;
             }, 20}};
  }
  Step press(KeySym sym, KeySym held = NoSymbol) {
    return {[this, sym, held] {
              const KeyCode modifier = held == NoSymbol ? 0 : XKeysymToKeycode(observer_, held);
              if (modifier) XTestFakeKeyEvent(observer_, modifier, True, CurrentTime);
              key(sym);
              if (modifier) XTestFakeKeyEvent(observer_, modifier, False, CurrentTime);
              XFlush(observer_);
              return true;
            }, 10};
  }
  Step pointer_over_strip() {
    return {[this] {
              const Rect& in = content()->strip.inner;
              xtest_move_to(observer_, xid(), in.x1 + 60, in.y1 + (in.y2 - in.y1) / 3);
              return true;
            }, 6};
  }
};

// Page Down shows the next item of the strip and Page Up the one before, one row a press, with
// the pointer over the waveform and after a click in it; at the last row Page Down stays.
TEST_F(SoundFrameKeys, PageKeysStepTheItemStripOneRow) {
  ASSERT_EQ(open_on(ids_[0], kLevelModeSound), STATUS_OK);
  ASSERT_NE(content(), nullptr);
  const int32_t first = row_of(ids_[0]);
  ASSERT_GE(first, 0);
  ASSERT_EQ(row_of(ids_[1]), first + 1);
  ASSERT_EQ(row_of(ids_[2]), first + 2);
  std::vector<Step> steps = ready();
  steps.push_back(pointer_over_strip());
  steps.push_back(press(XK_Next));
  steps.push_back({[&] { return shown() == ids_[1]; }, 5});
  steps.push_back({[&] {
    EXPECT_EQ(level_->strip_list_value.choice, uint32_t(first + 1));
    EXPECT_EQ(content()->state.item_id, ids_[1]) << "the content shows the item stepped to";
    return true;
  }});
  steps.push_back(press(XK_Prior));
  steps.push_back({[&] { return shown() == ids_[0]; }, 5});
  // After a click in the waveform (a block pressed out) the page keys still reach the content.
  steps.push_back({[&] {
    const Rect& in = content()->strip.inner;
    xtest_move_to(observer_, xid(), in.x1 + 40, in.y1 + (in.y2 - in.y1) / 3);
    button(true);
    button(false);
    return true;
  }, 10});
  steps.push_back(press(XK_Next));
  steps.push_back({[&] { return shown() == ids_[1]; }, 5});
  steps.push_back(press(XK_Next));
  steps.push_back({[&] { return shown() == ids_[2]; }, 5});
  steps.push_back(press(XK_Next));
  steps.push_back({[&] {
    EXPECT_EQ(shown(), ids_[2]) << "no row after the last";
    EXPECT_EQ(level_->strip_list_value.choice, uint32_t(first + 2));
    return true;
  }});
  steps.push_back(press(XK_Prior));
  steps.push_back({[&] { return shown() == ids_[1]; }, 5});
  EXPECT_TRUE(run_steps(steps, 3000));
}

// Control with Escape is "help": the sound topic is shown when the key is let go, once (the
// manual viewer, or the topic's text in a help window where the manual lacks it). Control with
// Q is "close": the window closes on the key's release.
TEST_F(SoundFrameKeys, HelpAndCloseKeysActAsTheFramesButtons) {
  ASSERT_EQ(open_on(ids_[0], kLevelModeSound), STATUS_OK);
  std::vector<Step> steps = ready();
  steps.push_back(pointer_over_strip());
  steps.push_back({[&] {
    opened_before_ = open_windows();
    return true;
  }});
  steps.push_back(press(XK_Escape, XK_Control_L));
  steps.push_back({[&] { return !help_windows().empty(); }, 10});
  steps.push_back({[&] {
    const std::vector<WindowRecord*> help = help_windows();
    EXPECT_EQ(help.size(), 1u) << "the help is shown once";
    for (WindowRecord* w : help)
      if (w->handler == message_window_handler)
        EXPECT_EQ(reinterpret_cast<MessageWindow*>(w)->request.text_id, 0x10080008u) << "the sound topic";
    EXPECT_NE(content(), nullptr) << "help leaves the window open";
    return true;
  }});
  // The window closes on the key's release.
  steps.push_back(press(XK_q, XK_Control_L));
  steps.push_back({[&] { return !(level_->window.flags & WINDOW_OPEN); }});
  EXPECT_TRUE(run_steps(steps, 3000)) << "the key did not close the window";
  EXPECT_FALSE(level_->window.flags & WINDOW_OPEN);
  EXPECT_EQ(content(), nullptr) << "the content is closed with its window";
  EXPECT_EQ(help_windows().size(), 1u);
}

}  // namespace
