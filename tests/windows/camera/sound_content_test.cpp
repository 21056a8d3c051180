// The sound content of a level window on a private X server, driven with the real pointer and
// keys: a block dragged in the strip, a base point made from it with the panel's button, a word
// typed into the strip's label editor, the block played and stopped, a capture, and Undo.
#include "tests/windows/camera/lipsync_fixture.h"

#include <X11/keysym.h>

#include <unistd.h>

#include <fstream>

#include "files/printer_output.h"
#include "formats/printer_device.h"
#include "formats/printer_dialog.h"
#include "foundation/data_tree.h"
#include "gui/gadget_services.h"
#include "scene/object_paths.h"
#include "windows/camera/sound/phoneme_script.h"
#include "windows/camera/sound/sound_capture.h"
#include "sound/audio_module.h"
#include "windows/camera/sound/lipsync_view.h"
#include "windows/camera/sound/sound_mode.h"
#include "windows/camera/sound/sound_view_rules.h"
#include "display/display_state.h"
#include "files/file_requests.h"
#include "gui/message_routing.h"
#include "gui/theme.h"
#include "tests/support/xtest_input.h"

namespace {

// Plays a user at the sound content: each case opens the level window on the first item in sound
// mode, builds a list of steps and hands it to run_steps. A step that returns false is tried
// again, so many steps first wait for a state the program reaches in its own time and then check
// it. The helpers make such steps for clicks, drags and typing, sent over the observer's X
// connection. Steps run after the list is built, so values that one step leaves for another live
// in locals captured by reference, which must outlast run_steps.
class SoundContentWindow : public LipsyncFixture {
 protected:
  void SetUp() override {
    LipsyncFixture::SetUp();
    // A failed ASSERT in the base set-up only returns from that function; this check stops the
    // case before it goes on with a half-made scene.
    ASSERT_FALSE(HasFatalFailure());
    sound_snap_setting(1);  // the block in samples
  }
  SoundContent* content() { return sound_content_of(level_); }
  // Asks for the focus and then waits until the program has marked its own window active, so that
  // keys sent by later steps find it ready.
  std::vector<Step> activate_level() {
    return {{[this] {
               xtest_focus(observer_, xid());
               return true;
             }},
            {[this] { return (level_->window.flags & WINDOW_ACTIVE) != 0; }, 20}};
  }
  // Finds the button by the code in its value record; a record and its button share the same
  // index. An unknown code is reported as a failure and gives the first button, so the caller
  // still holds a valid reference.
  ButtonGadget& button_of(uint32_t code) {
    SoundContent* c = content();
    for (uint32_t i = 0; i < kSoundButtonCount; ++i)
      if (c->button_values[i].value == code) return c->buttons[i];
    ADD_FAILURE() << "no button " << code;
    return c->buttons[0];
  }
  // A click on a button, handled by the program (the program idle) before the next step looks
  // at what it did.
  Step click_button(uint32_t code) {
    return acted([this, code] { click_gadget(xid(), button_of(code).gadget); }, 10);
  }
  // The point is a third of the way down the strip, above the label band. A press is not let go
  // here: later calls without a press then drag, until release().
  Step strip_at(int32_t x, bool down) {
    return {[this, x, down] {
              const Rect& in = content()->strip.inner;
              xtest_move_to(observer_, xid(), in.x1 + x, in.y1 + (in.y2 - in.y1) / 3);
              if (down) button(true);
              return true;
            }, 5};
  }
  Step release(unsigned which = 1) {
    return {[this, which] {
              button(false, which);
              return true;
            }, 10};
  }
  // Moves the pointer to (x, y) of the strip's inner area; presses a button when asked, with
  // the modifier keys given held around the press.
  Step strip_point(int32_t x, int32_t y, unsigned which = 0, std::vector<KeySym> held = {}) {
    // x may be negative or past the width, which puts the pointer outside the strip. The rectangle
    // is read when the step runs, but x and y are fixed when it is made.
    return {[this, x, y, which, held] {
              const Rect& in = content()->strip.inner;
              xtest_move_to(observer_, xid(), in.x1 + x, in.y1 + y);
              if (which) {
                // The modifiers are down only around the press, while the mouse button stays down
                // until release(). A drag thus goes on without them.
                for (KeySym k : held) XTestFakeKeyEvent(observer_, XKeysymToKeycode(observer_, k), True, CurrentTime);
                button(true, which);
                for (KeySym k : held) XTestFakeKeyEvent(observer_, XKeysymToKeycode(observer_, k), False, CurrentTime);
                XFlush(observer_);
              }
              return true;
            }, 6};
  }
  // The sample under pixel x of the strip's inner area.
  uint32_t sample_at(int32_t x) {
    // Uses the view as it is at the moment of the call. The zoom and pan cases call it before and
    // after a gesture and compare the two samples.
    uint32_t sample = 0;
    lipsync_strip_point_to_sample(&content()->state.view, x, &sample);
    return sample;
  }
  int32_t strip_width() { return content()->strip.inner.x2 - content()->strip.inner.x1; }
  int32_t strip_height() { return content()->strip.inner.y2 - content()->strip.inner.y1; }
  // The window's pointer shape is the display's cursor of that index.
  bool cursor_is(uint32_t index) { return level_->window.platform.cursor == g_display.cursors[index]; }
  unsigned long pixel(int32_t x, int32_t y) {
    // Waits until the server has carried out the program's own drawing; the picture is read over
    // another connection, which would otherwise have no order with it.
    XSync(g_display.main.display, False);
    XImage* image = XGetImage(observer_, xid(), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0ul;
    // Keeps the 24 colour bits, so that unused high bits cannot make equal colours differ.
    const unsigned long v = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return v;
  }
  // The text typed, handled by the program before the next step looks at what it did.
  Step typed_without_return(const char* text) {
    return acted([this, text] {
      // Each character is looked up as the name of its key. That works for letters and digits,
      // whose key names are the characters themselves, but not for spaces or punctuation.
      for (const char* p = text; *p; ++p) key(XStringToKeysym(std::string(1, *p).c_str()));
    }, 20);
  }
  Step typed(const char* text) {
    return acted([this, text] {
      for (const char* p = text; *p; ++p) key(XStringToKeysym(std::string(1, *p).c_str()));
      // Return confirms the text; typed_without_return leaves the editor open.
      key(XK_Return);
    }, 20);
  }
};

TEST_F(SoundContentWindow, ABlockBecomesABaseAndALabelIsTyped) {
  ASSERT_EQ(open_on(ids_[0], kLevelModeSound), STATUS_OK);
  ASSERT_EQ(level_->mode, kLevelModeSound);
  SoundContent* c = content();
  ASSERT_NE(c, nullptr);
  std::vector<Step> steps = activate_level();
  // Waits until the sound is in and the strip is laid out wide enough for the drag that follows.
  steps.push_back({[&] { return c->state.length == 96000 && c->strip.inner.x2 - c->strip.inner.x1 > 200; }, 5});
  steps.push_back(strip_at(100, true));
  // Two moves with the button held, so the block is followed through a middle position before it
  // ends at pixel 200.
  steps.push_back(strip_at(150, false));
  steps.push_back(strip_at(200, false));
  steps.push_back(release());
  steps.push_back({[&] {
    const int32_t width = c->strip.inner.x2 - c->strip.inner.x1;
    // The start is the sample under pixel 100. The end is one past the sample under pixel 200,
    // because a block's end is exclusive. In a strip 800 pixels wide that makes 12000 and 24001.
    EXPECT_EQ(c->state.block_start, uint32_t(uint64_t(100) * 96000 / uint64_t(width)));
    EXPECT_EQ(c->state.block_end, uint32_t(uint64_t(200) * 96000 / uint64_t(width)) + 1);
    return true;
  }});
  steps.push_back(click_button(kSoundNewBaseLeft));
  steps.push_back({[&] {
    EXPECT_EQ(breakdown(), "*1@" + std::to_string(c->state.block_start) + ":Unnamed ");
    EXPECT_EQ(c->state.selected_base, 1);
    return true;
  }});
  // A press in the lower half of the label band opens the words editor.
  steps.push_back({[&] {
    const Rect& in = c->strip.inner;
    xtest_move_to(observer_, xid(), in.x1 + 400, in.y2 - c->strip.band_height / 4);
    button(true);
    button(false);
    return true;
  }, 10});
  // Typing waits for the editor, as keys sent earlier would go to the window's own key commands.
  steps.push_back({[&] { return c->editing; }, 5});
  steps.push_back(typed("hello"));
  steps.push_back({[&] { return !c->editing; }, 5});
  steps.push_back({[&] {
    const int32_t width = c->strip.inner.x2 - c->strip.inner.x1;
    const uint32_t at = uint32_t(uint64_t(400) * 96000 / uint64_t(width));
    // The word is stored as a line marker, shown as 128 in the breakdown text, at the sample under
    // the pixel pressed. Phonemes show 0 there.
    EXPECT_NE(breakdown().find("128@" + std::to_string(at) + ":hello"), std::string::npos) << breakdown();
    XSync(g_display.main.display, False);
    EXPECT_GT(screenshot(xid(), "sound_content"), 0);
    return true;
  }});
  steps.push_back(click_button(kSoundPlay));
  steps.push_back({[&] { return c->playing; }, 2});
  steps.push_back(click_button(kSoundStop));
  steps.push_back({[&] { return !c->playing; }});
  // Continue plays on from where the stop was.
  steps.push_back({[&] {
    // Set by hand because how far the sound played before the stop depends on timing. With a known
    // stop the next check has a firm lower bound; the position may already have moved beyond it.
    c->stopped_at = c->state.block_start + 500;
    return true;
  }});
  steps.push_back(click_button(kSoundContinue));
  steps.push_back({[&] {
    EXPECT_TRUE(c->playing);
    EXPECT_GE(c->play_position, c->state.block_start + 500);
    return true;
  }});
  // While the sound plays, the same button stops it.
  steps.push_back(click_button(kSoundContinue));
  steps.push_back({[&] { return !c->playing; }});
  // The word was the last change to the breakdown, so one undo is enough to remove it.
  steps.push_back(click_button(kSoundUndo));
  steps.push_back({[&] {
    EXPECT_EQ(breakdown().find("hello"), std::string::npos) << "undo takes the word back";
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
}

// The strip's ruler marks each second with a tick, and a base flag lights while the pointer is
// over it (the window's pointer moved with XTest); moving off it puts the flag back.
TEST_F(SoundContentWindow, TheRulerTicksTheSecondsAndAFlagLightsUnderThePointer) {
  ASSERT_EQ(open_on(ids_[0], kLevelModeSound), STATUS_OK);
  SoundContent* c = content();
  ASSERT_NE(c, nullptr);
  auto pixel = [&](int32_t x, int32_t y) {
    XSync(g_display.main.display, False);
    XImage* image = XGetImage(observer_, xid(), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0ul;
    const unsigned long v = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return v;
  };
  std::vector<Step> steps = activate_level();
  steps.push_back({[&] { return c->state.length == 96000 && c->strip.inner.x2 - c->strip.inner.x1 > 200; }, 5});
  steps.push_back({[&] {
    const Rect& in = c->strip.inner;
    const LipsyncView& view = c->state.view;
    EXPECT_EQ(lipsync_ruler_step(&view), 1u);
    // The sample whose number equals the sample rate lies exactly one second in, which is where
    // the first tick after the start belongs.
    const int32_t second = in.x1 + int32_t(lipsync_strip_sample_to_x(&view, view.sample_rate, true));
    const int32_t y = in.y1 + 1;
    // Three pixels to the left is clear of the tick, which covers the pixel at the second and the
    // one after it.
    EXPECT_NE(pixel(second, y), pixel(second - 3, y)) << "a tick at one second";
    EXPECT_EQ(pixel(second, y), pixel(second + 1, y)) << "two pixels wide";
    return true;
  }});
  steps.push_back(strip_at(100, true));
  steps.push_back(strip_at(200, false));
  steps.push_back(release());
  steps.push_back(click_button(kSoundNewBaseLeft));
  int32_t flag = 0;
  steps.push_back({[&] {
    // The base must exist before its flag has a place; flag_x is indexed by the base's number,
    // here 1. The middle of the flag is kept for the step that moves away from it.
    if (c->state.selected_base != 1) return false;
    flag = c->strip.inner.x1 + c->strip.flag_x[1] + c->strip.flag_width / 2;
    xtest_move_to(observer_, xid(), flag, (c->strip.inner.y1 + c->strip.inner.y2) / 2);
    return true;
  }, 10});
  steps.push_back({[&] { return c->strip.hovered_base == 1; }, 10});
  steps.push_back({[&] {
    EXPECT_GT(screenshot(xid(), "sound_strip_hover"), 0);
    xtest_move_to(observer_, xid(), flag + 60, (c->strip.inner.y1 + c->strip.inner.y2) / 2);
    return true;
  }});
  // -1 means that no flag is under the pointer.
  steps.push_back({[&] { return c->strip.hovered_base == -1; }, 10});
  EXPECT_TRUE(run_steps(steps));
}

// "100 rows/page" from the Print button's menu opens the printer dialog with that size ticked;
// its Print writes the sound's breakdown sheet, headed by the item's name.
TEST_F(SoundContentWindow, PrintWritesTheBreakdownSheetThroughTheDialog) {
  ASSERT_EQ(open_on(ids_[0], kLevelModeSound), STATUS_OK);
  SoundContent* c = content();
  ASSERT_NE(c, nullptr);
  // Dialogs open beside the program's main window.
  char folder[] = "/tmp/tamlo-sound-print-XXXXXX";
  // mkdtemp writes the folder's final name over the X characters, so the name has to be a writable
  // array.
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/sheet.txt";
  // Read afresh on each call: the pointer is null before the dialog opens and again once it has
  // closed, and the steps wait on both.
  auto dialog = [&] { return static_cast<PrinterDialog*>(c->print_request.dialog); };
  std::vector<Step> steps = activate_level();
  steps.push_back({[&] { return c->state.length == 96000; }, 5});
  // Pressed on the button, the pointer leaves it downwards and the menu opens.
  ButtonGadget& print = button_of(kSoundPrint);
  steps.push_back({[&] {
    int x, y;
    hit_centre(print.gadget, &x, &y);
    xtest_move_to(observer_, xid(), x, y);
    button(true);
    return true;
  }, 5});
  steps.push_back({[&] {
    xtest_move_to(observer_, xid(), print.gadget.box.rect.x1 + 10, print.gadget.box.rect.y2 + 6);
    return true;
  }, 5});
  steps.push_back({[&] {
    // The entries can be aimed at only once the menu is open. The mouse button is held all the
    // while, and letting go over entry 1 chooses it.
    if (!(print.button_flags & BUTTON_POPUP_OPEN)) return false;
    int x, y;
    popup_entry_centre(print, 1, &x, &y);
    xtest_move_to(observer_, xid(), x, y);
    return true;
  }, 10});
  steps.push_back(release());
  steps.push_back({[&] {
    // The dialog must be open before its X window can be given the focus.
    if (!dialog() || !(dialog()->window.flags & WINDOW_OPEN)) return false;
    xtest_focus(observer_, dialog()->window.platform.x_window);
    return true;
  }, 10});
  steps.push_back({[&] { return (dialog()->window.flags & WINDOW_ACTIVE) != 0; }, 20});
  steps.push_back({[&] {
    PrintRequest& r = c->print_request;
    EXPECT_TRUE(r.flags & kPrintLargePages) << "100 rows a page ticked";
    // The request is changed directly instead of through the dialog's fields. Output goes as plain
    // text to the path in command, so the case needs no printer.
    r.flags |= kPrintToFile | kPrintPlainText;
    std::snprintf(r.command, sizeof r.command, "%s", path.c_str());
    click_gadget(dialog()->window.platform.x_window, dialog()->print_button.gadget);
    return true;
  }, 10});
  steps.push_back({[&] { return dialog() == nullptr; }, 10});
  EXPECT_TRUE(run_steps(steps, 6000));
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("voice"), std::string::npos) << text.substr(0, 400);
  // The file goes first, since rmdir removes only an empty folder.
  unlink(path.c_str());
  rmdir(folder);
}

TEST_F(SoundContentWindow, CaptureNamesTheNewItemFromTheItemField) {
  ASSERT_EQ(open_on(ids_[0], kLevelModeSound), STATUS_OK);
  SoundContent* c = content();
  ASSERT_NE(c, nullptr);
  std::vector<Step> steps = activate_level();
  steps.push_back({[&] { return c->state.length == 96000; }, 5});
  steps.push_back({[&] {
    EXPECT_NE(std::string(c->speed_text).find("(100%)"), std::string::npos) << c->speed_text;
    // Capture takes the new item's name from the level window's item name. It is written directly
    // here; the next case types it.
    std::strcpy(level_->item_name, "take1");
    c->state.block_start = 1000;
    c->state.block_end = 4000;
    return true;
  }});
  steps.push_back(click_button(kSoundCapture));
  steps.push_back({[&] {
    PathContext root = path_context_root(scene_);
    ObjectSlot* slot = object_path_resolve(&root, "take1", nullptr, nullptr);
    EXPECT_NE(slot, nullptr);
    // The block from 1000 to 4000 gives 3000 samples.
    if (slot) EXPECT_EQ(samples_of(object_head(slot)).size(), 3000u);
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
}

// A name typed into the level window's "Item:" field and confirmed with Return captures the
// block under that name, as the Capture button does.
TEST_F(SoundContentWindow, ReturnInTheItemFieldCapturesUnderTheTypedName) {
  ASSERT_EQ(open_on(ids_[0], kLevelModeSound), STATUS_OK);
  SoundContent* c = content();
  ASSERT_NE(c, nullptr);
  std::vector<Step> steps = activate_level();
  steps.push_back({[&] { return c->state.length == 96000; }, 5});
  steps.push_back({[&] {
    c->state.block_start = 2000;
    c->state.block_end = 2500;
    // The click puts the keyboard into the field, so the keys of the next step edit the name.
    click_gadget(xid(), level_->item_input.gadget);
    return true;
  }, 10});
  steps.push_back({[&] {
    key(XK_End);
    // Starting from the end, twenty Backspaces clear a name of up to twenty characters, whichever
    // one the field shows.
    for (int i = 0; i < 20; ++i) key(XK_BackSpace);
    for (const char* p = "take2"; *p; ++p) key(XStringToKeysym(std::string(1, *p).c_str()));
    key(XK_Return);
    return true;
  }, 20});
  steps.push_back({[&, tries = 0]() mutable {
    PathContext root = path_context_root(scene_);
    ObjectSlot* slot = object_path_resolve(&root, "take2", nullptr, nullptr);
    // The capture may take a while after Return. The step retries until the 200th look and then
    // falls through, so a missing item fails on the line below with a clear message.
    if (!slot && ++tries < 200) return false;
    EXPECT_NE(slot, nullptr);
    if (slot) EXPECT_EQ(samples_of(object_head(slot)).size(), 500u);
    return true;
  }, 5});
  EXPECT_TRUE(run_steps(steps));
}

TEST_F(SoundContentWindow, FragmentingAtBasesAsksFirst) {
  // The base points at 0 and 48000 cut the 96000 samples into two halves of 48000, which become
  // the sizes of the fragments.
  ASSERT_EQ(sound_section_set(head(), 0, "intro", 1), STATUS_OK);
  ASSERT_EQ(sound_section_set(head(), 48000, "outro", 2), STATUS_OK);
  ASSERT_EQ(open_on(ids_[0], kLevelModeSound), STATUS_OK);
  SoundContent* c = content();
  ASSERT_NE(c, nullptr);
  std::vector<Step> steps = activate_level();
  steps.push_back({[&] { return c->state.length == 96000; }, 5});
  steps.push_back({[&] {
    std::strcpy(level_->item_name, "f_");
    return true;
  }});
  steps.push_back(click_button(kSoundFragment));
  steps.push_back({[&] {
    // The question comes up some time after the click. Until it is answered no fragment may exist,
    // which the lookup below checks.
    if (seen_messages().empty()) return false;
    EXPECT_EQ(seen_messages().back().text_id, 0x20005Cu);
    PathContext root = path_context_root(scene_);
    EXPECT_EQ(object_path_resolve(&root, "f_intro", nullptr, nullptr), nullptr) << "nothing before the answer";
    return true;
  }, 5});
  // Answer 0 goes ahead with the fragments; answer 1, used in later cases, cancels.
  for (const Step& s : message_answer(0x20005C, 0)) steps.push_back(s);
  steps.push_back({[] { return !open_message(0x20005C); }, 5});
  steps.push_back({[&] {
    PathContext root = path_context_root(scene_);
    ObjectSlot* intro = object_path_resolve(&root, "f_intro", nullptr, nullptr);
    ObjectSlot* outro = object_path_resolve(&root, "f_outro", nullptr, nullptr);
    EXPECT_NE(intro, nullptr);
    EXPECT_NE(outro, nullptr);
    if (intro) EXPECT_EQ(samples_of(object_head(intro)).size(), 48000u);
    if (outro) EXPECT_EQ(samples_of(object_head(outro)).size(), 48000u);
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
}

TEST_F(SoundContentWindow, TheDownKeyStepsTheEditorAFrame) {
  ASSERT_EQ(open_on(ids_[0], kLevelModeSound), STATUS_OK);
  SoundContent* c = content();
  ASSERT_NE(c, nullptr);
  uint32_t first = 0;
  std::vector<Step> steps = activate_level();
  steps.push_back({[&] { return c->state.length == 96000 && c->strip.inner.x2 - c->strip.inner.x1 > 200; }, 5});
  // The upper half of the label band: the phonemes row.
  steps.push_back({[&] {
    const Rect& in = c->strip.inner;
    xtest_move_to(observer_, xid(), in.x1 + 100, in.y2 - c->strip.band_height * 3 / 4);
    button(true);
    button(false);
    return true;
  }, 10});
  steps.push_back({[&] {
    if (!c->editing) return false;
    // Where the editor opened depends on the strip's width, so the positions below are given
    // relative to it.
    first = c->edit_position;
    EXPECT_EQ(c->edit_row, 0u);
    return true;
  }, 5});
  steps.push_back({[&] {
    key(XK_a);
    key(XK_a);
    // Down stores the "aa" typed so far and opens the editor one frame further on.
    key(XK_Down);
    return true;
  }, 20});
  // Waits for the move, or the next letters could still land in the first label.
  steps.push_back({[&] { return c->editing && c->edit_position != first; }, 5});
  steps.push_back(typed("bb"));
  steps.push_back({[&] {
    // 48000 samples a second at 25 frames a second make 1920 samples a frame.
    EXPECT_EQ(c->edit_position, first + 1920) << "one frame at 25 frames a second";
    EXPECT_EQ(breakdown(), "0@" + std::to_string(first) + ":aa 0@" + std::to_string(first + 1920) + ":bb ");
    return true;
  }});
  EXPECT_TRUE(run_steps(steps, 3000));
}

TEST_F(SoundContentWindow, AChangedFrameRateRealignsTheBlock) {
  sound_snap_setting(2);  // the block in frames
  ASSERT_EQ(open_on(ids_[0], kLevelModeSound), STATUS_OK);
  SoundContent* c = content();
  ASSERT_NE(c, nullptr);
  std::vector<Step> steps = activate_level();
  steps.push_back({[&] { return c->state.length == 96000; }, 5});
  steps.push_back({[&] {
    // Frame rates are kept in 256ths of a frame a second: 6400 / 256 = 25.
    EXPECT_EQ(c->state.view.frame_rate, 6400u);
    c->state.block_start = 2000;
    c->state.block_end = 5000;
    // Marks the block as changed, since it was written here without a drag.
    c->state.flags |= kSoundBlockChanged;
    movie_->frame_rate = 7680;  // 30 frames a second: 1600 samples a frame
    // The listeners run inside this call, so the new values can be checked at once.
    movie_notify(movie_, kMovieSettingsChanged);
    EXPECT_EQ(c->state.view.frame_rate, 7680u);
    // A frame is now 1600 samples. 2000 lies in the frame from 1600 to 3199 and 5000 in the one
    // from 4800 to 6399; both ends go to the start of their frame.
    EXPECT_EQ(c->state.block_start, 1600u);
    EXPECT_EQ(c->state.block_end, 4800u);
    EXPECT_NE(std::string(c->speed_text).find("30"), std::string::npos) << c->speed_text;
    return true;
  }});
  EXPECT_TRUE(run_steps(steps, 3000));
  // The setting belongs to no window and outlives the case, so it is put back to samples.
  sound_snap_setting(1);
}

TEST_F(SoundContentWindow, AScriptFromTheConvertMenuConvertsTheBreakdown) {
  char folder[1024] = {};
  // An empty name gives the scripts folder itself, with its closing slash: file names are appended
  // to it directly.
  ASSERT_EQ(script_file_path(folder, ""), STATUS_OK);
  ASSERT_EQ(std::system(("mkdir -p '" + std::string(folder) + "'").c_str()), 0);
  // A line holds the new name first and then the phonemes that become it: "m" turns into MBP and
  // "aa" into AI. The stream is a temporary, so the file is closed before the reload reads it.
  std::ofstream(std::string(folder) + "PHN_mouths.tks") << "MBP m b p\nAI ah aa\n";
  phoneme_scripts_reload(nullptr, -1);
  marker(100, "aa");
  marker(2000, "m");
  // No line of the script mentions "zz", so it must come through unchanged.
  marker(3000, "zz");
  ASSERT_EQ(open_on(ids_[0], kLevelModeSound), STATUS_OK);
  SoundContent* c = content();
  ASSERT_NE(c, nullptr);
  ButtonGadget& convert = button_of(kSoundConvert);
  std::vector<Step> steps = activate_level();
  steps.push_back({[&] { return c->state.length == 96000; }, 5});
  // Pressed on the button, the pointer leaves it downwards and the menu opens.
  steps.push_back({[&] {
    int x, y;
    hit_centre(convert.gadget, &x, &y);
    xtest_move_to(observer_, xid(), x, y);
    button(true);
    return true;
  }, 5});
  steps.push_back({[&] {
    xtest_move_to(observer_, xid(), convert.gadget.box.rect.x1 + 10, convert.gadget.box.rect.y2 + 6);
    return true;
  }, 5});
  steps.push_back({[&] {
    // Waits for the menu, then moves onto its first entry with the button still held; the release
    // that follows chooses it.
    if (!(convert.button_flags & BUTTON_POPUP_OPEN)) return false;
    int x, y;
    popup_entry_centre(convert, 0, &x, &y);
    xtest_move_to(observer_, xid(), x, y);
    return true;
  }, 10});
  steps.push_back(release());
  steps.push_back({[&] {
    // The conversion changes the texts and keeps the positions.
    EXPECT_EQ(breakdown(), "0@100:AI 0@2000:MBP 0@3000:zz ");
    return true;
  }});
  // The whole conversion is one step: a single undo brings both changed labels back.
  steps.push_back(click_button(kSoundUndo));
  steps.push_back({[&] {
    EXPECT_EQ(breakdown(), "0@100:aa 0@2000:m 0@3000:zz ");
    return true;
  }});
  EXPECT_TRUE(run_steps(steps, 3000));
  // The script goes again: the scripts folder is the program's, and the cases of the script list
  // count what it holds.
  std::remove((std::string(folder) + "PHN_mouths.tks").c_str());
  phoneme_scripts_reload(nullptr, -2);
}

TEST_F(SoundContentWindow, ATimecodeListAsksBeforeReplacingItems) {
  ASSERT_EQ(open_on(ids_[0], kLevelModeSound), STATUS_OK);
  SoundContent* c = content();
  ASSERT_NE(c, nullptr);
  const std::string list = data_root() + "/takes.txt";
  // The two numbers are frames, counted from 1 with both ends included; the name before them may
  // contain spaces. At 1920 samples a frame, 1 to 25 is samples 0 to 48000 and 26 to 50 is 48000
  // to 96000.
  std::ofstream(list) << "# takes\nfirst take 1 25\nsecond   26 50\nbad/name 1 5\n";
  const auto slot_of = [this](const char* name) {
    PathContext root = path_context_root(scene_);
    return object_path_resolve(&root, name, nullptr, nullptr);
  };
  // The questions seen, leaving out the progress windows of the fragmenting.
  const auto questions = [] {
    std::vector<SeenMessage> out;
    for (const SeenMessage& m : seen_messages())
      if (m.text_id != kTextFragmenting) out.push_back(m);
    return out;
  };
  std::vector<Step> steps = activate_level();
  steps.push_back({[&] { return c->state.length == 96000; }, 5});
  steps.push_back({[&] {
    std::strcpy(level_->item_name, "t_");
    // Hands over the list directly, as though it had been picked in the file requester.
    fragment_by_timecode_list(c, list.c_str());
    EXPECT_TRUE(questions().empty()) << "nothing to replace: no question";
    ObjectSlot* first = slot_of("t_first take");
    ObjectSlot* second = slot_of("t_second");
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    if (first) EXPECT_EQ(samples_of(object_head(first)).size(), 48000u);
    if (second) EXPECT_EQ(samples_of(object_head(second)).size(), 48000u);
    // Both names exist now: one question naming the two.
    c->state.block_start = 0;
    // The block covers part of the first span and ends before the second begins at 48000.
    c->state.block_end = 30000;
    fragment_by_timecode_list(c, list.c_str());
    EXPECT_EQ(questions().size(), 1u);
    // Without a question there is nothing to read; the failure is already recorded, and the step
    // ends instead of reaching into an empty list.
    if (questions().empty() || !questions()[0].request) return true;
    EXPECT_EQ(questions()[0].text_id, 0x20005Eu);
    MessageRequest* q = questions()[0].request;
    EXPECT_EQ(int32_t(q->arguments[0].value), 1) << "only the first span lies in the block";
    return true;
  }});
  for (const Step& s : message_answer(0x20005E, 1)) steps.push_back(s);
  steps.push_back({[] { return !open_message(0x20005E); }, 5});
  steps.push_back({[&] {
    ObjectSlot* first = slot_of("t_first take");
    if (first) EXPECT_EQ(samples_of(object_head(first)).size(), 48000u) << "Cancel replaces nothing";
    // The same call again, this time to be answered with yes. The first run's cancel must have
    // left the old item whole.
    fragment_by_timecode_list(c, list.c_str());
    return true;
  }});
  for (const Step& s : message_answer(0x20005E, 0)) steps.push_back(s);
  steps.push_back({[] { return !open_message(0x20005E); }, 5});
  steps.push_back({[&] {
    ObjectSlot* first = slot_of("t_first take");
    // The replaced item is the span cut to the block: 30000 samples instead of 48000.
    if (first) EXPECT_EQ(samples_of(object_head(first)).size(), 30000u);
    return true;
  }});
  EXPECT_TRUE(run_steps(steps, 3000));
}

// The right button ("drag_zoom") zooms by vertical motion with the pressed sample kept under
// the pointer and the zoom pointer shown; the middle button ("drag_only") pans the view with the
// pan shape; neither touches the block, and letting go puts the plain pointer back.
TEST_F(SoundContentWindow, ViewDragsZoomAndPanAboutThePressedSample) {
  ASSERT_EQ(open_on(ids_[0], kLevelModeSound), STATUS_OK);
  SoundContent* c = content();
  ASSERT_NE(c, nullptr);
  int32_t y0 = 0;
  uint32_t pressed = 0, zoom = 0, start = 0;
  std::vector<Step> steps = activate_level();
  steps.push_back({[&] { return c->state.length == 96000 && strip_width() > 300; }, 5});
  steps.push_back({[&] {
    y0 = strip_height() / 3;
    pressed = sample_at(300);
    return true;
  }});
  steps.push_back(strip_point(300, 0, 0));
  // The lambda delays the call until the step runs. Written as a plain strip_point(300, y0, 3), it
  // would take the 0 that y0 holds while the list is being built.
  steps.push_back({[&] { return strip_point(300, y0, 3).act(); }, 8});
  steps.push_back({[&] {
    if (c->drag != kSoundDragZoom) return false;
    EXPECT_EQ(c->strip.drag_cursor, int32_t(kSoundCursorZoom));
    EXPECT_TRUE(cursor_is(kSoundCursorZoom));
    return true;
  }, 5});
  steps.push_back({[&] { return strip_point(300, y0 + 40).act(); }, 6});
  steps.push_back({[&] { return strip_point(300, y0 + 60).act(); }, 6});
  steps.push_back({[&] {
    // The pointer has come down 60 pixels in all, and a drag over the full strip height is worth
    // 800 zoom units. In a strip 240 pixels high that gives 200.
    zoom = uint32_t(60 * 800 / strip_height());
    if (c->zoom_value.position != zoom) return false;
    const LipsyncView& view = c->state.view;
    EXPECT_EQ(view.view_samples, sound_zoom_samples(zoom, 96000, strip_width()));
    // The samples one pixel covers, rounded up, are the tolerance: a pixel position cannot pin a
    // sample more closely. With 48000 samples over 400 pixels it is 121.
    const uint32_t per_pixel = view.view_samples / uint32_t(strip_width()) + 1;
    const uint32_t under = sample_at(300);
    // The smaller is taken from the larger because the values are unsigned and a negative
    // difference would wrap round.
    EXPECT_LE(under > pressed ? under - pressed : pressed - under, per_pixel) << "the pressed sample stays put";
    EXPECT_EQ(c->level->hscroll_value.position, view.view_start) << "the scroll bar follows";
    return true;
  }, 5});
  steps.push_back(release(3));
  steps.push_back({[&] {
    EXPECT_EQ(c->drag, kSoundDragNone);
    EXPECT_EQ(c->strip.drag_cursor, 0);
    EXPECT_TRUE(cursor_is(0));
    EXPECT_EQ(c->state.block_start, c->state.block_end) << "no block from a view drag";
    // Taken again at the new zoom, as the starting point for the pan.
    pressed = sample_at(300);
    start = c->state.view.view_start;
    return true;
  }});
  steps.push_back({[&] { return strip_point(300, y0, 2).act(); }, 6});
  steps.push_back({[&] {
    if (c->drag != kSoundDragView) return false;
    EXPECT_TRUE(cursor_is(kSoundCursorPan));
    return true;
  }, 5});
  steps.push_back({[&] { return strip_point(250, y0 + 30).act(); }, 6});
  // The pointer ends 100 pixels to the left and 30 lower; the vertical part must have no effect on
  // the zoom.
  steps.push_back({[&] { return strip_point(200, y0 + 30).act(); }, 6});
  steps.push_back({[&] {
    if (c->state.view.view_start == start) return false;
    EXPECT_EQ(c->zoom_value.position, zoom) << "panning keeps the zoom";
    const uint32_t per_pixel = c->state.view.view_samples / uint32_t(strip_width()) + 1;
    // The sample pressed at pixel 300 has to be under pixel 200 now, so the view starts later in
    // the sound.
    const uint32_t under = sample_at(200);
    EXPECT_LE(under > pressed ? under - pressed : pressed - under, per_pixel);
    EXPECT_GT(c->state.view.view_start, start);
    return true;
  }, 5});
  steps.push_back(release(2));
  steps.push_back({[&] { return c->drag == kSoundDragNone && cursor_is(0); }, 5});
  EXPECT_TRUE(run_steps(steps, 4000));
}

// The wheel over the strip: with the level window's wheel-zoom option it zooms directly (Control
// turns the direction round, Shift with it turns it back); without it, the key map's "zoom" runs,
// reversed by the reverse-wheel option. The sample under the pointer stays under it.
TEST_F(SoundContentWindow, TheWheelZoomsByTheWindowsOptions) {
  constexpr uint32_t kWheelZoomOption = 0x800, kWheelReverseOption = 0x1000;
  struct Case {
    uint32_t options;
    std::vector<KeySym> held;
    int32_t direction;  // against the first case
  };
  const std::vector<Case> cases = {
      {kWheelZoomOption, {}, 1},
      {kWheelZoomOption, {XK_Control_L}, -1},
      {kWheelZoomOption, {XK_Control_L, XK_Shift_L}, 1},
      {0, {}, 1},
      {kWheelReverseOption, {}, -1},
  };
  ASSERT_EQ(open_on(ids_[0], kLevelModeSound), STATUS_OK);
  SoundContent* c = content();
  ASSERT_NE(c, nullptr);
  int32_t first = 0;
  uint32_t pressed = 0;
  std::vector<Step> steps = activate_level();
  steps.push_back({[&] { return c->state.length == 96000 && strip_width() > 300; }, 5});
  // Each lambda takes its own copy of i, as the steps run after this loop has ended.
  for (size_t i = 0; i < cases.size(); ++i) {
    steps.push_back({[&, i] {
      // Clears both options before setting those of the case, so none carries over from the round
      // before; the window's other flags are kept.
      level_->flags = (level_->flags & ~(kWheelZoomOption | kWheelReverseOption)) | cases[i].options;
      // Starts each case from the same zoom, away from 0, so that it can move either way.
      c->zoom_value.position = 255;
      sound_view_update(c, false);
      pressed = sample_at(250);
      return true;
    }});
    steps.push_back(strip_point(250, strip_height() / 3));
    steps.push_back({[&, i] {
      for (KeySym k : cases[i].held) XTestFakeKeyEvent(observer_, XKeysymToKeycode(observer_, k), True, CurrentTime);
      // Button 5 is the wheel turned down; X reports a notch as a press and a release.
      button(true, 5);
      button(false, 5);
      for (KeySym k : cases[i].held) XTestFakeKeyEvent(observer_, XKeysymToKeycode(observer_, k), False, CurrentTime);
      XFlush(observer_);
      return true;
    }, 6});
    steps.push_back({[&, i] {
      if (c->zoom_value.position == 255) return false;
      const int32_t moved = int32_t(c->zoom_value.position) - 255;
      // The first case settles which way this notch zooms. The others are checked only for the
      // same or the opposite direction.
      if (i == 0) first = moved > 0 ? 1 : -1;
      // One notch is one sound_zoom_step from 255, whatever option or key brought it about.
      EXPECT_EQ(c->zoom_value.position, sound_zoom_step(255, first * cases[i].direction)) << "case " << i;
      const uint32_t per_pixel = c->state.view.view_samples / uint32_t(strip_width()) + 1;
      const uint32_t under = sample_at(250);
      EXPECT_LE(under > pressed ? under - pressed : pressed - under, per_pixel) << "case " << i;
      return true;
    }, 5});
  }
  EXPECT_TRUE(run_steps(steps, 4000));
}

// Dragging the block past either end of the view scrolls the view after the pointer, the block's
// moving end staying in sight.
TEST_F(SoundContentWindow, SelectingPastTheViewsEndsScrollsIt) {
  ASSERT_EQ(open_on(ids_[0], kLevelModeSound), STATUS_OK);
  SoundContent* c = content();
  ASSERT_NE(c, nullptr);
  uint32_t start = 0, anchor = 0;
  std::vector<Step> steps = activate_level();
  steps.push_back({[&] { return c->state.length == 96000 && strip_width() > 300; }, 5});
  steps.push_back({[&] {
    // Zoom first, then scroll, with an update after each. Fewer than 20000 of the 96000 samples
    // are then in view, which leaves room to scroll both ways.
    c->zoom_value.position = 400;
    sound_view_update(c, false);
    c->level->hscroll_value.position = 30000;
    sound_view_update(c, false);
    start = c->state.view.view_start;
    EXPECT_GT(start, 0u);
    EXPECT_LT(c->state.view.view_samples, 20000u);
    return true;
  }});
  steps.push_back(strip_point(strip_width() / 2, strip_height() / 3));
  steps.push_back({[&] { return strip_point(strip_width() / 2, strip_height() / 3, 1).act(); }, 6});
  steps.push_back({[&] {
    // The pressed sample, which stays the fixed end of the block while the pointer moves.
    anchor = c->state.block_start;
    return true;
  }});
  steps.push_back(strip_point(strip_width() - 5, strip_height() / 3));
  // Twelve pixels beyond the right edge, with the button still held.
  steps.push_back(strip_point(strip_width() + 12, strip_height() / 3));
  steps.push_back({[&] {
    const LipsyncView& view = c->state.view;
    if (view.view_start <= start) return false;
    EXPECT_EQ(c->state.block_start, anchor);
    EXPECT_GE(c->state.block_end, start + c->state.view.view_samples) << "the block reaches past the old view";
    // The block's last sample is end - 1, as the end is exclusive.
    EXPECT_LE(c->state.block_end - 1, view.view_start + view.view_samples) << "its end is in sight";
    // From here on this is the view that the drag to the left must scroll back from.
    start = view.view_start;
    return true;
  }, 5});
  steps.push_back(strip_point(strip_width() / 2, strip_height() / 3));
  steps.push_back(strip_point(-12, strip_height() / 3));
  steps.push_back({[&] {
    const LipsyncView& view = c->state.view;
    if (view.view_start >= start) return false;
    EXPECT_GE(c->state.block_start, view.view_start) << "the block's start is in sight";
    EXPECT_LT(c->state.block_start, anchor);
    // The drag has crossed the pressed sample, which is now the last one in the block, so the
    // exclusive end is one past it.
    EXPECT_EQ(c->state.block_end, anchor + 1);
    return true;
  }, 5});
  steps.push_back(release());
  EXPECT_TRUE(run_steps(steps, 4000));
}

// With the level window's flash option a capture lights the strip; two ticks of its timer later
// the flash is over and the strip looks as before.
TEST_F(SoundContentWindow, ACaptureFlashesTheStripUntilItsTimerEndsIt) {
  ASSERT_EQ(open_on(ids_[0], kLevelModeSound), STATUS_OK);
  SoundContent* c = content();
  ASSERT_NE(c, nullptr);
  int32_t x = 0, y = 0;
  unsigned long before = 0;
  bool lit = false;
  std::vector<Step> steps = activate_level();
  steps.push_back({[&] { return c->state.length == 96000 && strip_width() > 300; }, 5});
  steps.push_back({[&] {
    level_->flags |= kLevelShutterFlash;
    std::strcpy(level_->item_name, "take1");
    c->state.block_start = 1000;
    c->state.block_end = 4000;
    sound_view_update(c, false);
    // A spot near the right end, away from the block from 1000 to 4000, so that a change of its
    // colour comes from the flash and not from the block.
    x = c->strip.inner.x2 - 30;
    y = c->strip.inner.y1 + 1;
    before = pixel(x, y);
    int bx, by;
    hit_centre(button_of(kSoundCapture).gadget, &bx, &by);
    // The click is sent here without click_button, which lets the program settle first; the next
    // step can then look while the flash is still lit.
    xtest_move_to(observer_, xid(), bx, by);
    button(true);
    button(false);
    return true;
  }});
  steps.push_back({[&] {
    // Both fields count: flash says that one is running, flash_phase that the strip is lit at this
    // moment.
    if (c->strip.flash && c->strip.flash_phase && !lit) {
      lit = true;
      EXPECT_NE(pixel(x, y), before) << "the lit phase shows";
      EXPECT_GT(screenshot(xid(), "sound_flash"), 0);
    }
    return lit;
  }});
  steps.push_back({[&] { return !c->strip.flash; }});
  steps.push_back({[&] {
    EXPECT_FALSE(c->strip.flash_phase);
    // A timer with no link is out of the timer list, so no further tick can light the strip.
    EXPECT_EQ(c->strip.flash_timer.link, nullptr) << "the timer stopped";
    EXPECT_EQ(pixel(x, y), before);
    PathContext root = path_context_root(scene_);
    EXPECT_NE(object_path_resolve(&root, "take1", nullptr, nullptr), nullptr);
    return true;
  }});
  EXPECT_TRUE(run_steps(steps, 4000));
}

// A press on the label band with an alternate binding (Shift: "alt_menu2", which the zoom
// context reads as "drag_only") opens no label editor but drags the view.
TEST_F(SoundContentWindow, AnAlternatePressOnTheLabelBandOpensNoEditor) {
  ASSERT_EQ(open_on(ids_[0], kLevelModeSound), STATUS_OK);
  SoundContent* c = content();
  ASSERT_NE(c, nullptr);
  std::vector<Step> steps = activate_level();
  steps.push_back({[&] { return c->state.length == 96000 && strip_width() > 300; }, 5});
  steps.push_back(strip_point(200, strip_height() - c->strip.band_height / 4));
  // Shift is held only for the press, which decides what the drag does; the label editor would
  // otherwise open at this spot.
  steps.push_back({[&] {
    return strip_point(200, strip_height() - c->strip.band_height / 4, 1, {XK_Shift_L}).act();
  }, 6});
  steps.push_back({[&] { return c->drag == kSoundDragView; }, 5});
  steps.push_back(release());
  steps.push_back({[&] {
    EXPECT_FALSE(c->editing);
    // Neither open nor waiting to open.
    EXPECT_FALSE(c->edit_pending);
    return true;
  }});
  EXPECT_TRUE(run_steps(steps, 3000));
}

// Clear and Fragment pressed on the button itself with the button state of "alt_menu1": Clear
// takes only the coded phonemes of the chosen class, Fragment asks for a timecode list instead
// of warning about base points.
TEST_F(SoundContentWindow, AlternateClearAndFragment) {
  ASSERT_EQ(sound_section_set(head(), 0, "intro", 1), STATUS_OK);
  // One marker of each sort: a phoneme as text, a coded one without text at 200, and a word.
  // Together with the base point they show what each kind of Clear removes.
  marker(100, "aa");
  marker(200, "", kMarkerNoText | 3);
  marker(300, "word", kMarkerLine);
  ASSERT_EQ(open_on(ids_[0], kLevelModeSound), STATUS_OK);
  SoundContent* c = content();
  ASSERT_NE(c, nullptr);
  // The value records of the two buttons, known before a press overwrites their value words.
  GadgetValue* clear = &c->button_values[&button_of(kSoundClear) - c->buttons];
  GadgetValue* fragment = &c->button_values[&button_of(kSoundFragment) - c->buttons];
  // Hands the button's change message straight to the handler, with the mouse button and modifier
  // in its flags, so no menu or pointer is involved.
  const auto press = [&](GadgetValue* value, uint32_t flags) {
    value->value = 0;  // the button itself, no menu entry
    MessageRecord m{};
    m.code = MSG_CHANGED;
    m.target = &level_->window;
    m.flags = flags;
    payload_put_u32(&m, 0);
    payload_put_pointer(&m, value, 8);
    EXPECT_EQ(sound_mode_handler(&m), 1);
  };
  std::vector<Step> steps = activate_level();
  steps.push_back({[&] { return c->state.length == 96000; }, 5});
  steps.push_back({[&] {
    press(clear, MESSAGE_LEFT_BUTTON | MESSAGE_CONTROL);
    // The coded phoneme at 200 goes; the text phoneme at 100 stays.
    EXPECT_EQ(breakdown(), "*1@0:intro 0@100:aa 128@300:word ") << "only the coded phoneme goes";
    press(clear, MESSAGE_LEFT_BUTTON);
    // Without Control the remaining phoneme and the word go too, while the base point stays.
    EXPECT_EQ(breakdown(), "*1@0:intro ");
    press(fragment, MESSAGE_LEFT_BUTTON | MESSAGE_CONTROL);
    EXPECT_NE(c->timecode_request.selector, nullptr) << "the timecode list is asked for";
    EXPECT_TRUE(seen_messages().empty()) << "no base point warning";
    // Closed again, so the plain press that follows does not find the requester open.
    if (c->timecode_request.selector) file_request_close(&c->timecode_request, 0);
    press(fragment, MESSAGE_LEFT_BUTTON);
    EXPECT_FALSE(seen_messages().empty());
    if (!seen_messages().empty()) EXPECT_EQ(seen_messages().back().text_id, 0x20005Cu);
    return true;
  }});
  // Answer 1 cancels, so no fragments are made.
  for (const Step& s : message_answer(0x20005C, 1)) steps.push_back(s);
  steps.push_back({[] { return !open_message(0x20005C); }, 5});
  EXPECT_TRUE(run_steps(steps, 3000));
}

// At theme complexity above 0 the strip draws through an off-screen copy of its inner area: what
// reaches the window is what direct drawing gives; a smaller strip keeps the copy, a larger one
// gets a new one.
TEST_F(SoundContentWindow, TheOffScreenCopyShowsWhatDirectDrawingShows) {
  constexpr uint32_t kStripTheme = 0x3b0;  // the strip's look
  const uint32_t complexity = theme_complexity(kStripTheme);
  // Set before the window opens, so the strip makes its copy in its first layout.
  theme_complexity_set(kStripTheme, 1);
  ASSERT_EQ(open_on(ids_[0], kLevelModeSound), STATUS_OK);
  SoundContent* c = content();
  ASSERT_NE(c, nullptr);
  const auto image_of = [&](const Rect& r) {
    XSync(g_display.main.display, False);
    XImage* image = XGetImage(observer_, xid(), r.x1, r.y1, unsigned(r.x2 - r.x1), unsigned(r.y2 - r.y1), AllPlanes, ZPixmap);
    std::vector<unsigned long> out;
    if (!image) return out;
    for (int32_t y = 0; y < r.y2 - r.y1; ++y)
      for (int32_t x = 0; x < r.x2 - r.x1; ++x) out.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
    XDestroyImage(image);
    return out;
  };
  std::vector<unsigned long> copied;
  std::vector<Step> steps = activate_level();
  steps.push_back({[&] { return c->state.length == 96000 && strip_width() > 300; }, 5});
  steps.push_back({[&] {
    // A label and a block give the pictures something to differ in besides the waveform.
    marker(20000, "hello", kMarkerLine);
    c->state.block_start = 10000;
    c->state.block_end = 30000;
    sound_view_update(c, false);
    EXPECT_TRUE(c->strip.pixmap_present);
    EXPECT_GE(c->strip.pixmap.width, strip_width());
    EXPECT_GE(c->strip.pixmap.height, strip_height());
    lipsync_strip_redraw(&c->strip);
    // The reference for the later comparisons: the strip as drawn through the copy.
    copied = image_of(c->strip.gadget.box.rect);
    // An exposure copies again from the off-screen copy.
    lipsync_strip_show(&c->strip);
    EXPECT_EQ(image_of(c->strip.gadget.box.rect), copied);
    // Smaller: the copy stays; larger: a new one of the new size.
    const Drawable kept = c->strip.pixmap.drawable;
    c->strip.gadget.box.rect.x2 -= 20;
    lipsync_strip_layout(&c->strip);
    EXPECT_EQ(c->strip.pixmap.drawable, kept);
    // 40 pixels wider than at first, which the kept copy may be too small for.
    c->strip.gadget.box.rect.x2 += 60;
    lipsync_strip_layout(&c->strip);
    EXPECT_TRUE(c->strip.pixmap_present);
    EXPECT_GE(c->strip.pixmap.width, strip_width());
    // -20 + 60 - 40 = 0: the strip has its first width again, so the pictures can be compared
    // pixel by pixel.
    c->strip.gadget.box.rect.x2 -= 40;
    theme_complexity_set(kStripTheme, 0);
    // The layout is where the copy is made or dropped, so a change of complexity needs this call
    // before the redraw.
    lipsync_strip_layout(&c->strip);
    EXPECT_FALSE(c->strip.pixmap_present) << "complexity 0 draws directly";
    lipsync_strip_redraw(&c->strip);
    EXPECT_EQ(image_of(c->strip.gadget.box.rect), copied) << "direct drawing looks the same";
    return true;
  }});
  EXPECT_TRUE(run_steps(steps, 3000));
  theme_complexity_set(kStripTheme, complexity);
}

// The panel's captions stand on the line of their fields, just before them, and no two
// gadgets of the panel overlap, at a wide and at a narrow window.
TEST_F(SoundContentWindow, CaptionsStandBeforeTheirFields) {
  ASSERT_EQ(open_on(ids_[0], kLevelModeSound), STATUS_OK);
  SoundContent* c = content();
  ASSERT_NE(c, nullptr);
  const auto check = [&](const char* when) {
    // The fields stand in the order of the captions: caption i belongs to fields[i].
    const GadgetRecord* fields[kSoundCaptionCount] = {
        &c->base_input.gadget, &c->start_input.gadget, &c->length_input.gadget,
        &button_of(kSoundAlign).gadget, &button_of(kSoundCategory).gadget};
    for (uint32_t i = 0; i < kSoundCaptionCount; ++i) {
      const Rect& label = c->captions[i].gadget.box.rect;
      const Rect& field = fields[i]->box.rect;
      EXPECT_GT(label.x2 - label.x1, 0) << when << " caption " << i;
      EXPECT_EQ(label.y1, field.y1) << when << " caption " << i << " on its field's line";
      EXPECT_LE(label.x2, field.x1) << when << " caption " << i;
      // The room between caption and field is at most two gaps and a pixel; a gap below 2 counts
      // as 2, which allows 5 pixels.
      EXPECT_LE(field.x1 - label.x2, 2 * std::max(level_->gap, 2) + 1) << when << " caption " << i;
    }
    std::vector<const GadgetRecord*> all;
    for (const LabelGadget& l : c->captions) all.push_back(&l.gadget);
    for (uint32_t i = 0; i < kSoundButtonCount; ++i)
      if (c->button_made[i]) all.push_back(&c->buttons[i].gadget);
    all.push_back(&c->base_input.gadget);
    all.push_back(&c->start_input.gadget);
    all.push_back(&c->length_input.gadget);
    all.push_back(&c->strip.gadget);
    for (size_t a = 0; a < all.size(); ++a)
      for (size_t b = a + 1; b < all.size(); ++b) {
        const Rect& p = all[a]->box.rect;
        const Rect& q = all[b]->box.rect;
        // Rectangles exclude their right and bottom edges, so two that merely touch, one ending at
        // 100 and the next starting there, do not overlap.
        EXPECT_FALSE(p.x1 < q.x2 && q.x1 < p.x2 && p.y1 < q.y2 && q.y1 < p.y2) << when << " " << a << " and " << b;
      }
  };
  std::vector<Step> steps = activate_level();
  steps.push_back({[&] { return c->state.length == 96000 && strip_width() > 300; }, 5});
  steps.push_back({[&] {
    EXPECT_STREQ(static_cast<const char*>(c->caption_values[0].source), "Base name:");
    check("wide");
    XResizeWindow(observer_, xid(), 560, 700);
    XFlush(observer_);
    return true;
  }, 5});
  // The resize is asked of the X server; the panel can be checked only after the program has taken
  // over the new width.
  steps.push_back({[&] { return level_->window.target.width <= 560; }, 10});
  steps.push_back({[&] {
    check("narrow");
    EXPECT_GT(screenshot(xid(), "sound_panel_captions"), 0);
    return true;
  }});
  EXPECT_TRUE(run_steps(steps, 3000));
}

// The open label editor stays in sight when the strip draws itself again under it (the flag
// under the pointer lit, the view changed), with or without the off-screen copy.
TEST_F(SoundContentWindow, TheLabelEditorStaysOverARedrawnStrip) {
  constexpr uint32_t kStripTheme = 0x3b0;  // the strip's look
  const uint32_t complexity = theme_complexity(kStripTheme);
  ASSERT_EQ(open_on(ids_[0], kLevelModeSound), STATUS_OK);
  SoundContent* c = content();
  ASSERT_NE(c, nullptr);
  const auto image_of = [&](const Rect& r) {
    XSync(g_display.main.display, False);
    XImage* image = XGetImage(observer_, xid(), r.x1, r.y1, unsigned(r.x2 - r.x1), unsigned(r.y2 - r.y1), AllPlanes, ZPixmap);
    std::vector<unsigned long> out;
    if (!image) return out;
    for (int32_t y = 0; y < r.y2 - r.y1; ++y)
      for (int32_t x = 0; x < r.x2 - r.x1; ++x) out.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
    XDestroyImage(image);
    return out;
  };
  std::vector<unsigned long> shown;
  std::vector<Step> steps = activate_level();
  steps.push_back({[&] { return c->state.length == 96000 && strip_width() > 300; }, 5});
  steps.push_back({[&] {
    return strip_point(150, strip_height() - c->strip.band_height / 4, 1).act();
  }, 3});
  steps.push_back(release());
  steps.push_back({[&] { return c->editing; }, 5});
  // Without Return the editor stays open over the strip, which the comparison needs.
  steps.push_back(typed_without_return("hi"));
  steps.push_back({[&] {
    shown = image_of(c->label_input.gadget.box.rect);
    // Level 0 draws directly and level 1 through the copy; the layout switches between them. Each
    // redraw paints under the editor, whose pixels must come out the same.
    for (const uint32_t level : {0u, 1u}) {
      theme_complexity_set(kStripTheme, level);
      lipsync_strip_layout(&c->strip);
      lipsync_strip_redraw(&c->strip);
      EXPECT_EQ(image_of(c->label_input.gadget.box.rect), shown) << "complexity " << level;
    }
    return true;
  }});
  EXPECT_TRUE(run_steps(steps, 3000));
  theme_complexity_set(kStripTheme, complexity);
}

// The sound content reads keys in the audio context: Return plays ("play"), Space stops a
// playing block ("continue"), Tab plays a short span around the play position
// ("audio_play_frame": 1/32 second either side at 48,000 samples a second).
TEST_F(SoundContentWindow, KeysOfTheAudioContextPlay) {
  ASSERT_EQ(open_on(ids_[0], kLevelModeSound), STATUS_OK);
  SoundContent* c = content();
  ASSERT_NE(c, nullptr);
  std::vector<Step> steps = activate_level();
  steps.push_back({[&] { return c->state.length == 96000; }, 5});
  steps.push_back({[&] {
    key(XK_Return);
    return true;
  }, 10});
  steps.push_back({[&] { return c->playing; }, 5});
  steps.push_back({[&] {
    EXPECT_EQ(c->play_end, 96000u) << "the whole sound without a block";
    key(XK_space);
    return true;
  }, 10});
  steps.push_back({[&] { return !c->playing; }, 5});
  steps.push_back({[&] {
    // A known position in the middle of the sound, so the span around it is not cut at either end.
    c->play_position = 48000;
    key(XK_Tab);
    return true;
  }, 10});
  steps.push_back({[&] {
    if (!c->playing) return false;
    // 1/32 second is 48000 / 32 = 1500 samples, so the span runs from 46500 to 49500.
    EXPECT_EQ(c->play_end, 48000u - 1500u + 3000u);
    EXPECT_GE(c->play_position, 48000u - 1500u);
    return true;
  }, 5});
  EXPECT_TRUE(run_steps(steps, 3000));
}

// Control with the wheel ("scroll_down" without the wheel-zoom option) moves the level window's
// vertical bar two steps a notch; the waveform is mixed again at 1024 + 128 x the bar's value.
TEST_F(SoundContentWindow, TheVerticalBarSetsTheWaveformsGain) {
  ASSERT_EQ(open_on(ids_[0], kLevelModeSound), STATUS_OK);
  SoundContent* c = content();
  ASSERT_NE(c, nullptr);
  // The largest absolute value in the mixed waveform, which grows with the gain and so shows that
  // the wave itself was mixed again.
  const auto peak = [&] {
    int64_t top = 0;
    for (int64_t v : *c->strip.wave) top = std::max(top, v < 0 ? -v : v);
    return top;
  };
  int64_t unity = 0;
  std::vector<Step> steps = activate_level();
  // Waits for the mixed waveform too, since its peak is the measure in this case.
  steps.push_back({[&] { return c->state.length == 96000 && strip_width() > 300 && !c->strip.wave->empty(); }, 5});
  steps.push_back({[&] {
    EXPECT_EQ(c->level->vscroll_value.position, 0u);
    EXPECT_EQ(c->level->vscroll_value.total, 511u);
    // The bar at 0 gives 1024, the gain that later peaks are measured against.
    EXPECT_EQ(c->strip.gain, 1024u);
    unity = peak();
    EXPECT_GT(unity, 0);
    return true;
  }});
  steps.push_back(strip_point(250, strip_height() / 3));
  steps.push_back({[&] {
    XTestFakeKeyEvent(observer_, XKeysymToKeycode(observer_, XK_Control_L), True, CurrentTime);
    button(true, 5);
    button(false, 5);
    XTestFakeKeyEvent(observer_, XKeysymToKeycode(observer_, XK_Control_L), False, CurrentTime);
    XFlush(observer_);
    return true;
  }, 6});
  steps.push_back({[&] { return c->level->vscroll_value.position != 0; }, 5});
  steps.push_back({[&] {
    EXPECT_EQ(c->level->vscroll_value.position, 2u);
    // Two steps of the bar: 1024 + 128 x 2 = 1280.
    EXPECT_EQ(c->strip.gain, 1024u + 256u);
    EXPECT_EQ(c->zoom_value.position, 0u) << "no zoom";
    // The peak grows by 1280 / 1024 = 1.25, within one hundredth of the first peak for rounding:
    // 10000 would become 12500, give or take 100.
    EXPECT_NEAR(double(peak()), double(unity) * 1280.0 / 1024.0, double(unity) / 100.0);
    return true;
  }});
  EXPECT_TRUE(run_steps(steps, 3000));
}

}  // namespace
