// The playback override dialog on a private X server: its check boxes clicked with XTest write
// the x-sheet's format at once (the interval as 1 and 0 when none was stored, every override
// off removes the attribute), a preset chosen from the "Frames/sec:" menu stores its rate, a
// width entered with the aspect on stores the aspect of the new size, the aspect slider writes
// at the first idle poll and once more after its timer, "From the selected item" takes a
// picture header's aspect and size, and a change made elsewhere reaches the boxes.
#include "tests/windows/level/scene_dialog_fixture.h"
#include "tests/windows/level/scene_dialog_fixture.h"

#include "foundation/byte_order.h"
#include "gui/engine_module.h"
#include "gui/gadget_services.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "scene/attribute_chain.h"
#include "scene/object_paths.h"
#include "scene/object_store.h"
#include "scene/scene_files.h"
#include "scene/sheet_module.h"
#include "scene/xsheet_format.h"
#include "windows/level/playback_override.h"

namespace {

// Checks that the dialog and an x-sheet's stored format stay in step in both directions. Each test
// opens the dialog on a new scene, changes a control by a real click or by a message handed
// straight to the handler, and compares the six stored numbers: width, height, aspect, rate, first
// and last. A zero in a group means that override is off, and with all of them off the attribute
// itself goes away. Changes made directly to the x-sheet come back through the dialog's watcher,
// so the dialog has to be closed before its memory and the scene are released.
class PlaybackOverrideTest : public SceneDialogFixture {
 protected:
  void SetUp() override {
    SceneDialogFixture::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so without this check the
    // setup would go on without a working display.
    ASSERT_FALSE(HasFatalFailure());
    messages_clear();
    ASSERT_EQ(movie_create("override", nullptr, nullptr, 0), STATUS_OK);
    movie_ = movie_find_by_name("override");
    movie_load(movie_, 0);
    SceneEntry* entry = scene_register_in(movie_, "shot", {"x"});
    ASSERT_NE(entry, nullptr);
    scene_ = scene_load_registered(entry, movie_, kLoadNormal);
    ASSERT_NE(scene_, nullptr);
    xsheet_ = scene_->xsheets;
    // Zeroed memory means a dialog that was never opened carries no open flag or watcher when
    // TearDown closes it.
    dialog_ = static_cast<PlaybackOverrideDialog*>(std::calloc(1, sizeof(PlaybackOverrideDialog)));
  }
  void TearDown() override {
    // Closing comes first because an open dialog still watches the x-sheet that scene_release
    // gives up below.
    playback_override_close_if_open(dialog_, 0);
    std::free(dialog_);
    if (scene_) scene_release(scene_);
    messages_clear();
    // Looks the movie up again by name, so nothing is deleted if creating it failed.
    if (MovieRecord* m = movie_find_by_name("override")) movie_delete(m->id);
    SceneDialogFixture::TearDown();
  }
  void script_ending() override { playback_override_close_if_open(dialog_, 0); }
  using SceneDialogFixture::xid;
  // Declaring xid here hides the fixture's own functions of that name; the using line above keeps
  // them callable.
  Window xid() const { return dialog_->window.platform.x_window; }
  // The stored attribute's six values, or none.
  std::vector<uint32_t> stored() const {
    // An empty result means the attribute is absent, which the tests tell apart from six stored
    // zeros.
    auto* data = static_cast<uint8_t*>(xsheet_attribute_find(xsheet_, 'A', 6));
    if (!data) return {};
    std::vector<uint32_t> out;
    // The length comes from the attribute's own header and only whole big-endian words are read,
    // so a wrong size shows as a wrong count in the comparison.
    for (uint32_t i = 0; i + 4 <= attribute_header(data)->size; i += 4) out.push_back(be32_read(data + i));
    return out;
  }
  std::vector<Step> activate_dialog() {
    return {{[this] {
               xtest_focus(observer_, xid());
               return true;
             }},
            {[this] { return (dialog_->window.flags & WINDOW_ACTIVE) != 0; }, 10}};
  }
  // The gadget is captured by reference and clicked when the step runs, so it has to be part of
  // the dialog, which outlives the steps.
  Step click(GadgetRecord& g, int wait = 10) {
    return {[this, &g] {
              click_gadget(xid(), g);
              return true;
            },
            wait};
  }
  // Hands the handler a change message with the control's id at the start of the payload, as if
  // the user had just finished with it. No X events are involved, so the result can be checked on
  // the next line.
  void changed(uint32_t id) {
    MessageRecord m{};
    m.target = &dialog_->window;
    m.code = MSG_CHANGED;
    std::memcpy(m.payload, &id, sizeof id);
    playback_override_handler(&m);
  }
  // For messages without a payload, such as idle polls and the end of a timer.
  void message(uint32_t code) {
    MessageRecord m{};
    m.target = &dialog_->window;
    m.code = code;
    playback_override_handler(&m);
  }
  // A picture item with a header of the given bytes.
  ObjectId picture(const char* name, const std::vector<uint8_t>& header) {
    // Creates the item and, if bytes are given, links them behind its head as an 'H' attribute. An
    // empty vector leaves the item without a header, which is the case where the button has to
    // stay inactive.
    PathContext root = path_context_root(scene_);
    AttributeRecord* head = object_create_at_path(name, &root, 'P', 0);
    EXPECT_NE(head, nullptr);
    if (!header.empty()) {
      AttributeRecord* h = attribute_add(&head->next, uint32_t(header.size()));
      h->tag = 'H';
      std::memcpy(attribute_data(h), header.data(), header.size());
    }
    // The head's size field carries the object's id; the modifier bits are masked off to leave the
    // plain id.
    return head->size & ~kIdModifierMask;
  }

