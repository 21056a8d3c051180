// The fixture of the window tests of the program as it is assembled (see program_fixture.h).
#include "tests/support/program_fixture.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <cstring>
#include <sstream>

#include "app/main_window.h"
#include "app/preferences_window.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "gui/window_list.h"
#include "scene/current_movie.h"
#include "scene/movie_contents.h"
#include "scene/movie_list.h"
#include "tests/support/program_environment.h"
#include "tests/support/program_xsheets.h"
#include "tests/support/scene_register.h"
#include "tests/windows/open_messages.h"
#include "windows/level/movies_dialog.h"
#include "windows/selector/file_selector_window.h"
#include "windows/level/multi_transfers.h"
#include "windows/level/scene_list_commands.h"
#include "windows/level/scene_list_rows.h"
#include "windows/message/message_window.h"

namespace {

// Installed while another process's windows are read: Xlib's default handler ends the program on a
// protocol error, and a window may vanish between being listed and being asked for its property.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// Every open window of the program but the main window.
std::vector<WindowRecord*> other_windows() {
  // A window with the open flag but no X window yet is left out. The pointers hold just for the
  // moment: closing a window may unlink it, so callers take a new list instead of keeping one.
  std::vector<WindowRecord*> out;
  MainWindow* main = program_main_window(&program_environment()->run);
  for (uint32_t kind = 1; kind <= 2; ++kind)
    for (WindowRecord* w = window_list_head(kind); w; w = w->next)
      if ((w->flags & WINDOW_OPEN) && w != &main->window && w->platform.x_window) out.push_back(w);
  return out;
}

// The faults of the program's assembly the log tells of, each once: a text the program asked for
// and does not have, and a hook table slot the start-up found empty.
std::vector<std::string> start_up_faults(const std::string& lines) {
  // Faults are compared from the marker to the end of the line, so two lines that differ just in
  // what stands before the marker count as one fault. They keep the order in which the log first
  // tells of them.
  std::istringstream in(lines);
  std::vector<std::string> found;
  for (std::string line; std::getline(in, line);) {
    for (const char* marker : {"missing text ", "start-up: hook table "}) {
      const size_t at = line.find(marker);
      if (at == std::string::npos) continue;
      if (std::find(found.begin(), found.end(), line.substr(at)) == found.end()) found.push_back(line.substr(at));
    }
  }
  return found;
}

}  // namespace

void ProgramFixture::SetUp() {
  // gtest runs TearDown even when this assertion fails, which is why TearDown asks the same
  // question before it touches the program.
  ASSERT_TRUE(program_environment() && program_environment()->running) << "the program did not start";
  observer_ = program_environment()->observer;
  // The log is shared by the cases of the process. Its length now is the offset from which
  // log_since_start() reads, so that a case answers just for lines logged during its own run.
  log_start_ = program_environment()->log->text().size();
  // An empty hook slot found at start-up fails every case: the program as assembled is faulty.
  for (const std::string& m : start_up_faults(start_up_log()))
    if (m.rfind("start-up: ", 0) == 0) ADD_FAILURE() << "the program logged at start-up: " << m;
}

