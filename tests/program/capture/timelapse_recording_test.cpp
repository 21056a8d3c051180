// Time-lapse recording in the program as it is assembled, with the capture layer's test device
// as the frame grabber: the x-sheet window's Record opens the picture window, its "Timelapse"
// opens the panel, and a trigger client on a real TCP connection starts the captures. The test
// program asks for the test device before the program starts.
#include "tests/program/xsheet_table_driving.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "capture/card_test_device.h"
#include "capture/capture_settings_files.h"
#include "gui/message_codes.h"
#include "scene/object_store.h"
#include "windows/selector/file_selector_window.h"
#include "windows/level/level_window.h"
#include "windows/level/timelapse_panel.h"
#include "windows/message/message_window.h"
#include "windows/picture/capture_into_level.h"
#include "windows/picture/picture_window.h"

namespace {

const bool kTestDeviceAsked = [] {
  setenv(kCardTestDeviceVariable, "1", 1);
  return true;
}();

constexpr uint32_t kTextNoSocket = 23069;

// A TCP port of the loopback that nothing listens on now.
int free_port() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
    if (s >= 0) close(s);
    return -1;
  }
  close(s);
  return ntohs(a.sin_port);
}

// A client of the trigger server on the loopback: its socket, or -1 when nothing listens there.
int trigger_client(int port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (s >= 0 && connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return s;
  if (s >= 0) close(s);
  return -1;
}

// The picture items of a scene.
int pictures_of(SceneRecord* scene) {
  int n = 0;
  for (ObjectId id = object_id_first(scene); id < object_id_end(scene); id += kIdSlotStep)
    if (ObjectSlot* slot = object_slot_find(scene, id); slot && object_head(slot)->tag == 'P') ++n;
  return n;
}

class TimelapseRecording : public XsheetTableDriving {
 protected:
  void TearDown() override {
    for (int s : clients_) close(s);
    clients_.clear();
    XsheetTableDriving::TearDown();
  }

  // The steps that open the picture window of the x-sheet's Record and its "Timelapse" panel.
  std::vector<Step> panel_opening(XsheetWindow** w) {
    std::vector<Step> steps = choice_pick(w, kXsRecord, 0);  // Record
    steps.push_back({[this, w] {
                       level_ = (*w)->level_window;
                       picture_ = level_ && (level_->window.flags & WINDOW_OPEN) ? picture_window_of(level_) : nullptr;
                       return picture_ && picture_->record.built;
                     }, 10});
    for (const Step& s : record_button(&RecordPanel::timelapse)) steps.push_back(s);
    steps.push_back({[this] {
                       panel_ = timelapse_panel_of(level_);
                       return panel_ && panel_->built && (panel_->window.flags & WINDOW_OPEN);
                     }, 10});
    return steps;
  }

  // The steps that click a button of the picture window's Record panel.
  std::vector<Step> record_button(ButtonGadget RecordPanel::*button) {
    return {{[this] {
               xtest_focus(observer_, xid(&level_->window));
               return true;
             }},
            {[this] { return (level_->window.flags & WINDOW_ACTIVE) != 0; }, 10},
            {[this, button] {
               click_gadget_of(&level_->window, (picture_->record.*button).gadget);
               return true;
             }, 10}};
  }

  // The steps that click a gadget of the panel, the panel made active first.
  std::vector<Step> panel_click(std::function<const GadgetRecord*(TimelapsePanel*)> gadget) {
    return {{[this] {
               xtest_focus(observer_, xid(&panel_->window));
               return true;
             }},
            {[this] { return (panel_->window.flags & WINDOW_ACTIVE) != 0; }, 10},
            {[this, gadget] {
               click_gadget_of(&panel_->window, *gadget(panel_));
               return true;
             }, 10}};
  }

  std::vector<Step> panel_typing(InputGadget TimelapsePanel::*field, const std::string& text) {
    std::vector<Step> steps = {{[this] {
                                  xtest_focus(observer_, xid(&panel_->window));
                                  return true;
                                }},
                               {[this] { return (panel_->window.flags & WINDOW_ACTIVE) != 0; }, 10}};
    for (const Step& s : field_typing([this] { return &panel_->window; }, [this, field] { return &(panel_->*field); }, text))
      steps.push_back(s);
    return steps;
  }

  // The steps that answer the panel's question about the trigger host with one of its buttons.
  std::vector<Step> host_answer(int index) {
    return {{[this] {
              MessageWindow* m = panel_->host_question ? panel_->host_question->window : nullptr;
              return m && m->built && (m->window.flags & WINDOW_OPEN);
            }},
            {[this, index] {
              MessageWindow* m = panel_->host_question->window;
              xtest_focus(observer_, xid(&m->window));
              click_gadget(xid(&m->window), m->buttons[index].gadget);
              return true;
            }, 10},
            {[this] { return panel_->host_question == nullptr; }, 5}};
  }

  // The step that connects a trigger client and sends it the text.
  Step trigger_sent(int port, const std::string& text) {
    return {[this, port, text] {
      const int s = trigger_client(port);
      EXPECT_GE(s, 0) << "nothing listens on port " << port;
      if (s < 0) return true;
      clients_.push_back(s);
      EXPECT_EQ(send(s, text.data(), text.size(), 0), ssize_t(text.size()));
      return true;
    }};
  }

  // The steps from the x-sheet window to the panel's question: Record, a capture settings file
  // of the window's own values with the trigger on at any address ("0.0.0.0") and the port
  // loaded with "Load values", then "Timelapse"; the panel opens with the file's trigger on and
  // asks before it listens.
  std::vector<Step> file_host_asked(XsheetWindow** w, const std::string& folder, int port) {
    std::vector<Step> steps = choice_pick(w, kXsRecord, 0);
    steps.push_back({[this, w] {
                       level_ = (*w)->level_window;
                       picture_ = level_ && (level_->window.flags & WINDOW_OPEN) ? picture_window_of(level_) : nullptr;
                       return picture_ && picture_->record.built;
                     }, 10});
    // The settings file: the window's own capture values, the trigger on, on any address.
    steps.push_back({[this, folder, port] {
      CaptureSettingsValues v{};
      const int32_t* p = picture_->capture.parameters.values;
      for (int i = 0; i < kCaptureRememberedCount; ++i) v.parameters[i] = uint16_t(p[i]);
      v.transparency = uint8_t(p[kCapTransparency]);
      for (int i = 0; i < 4; ++i) v.field[i] = uint16_t(p[kCapResolution + i]);
      v.flags = kVdefWhitePaper | kVdefColour;
      v.timelapse_options = kTimelapseTriggerServer;
      v.delay = 1;
      std::strcpy(v.host, "0.0.0.0");
      std::snprintf(v.port, sizeof v.port, "%d", port);
      std::vector<uint8_t> bytes(kCaptureSettingsMax);
      bytes.resize(capture_settings_encode(&v, kSectionsChromaTimelapse, bytes.data()));
      std::ofstream(folder + "/remote.vdef", std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
      return true;
    }});
    for (const Step& s : record_button(&RecordPanel::load_values)) steps.push_back(s);
    auto selector = [this] { return selector_window_of(&picture_->record.request); };
    steps.push_back({[selector] { return selector() && selector()->built; }, 10});
    steps.push_back({[this, selector] {
      xtest_focus(observer_, xid(&selector()->window));
      return true;
    }});
    steps.push_back({[selector] { return (selector()->window.flags & WINDOW_ACTIVE) != 0; }, 10});
    for (const Step& s : selector_field_typing(selector, &SelectorWindowRecord::path_input, folder)) steps.push_back(s);
    for (const Step& s : selector_field_typing(selector, &SelectorWindowRecord::name_input, "remote.vdef")) steps.push_back(s);
    steps.push_back({[this, selector] {
      if (selector()) click_gadget_of(&selector()->window, selector()->confirm.gadget);
      return true;
    }, 10});
    steps.push_back({[selector] { return selector() == nullptr; }, 10});
    for (const Step& s : record_button(&RecordPanel::timelapse)) steps.push_back(s);
    steps.push_back({[this] {
      panel_ = timelapse_panel_of(level_);
      return panel_ && panel_->built && (panel_->window.flags & WINDOW_OPEN);
    }, 10});
    // The panel opens with the file's trigger on and asks before it listens.
    steps.push_back({[this] { return panel_->host_question != nullptr; }, 5});
    steps.push_back({[this, port] {
      EXPECT_STREQ(panel_->trigger.host, "0.0.0.0");
      EXPECT_EQ(panel_->trigger.port, std::to_string(port));
      EXPECT_FALSE(panel_->tl_flags & kTimelapseLinkOpen);
      const int s = trigger_client(port);
      EXPECT_LT(s, 0) << "listened before the user agreed";
      if (s >= 0) close(s);
      return true;
    }});
    return steps;
  }

  bool panel_waiting() const {
    return (panel_->tl_flags & kTimelapseWaiting) && panel_->status_text &&
           std::strcmp(panel_->status_text, "Waiting") == 0;
  }

  // The steps of one trigger sent while the panel waits: the wait ends, a capture comes and the
  // panel waits again. *before receives the number of pictures before the trigger.
  std::vector<Step> one_trigger(int port, const std::string& text, int* before) {
    return {{[this, before] {
              *before = pictures_of(level_->scene);
              return true;
            }},
            trigger_sent(port, text),
            {[this] { return !(panel_->tl_flags & kTimelapseWaiting); }, 5},
            {[this, before] { return pictures_of(level_->scene) > *before && panel_waiting(); }, 5}};
  }

  // Once the program is idle: exactly one capture came of the trigger, and the panel waits for
  // the next one with its countdown stopped.
  void one_capture_checked(int before) {
    EXPECT_TRUE(wait_idle());
    ASSERT_NE(panel_, nullptr);
    EXPECT_EQ(pictures_of(level_->scene), before + 1);
    EXPECT_TRUE(panel_waiting());
    EXPECT_EQ(panel_->countdown_timer.link, nullptr) << "the countdown stopped with the wait";
    EXPECT_TRUE(panel_->tl_flags & kTimelapseNextMode);
  }

  LevelWindow* level_ = nullptr;
  PictureWindow* picture_ = nullptr;
  TimelapsePanel* panel_ = nullptr;
  std::vector<int> clients_;
};

// With "Trigger server:" on, a delay of 1 second and "Next", one trigger makes one capture; the
// panel then waits for the next trigger with its countdown stopped.
// Fault: after the first capture the countdown went on, and a capture followed every second
// until "Stop" (the capture of a "Next" returned before the recording was told of it).
TEST_F(TimelapseRecording, OneTriggerMakesOneCaptureAndThePanelWaitsAgain) {
  const int port = free_port();
  ASSERT_GT(port, 0);
  ASSERT_NE(scene_made("lapse", {"main"}), nullptr);
  XsheetWindow* w = nullptr;
  ASSERT_TRUE(run_steps(xsheet_opening("lapse", 0, &w)));
  std::vector<Step> steps = panel_opening(&w);
  for (const Step& s : panel_typing(&TimelapsePanel::delay_input, "1")) steps.push_back(s);
  steps.push_back({[this] { return panel_->delay == 1; }, 5});
  // The port field takes typing once the trigger is on.
  for (const Step& s : panel_click([](TimelapsePanel* p) { return &p->trigger_box.gadget; })) steps.push_back(s);
  steps.push_back({[this] { return (panel_->tl_flags & kTimelapseTriggerServer) != 0; }, 5});
  for (const Step& s : panel_typing(&TimelapsePanel::port_input, std::to_string(port))) steps.push_back(s);
  for (const Step& s : panel_click([](TimelapsePanel* p) { return &p->next_button.gadget; })) steps.push_back(s);
  steps.push_back({[this] { return panel_waiting() && (panel_->tl_flags & kTimelapseLinkOpen); }, 5});
  int before = -1;
  for (const Step& s : one_trigger(port, "[12+", &before)) steps.push_back(s);
  EXPECT_TRUE(run_steps(steps));
  ASSERT_NO_FATAL_FAILURE(one_capture_checked(before));
  EXPECT_NE(level_name_object(level_, "a13"), nullptr) << "the trigger's number, then Next";
  EXPECT_TRUE(run_steps(panel_click([](TimelapsePanel* p) { return &p->stop_button.gadget; })));
  EXPECT_TRUE(run_steps(closing_unsaved(&w)));
}

// A trigger host a capture settings file gives that other stations can reach is listened on
// only once the user agreed in a question naming it: "Cancel" leaves the trigger off without
// the socket failure message; "Continue" binds it, and a client's trigger makes a capture.
// Fault: nothing asked, so such a host was never bound and the panel cleared its trigger box.
TEST_F(TimelapseRecording, AFileHostIsListenedOnOnlyOnceTheUserAgreed) {
  const int port = free_port();
  ASSERT_GT(port, 0);
  ASSERT_NE(scene_made("lapsefile", {"main"}), nullptr);
  const std::string folder = data_root() + "/../vdef";
  mkdir(folder.c_str(), 0775);
  XsheetWindow* w = nullptr;
  ASSERT_TRUE(run_steps(xsheet_opening("lapsefile", 0, &w)));
  std::vector<Step> steps = file_host_asked(&w, folder, port);
  for (const Step& s : host_answer(1)) steps.push_back(s);  // Cancel
  steps.push_back({[this, port] {
    EXPECT_FALSE(panel_->tl_flags & (kTimelapseLinkOpen | kTimelapseTriggerServer));
    EXPECT_EQ(panel_->trigger_value.choice, 0u);
    EXPECT_EQ(message_of(kTextNoSocket), nullptr) << "a refusal is no socket failure";
    const int s = trigger_client(port);
    EXPECT_LT(s, 0);
    if (s >= 0) close(s);
    return true;
  }, 5});
  // The trigger box ticked again and "Next": the same question, answered "Continue".
  for (const Step& s : panel_click([](TimelapsePanel* p) { return &p->trigger_box.gadget; })) steps.push_back(s);
  for (const Step& s : panel_click([](TimelapsePanel* p) { return &p->next_button.gadget; })) steps.push_back(s);
  steps.push_back({[this] { return panel_->host_question != nullptr; }, 5});
  for (const Step& s : host_answer(0)) steps.push_back(s);  // Continue
  steps.push_back({[this] {
    return (panel_->tl_flags & kTimelapseLinkOpen) && (panel_->tl_flags & kTimelapseTriggerServer) &&
           panel_->trigger_value.choice == 1;
  }, 5});
  for (const Step& s : panel_click([](TimelapsePanel* p) { return &p->next_button.gadget; })) steps.push_back(s);
  steps.push_back({[this] { return panel_waiting(); }, 5});
  int before = -1;
  for (const Step& s : one_trigger(port, "[5+", &before)) steps.push_back(s);
  EXPECT_TRUE(run_steps(steps));
  ASSERT_NO_FATAL_FAILURE(one_capture_checked(before));
  EXPECT_EQ(message_of(kTextNoSocket), nullptr);
  EXPECT_TRUE(run_steps(panel_click([](TimelapsePanel* p) { return &p->stop_button.gadget; })));
  EXPECT_TRUE(run_steps(closing_unsaved(&w)));
}

// A host the user types into the panel and hands in with Return is the user's own: after the
// file's host was refused, the same host typed again is listened on without a question.
// Fault: the typed host stayed waiting for an agreement nothing asked for, and the panel cleared
// its trigger box with the socket failure message.
TEST_F(TimelapseRecording, AHostTheUserTypesIsListenedOnWithoutAQuestion) {
  const int port = free_port();
  ASSERT_GT(port, 0);
  ASSERT_NE(scene_made("lapsetyped", {"main"}), nullptr);
  const std::string folder = data_root() + "/../vdef_typed";
  mkdir(folder.c_str(), 0775);
  XsheetWindow* w = nullptr;
  ASSERT_TRUE(run_steps(xsheet_opening("lapsetyped", 0, &w)));
  std::vector<Step> steps = file_host_asked(&w, folder, port);
  for (const Step& s : host_answer(1)) steps.push_back(s);  // Cancel
  // The host field takes typing once the trigger is on.
  for (const Step& s : panel_click([](TimelapsePanel* p) { return &p->trigger_box.gadget; })) steps.push_back(s);
  steps.push_back({[this] { return (panel_->tl_flags & kTimelapseTriggerServer) != 0; }, 5});
  for (const Step& s : panel_typing(&TimelapsePanel::host_input, "0.0.0.0")) steps.push_back(s);
  for (const Step& s : panel_click([](TimelapsePanel* p) { return &p->next_button.gadget; })) steps.push_back(s);
  steps.push_back({[this] { return panel_waiting() || panel_->host_question; }, 5});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_TRUE(wait_idle());
  ASSERT_NE(panel_, nullptr);
  EXPECT_EQ(panel_->host_question, nullptr) << "no question for the user's own host";
  EXPECT_TRUE(panel_waiting());
  EXPECT_TRUE(panel_->tl_flags & kTimelapseLinkOpen);
  EXPECT_EQ(message_of(kTextNoSocket), nullptr);
  const int s = trigger_client(port);
  EXPECT_GE(s, 0) << "the typed host is listened on";
  if (s >= 0) close(s);
  if (panel_->host_question) EXPECT_TRUE(run_steps(host_answer(1)));
  EXPECT_TRUE(run_steps(panel_click([](TimelapsePanel* p) { return &p->stop_button.gadget; })));
  EXPECT_TRUE(run_steps(closing(&w)));  // nothing was captured
}

}  // namespace
