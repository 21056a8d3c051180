// The time-lapse trigger link driven by real socket clients on the loopback address: '[12+'
// renumbers and captures, '[0]' captures into the current picture, a 20-digit number keeps its
// first 13 characters, a dropped connection is reopened with the buffered digits kept, stopping
// closes the link, and a host that came from a file is bound only after the user agreed.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "capture/timelapse_trigger.h"

namespace {

struct TriggerSeen {
  std::vector<int32_t> presses;
  std::vector<int32_t> numbers;
  std::vector<std::string> asked_hosts;
  int open_failures = 0;
};
TriggerSeen g_trigger_seen;

const TimelapseHooks kTriggerHooks = {
    [](TimelapsePanel*, int32_t button) { g_trigger_seen.presses.push_back(button); },
    [](TimelapsePanel*, int32_t number) { g_trigger_seen.numbers.push_back(number); },
    nullptr,
    nullptr,
    nullptr,
    [](TimelapsePanel*) { ++g_trigger_seen.open_failures; },
    [](TimelapsePanel*, const char* host) { g_trigger_seen.asked_hosts.push_back(host); },
};

class TriggerLink : public ::testing::Test {
 protected:
  void SetUp() override {
    g_trigger_seen = TriggerSeen{};
    timelapse_panel_init(&panel_, nullptr, &kTriggerHooks);
    std::snprintf(panel_.port, sizeof panel_.port, "0");  // any free port
    panel_.mode = kTimelapseTriggerServer;
    panel_.delay = 0;
  }
  void TearDown() override {
    timelapse_stop_state(&panel_);
    if (client_ >= 0) close(client_);
  }
  // Starts recording and answers the port the link listens on.
  int start() {
    timelapse_start(&panel_);
    EXPECT_TRUE(panel_.mode & kTimelapseLinkOpen);
    EXPECT_TRUE(panel_.mode & kTimelapseListening);
    sockaddr_in a{};
    socklen_t n = sizeof a;
    getsockname(panel_.link.listening_socket, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
    return port_;
  }
  void connect_client() {
    if (client_ >= 0) close(client_);
    client_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port_));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(client_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  }
  void send_text(const std::string& text) {
    ASSERT_EQ(write(client_, text.data(), text.size()), ssize_t(text.size()));
  }
  // Polls as the idle loop does until the number of presses reaches n (or two seconds pass).
  void poll_until_presses(size_t n) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (g_trigger_seen.presses.size() < n && std::chrono::steady_clock::now() < end) {
      trigger_poll(&panel_);
      if (g_trigger_seen.presses.size() < n) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  TimelapsePanel panel_;
  int client_ = -1;
  int port_ = 0;
};

TEST_F(TriggerLink, TriggersFromASocketClientRenumberAndCapture) {
  start();
  connect_client();
  struct Step {
    const char* bytes;
    int32_t button;
    std::vector<int32_t> numbers;  // all renumberings so far
  };
  const Step steps[] = {
      {"[12+", kCaptureButton, {12}},  // the first capture after the start is "Capture"
      {"[0]", kCaptureButton, {12}},   // into the current picture, no renumbering
      {"[5+", kNextButton, {12, 5}},
      {"+", kNextButton, {12, 5, 5}},  // no '[': the previous number again
      {"[0x1A+", kNextButton, {12, 5, 5, 26}},
      {"[017+", kNextButton, {12, 5, 5, 26, 15}},
      {"[+", kNextButton, {12, 5, 5, 26, 15}},  // no number
      {"[-4+", kNextButton, {12, 5, 5, 26, 15}},
  };
  size_t presses = 0;
  for (const Step& s : steps) {
    send_text(s.bytes);
    poll_until_presses(++presses);
    ASSERT_EQ(g_trigger_seen.presses.size(), presses) << s.bytes;
    EXPECT_EQ(g_trigger_seen.presses.back(), s.button) << s.bytes;
    EXPECT_EQ(g_trigger_seen.numbers, s.numbers) << s.bytes;
    EXPECT_TRUE(panel_.mode & kTimelapseListening) << "waits for the next trigger";
  }
}

TEST_F(TriggerLink, ALongNumberKeepsItsFirst13Characters) {
  start();
  connect_client();
  send_text("[12345678901234567890+");
  poll_until_presses(1);
  ASSERT_EQ(g_trigger_seen.presses.size(), 1u);
  EXPECT_STREQ(panel_.number, "1234567890123");
  EXPECT_TRUE(g_trigger_seen.numbers.empty()) << "past the 32-bit range: no renumbering";
  send_text("[00000000000000000042+");
  poll_until_presses(2);
  EXPECT_STREQ(panel_.number, "0000000000000");
  send_text("[0000000042+");
  poll_until_presses(3);
  EXPECT_EQ(g_trigger_seen.numbers, std::vector<int32_t>{34}) << "a leading 0 reads octal";
}

TEST_F(TriggerLink, ADroppedConnectionIsReopenedAndKeepsTheBufferedDigits) {
  start();
  connect_client();
  send_text("[9");
  for (int i = 0; i < 50 && panel_.number_count < 1; ++i) {
    trigger_poll(&panel_);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  close(client_);
  client_ = -1;
  for (int i = 0; i < 20; ++i) trigger_poll(&panel_);
  EXPECT_TRUE(panel_.mode & kTimelapseLinkOpen);
  connect_client();
  send_text("+");
  poll_until_presses(1);
  ASSERT_EQ(g_trigger_seen.presses.size(), 1u);
  EXPECT_EQ(g_trigger_seen.numbers, std::vector<int32_t>{9});
}

TEST_F(TriggerLink, WithADelayATriggerStartsTheCountdownAndItsEndCaptures) {
  panel_.delay = 3;
  start();
  connect_client();
  send_text("[4+");
  for (int i = 0; i < 2000 && !panel_.countdown_running; ++i) {
    trigger_poll(&panel_);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ASSERT_TRUE(panel_.countdown_running);
  EXPECT_EQ(panel_.seconds_left, 3);
  EXPECT_TRUE(g_trigger_seen.presses.empty());
  EXPECT_FALSE(panel_.mode & kTimelapseListening) << "no triggers while counting down";
  timelapse_countdown_done(&panel_);
  EXPECT_EQ(g_trigger_seen.presses, std::vector<int32_t>{kCaptureButton});
  EXPECT_EQ(g_trigger_seen.numbers, std::vector<int32_t>{4});
  EXPECT_TRUE(panel_.mode & kTimelapseListening);
}

TEST_F(TriggerLink, StoppingClosesTheLinkAndStartingReopensIt) {
  start();
  const int first = panel_.link.listening_socket;
  timelapse_stop_state(&panel_);
  EXPECT_FALSE(panel_.mode & (kTimelapseLinkOpen | kTimelapseListening));
  EXPECT_EQ(panel_.link.listening_socket, -1);
  EXPECT_EQ(fcntl(first, F_GETFD), -1) << "the listening socket is closed";
  start();
  connect_client();
  send_text("[3]");
  poll_until_presses(1);
  EXPECT_EQ(g_trigger_seen.numbers, std::vector<int32_t>{3});
}

TEST_F(TriggerLink, AHostFromAFileIsBoundOnlyAfterTheUserAgreed) {
  EXPECT_TRUE(trigger_host_loopback("127.0.0.1"));
  EXPECT_TRUE(trigger_host_loopback("127.8.0.1"));
  EXPECT_TRUE(trigger_host_loopback("localhost"));
  EXPECT_TRUE(trigger_host_loopback("::1"));
  EXPECT_FALSE(trigger_host_loopback("0.0.0.0"));
  EXPECT_FALSE(trigger_host_loopback("192.0.2.7"));
  trigger_host_from_file("0.0.0.0");
  std::snprintf(panel_.host, sizeof panel_.host, "0.0.0.0");
  timelapse_start(&panel_);
  EXPECT_FALSE(panel_.mode & kTimelapseLinkOpen) << "not bound before the user agreed";
  EXPECT_EQ(g_trigger_seen.asked_hosts, std::vector<std::string>{"0.0.0.0"});
  EXPECT_EQ(g_trigger_seen.open_failures, 0);
  EXPECT_TRUE(panel_.mode & kTimelapseTriggerServer) << "the option stays for the answer";
  trigger_host_confirm(&panel_);
  timelapse_start(&panel_);
  EXPECT_TRUE(panel_.mode & kTimelapseLinkOpen);
  // A host that cannot be bound switches the option off and tells the user.
  timelapse_stop_state(&panel_);
  std::snprintf(panel_.host, sizeof panel_.host, "192.0.2.7");
  timelapse_start(&panel_);
  EXPECT_EQ(g_trigger_seen.open_failures, 1);
  EXPECT_FALSE(panel_.mode & kTimelapseTriggerServer);
}

TEST_F(TriggerLink, SocatSendsATrigger) {
  if (std::system("command -v socat >/dev/null 2>&1") != 0) GTEST_SKIP() << "socat is not installed";
  start();
  const std::string command =
      "printf '[12+' | socat -u - TCP:127.0.0.1:" + std::to_string(port_) + " &";
  ASSERT_EQ(std::system(command.c_str()), 0);
  poll_until_presses(1);
  ASSERT_EQ(g_trigger_seen.presses.size(), 1u);
  EXPECT_EQ(g_trigger_seen.numbers, std::vector<int32_t>{12});
}

}  // namespace