// Brings the program back to its main window alone, since the next case runs in the same process,
// and turns whatever stands in the way into failures of this case.
void ProgramFixture::TearDown() {
  if (!program_environment() || !program_environment()->running) return;
  MainWindow* main = main_window();
  // Every other window closed through the program's own close path: the close message the
  // engine makes of a window manager's close request (there is no window manager on the test's
  // server), one window a pass, until none is left or the windows stay as they are.
  size_t tries = 0;
  // Asked once per pass of the loop. Each pass lists the windows anew and sends one close message
  // to the first. With no window left it ends at once; otherwise it gives up on the 21st pass,
  // after 20 messages, so a window that refuses to close can't hold the run up.
  auto closing = [&] {
    std::vector<WindowRecord*> others = other_windows();
    if (others.empty() || ++tries > 20) return true;
    MessageRecord close{};
    close.target = others.front();
    close.code = MSG_CLOSE;
    deliver_message(&close);
    return false;
  };
  // The answer isn't looked at here: windows that are still open are listed and reported further
  // down.
  run_until(closing, 20000);
  wait_idle();
  // A case that failed part-way may leave an x-sheet window whose unsaved scene asks again at
  // each close: its changes are dropped, so that the cases after it start from the main window
  // instead of failing with it. A case that passed gets no such help.
  if (HasFailure() && !other_windows().empty()) {
    program_xsheet_windows_close();
    // The lambda holds the counter by reference, and the first round may have used it up. Without
    // the reset the second round would end before sending a single close message.
    tries = 0;
    run_until(closing, 20000);
    wait_idle();
  }
  // The main window is left active with the input focus, as a window manager leaves the one
  // window that stays: when the window clicked last has closed, the main window may hold the X
  // focus and still not be active, and the next case's activation would wait in vain.
  if (other_windows().empty() && (main->window.flags & WINDOW_OPEN)) {
    // Done only with the main window alone and open, because another window still on the screen
    // could hold the activation and make the wait below fail for a second reason.
    focus_anew(xid(&main->window));
    EXPECT_TRUE(run_until([main] { return (main->window.flags & WINDOW_ACTIVE) != 0; }))
        << "the main window did not become active again";
  }
  // Listed again after both rounds. Each window left is a failure of its own, named by its title,
  // so the report shows which one stayed.
  std::vector<WindowRecord*> left = other_windows();
  for (WindowRecord* w : left) ADD_FAILURE() << "a window stayed open: " << (w->title ? w->title : "(untitled)");
  EXPECT_TRUE(main->window.flags & WINDOW_OPEN) << "the main window closed";
  // Both markers count here, missing texts included, whereas SetUp fails a case just for the
  // "start-up: " lines of the start-up log.
  for (const std::string& m : start_up_faults(log_since_start())) ADD_FAILURE() << "the program logged: " << m;
}

MainWindow* ProgramFixture::main_window() { return program_main_window(&program_environment()->run); }
MovieRecord* ProgramFixture::movie() { return current_movie_get(); }
const std::string& ProgramFixture::data_root() { return program_environment()->data_root; }

// Reads the whole log and cuts off what was there before the case. The min keeps substr from
// throwing should the log be shorter than the stored offset; the result is then empty.
std::string ProgramFixture::log_since_start() const {
  std::string all = program_environment()->log->text();
  return all.substr(std::min(all.size(), log_start_));
}

const std::string& ProgramFixture::start_up_log() { return program_environment()->start_log; }

// Plays a script inside the program's own loop, one script_pass per turn, so the program handles
// its events between the steps. Position and wait are local, so each call begins at the first
// step. True needs both: the loop ended by its condition, and the position is past the last step.
bool ProgramFixture::run_steps(const std::vector<Step>& steps, int max_passes) {
  size_t at = 0;
  int wait = 0;
  bool done = program_loop_until([&] { return script_pass(steps, &at, &wait); }, max_passes);
  script_stopped_tell(at, steps.size());
  return done && at == steps.size();
}

bool ProgramFixture::run_until(const std::function<bool()>& done, int max_passes) {
  return program_loop_until(done, max_passes);
}

bool ProgramFixture::wait_idle(int max_passes) {
  return program_loop_until(program_idle_condition(), max_passes);
}

// A wait that can't fail: once the state has been false 4000 times, the next pass lets the script
// go on anyway. A case that depends on the state has to check it afterwards.
XTestDriver::Step ProgramFixture::settled(std::function<bool()> state) {
  return {[state = std::move(state), passes = 0]() mutable { return state() || ++passes > 4000; }};
}

// The same bounded wait, for the program to have dealt with its input. The idle condition is made
// when the step is built and carried inside it.
XTestDriver::Step ProgramFixture::handled() {
  return {[idle = program_idle_condition(), passes = 0]() mutable { return idle() || ++passes > 4000; }};
}

// Runs the act in the step's first pass only, then holds the script until the program is idle or
// 4000 further passes have found it busy. The flag is what keeps the act from being repeated on
// each pass of the wait.
XTestDriver::Step ProgramFixture::acted(std::function<void()> act, int wait) {
  return {[act = std::move(act), idle = program_idle_condition(), passes = 0, ran = false]() mutable {
            if (!ran) act();
            ran = true;
            if (!idle() && ++passes <= 4000) return false;
            // Ready for another run of the same script.
            idle = program_idle_condition();
            // The idle condition looks for several quiet passes in a row and so carries state; it
            // is replaced together with the counter and the flag, or a second run would start from
            // the end of the first.
            passes = 0;
            ran = false;
            return true;
          }, wait};
}

