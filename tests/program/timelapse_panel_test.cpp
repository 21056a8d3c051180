// The time-lapse panel of the picture window's Record panel in the program as it is assembled,
// capturing from the capture layer's test device: "Capture" starts a countdown whose end
// captures into the current item and then goes on in the Next mode, each capture a new item;
// a Python client's trigger streams sent to the panel's socket number the items and capture;
// a socket that cannot be opened is told once; the settings outlive the panel.
#include "tests/program/record_driving.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "compositor/fx_module.h"
#include "foundation/name_collation.h"
#include "gui/window_list.h"
#include "tests/support/source_paths.h"
#include "windows/level/timelapse_panel.h"
#include "windows/message/message_window.h"

namespace {

constexpr uint32_t kNoSocketText = 23069;

class TimelapseProgram : public RecordDriving {
 protected:
  // The stored panel settings (delay, option bits, trigger address) are the program's again
  // after each case.
  void SetUp() override {
    RecordDriving::SetUp();
    delay_ = fx_setting_access(0, 4);
    options_ = fx_setting_access(0, 6);
    timelapse_trigger_address(host_, port_, 1);
  }
  // The case's scene goes from the movie again, so the scene list is left as the case found it.
  void TearDown() override {
    RecordDriving::TearDown();
    if (!scene_.empty()) scene_removed(scene_.c_str());
    fx_setting_access(delay_, 5);
    fx_setting_access(options_, 7);
    timelapse_trigger_address(host_, port_, 0);
  }

  // The steps that open the Record panel of a new scene and its time-lapse panel with the
  // Record panel's "Timelapse" button, until the panel is built and active.
  std::vector<Step> panel_opening(const char* scene) {
    scene_ = scene;
    std::vector<Step> steps = record_opening(scene, &w_, &l_, &p_);
    // The running picture shows the device's frames, which the captures take.
    steps.push_back({[this] {
      click_gadget_of(&l_->window, p_->record.running.gadget);
      return true;
    }, 5});
    steps.push_back({[this] { return live_words() >= 6; }, 20});
    steps.push_back({[this] {
      click_gadget_of(&l_->window, p_->record.timelapse.gadget);
      return true;
    }, 5});
    steps.push_back({[this] {
      t_ = timelapse_panel_of(l_);
      return t_ && t_->built && (t_->window.flags & WINDOW_OPEN);
    }, 5});
    for (const Step& s : activate_panel()) steps.push_back(s);
    return steps;
  }
  std::vector<Step> activate_panel() {
    return {{[this] {
              xtest_focus(observer_, xid(&t_->window));
              return true;
            }},
            {[this] { return (t_->window.flags & WINDOW_ACTIVE) != 0; }, 5}};
  }
  // A step that waits until the state holds, for at most a minute of the clock from the pass that
  // first asks: the countdown and the interval run by the clock, and a loop pass takes as long as
  // the machine makes it, so a count of passes is no measure of them.
  static Step by_clock(std::function<bool()> state) {
    return {[state = std::move(state), until = std::chrono::steady_clock::time_point{}]() mutable {
      const auto now = std::chrono::steady_clock::now();
      if (until == std::chrono::steady_clock::time_point{}) until = now + std::chrono::minutes(1);
      return state() || now > until;
    }};
  }
  Step click(ButtonGadget TimelapsePanel::*button) {
    return {[this, button] {
              click_gadget_of(&t_->window, (t_->*button).gadget);
              return true;
            }, 5};
  }
  // The distinct words of the canvas, up to six: the test pattern's bars once frames arrive.
  size_t live_words() const {
    const uint32_t* c = p_->state.canvas_map.buffer;
    const int64_t n = int64_t(p_->state.canvas_width) * p_->state.canvas_height;
    std::set<uint32_t> words;
    for (int64_t i = 0; c && i < n && words.size() < 6; ++i)
      if (words.empty() || c[i] != c[i - 1]) words.insert(c[i]);
    return words.size();
  }
  // The items of the level window's strip.
  int items() const {
    int n = 0;
    for (const NameNode* e = l_ ? l_->strip_head : nullptr; e; e = e->next) ++n;
    return n;
  }
  // The names of the strip's items, for the failure messages.
  std::string strip_names() const {
    std::string all;
    for (const NameNode* e = l_ ? l_->strip_head : nullptr; e; e = e->next) all += std::string(e->name ? e->name : "") + " ";
    return all;
  }
  bool strip_holds(const std::string& name) const {
    for (const NameNode* e = l_ ? l_->strip_head : nullptr; e; e = e->next)
      if (e->name && name == e->name) return true;
    return false;
  }
  int listening_port() const {
    sockaddr_in a{};
    socklen_t n = sizeof a;
    getsockname(t_->trigger.link.listening_socket, reinterpret_cast<sockaddr*>(&a), &n);
    return ntohs(a.sin_port);
  }
  void send_stream(const std::string& stream) {
    const std::string command = "python3 '" + source_path("tests/windows/level/trigger_client.py") + "' " +
                                std::to_string(listening_port()) + " '" + stream + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << stream;
  }
  void stored_address(const char* host, const char* port) {
    char h[kTriggerTextMax], p[kTriggerTextMax];
    std::snprintf(h, sizeof h, "%s", host);
    std::snprintf(p, sizeof p, "%s", port);
    timelapse_trigger_address(h, p, 0);
  }

