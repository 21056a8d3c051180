// Window tests of the program as it is assembled. The test program starts the program once
// (tests/support/program_environment.h). Each case drives the program's real event loop with
// XTest input from a connection of its own; when the case ends the program is brought back to
// the main window with every other window closed the way a user closes them, and a case fails
// when that cannot be done or when a text it made the program look up is missing.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "scene/scene_record.h"
#include "tests/support/xtest_driver.h"

struct InputGadget;
struct ListGadget;
struct MainWindow;
struct MessageWindow;
struct SelectorWindowRecord;
struct MovieRecord;
struct SceneEntry;
struct XsheetWindow;

class ProgramFixture : public ::testing::Test, public XTestDriver {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The program's main window, the current movie, the data root it was started with.
  static MainWindow* main_window();
  static MovieRecord* movie();
  static const std::string& data_root();
  // The log lines of the program since the case began, and those of its start-up.
  std::string log_since_start() const;
  static const std::string& start_up_log();

  // Runs the program's loop (kept polling by a timer) until the steps are done; answers whether
  // every step was done within max_passes.
  bool run_steps(const std::vector<Step>& steps, int max_passes = 20000);
  // Runs the loop until the condition holds; answers whether it did within max_passes.
  bool run_until(const std::function<bool()>& done, int max_passes = 20000);
  // Runs the loop until the program is idle: nothing posted, no input waiting, for a few passes.
  bool wait_idle(int max_passes = 20000);

  // A step that waits until the state holds, or until as many passes have gone as a loaded X
  // server takes to hand input over; the check after it names a state never reached.
  static Step settled(std::function<bool()> state);
  // A step that waits until the program is idle: the input sent before it has been handled, for
  // a check that the input changed nothing.
  static Step handled();
  // A step that runs `act` (which sends input) once and waits until the program has handled
  // that input (the program idle), then `wait` passes more; a script may run it again.
  static Step acted(std::function<void()> act, int wait = 0);

  // The X window of a window of the program.
  static Window xid(const WindowRecord* w);
  // Clicks a gadget of a window of the program at the middle of its hit rect; twice in quick
  // succession for a double click.
  void click_gadget_of(const WindowRecord* w, const GadgetRecord& g);
  void double_click_at(Window target, int x, int y);
  // Clicks a button of a main window by its index ("Scenes..." is 1).
  void click_main_button(int index);
  // One pass of a click on a row of a list of a window, the way a user reaches it: while the row
  // lies below or above the list's view (a list may open at the scroll it had when it last
  // showed), the pointer rests on the list and the wheel turns towards the row, once every ten
  // passes (*passes counts them); answers true once the row is in view and has been clicked.
  bool list_row_click(const WindowRecord* w, const ListGadget& list, int32_t row, int* passes);
  // A click in the middle of a row in the list's view, with a modifier key held (none for a
  // plain click).
  void list_row_press(const WindowRecord* w, const ListGadget& list, uint32_t row, KeySym modifier = 0);
  // The same through the list's vertical scroll bar: while the row is not whole in the view, its
  // arrow towards the row is clicked once every ten passes (nothing while the list shows no
  // scroll bar); answers true once the row has been clicked.
  bool list_row_click_by_arrows(const WindowRecord* w, const ListGadget& list, int32_t row, int* passes);
  // The step that reaches a row that way and clicks it; a failure when the list's current row
  // moved while the arrows were clicked (a press where the bar should be went to the rows: the
  // list was in the window without its scroll bar).
  Step list_row_reaching_by_arrows(const WindowRecord* w, const ListGadget& list, int32_t row);
  // The steps that open the Movies dialog with the main window's movie button, until it is built
  // and active.
  std::vector<Step> movies_dialog_opening();
  // The steps that open the Movies dialog from the main window's movie button and click a
  // movie's row, until that movie is the program's movie.
  std::vector<Step> movie_choosing(const char* name);
  // The same from an active main window, the dialog then closed with its OK.
  std::vector<Step> movie_chosen(const char* name);
  // The steps that open an x-sheet window on a new scene with the main window's "Editor...",
  // until it is open with its panes; *out receives it.
  std::vector<Step> editor_opening(XsheetWindow** out);
  // The steps that choose an entry of a menu or choice button's popup of a window.
  std::vector<Step> menu_entry(const WindowRecord* w, ButtonGadget& b, int entry) {
    return popup_choose(xid(w), b, entry);
  }

  // A scene of the current movie registered with its x-sheets through the program's own calls,
  // as the scene list's "New" registers one, with a tag and a creation stamp; the entry, or null.
  static SceneEntry* scene_made(const char* name, const std::vector<std::string>& xsheets,
                                uint32_t tag = 0, DateStamp created = {0, 0xFFFFFFFFu});
  // The scene of that name removed from the current movie as the scene list's Delete removes it
  // (a case that made scenes leaves the list as it found it); false when there is none.
  static bool scene_removed(const char* name);

  // The open message window of a text, or null; the steps that answer it with a button.
  static MessageWindow* message_of(uint32_t text_id);
  std::vector<Step> message_answer(uint32_t text_id, int index);
  // The steps that press and release the key in the open message window of that text, once it
  // is shown and has the focus.
  std::vector<Step> message_keyed(uint32_t text_id, KeySym keysym);

  // The steps that type a text into a text field of a window (both found when the steps run):
  // a click at the field's end, its text backspaced away, the text typed, and Return when asked.
  std::vector<Step> field_typing(std::function<WindowRecord*()> window, std::function<InputGadget*()> field,
                                 const std::string& text, bool with_return = true);
  // The same for a field of an open file selector.
  std::vector<Step> selector_field_typing(std::function<SelectorWindowRecord*()> selector,
                                          InputGadget SelectorWindowRecord::*field, const std::string& text);

  // The steps that answer an open file selector: it gets the focus, the folder and the name are
  // typed into its fields, its confirm button is clicked; they end when it has closed.
  std::vector<Step> selector_confirming(std::function<SelectorWindowRecord*()> selector,
                                        const std::string& folder, const std::string& name);
  // The steps that open the scene list with the main window's "Scenes...", until it is built and
  // active.
  std::vector<Step> scene_list_opening();
  // The steps that choose a movie (already made) from the Movies dialog, give it one scene
  // "kept" with the x-sheet "k1" and open the scene list on it.
  std::vector<Step> scene_list_on(const char* movie_name);
  // The names the scene list's rows show, in order.
  static std::vector<std::string> scene_list_rows();
  // The steps that open the preferences with the main window's "About" (they stay open when
  // they are), until they are built and active; and those that close them with their Close.
  std::vector<Step> preferences_opening();
  std::vector<Step> preferences_closing();

  // The top-level X windows of the display whose _NET_WM_PID is the process id.
  std::vector<Window> windows_of_process(long pid);

 private:
  size_t log_start_ = 0;
};