Window ProgramFixture::xid(const WindowRecord* w) { return w->platform.x_window; }

void ProgramFixture::click_gadget_of(const WindowRecord* w, const GadgetRecord& g) {
  click_gadget(xid(w), g);
}

// The pointer is moved once, before both clicks, so the two land on the same point.
void ProgramFixture::double_click_at(Window target, int x, int y) {
  xtest_move_to(observer_, target, x, y);
  for (int i = 0; i < 2; ++i) {
    button(true);
    button(false);
  }
}

// The index is the button's place in the main window's array. The scripts here use 0 for the
// movies dialog, 1 for the scene list, 2 for the editor and 4 for the preferences.
void ProgramFixture::click_main_button(int index) {
  MainWindow* main = main_window();
  const Rect& r = main->buttons[index].gadget.box.rect;
  xtest_move_to(observer_, xid(&main->window), (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
  button(true);
  button(false);
}

// Doesn't activate the main window first; movie_chosen() and scene_list_on() put that in front.
// The dialog is a member of the main window, so its address can be taken before it is opened.
std::vector<XTestDriver::Step> ProgramFixture::movies_dialog_opening() {
  MoviesDialog* d = &main_window()->movies;
  std::vector<Step> steps = {{[this] {
                                click_main_button(0);
                                return true;
                              }},
                             {[d] { return movies_dialog_is_open(d) && d->built; }, 10}};
  for (const Step& s : activate(&d->window)) steps.push_back(s);
  return steps;
}

void ProgramFixture::list_row_press(const WindowRecord* w, const ListGadget& list, uint32_t row, KeySym modifier) {
  // XKeysymToKeycode gives 0 for a symbol without a key; the row is then clicked with no modifier
  // held, as when none is asked for.
  const KeyCode held = modifier ? XKeysymToKeycode(observer_, modifier) : 0;
  if (held) XTestFakeKeyEvent(observer_, held, True, CurrentTime);
  // Aims at the middle of the row as the list is scrolled now. With the view starting at 100, rows
  // of 20, top row 2 and offset 4, row 5 is at 100 + 100 + 10 - 44 = 166. Nothing is scrolled
  // here, so the caller must have the row in view.
  xtest_move_to(observer_, xid(w), (list.view.x1 + list.view.x2) / 2,
                list.view.y1 + int32_t(row) * list.row_height + list.row_height / 2 -
                    (int32_t(list.top_row) * list.row_height + list.top_offset));
  button(true);
  button(false);
  if (held) XTestFakeKeyEvent(observer_, held, False, CurrentTime);
  XFlush(observer_);
}

// One try per pass, true once the row has been clicked. With a view from 100 to 200 and rows of
// 20, row 8 has its middle at 270 and the wheel is turned down; when the top row has become 4 the
// middle is at 190 and is clicked.
bool ProgramFixture::list_row_click(const WindowRecord* w, const ListGadget& l, int32_t row, int* passes) {
  const int32_t y = l.view.y1 + row * l.row_height + l.row_height / 2 - l.top_offset -
                    int32_t(l.top_row) * l.row_height;
  const int x = (l.view.x1 + l.view.x2) / 2;
  if (y >= l.view.y2 || y < l.view.y1) {
    xtest_move_to(observer_, xid(w), x, (l.view.y1 + l.view.y2) / 2);
    // The wheel turns on the first pass and then on every tenth, which leaves the list passes in
    // which to scroll before it is turned again. Buttons 4 and 5 are X's wheel up and wheel down.
    if ((*passes)++ % 10 == 0) {
      const unsigned wheel = y < l.view.y1 ? 4 : 5;
      button(true, wheel);
      button(false, wheel);
    }
    return false;
  }
  xtest_move_to(observer_, xid(w), x, y);
  button(true);
  button(false);
  return true;
}

bool ProgramFixture::list_row_click_by_arrows(const WindowRecord* w, const ListGadget& l, int32_t row, int* passes) {
  const int32_t top = l.view.y1 + row * l.row_height - l.top_offset - int32_t(l.top_row) * l.row_height;
  // The whole row must be in view, not just its middle: a row of 20 starting at 185 in a view that
  // ends at 200 is still scrolled, though list_row_click() would take it at 195.
  if (top < l.view.y1 || top + l.row_height > l.view.y2) {
    const GadgetRecord& bar = l.vscroll.gadget;
    // An inactive bar gets no click; the step stays where it is and asks again on the next pass.
    if (!(bar.flags & GADGET_ACTIVE)) return false;
    if ((*passes)++ % 10 == 0) {
      const Rect& r = bar.box.rect;
      // Takes the arrows as squares as wide as the bar, at its two ends: on a bar 16 wide the
      // click goes 8 pixels in from the end.
      const int32_t arrow = (r.x2 - r.x1) / 2;
      xtest_move_to(observer_, xid(w), (r.x1 + r.x2) / 2, top < l.view.y1 ? r.y1 + arrow : r.y2 - arrow);
      button(true);
      button(false);
    }
    return false;
  }
  xtest_move_to(observer_, xid(w), (l.view.x1 + l.view.x2) / 2, top + l.row_height / 2);
  button(true);
  button(false);
  return true;
}

XTestDriver::Step ProgramFixture::list_row_reaching_by_arrows(const WindowRecord* w, const ListGadget& l, int32_t row) {
  return {[this, w, &l, row, passes = 0, start = int64_t(-1)]() mutable {
            // The row that is current on the first pass is the one that must stay. -1 means not
            // taken yet; 64 bits keep it apart from each value a 32-bit row can have.
            if (start < 0) start = l.current_row;
            if (l.current_row != uint32_t(start)) {
              ADD_FAILURE() << "the current row moved from " << start << " to " << l.current_row
                            << " while the scroll bar's arrow was clicked";
              // The new row becomes the reference, so one move is reported once and not again on
              // each later pass.
              start = l.current_row;
            }
            return list_row_click_by_arrows(w, l, row, &passes);
          }, 5};
}

// The steps keep the name's pointer, not a copy, so the text must live until the script has run.
std::vector<XTestDriver::Step> ProgramFixture::movie_choosing(const char* name) {
  MoviesDialog* d = &main_window()->movies;
  std::vector<Step> steps = movies_dialog_opening();
  // The movie's row, scrolled into the list's view, clicked.
  steps.push_back({[this, d, name, passes = 0]() mutable {
    // The list is walked anew on each pass, and the node's place in it is taken as its row in the
    // dialog. A name that isn't there fails the case and ends the step, instead of scrolling for a
    // row that can't come.
    NameNode* node = movie_list_head();
    int32_t row = 0;
    while (node && std::strcmp(node->name, name) != 0) node = node->next, ++row;
    if (!node) {
      ADD_FAILURE() << "no movie " << name;
      return true;
    }
    return list_row_click(&d->window, d->list, row, &passes);
  }});
  // The click counts only when the program has made the movie current, since what follows works on
  // the current movie.
  steps.push_back({[name] {
    return current_movie_get() && std::strcmp(current_movie_get()->name, name) == 0;
  }, 10});
  return steps;
}

std::vector<XTestDriver::Step> ProgramFixture::movie_chosen(const char* name) {
  MainWindow* main = main_window();
  std::vector<Step> steps = activate(&main->window);
  for (const Step& s : movie_choosing(name)) steps.push_back(s);
  steps.push_back({[this, main] {
    click_gadget_of(&main->movies.window, main->movies.ok_button.gadget);
    return true;
  }, 10});
  return steps;
}

std::vector<XTestDriver::Step> ProgramFixture::scene_list_on(const char* movie_name) {
  MainWindow* main = main_window();
  std::vector<Step> steps = activate(&main->window);
  for (const Step& s : movie_choosing(movie_name)) steps.push_back(s);
  steps.push_back({[this, main] {
    // Must come after the choosing, because scene_made() registers in the current movie, and
    // before the scene list is opened by the steps below.
    EXPECT_NE(scene_made("kept", {"k1"}), nullptr);
    click_gadget_of(&main->movies.window, main->movies.ok_button.gadget);
    return true;
  }, 10});
  for (const Step& s : scene_list_opening()) steps.push_back(s);
  return steps;
}

// Reads the rows the dialog itself holds, in its order, so a case can compare what is shown with
// what the movie contains.
std::vector<std::string> ProgramFixture::scene_list_rows() {
  std::vector<std::string> names;
  for (const SceneRow* r = main_window()->scene_list.scene_rows; r; r = r->next) names.push_back(r->text);
  return names;
}

// Gives null without a current movie or without at least one x-sheet name.
SceneEntry* ProgramFixture::scene_made(const char* name, const std::vector<std::string>& xsheets,
                                       uint32_t tag, DateStamp created) {
  MovieRecord* m = movie();
  if (!m || xsheets.empty()) return nullptr;
  // The cases of one process share the movie, and the program lists a name once: a scene an
  // earlier case made under this name goes first.
  scene_removed(name);
  return scene_register_in(m, name, xsheets, tag, created);
}

// False when there is no movie, no scene of that name, or the deletion fails. The entry is found
// by name, but deleted by its key and scene id.
bool ProgramFixture::scene_removed(const char* name) {
  MovieRecord* m = movie();
  const SceneEntry* entry = m ? scene_entry_find_by_name(m, name) : nullptr;
  if (!entry) return false;
  const ScenePair pair{entry->key, entry->scene_id};
  return scene_entries_delete(m, &pair, 1) == STATUS_OK;
}

MessageWindow* ProgramFixture::message_of(uint32_t text_id) { return open_message(text_id); }

std::vector<XTestDriver::Step> ProgramFixture::message_answer(uint32_t text_id, int index) {
  // Waits until the X window is viewable, since X refuses the input focus to a window that isn't.
  return {{[this, text_id] {
             MessageWindow* m = message_of(text_id);
             return m && m->built && (m->window.flags & WINDOW_OPEN) && viewable(xid(&m->window));
           }},
          {[this, text_id, index] {
             // Looked up again, as the window may have gone since the step before. With no button
             // of that index the step isn't done and goes on asking.
             MessageWindow* m = message_of(text_id);
             if (!m || m->button_count <= index) return false;
             xtest_focus(observer_, xid(&m->window));
             click_gadget(xid(&m->window), m->buttons[index].gadget);
             return true;
           }, 10}};
}

std::vector<XTestDriver::Step> ProgramFixture::message_keyed(uint32_t text_id, KeySym keysym) {
  return {{[this, text_id] {
             MessageWindow* m = message_of(text_id);
             if (!m || !m->built || !(m->window.flags & WINDOW_OPEN) || !viewable(xid(&m->window))) return false;
             xtest_focus(observer_, xid(&m->window));
             return true;
           }, 10},
          {[text_id] {
             MessageWindow* m = message_of(text_id);
             return m && (m->window.flags & WINDOW_ACTIVE) != 0;
           }, 5},
          {[this, keysym] {
             key(keysym);
             return true;
           }}};
}

// Window and field are given as functions, called only when the step runs: the script may be built
// before the window exists. The text is copied into the step.
std::vector<XTestDriver::Step> ProgramFixture::field_typing(std::function<WindowRecord*()> window,
                                                            std::function<InputGadget*()> field,
                                                            const std::string& text, bool with_return) {
  return {{[this, window, field] {
             // Clicks 4 pixels inside the right edge, at half height, to give the field the input.
             const Rect& r = field()->gadget.box.rect;
             xtest_move_to(observer_, xid(window()), r.x2 - 4, (r.y1 + r.y2) / 2);
             button(true);
             button(false);
             return true;
           }, 10},
          {[this, text, with_return] {
             // Empties the field from its end. 300 deletions are enough for a text of up to 300
             // characters; the start of a longer one would stay in front of the new text.
             key(XK_End);
             for (int i = 0; i < 300; ++i) key(XK_BackSpace);
             type(text);
             if (with_return) key(XK_Return);
             return true;
           }, 10}};
}

std::vector<XTestDriver::Step> ProgramFixture::selector_field_typing(
    std::function<SelectorWindowRecord*()> selector, InputGadget SelectorWindowRecord::*field,
    const std::string& text) {
  return field_typing([selector] { return &selector()->window; }, [selector, field] { return &(selector()->*field); },
                      text);
}

// The selector function must look the window up on each call and give null once it has closed,
// because that null is what the last step waits for.
std::vector<XTestDriver::Step> ProgramFixture::selector_confirming(std::function<SelectorWindowRecord*()> selector,
                                                                   const std::string& folder,
                                                                   const std::string& name) {
  std::vector<Step> steps = {{[this, selector] {
                                xtest_focus(observer_, xid(&selector()->window));
                                return true;
                              }},
                             {[selector] { return (selector()->window.flags & WINDOW_ACTIVE) != 0; }, 10}};
  for (const Step& s : selector_field_typing(selector, &SelectorWindowRecord::path_input, folder)) steps.push_back(s);
  for (const Step& s : selector_field_typing(selector, &SelectorWindowRecord::name_input, name)) steps.push_back(s);
  steps.push_back({[this, selector] {
                     // The selector may already have gone by now; then there is nothing to click
                     // and the next step passes.
                     if (selector()) click_gadget_of(&selector()->window, selector()->confirm.gadget);
                     return true;
                   }, 10});
  steps.push_back({[selector] { return selector() == nullptr; }, 10});
  return steps;
}

std::vector<XTestDriver::Step> ProgramFixture::scene_list_opening() {
  MainWindow* main = main_window();
  SceneListDialog* d = &main->scene_list;
  std::vector<Step> steps = activate(&main->window);
  steps.push_back({[this] {
    click_main_button(1);
    return true;
  }});
  steps.push_back({[d] { return (d->window.flags & WINDOW_OPEN) && d->built; }, 20});
  for (const Step& s : activate(&d->window)) steps.push_back(s);
  return steps;
}

std::vector<XTestDriver::Step> ProgramFixture::preferences_opening() {
  // The window's record exists only while the preferences are open, so the pointer is read anew on
  // each use.
  const auto prefs = [] { return main_window()->preferences.record.window; };
  std::vector<Step> steps = activate(&main_window()->window);
  steps.push_back({[this, prefs] {
    // An open preferences window is used as it is, without a further click on the button.
    if (!prefs()) click_main_button(4);  // "About"
    return true;
  }});
  steps.push_back({[prefs] { return prefs() && prefs()->built && (prefs()->window.flags & WINDOW_OPEN); }, 5});
  steps.push_back({[this, prefs] {
    focus_anew(prefs()->window.platform.x_window);
    return true;
  }});
  steps.push_back({[prefs] { return (prefs()->window.flags & WINDOW_ACTIVE) != 0; }, 20});
  return steps;
}

std::vector<XTestDriver::Step> ProgramFixture::preferences_closing() {
  const auto prefs = [] { return main_window()->preferences.record.window; };
  return {{[this, prefs] {
            click_gadget_of(&prefs()->window, prefs()->close_button.gadget);
            return true;
          }},
          {[prefs] { return prefs() == nullptr; }, 5}};
}

// Looks at the direct children of the root window only, which is where top-level windows are when
// no window manager puts them into frames.
std::vector<Window> ProgramFixture::windows_of_process(long pid) {
  std::vector<Window> out;
  // True asks for the atom only if it exists. If no client has ever made it, no window can carry
  // the property and the answer is empty.
  Atom pid_atom = XInternAtom(observer_, "_NET_WM_PID", True);
  if (!pid_atom) return out;
  Window root = DefaultRootWindow(observer_), parent, *children = nullptr;
  unsigned count = 0;
  // Errors of earlier requests are brought in before the handler is changed, so they still reach
  // the handler that was set for them.
  XSync(observer_, False);
  XErrorHandler previous = XSetErrorHandler(ignore_x_error);
  if (XQueryTree(observer_, root, &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count; ++i) {
      Atom type;
      int format;
      unsigned long items, after;
      unsigned char* data = nullptr;
      // Xlib hands out items of format 32 as longs, also where a long has 64 bits, hence the
      // comparison through a long pointer. For a window that has vanished the call fails and data
      // stays null.
      if (XGetWindowProperty(observer_, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type,
                             &format, &items, &after, &data) == Success &&
          data && items == 1 && format == 32 && *reinterpret_cast<long*>(data) == pid)
        out.push_back(children[i]);
      if (data) XFree(data);
    }
  }
  if (children) XFree(children);
  // Requests are answered before the old handler returns, or a late error from the loop above
  // would end the test program.
  XSync(observer_, False);
  XSetErrorHandler(previous);
  return out;
}
