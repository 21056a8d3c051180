// The window map for observers, written by the engine's real loop while TAMLO_UI_MAP names a
// file: a window with a label, buttons, a ticked box, a password field and a list is listed with
// its texts and rects; an open choice menu lists its entries where a click finds them; an
// observer's ping shows in the next map, and a hold of input until it ends; a password never reaches the file; without the variable
// nothing is written.
#include "tests/gui/widget_test_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "gui/button.h"
#include "gui/check_box.h"
#include "gui/input_task.h"
#include "gui/label.h"
#include "gui/list_view.h"
#include "gui/text_input.h"

namespace {

const char* const kMapChoices[] = {"Pick", "Alpha", "Beta", nullptr};
const char* const kMapRows[] = {"one", "two", "three", nullptr};

class UiMap : public WidgetFixture {
 protected:
  // Gadgets and the values they point to live together on the heap, so their addresses hold from
  // set-up until the fixture is destroyed.
  struct Parts {
    LabelGadget label{};
    GadgetValue label_value{1, 0, VALUE_TEXT_RAW, "Hello \"map\""};
    ButtonGadget push{};
    GadgetValue push_value{2, 0, VALUE_TEXT_RAW, "Press me"};
    ButtonGadget choice{};
    GadgetValue choice_value{3, 1, VALUE_ARRAY_RAW, kMapChoices};
    CheckBoxGadget box{};
    GadgetValue box_value{4, 1, VALUE_TEXT_RAW, "Tick"};
    InputGadget secret{};
    char buffer[32] = "hunter2";
    // The text pointer is filled in during set-up with the buffer above, whose size of 32 is given
    // here.
    TextValue secret_value{5, 0, nullptr, 32, 30};
    ListGadget list{};
    GadgetValue list_value{6, 0, VALUE_ARRAY_RAW, kMapRows};
  };

  // Each gadget is initialised, then placed, then updated. Placing comes after initialising
  // because the input field's height is taken from the min_height found there, and updating needs
  // the final rect.
  void SetUp() override {
    WidgetFixture::SetUp();
    // The process id keeps test processes running side by side from sharing a map file.
    path_ = std::string(std::getenv("TAMLO_TEST_OUTPUT") ? std::getenv("TAMLO_TEST_OUTPUT")
                                                          : "/tmp") +
            "/ui_map_test_" + std::to_string(getpid()) + ".map";
    // A file left by an earlier process with the same id would spoil the check that nothing is
    // written.
    unlink(path_.c_str());
    window_ = open_window("Map test", 30, 40, 420, 300);
    window_->window.title = "Map test";
    p_ = std::make_unique<Parts>();
    Parts& p = *p_;
    WindowRecord* w = &window_->window;
    label_init(&p.label, &p.label_value, w);
    place(&p.label.gadget, window_, {10, 10, 200, 30});
    button_init(&p.push, &p.push_value, w);
    place(&p.push.gadget, window_, {10, 40, 110, 64});
    button_choice_init(&p.choice, &p.choice_value, w);
    place(&p.choice.gadget, window_, {120, 40, 220, 64});
    control_init(&p.box, &p.box_value, w);
    place(&p.box.gadget, window_, {10, 74, 150, 96});
    // The buffer has to be attached before input_init is handed the value.
    p.secret_value.text = p.buffer;
    input_init(&p.secret, &p.secret_value, w);
    p.secret.input_flags |= INPUT_PASSWORD;
    place(&p.secret.gadget, window_, {10, 106, 200, 106 + p.secret.gadget.box.min_height});
    list_init(&p.list, &p.list_value, w);
    place(&p.list.gadget, window_, {230, 10, 400, 200});
    label_update(&p.label);
    button_update(&p.push);
    button_update(&p.choice);
    control_update(&p.box);
    input_update(&p.secret);
    list_update(&p.list);
    setenv("TAMLO_UI_MAP", path_.c_str(), 1);
  }

  // The variable goes first, so no later map names these gadgets. The input and the list are
  // released while their window still exists, and the file is removed last.
  void TearDown() override {
    unsetenv("TAMLO_UI_MAP");
    input_release(&p_->secret);
    list_release(&p_->list);
    WidgetFixture::TearDown();
    unlink(path_.c_str());
  }

