// The picture content's Record panel opened the way an animator opens it, for the program
// tests: a new scene's x-sheet window, its Record menu's "Record" entry, and the level window
// with its Record panel built; a first capture there, a name entered into "Item:", and the
// colours of its live picture.
#pragma once
#include <set>
#include <vector>

#include "tests/program/xsheet_table_driving.h"
#include "windows/level/level_window.h"
#include "windows/message/message_window.h"
#include "windows/picture/picture_window.h"

class RecordDriving : public XsheetTableDriving {
 protected:
  // The Record panel's open message window, or null.
  static MessageWindow* notice_of(const PictureWindow* p) {
    MessageWindow* m = p && p->record.messages ? p->record.messages->window : nullptr;
    return m && m->built && (m->window.flags & WINDOW_OPEN) ? m : nullptr;
  }

  // Clicks the first button of the panel's message, then waits until the message has gone.
  std::vector<Step> notice_answered(PictureWindow* p) {
    return {{[this, p] {
               MessageWindow* m = notice_of(p);
               if (!m || m->button_count < 1) return false;
               xtest_focus(observer_, xid(&m->window));
               click_gadget(xid(&m->window), m->buttons[0].gadget);
               return true;
             }, 10},
            {[p] { return p->record.messages == nullptr; }, 10}};
  }

  // Closes the x-sheet window; a question about its scene (the case's items may have changed
  // it) is answered "Close". True once no x-sheet window is left.
  bool closed_without_saving(XsheetWindow** w) {
    if (!run_steps({close_clicked(w), {[] {
                      return message_of(kTextCloseUnsavedScene) || !xsheet_windows_first();
                    }, 10}}))
      return false;
    if (message_of(kTextCloseUnsavedScene) && !run_steps(message_answer(kTextCloseUnsavedScene, 1))) return false;
    return run_until([] { return xsheet_windows_first() == nullptr; });
  }

  // The steps that open the Record panel of a new scene; *l and *p are its level window and
  // picture window once the last step is done.
  std::vector<Step> record_opening(const char* scene, XsheetWindow** w, LevelWindow** l, PictureWindow** p) {
    EXPECT_NE(scene_made(scene, {"main"}), nullptr);
    std::vector<Step> steps = xsheet_opening(scene, 0, w);
    for (const Step& s : choice_pick(w, kXsRecord, 0)) steps.push_back(s);  // Record
    // The window opens on the page it showed last: one left on Paint by a case before is taken
    // back to Record with the top bar's "Record", as a user does.
    steps.push_back({[this, w, l, p, idle = program_idle_condition()]() mutable {
                       *l = (*w)->level_window;
                       *p = *l && ((*l)->window.flags & WINDOW_OPEN) ? picture_window_of(*l) : nullptr;
                       if (*p && (*p)->record.built && (*p)->picture_window_variant == kVariantRecord) return true;
                       if (*p && (*p)->picture_window_variant == kVariantPaint && idle()) {
                         click_gadget_of(&(*l)->window, (*p)->top.record.gadget);
                         idle = program_idle_condition();
                       }
                       return false;
                     }, 20});
    return steps;
  }

  // The steps that switch "Running picture" on in the open Record panel and wait for the live
  // bars of the test device.
  std::vector<Step> live_picture(LevelWindow** l, PictureWindow** p) {
    return {{[this, l, p] {
               click_gadget_of(&(*l)->window, (*p)->record.running.gadget);  // "Running picture"
               return true;
             }, 5},
            {[p] { return canvas_words(*p, 6).size() >= 6; }, 40}};
  }

  // The steps of a first capture in the open Record panel: "Running picture" switched on, the
  // settings steps, the live bars awaited, the capture key pressed; they end when the level
  // holds the item.
  std::vector<Step> first_capture(LevelWindow** l, PictureWindow** p, const std::vector<Step>& settings = {}) {
    std::vector<Step> steps = {{[this, l, p] {
                                  click_gadget_of(&(*l)->window, (*p)->record.running.gadget);  // "Running picture"
                                  return true;
                                }, 5}};
    steps.insert(steps.end(), settings.begin(), settings.end());
    const std::vector<Step> capture = {{[p] { return canvas_words(*p, 6).size() >= 6; }, 40},  // the live bars
                                       {[this, l] {
                                          xtest_focus(observer_, xid(&(*l)->window));
                                          key(XK_Return);  // the capture key
                                          return true;
                                        }, 5},
                                       {[l] { return (*l)->strip_head != nullptr; }, 40}};
    steps.insert(steps.end(), capture.begin(), capture.end());
    return steps;
  }

  // The steps that type the name into the level window's "Item:" and press Return there, with the
  // modifier held (0 for none): a capture under the name, or with Shift or Control a "Next".
  std::vector<Step> item_name_entered(LevelWindow** l, const char* name, KeySym modifier) {
    std::vector<Step> steps = activate(&(*l)->window);
    for (const Step& s : field_typing([l] { return &(*l)->window; }, [l] { return &(*l)->item_input; }, name, false))
      steps.push_back(s);
    steps.push_back({[this, modifier] {
                       const KeyCode held = modifier ? XKeysymToKeycode(observer_, modifier) : 0;
                       if (held) XTestFakeKeyEvent(observer_, held, True, CurrentTime);
                       key(XK_Return);
                       if (held) XTestFakeKeyEvent(observer_, held, False, CurrentTime);
                       XFlush(observer_);
                       return true;
                     }, 5});
    return steps;
  }

  // The distinct words of the canvas, up to the first `most` of them: the live picture shows the
  // test device's bars once it holds several.
  static std::set<uint32_t> canvas_words(const PictureWindow* p, size_t most) {
    const uint32_t* c = p->state.canvas_map.buffer;
    const int64_t n = int64_t(p->state.canvas_width) * p->state.canvas_height;
    std::set<uint32_t> words;
    for (int64_t i = 0; c && i < n && words.size() < most; ++i) {
      if (words.empty() || c[i] != c[i - 1]) words.insert(c[i]);
    }
    return words;
  }
};