  XsheetWindow* w_ = nullptr;
  LevelWindow* l_ = nullptr;
  PictureWindow* p_ = nullptr;
  TimelapsePanel* t_ = nullptr;
  std::string scene_;
  uint32_t delay_ = 0, options_ = 0;
  char host_[kTriggerTextMax] = {}, port_[kTriggerTextMax] = {};
};

// A delay of one second: "Capture" counts down, then captures into the current item, lights
// "Next" and captures into a new item at each further end; "Stop" ends the recording.
TEST_F(TimelapseProgram, CaptureStartsACountdownWhoseEndCapturesThenTheNextModeFollows) {
  fx_setting_access(1, 5);
  fx_setting_access(0, 7);
  std::vector<Step> steps = panel_opening("lapse");
  int before = 0;
  std::string first_name;
  steps.push_back({[&] {
    EXPECT_STREQ(t_->status_text, "Stopped");
    before = items();
    first_name = l_->item_name;
    return true;
  }});
  ASSERT_TRUE(run_steps(steps, 40000));
  // The recording, waited for by the clock; a state never reached fails the checks after it.
  std::vector<Step> recording;
  recording.push_back(click(&TimelapsePanel::capture_button));
  recording.push_back(by_clock([&] { return (t_->tl_flags & kTimelapseCaptureMode) != 0; }));
  recording.push_back({[&] {
    EXPECT_TRUE(t_->capture_button.button_flags & BUTTON_ON);
    EXPECT_EQ(items(), before) << "nothing before the countdown ends";
    return true;
  }});
  recording.push_back(by_clock([&] { return (t_->tl_flags & kTimelapseNextMode) != 0; }));
  recording.push_back({[&] {
    EXPECT_EQ(items(), before + 1) << "the first capture fills the current item";
    EXPECT_TRUE(t_->next_button.button_flags & BUTTON_ON);
    EXPECT_FALSE(t_->capture_button.button_flags & BUTTON_ON);
    return true;
  }});
  recording.push_back(by_clock([&] { return items() >= before + 2; }));
  recording.push_back({[&] {
    EXPECT_NE(l_->item_name, first_name) << "the next capture makes the next item";
    return true;
  }});
  recording.push_back(click(&TimelapsePanel::stop_button));
  recording.push_back(by_clock([&] { return !(t_->tl_flags & kTimelapseRunning); }));
  EXPECT_TRUE(run_steps(recording, std::numeric_limits<int>::max()));
  ASSERT_NE(t_, nullptr);
  EXPECT_STREQ(t_->status_text, "Stopped");
  EXPECT_FALSE(t_->next_button.button_flags & BUTTON_ON);
  EXPECT_EQ(t_->countdown_timer.link, nullptr);
  EXPECT_TRUE(run_steps(closing_unsaved(&w_)));
}

// With the trigger server on, "Capture" waits for a client; each stream's number names the next
// item and its '+' or ']' captures.
TEST_F(TimelapseProgram, TriggerStreamsFromAPythonClientRenumberAndCapture) {
  fx_setting_access(0, 5);
  fx_setting_access(kTimelapseTriggerServer, 7);
  stored_address("127.0.0.1", "0");
  struct Case {
    const char* stream;
    const char* name;  // the item its capture writes
  };
  // The number a trigger sends names the current item; the first capture of a recording fills
  // it, and each later one is a "Next", which writes the item one number on.
  const Case cases[] = {
      {"[12+", "a12"},              // the first capture: into the item the number names
      {"13+", "a14"},               // a new client begins a number of its own
      {"[010+", "a9"},              // a leading 0 reads octal
      {"[12345678901234+", "a10"},  // past 32 bits: the number is ignored
      {"[0+", "a11"},               // no number above 0: only the capture
  };
  std::vector<Step> steps = panel_opening("trigger");
  steps.push_back({[&] {
    EXPECT_TRUE(t_->tl_flags & kTimelapseLinkOpen) << "the server opens with the panel";
    return true;
  }});
  steps.push_back(click(&TimelapsePanel::capture_button));
  steps.push_back({[&] { return (t_->tl_flags & kTimelapseWaiting) != 0; }});
  steps.push_back({[&] {
    EXPECT_STREQ(t_->status_text, "Waiting");
    return true;
  }});
  int count = 0;
  for (const Case& c : cases) {
    steps.push_back({[&, c] {
      count = items();
      send_stream(c.stream);
      return true;
    }});
    steps.push_back({[&] { return items() == count + 1 && (t_->tl_flags & kTimelapseWaiting); }});
    steps.push_back({[&, c] {
      EXPECT_TRUE(strip_holds(c.name)) << c.stream << ": " << strip_names();
      return true;
    }});
  }
  EXPECT_TRUE(run_steps(steps, 40000)) << "the item " << (l_ ? l_->item_name : "") << ", " << items()
                                        << " items, flags " << (t_ ? int(t_->tl_flags) : -1);
  EXPECT_TRUE(run_steps({click(&TimelapsePanel::stop_button)}));
  EXPECT_TRUE(run_steps(closing_unsaved(&w_)));
}

// A trigger server that cannot listen: the opening says nothing and switches the trigger off;
// starting with it switched on again tells the user once while the message is open.
TEST_F(TimelapseProgram, ASocketThatCannotBeOpenedIsToldOnceAndTheTriggerGoesOff) {
  fx_setting_access(0, 5);
  fx_setting_access(kTimelapseTriggerServer, 7);
  stored_address("192.0.2.7", "5451");
  std::vector<Step> steps = panel_opening("nosocket");
  steps.push_back({[&] {
    EXPECT_FALSE(t_->tl_flags & kTimelapseTriggerServer);
    EXPECT_EQ(t_->trigger_value.choice, 0u);
    EXPECT_EQ(message_of(kNoSocketText), nullptr) << "the opening tells nothing";
    return true;
  }});
  for (int i = 0; i < 2; ++i) {
    for (const Step& s : activate_panel()) steps.push_back(s);
    steps.push_back({[&] {
      click_gadget_of(&t_->window, t_->trigger_box.gadget);
      return true;
    }, 5});
    steps.push_back({[&] { return t_->trigger_value.choice != 0; }});
    steps.push_back(click(&TimelapsePanel::capture_button));
    steps.push_back({[&] { return message_of(kNoSocketText) != nullptr; }});
    steps.push_back({[&] {
      EXPECT_FALSE(t_->tl_flags & (kTimelapseTriggerServer | kTimelapseRunning));
      return true;
    }});
  }
  EXPECT_TRUE(run_steps(steps, 40000));
  int told = 0;
  for (uint32_t kind = 1; kind <= 2; ++kind)
    for (WindowRecord* m = window_list_head(kind); m; m = m->next)
      if (m->handler == message_window_handler &&
          reinterpret_cast<MessageWindow*>(m)->request.text_id == kNoSocketText)
        ++told;
  EXPECT_EQ(told, 1) << "one notice while it is open";
  ASSERT_NE(t_, nullptr);
  EXPECT_STREQ(t_->status_text, "Stopped");
  EXPECT_TRUE(run_steps(message_answer(kNoSocketText, 0)));
  EXPECT_TRUE(run_steps(closing(&w_))) << "nothing was captured: no question";
}

// A port number of five digits, the most a port has, typed into the "Port:" field: the field
// shows it whole with the caret after it, nothing scrolled out of sight.
TEST_F(TimelapseProgram, TheFieldShowsAFiveDigitPortWhole) {
  fx_setting_access(0, 5);
  fx_setting_access(kTimelapseTriggerServer, 7);
  stored_address("127.0.0.1", "0");
  std::vector<Step> steps = panel_opening("port");
  for (const Step& s : field_typing([this] { return &t_->window; }, [this] { return &t_->port_input; }, "65535", false))
    steps.push_back(s);
  steps.push_back({[&] { return std::strcmp(t_->trigger.port, "65535") == 0; }, 5});
  EXPECT_TRUE(run_steps(steps, 40000));
  ASSERT_NE(t_, nullptr);
  const InputGadget& in = t_->port_input;
  int32_t text = 0;
  for (const InputSegment& seg : in.segments) text += seg.width;
  const int32_t room = in.gadget.box.rect.x2 - in.gadget.box.rect.x1 - 2 * in.hmargin - in.arrow_width;
  EXPECT_GT(text, 0);
  EXPECT_EQ(in.scroll, 0) << "the text is " << text << " px wide in a room of " << room;
  EXPECT_LE(text + in.cursor_width, room);
  EXPECT_TRUE(run_steps(closing(&w_)));
}

// The panel's settings outlive it: a stored delay beyond 120 seconds is held to 120 and only
// the settings' bits are taken; a delay typed into the panel is stored when it closes and shown
// again when it opens anew.
TEST_F(TimelapseProgram, TheSettingsOutliveThePanelAndAStoredDelayIsHeldTo120) {
  fx_setting_access(200, 5);
  fx_setting_access(kTimelapseSingleRun | kTimelapseRenumber | 0x40, 7);
  std::vector<Step> steps = panel_opening("settings");
  steps.push_back({[&] {
    EXPECT_EQ(t_->delay, 120);
    EXPECT_EQ(t_->slider_value.position, 120u);
    EXPECT_EQ(t_->tl_flags, kTimelapseSingleRun | kTimelapseRenumber) << "settings bits only";
    EXPECT_EQ(t_->single_value.choice, 1u);
    EXPECT_TRUE(t_->host_input.gadget.flags & GADGET_INACTIVE_LOOK) << "trigger fields off";
    return true;
  }});
  for (const Step& s : field_typing([this] { return &t_->window; }, [this] { return &t_->delay_input; }, "7"))
    steps.push_back(s);
  steps.push_back({[&] { return t_->delay == 7; }});
  steps.push_back(click(&TimelapsePanel::close_button));
  steps.push_back({[&] { return !(t_->window.flags & WINDOW_OPEN); }});
  steps.push_back({[&] {
    EXPECT_EQ(fx_setting_access(0, 4), 7u) << "stored as the panel closed";
    click_gadget_of(&l_->window, p_->record.timelapse.gadget);
    return true;
  }, 5});
  steps.push_back({[&] { return t_->built && (t_->window.flags & WINDOW_OPEN); }});
  EXPECT_TRUE(run_steps(steps, 40000));
  ASSERT_NE(t_, nullptr);
  EXPECT_EQ(t_->delay, 7);
  EXPECT_EQ(t_->slider_value.position, 7u);
  EXPECT_EQ(t_->tl_flags, kTimelapseSingleRun | kTimelapseRenumber);
  EXPECT_TRUE(run_steps(closing(&w_)));
}

}  // namespace
