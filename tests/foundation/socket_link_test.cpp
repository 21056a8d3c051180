/*
 * Runs socket links against real sockets on the loopback address. Servers open port "0", which
 * makes the system choose a free port, and bound_port() reads it back for the clients. A read
 * answers a byte, -1 while there is nothing to read, or -2 when the link itself can't deliver any
 * more. A server link accepts its client during a read, so the tests drive it by reading.
 */
#include "foundation/socket_link.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace {
// The port a server link listens on.
std::string bound_port(const SocketLink& link) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  getsockname(link.listening_socket, reinterpret_cast<sockaddr*>(&addr), &len);
  return std::to_string(ntohs(addr.sin_port));
}

int connect_client(const std::string& port) {
  // The system completes the connection in the listening socket's queue, so this blocking connect
  // returns before the link accepts. The caller closes the answered socket.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(uint16_t(std::stoi(port)));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Reads until a byte or -2 arrives, or the attempts run out (each read waits at most 1 ms).
int read_next(SocketLink* link, int attempts = 2000) {
  int r = -1;
  for (int i = 0; i < attempts && r == -1; ++i) r = socket_read_byte(link);
  return r;
}

class ServerLink : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socket_open(&link_, "127.0.0.1", "0", 1), 0);
    ASSERT_EQ(link_.state, kSocketServer);
    port_ = bound_port(link_);
  }
  void TearDown() override { socket_close(&link_, 1); }
  SocketLink link_{};
  std::string port_;
};
}  // namespace

TEST_F(ServerLink, NoClientReadsNothing) {
  for (int i = 0; i < 5; ++i) EXPECT_EQ(socket_read_byte(&link_), -1);
}

TEST_F(ServerLink, ClientBytesThenDropThenNextClient) {
  int client = connect_client(port_);
  ASSERT_GE(client, 0);
  // The client writes and closes before the link has accepted it; the system still delivers both
  // bytes ahead of the end of the stream.
  ASSERT_EQ(write(client, "ab", 2), 2);
  close(client);
  EXPECT_EQ(read_next(&link_), 'a');
  EXPECT_EQ(read_next(&link_), 'b');
  EXPECT_EQ(socket_read_byte(&link_), -1);  // the client is gone
  EXPECT_EQ(link_.connected_socket, -1);
  EXPECT_EQ(socket_read_byte(&link_), -1);

  int second = connect_client(port_);
  ASSERT_GE(second, 0);
  ASSERT_EQ(write(second, "z", 1), 1);
  EXPECT_EQ(read_next(&link_), 'z');
  close(second);
}

TEST_F(ServerLink, AcceptedClientNeverBlocks) {
  int client = connect_client(port_);
  ASSERT_GE(client, 0);
  ASSERT_EQ(write(client, "x", 1), 1);
  // Getting this byte proves that the client is accepted, so the reads below concern its silent
  // socket.
  EXPECT_EQ(read_next(&link_), 'x');
  // The client stays connected and silent: reads answer at once with -1.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(socket_read_byte(&link_), -1);
  close(client);
}

TEST_F(ServerLink, CloseWithoutAllKeepsListening) {
  int client = connect_client(port_);
  ASSERT_GE(client, 0);
  ASSERT_EQ(write(client, "1", 1), 1);
  EXPECT_EQ(read_next(&link_), '1');
  // 0 drops only the client; the listening socket stays, so the next client reaches the same port.
  socket_close(&link_, 0);
  EXPECT_EQ(link_.state, kSocketServer);
  close(client);
  int next = connect_client(port_);
  ASSERT_GE(next, 0);
  ASSERT_EQ(write(next, "2", 1), 1);
  EXPECT_EQ(read_next(&link_), '2');
  close(next);
}

TEST(SocketLink, ClientLinkReadsAndCloses) {
  SocketLink server{};
  ASSERT_EQ(socket_open(&server, "127.0.0.1", "0", 1), 0);
  SocketLink client{};
  ASSERT_EQ(socket_open(&client, "127.0.0.1", bound_port(server).c_str(), 0), 0);
  EXPECT_EQ(client.state, kSocketClient);
  // The accept happens inside these reads, so they must come before connected_socket is used.
  EXPECT_EQ(read_next(&server, 50), -1);  // accepted; nothing sent yet
  ASSERT_GE(server.connected_socket, 0);
  ASSERT_EQ(write(server.connected_socket, "q", 1), 1);
  EXPECT_EQ(read_next(&client), 'q');
  // Closing with 0 leaves the state at kSocketClient although reads then answer -2; only closing
  // with 1 sets kSocketClosed.
  socket_close(&client, 0);
  EXPECT_EQ(client.state, kSocketClient);
  EXPECT_EQ(socket_read_byte(&client), -2);
  socket_close(&client, 1);
  EXPECT_EQ(client.state, kSocketClosed);
  socket_close(&server, 1);
}

TEST(SocketLink, FailuresAnswerStateFour) {
  struct Case {
    const char* host;
    const char* service;
    int listen;
  } cases[] = {
      {"no-such-host.invalid", "5451", 1},
      {"127.0.0.1", "not-a-service-name", 0},
  };
  // Names ending in .invalid are reserved and never resolve. A failed link keeps kSocketFailed
  // until it is closed with 1.
  for (const Case& c : cases) {
    SocketLink link{};
    EXPECT_EQ(socket_open(&link, c.host, c.service, c.listen), 1) << c.host;
    EXPECT_EQ(link.state, kSocketFailed);
    EXPECT_EQ(socket_read_byte(&link), -2);
    socket_close(&link, 1);
    EXPECT_EQ(link.state, kSocketClosed);
  }
  // Nobody listens on a port that was just released.
  SocketLink probe{};
  ASSERT_EQ(socket_open(&probe, "127.0.0.1", "0", 1), 0);
  // The port has to be read before the close, as it comes from the listening socket.
  std::string port = bound_port(probe);
  socket_close(&probe, 1);
  SocketLink refused{};
  EXPECT_EQ(socket_open(&refused, "127.0.0.1", port.c_str(), 0), 1);
  EXPECT_EQ(refused.state, kSocketFailed);
}
