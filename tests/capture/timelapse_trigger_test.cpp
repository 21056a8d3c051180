// The time-lapse trigger link driven by real socket clients on the loopback address: '[12+'
// hands back '+' with the number 12, '[0]' a ']' with the number 0, a 20-digit number keeps its
// first 13 characters, the digits of a client that went away are not the next client's, closing
// closes the link, and a host that came from a file is bound only after the user agreed. The
// number reader: decimal, hexadecimal after "0x", octal after a leading 0, overflow refused.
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

std::vector<std::string> g_asked_hosts;

class TriggerLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_asked_hosts.clear();
    trigger_link_init(&link_);
    link_.confirm_host = [](TriggerLink*, const char* host) { g_asked_hosts.push_back(host); };
    std::snprintf(link_.port, sizeof link_.port, "0");  // any free port
  }
  void TearDown() override {
    trigger_link_close(&link_);
    if (client_ >= 0) close(client_);
  }
  // Opens the link and answers the port it listens on.
  int open_link() {
    EXPECT_EQ(trigger_link_open(&link_), 0);
    sockaddr_in a{};
    socklen_t n = sizeof a;
    getsockname(link_.link.listening_socket, reinterpret_cast<sockaddr*>(&a), &n);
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
  // Polls as the idle loop does until a trigger character comes (or two seconds pass).
  int poll_trigger() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end) {
      if (int c = trigger_link_poll(&link_)) return c;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return 0;
  }
  TriggerLink link_;
  int client_ = -1;
  int port_ = 0;
};

TEST_F(TriggerLinkTest, TriggersFromASocketClientHandBackTheirCharacterAndNumber) {
  open_link();
  connect_client();
  struct Step {
    const char* bytes;
    int trigger;
    const char* number;
  };
  const Step steps[] = {
      {"[12+", '+', "12"},  {"[0]", ']', "0"},        {"+", '+', "0"},  // no '[': the number stays
      {"[0x1A+", '+', "0x1A"}, {"[017]", ']', "017"}, {"[+", '+', ""},
  };
  for (const Step& s : steps) {
    send_text(s.bytes);
    EXPECT_EQ(poll_trigger(), s.trigger) << s.bytes;
    EXPECT_STREQ(link_.number_text, s.number) << s.bytes;
  }
}

TEST_F(TriggerLinkTest, ALongNumberKeepsItsFirst13Characters) {
  open_link();
  connect_client();
  send_text("[12345678901234567890+");
  ASSERT_EQ(poll_trigger(), '+');
  EXPECT_STREQ(link_.number_text, "1234567890123");
  int32_t value = 0;
  EXPECT_EQ(trigger_number_read(link_.number_text, &value), STATUS_NONE) << "past the 32-bit range";
}

// Fault: the digits "[77" of a client that went away were the number of the next client's '+'.
TEST_F(TriggerLinkTest, ADroppedConnectionLeavesNoDigitsToTheNextClient) {
  open_link();
  connect_client();
  send_text("[77");
  for (int i = 0; i < 50 && link_.number_len < 2; ++i) {
    trigger_link_poll(&link_);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  close(client_);
  client_ = -1;
  for (int i = 0; i < 20; ++i) trigger_link_poll(&link_);
  connect_client();
  send_text("+");
  ASSERT_EQ(poll_trigger(), '+');
  EXPECT_STREQ(link_.number_text, "") << "the number of the client that went away is forgotten";
  send_text("[5+");
  ASSERT_EQ(poll_trigger(), '+');
  EXPECT_STREQ(link_.number_text, "5") << "the link goes on with the new client";
}

TEST_F(TriggerLinkTest, ClosingClosesTheLinkAndOpeningAgainListensAgain) {
  open_link();
  const int first = link_.link.listening_socket;
  trigger_link_close(&link_);
  EXPECT_EQ(link_.link.listening_socket, -1);
  EXPECT_EQ(fcntl(first, F_GETFD), -1) << "the listening socket is closed";
  open_link();
  connect_client();
  send_text("[3]");
  EXPECT_EQ(poll_trigger(), ']');
  EXPECT_STREQ(link_.number_text, "3");
}

TEST_F(TriggerLinkTest, AHostFromAFileIsBoundOnlyAfterTheUserAgreed) {
  EXPECT_TRUE(trigger_host_loopback("127.0.0.1"));
  EXPECT_TRUE(trigger_host_loopback("127.8.0.1"));
  EXPECT_TRUE(trigger_host_loopback("localhost"));
  EXPECT_TRUE(trigger_host_loopback("::1"));
  EXPECT_FALSE(trigger_host_loopback("0.0.0.0"));
  EXPECT_FALSE(trigger_host_loopback("192.0.2.7"));
  trigger_host_from_file("0.0.0.0");
  std::snprintf(link_.host, sizeof link_.host, "0.0.0.0");
  EXPECT_EQ(trigger_link_open(&link_), STATUS_REFUSED) << "not bound before the user agreed";
  EXPECT_EQ(g_asked_hosts, std::vector<std::string>{"0.0.0.0"});
  trigger_host_confirm(&link_);
  EXPECT_EQ(trigger_link_open(&link_), 0);
  trigger_link_close(&link_);
  std::snprintf(link_.host, sizeof link_.host, "192.0.2.7");
  EXPECT_NE(trigger_link_open(&link_), 0) << "a host that is not this station's cannot be bound";
}

TEST(TriggerNumber, ReadsDecimalHexadecimalAndOctalAndRefusesWhatDoesNotFit) {
  struct Case {
    const char* text;
    Status status;
    int32_t value;
  };
  const Case cases[] = {
      {"12", STATUS_OK, 12},           {"010", STATUS_OK, 8},         {"0x1A", STATUS_OK, 26},
      {"0X1a", STATUS_OK, 26},         {"0", STATUS_OK, 0},           {"  7", STATUS_OK, 7},
      {"-4", STATUS_OK, -4},           {"+5", STATUS_OK, 5},          {"12ab", STATUS_OK, 12},
      {"019", STATUS_OK, 1},           {"0x", STATUS_OK, 0},          {"", STATUS_FAILED, 0},
      {"x1", STATUS_FAILED, 0},        {"2147483647", STATUS_OK, 2147483647},
      {"2147483648", STATUS_NONE, 0},  {"1234567890123", STATUS_NONE, 0},
      {"-2147483648", STATUS_OK, INT32_MIN},
  };
  for (const Case& c : cases) {
    int32_t value = -99;
    EXPECT_EQ(trigger_number_read(c.text, &value), c.status) << c.text;
    if (c.status == STATUS_OK) EXPECT_EQ(value, c.value) << c.text;
  }
}

TEST_F(TriggerLinkTest, SocatSendsATrigger) {
  if (std::system("command -v socat >/dev/null 2>&1") != 0) GTEST_SKIP() << "socat is not installed";
  open_link();
  const std::string command =
      "printf '[12+' | socat -u - TCP:127.0.0.1:" + std::to_string(port_) + " &";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(poll_trigger(), '+');
  EXPECT_STREQ(link_.number_text, "12");
}

}  // namespace
