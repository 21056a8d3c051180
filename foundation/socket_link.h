// A minimal TCP link that the main loop polls without ever blocking: it listens on (or connects
// to) one address, serves one client at a time and hands over incoming bytes one at a time.
// The time-lapse trigger reads one character per idle pass and reopens the link after an error.
#pragma once
#include <cstdint>

struct SocketLink {
  uint32_t state;       // bit 0 open, bit 1 listening: 0 closed, 1 client, 3 server, 4 failed
  int connected_socket; // the connection, -1 when none
  int listening_socket; // the socket a server link listens on, -1 when none
};

constexpr uint32_t kSocketClosed = 0;
constexpr uint32_t kSocketClient = 1;
constexpr uint32_t kSocketServer = 3;
constexpr uint32_t kSocketFailed = 4;

// Opens the link listening (listen non-zero) or connecting; 0 on success, 1 on failure.
int socket_open(SocketLink* link, const char* host, const char* service, int listen);
// A byte 0-255; -1 nothing to read now; -2 the link is not usable.
int socket_read_byte(SocketLink* link);
void socket_close(SocketLink* link, int all);