  // The file is read anew at each call, so steps can poll it. A missing file reads as an empty
  // text.
  std::string map_text() const {
    std::ifstream in(path_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  bool map_has(const std::string& line) const {
    return map_text().find(line) != std::string::npos;
  }

  // The engine's X id of the window as the map writes it.
  std::string window_id() const {
    char id[24];
    std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(xid(window_)));
    return id;
  }

  // The ping comes over the observer's connection, as from another program. With an event mask of
  // 0 the server delivers it to the client that created the window, and the flush sends it at once
  // instead of leaving it in the output buffer.
  void ping(long number) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = xid(window_);
    event.xclient.message_type = XInternAtom(observer_, "TAMLO_UI_PING", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = number;
    XSendEvent(observer_, xid(window_), False, 0, &event);
    XFlush(observer_);
  }

  std::string path_;
  TestWindow* window_ = nullptr;
  std::unique_ptr<Parts> p_;
};

TEST_F(UiMap, ListsTheWindowItsGadgetsAndTheListRows) {
  const std::string id = window_id();
  std::vector<Step> steps = activate(window_);
  // The loop writes a last map, without windows, as it ends: the text is kept while it runs.
  std::string text;
  // This step answers false until a map with the button's text has been written, and each attempt
  // replaces the kept text.
  steps.push_back({[this, &text] {
    text = map_text();
    return text.find("\"Press me\"") != std::string::npos;
  }});
  ASSERT_TRUE(run_steps(steps)) << text;
  // Searching backwards from position 0 can match only at the start, so this checks that the map
  // begins with these lines.
  EXPECT_EQ(text.rfind("tamlo-ui-map 1\npid " + std::to_string(getpid()) + "\nidle ", 0), 0u)
      << text;
  EXPECT_NE(text.find("window " + id + " 30 40 420 300 \"Map test\" active"), std::string::npos)
      << text;
  // Quotes inside a text are written with a backslash, so the closing quote can be told apart.
  EXPECT_NE(text.find("gadget label 10 10 200 30 \"Hello \\\"map\\\"\""), std::string::npos)
      << text;
  EXPECT_NE(text.find("gadget button 10 40 110 64 \"Press me\""), std::string::npos) << text;
  // The choice stands at 1, yet the button is listed with its caption "Pick", the first text of
  // the array.
  EXPECT_NE(text.find("gadget button 120 40 220 64 \"Pick\" menu"), std::string::npos) << text;
  EXPECT_NE(text.find("gadget check 10 74 150 96 \"Tick\" on"), std::string::npos) << text;
  // One sign stands for each of the password's seven letters, so the map gives its length but not
  // its text.
  EXPECT_NE(text.find("\"#######\" password"), std::string::npos) << text;
  EXPECT_EQ(text.find("hunter2"), std::string::npos) << "the password reached the map";
  EXPECT_NE(text.find("rows=3 current=0\nrow "), std::string::npos) << text;
  for (const char* row : {"\"one\" current", "\"two\"", "\"three\""})
    EXPECT_NE(text.find(row), std::string::npos) << row << " in " << text;
}

TEST_F(UiMap, AnOpenMenuListsItsEntriesWhereTheyAreDrawn) {
  std::vector<Step> steps = activate(window_);
  // The menu opens when the held pointer is pulled down out of the button.
  steps.push_back({[this] {
    int x, y;
    hit_centre(p_->choice.gadget, &x, &y);
    move_to(window_, x, y);
    button(true);
    return true;
  }, 10});
  steps.push_back({[this] {
    // Four pixels below the button's bottom edge, with the pointer button still held.
    move_to(window_, (p_->choice.gadget.box.rect.x1 + p_->choice.gadget.box.rect.x2) / 2,
            p_->choice.gadget.box.rect.y2 + 4);
    return true;
  }});
  std::string entry;
  steps.push_back({[this, &entry] {
    // The popup flag can be set before the next map is written, so both are awaited. The pointer
    // button is released only after the entry has been read, while the menu is still open.
    if (!(p_->choice.button_flags & BUTTON_POPUP_OPEN) || !map_has("\nentry ")) return false;
    const std::string text = map_text();
    size_t at = text.find("\nentry ");
    // The match begins with a line break; the piece is cut from the character after it up to the
    // next break.
    entry = text.substr(at + 1, text.find('\n', at + 1) - at - 1);
    button(false);
    return true;
  }, 10});
  ASSERT_TRUE(run_steps(steps)) << map_text();
  int x1, y1, x2, y2;
  ASSERT_EQ(std::sscanf(entry.c_str(), "entry %d %d %d %d", &x1, &y1, &x2, &y2), 4) << entry;
  int cx, cy;
  // Entry 0 of the popup is "Alpha", since the caption is not listed. Its centre must lie in the
  // rect the map gives, with the right and bottom edges exclusive.
  popup_entry_centre(p_->choice, 0, &cx, &cy);
  EXPECT_TRUE(cx >= x1 && cx < x2 && cy >= y1 && cy < y2) << entry;
  EXPECT_NE(entry.find("\"Alpha\""), std::string::npos) << entry;
}

TEST_F(UiMap, APingShowsInTheNextMap) {
  std::vector<Step> steps = activate(window_);
  steps.push_back({[this] {
    ping(7);
    return true;
  }});
  steps.push_back({[this] { return map_has("\nping 7\n"); }});
  EXPECT_TRUE(run_steps(steps));
  // The map written as the loop ends has to carry the ping number too.
  EXPECT_NE(map_text().find("\nping 7\n"), std::string::npos) << "the last map lost the ping";
}

// An observer that clicks on after a save waits for the hold of its steps to end.
TEST_F(UiMap, AHoldOfInputShowsUntilItEnds) {
  std::vector<Step> steps = activate(window_);
  steps.push_back({[this] {
    // Hold and ping are made in one step, so a map that shows ping 8 also has to show the hold
    // right after it.
    input_hold(nullptr);
    ping(8);
    return true;
  }});
  steps.push_back({[this] { return map_has("\nping 8\nheld\n"); }});
  steps.push_back({[this] {
    // The hold ends before ping 9 is sent. Waiting for that number makes sure the map checked
    // below was written after the end.
    input_hold_end();
    ping(9);
    return true;
  }});
  steps.push_back({[this] { return map_has("\nping 9\n"); }});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(map_text().find("\nheld\n"), std::string::npos) << "the hold shows after its end";
}

TEST_F(UiMap, NothingIsWrittenWithoutTheVariable) {
  // Set-up has set the variable, so it is taken away before the loop first runs.
  unsetenv("TAMLO_UI_MAP");
  std::vector<Step> steps = activate(window_);
  steps.push_back({[this] {
    // The ping gives the loop the same cause for a map as in the tests above.
    ping(3);
    return true;
  }, 50});
  ASSERT_TRUE(run_steps(steps));
  struct stat info;
  // A failing stat means the file does not exist; set-up removed any older one.
  EXPECT_NE(stat(path_.c_str(), &info), 0) << "a map was written without TAMLO_UI_MAP";
}

}  // namespace