  MovieRecord* movie_ = nullptr;
  SceneRecord* scene_ = nullptr;
  XsheetRecord* xsheet_ = nullptr;
  PlaybackOverrideDialog* dialog_ = nullptr;
};

TEST_F(PlaybackOverrideTest, CheckBoxesClickedWriteTheFormatAndAllOffRemovesIt) {
  ASSERT_EQ(playback_override_open(dialog_, xsheet_, 0, nullptr, 0), STATUS_OK);
  // Rates are stored in 1/256 frames per second, so the 6400 expected below is 25 x 256.
  EXPECT_STREQ(dialog_->rate_text, "25");
  EXPECT_EQ(dialog_->width_value.magnitude, 768u);
  // 768 / (768 + 576) of 65536 is 37449, and the slider position is 100 less.
  EXPECT_EQ(dialog_->aspect_index.position, 37449u - 100);
  EXPECT_TRUE(dialog_->first_input.gadget.flags & GADGET_INACTIVE_LOOK);
  std::vector<Step> steps = activate_dialog();
  struct Click {
    GadgetRecord* box;
    std::vector<uint32_t> format;  // width, height, aspect, rate, first, last
  };
  // The clicks build on each other, so a row lists the whole format after its click and all
  // earlier ones. The second click on a box switches that override off and zeroes its numbers,
  // leaving the others alone.
  const Click clicks[] = {
      {&dialog_->interval_box.gadget, {0, 0, 0, 0, 1, 0}},  // no stored interval: 1 and 0
      {&dialog_->speed_box.gadget, {0, 0, 0, 6400, 1, 0}},
      {&dialog_->aspect_box.gadget, {0, 0, 37449, 6400, 1, 0}},
      {&dialog_->resolution_box.gadget, {768, 576, 37449, 6400, 1, 0}},
      {&dialog_->interval_box.gadget, {768, 576, 37449, 6400, 0, 0}},
      {&dialog_->speed_box.gadget, {768, 576, 37449, 0, 0, 0}},
      {&dialog_->aspect_box.gadget, {768, 576, 0, 0, 0, 0}},
  };
  for (const Click& c : clicks) {
    steps.push_back(click(*c.box));
    // The row is copied into the step, which runs after this loop has ended.
    steps.push_back({[this, c] {
      EXPECT_EQ(stored(), c.format);
      return true;
    }});
  }
  steps.push_back({[this] {
    EXPECT_TRUE(dialog_->first_input.gadget.flags & GADGET_INACTIVE_LOOK) << "interval off";
    EXPECT_FALSE(dialog_->width_input.gadget.flags & GADGET_INACTIVE_LOOK);
    screenshot(xid(), "playback_override");
    return true;
  }});
  steps.push_back(click(dialog_->resolution_box.gadget));
  steps.push_back({[this] {
    // Resolution is the last override still on; switching it off has to remove the attribute, not
    // leave six zeros behind.
    EXPECT_TRUE(stored().empty()) << "every override off: the x-sheet follows the movie";
    EXPECT_EQ(xsheet_attribute_find(xsheet_, 'A', 6), nullptr);
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
}

TEST_F(PlaybackOverrideTest, ARatePresetFromTheMenuIsStoredExactly) {
  ASSERT_EQ(playback_override_open(dialog_, xsheet_, 0, nullptr, 0), STATUS_OK);
  std::vector<Step> steps = activate_dialog();
  // A rate is stored only while speed is on, so the box is clicked first and the next step waits
  // until it has taken effect.
  steps.push_back(click(dialog_->speed_box.gadget));
  steps.push_back({[this] { return dialog_->speed_on.choice == 1; }});
  EXPECT_TRUE(run_steps(steps));
  ASSERT_EQ(stored(), (std::vector<uint32_t>{0, 0, 0, 6400, 0, 0}));
  // The window's popup hands over the entry chosen from the field's menu: the edit entries,
  // then "23.976", "24 (cinema)", "25 (PAL)", "29.968 (NTSC)", "30".
  const uint32_t rates[] = {6137, 6144, 6400, 7671, 7680};
  for (uint32_t k = 0; k < 5; ++k) {
    // Marks the popup as belonging to the rate field; the handler clears the flag again, which is
    // checked after the loop.
    dialog_->rate_input.input_flags |= INPUT_MENU_OPEN;
    // The presets follow the edit entries, which take indexes 0 to 4, so the first one is entry 5.
    dialog_->popup_value.choice = 5 + k;
    MessageRecord m{};
    m.target = &dialog_->window;
    m.code = MSG_CHANGED;
    // The popup's change is identified by the address of its value in the payload, not by a
    // control id as in changed().
    payload_put_pointer(&m, &dialog_->popup_value, 8);
    playback_override_handler(&m);
    EXPECT_EQ(stored(), (std::vector<uint32_t>{0, 0, 0, rates[k], 0, 0})) << k;
  }
  // The last preset was 7680, and 7680 / 256 = 30.
  EXPECT_STREQ(dialog_->rate_text, "30");
  EXPECT_FALSE(dialog_->rate_input.input_flags & INPUT_MENU_OPEN);
}

TEST_F(PlaybackOverrideTest, AWidthEnteredWithTheAspectOnStoresTheAspectOfTheSize) {
  ASSERT_EQ(playback_override_open(dialog_, xsheet_, 0, nullptr, 0), STATUS_OK);
  dialog_->aspect_on.choice = 1;
  changed(kOverrideAspect);
  dialog_->resolution_on.choice = 1;
  changed(kOverrideResolution);
  dialog_->width_value.magnitude = 720;
  // Marks the edit as finished.
  dialog_->width_input.input_flags |= INPUT_ENDED;
  changed(kOverrideWidth);
  // For 720 x 576 this is 47187215 / 1296 = 36409, less 1 = 36408. The height of 576 is the one
  // the dialog opened with, since only the width was typed.
  const uint32_t aspect = (720u * 65537 + 576 - 1) / (720 + 576) - 1;
  EXPECT_EQ(stored(), (std::vector<uint32_t>{720, 576, aspect, 0, 0, 0}));
  EXPECT_EQ(dialog_->aspect_index.position, aspect - 100);
  // A finished edit with the resolution off stores nothing.
  dialog_->resolution_on.choice = 0;
  changed(kOverrideResolution);
  dialog_->height_value.magnitude = 480;
  dialog_->height_input.input_flags |= INPUT_ENDED;
  changed(kOverrideHeight);
  // Switching resolution off zeroed the size but kept the aspect worked out from it, and the 480
  // typed since then is not stored.
  EXPECT_EQ(stored(), (std::vector<uint32_t>{0, 0, aspect, 0, 0, 0}));
  // A "First:" of 0 is stored as 1.
  dialog_->interval_on.choice = 1;
  changed(kOverrideInterval);
  dialog_->first_value.magnitude = 0;
  dialog_->first_input.input_flags |= INPUT_ENDED;
  changed(kOverrideFirst);
  dialog_->last_value.magnitude = 40;
  dialog_->last_input.input_flags |= INPUT_ENDED;
  changed(kOverrideLast);
  // Both interval edits are stored while the aspect stays as it was, so the overrides are written
  // independently.
  EXPECT_EQ(stored(), (std::vector<uint32_t>{0, 0, aspect, 0, 1, 40}));
}

TEST_F(PlaybackOverrideTest, SliderMovesAreWrittenAtTheFirstIdlePollThenOnceAfterTheTimer) {
  ASSERT_EQ(playback_override_open(dialog_, xsheet_, 0, nullptr, 0), STATUS_OK);
  dialog_->aspect_on.choice = 1;
  changed(kOverrideAspect);
  ASSERT_EQ(stored()[2], 37449u);
  // The first move after a quiet period waits only for the next idle poll.
  dialog_->aspect_index.position = 41943 - 100;
  changed(kOverrideAspectSlider);
  EXPECT_STREQ(dialog_->shape_text, "Field shape: (HDTV 16:9)");
  EXPECT_EQ(stored()[2], 37449u) << "not before the idle poll";
  message(MSG_IDLE);
  EXPECT_EQ(stored()[2], 41943u);
  // 40000 is replaced by the next move before anything is written, so it never reaches the
  // x-sheet; only the latest position counts when the timer ends.
  dialog_->aspect_index.position = 40000;
  changed(kOverrideAspectSlider);
  dialog_->aspect_index.position = 32767 - 100;
  changed(kOverrideAspectSlider);
  EXPECT_EQ(stored()[2], 41943u) << "further moves wait for the timer";
  EXPECT_EQ(dialog_->aspect_pending, 1);
  // The end of the timer unlinks it; the waiting value is then written by the idle poll that
  // follows.
  message(MSG_TIMER_END);
  EXPECT_EQ(dialog_->aspect_timer.link, nullptr);
  message(MSG_IDLE);
  EXPECT_EQ(stored()[2], 32767u);
  // The slider's jumps to its ends step through the named shapes, wrapping.
  ScrollerGadget* s = &dialog_->aspect_slider;
  dialog_->aspect_index.position = 46186 - 100;
  // The second argument chooses the kind of step. From 46186, 3 goes past the last named shape and
  // wraps to 25032, 0 goes back to 42908, and 2 returns the given position unchanged.
  EXPECT_EQ(s->step_fn(s, 3, 0, 0, 0), 25032u - 100);
  EXPECT_EQ(s->step_fn(s, 0, 0, 0, 0), 42908u - 100);
  EXPECT_EQ(s->step_fn(s, 2, 1234, 0, 0), 1234u);
}

TEST_F(PlaybackOverrideTest, FromTheSelectedItemTakesThePictureHeadersAspectAndSize) {
  // A header begins with width, height and aspect as big-endian 16-bit numbers.
  std::vector<uint8_t> short_header(24, 0);
  be16_write(short_header.data(), 640);
  be16_write(short_header.data() + 2, 480);
  be16_write(short_header.data() + 4, 40898);
  std::vector<uint8_t> long_header(200, 0);
  be16_write(long_header.data(), 100);
  be16_write(long_header.data() + 2, 100);
  be16_write(long_header.data() + 4, 41943);
  long_header[6] = 0x40;
  // The longer header holds a second size at bytes 160 and 162, which must win over the 100 x 100
  // at the start.
  be16_write(long_header.data() + 160, 1920);
  be16_write(long_header.data() + 162, 1080);
  const ObjectId plain = picture("plain", short_header);
  const ObjectId big = picture("big", long_header);
  const ObjectId bare = picture("bare", {});
  ASSERT_EQ(playback_override_open(dialog_, xsheet_, bare, nullptr, 0), STATUS_OK);
  EXPECT_TRUE(dialog_->item_button.gadget.flags & GADGET_INACTIVE_LOOK) << "no header";
  // The handler gets the request although the button is inactive, and it still must not store
  // anything.
  changed(kOverrideFromItem);
  EXPECT_TRUE(stored().empty());
  playback_override_item_set(dialog_, plain, 1);
  EXPECT_FALSE(dialog_->item_button.gadget.flags & GADGET_INACTIVE_LOOK);
  changed(kOverrideFromItem);
  EXPECT_EQ(dialog_->aspect_on.choice, 1u);
  EXPECT_EQ(dialog_->resolution_on.choice, 1u);
  // The header's own aspect is kept: one computed from 640 x 480 would be 37449, not 40898.
  EXPECT_EQ(stored(), (std::vector<uint32_t>{640, 480, 40898, 0, 0, 0}));
  playback_override_item_set(dialog_, big, 1);
  changed(kOverrideFromItem);
  EXPECT_EQ(stored(), (std::vector<uint32_t>{1920, 1080, 41943, 0, 0, 0}));
}

TEST_F(PlaybackOverrideTest, AChangeMadeElsewhereReachesTheBoxesAndARateOf0LeavesSpeedOff) {
  ASSERT_EQ(playback_override_open(dialog_, xsheet_, 0, nullptr, 0), STATUS_OK);
  FrameFormat f{0, 0, 0, 6144, 5, 9};
  // The format is set on the x-sheet without going through the dialog, so the boxes can follow
  // only through the watcher. The rate of 6144 is 24 x 256.
  ASSERT_EQ(xsheet_format_set(xsheet_, &f), STATUS_OK);
  EXPECT_EQ(dialog_->speed_on.choice, 1u);
  EXPECT_EQ(dialog_->interval_on.choice, 1u);
  EXPECT_STREQ(dialog_->rate_text, "24");
  EXPECT_EQ(dialog_->first_value.magnitude, 5u);
  EXPECT_EQ(dialog_->last_value.magnitude, 9u);
  // Speed switched on while the rate text reads as 0 stores no rate.
  std::snprintf(dialog_->rate_text, sizeof dialog_->rate_text, "0");
  dialog_->speed_on.choice = 1;
  changed(kOverrideSpeed);
  // The rate of 0 replaces the stored 6144, while the interval of 5 to 9 stays.
  EXPECT_EQ(stored(), (std::vector<uint32_t>{0, 0, 0, 0, 5, 9}));
  EXPECT_EQ(dialog_->speed_on.choice, 0u) << "the refresh shows that no rate is stored";
  // Closing unlinks the watchers.
  playback_override_close_if_open(dialog_, 0);
  EXPECT_FALSE(dialog_->window.flags & WINDOW_OPEN);
  EXPECT_FALSE(dialog_->watching);
}

}  // namespace
