// Non-blocking TCP link over POSIX sockets.
#include "foundation/socket_link.h"

#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {
// Runs a TCP link whose state and two descriptors live in the caller's SocketLink. Opening sets
// the state that reading and closing test first. A server link accepts its client during a read,
// and losing that client leaves the listening socket open for the next one.
bool set_non_blocking(int fd) {
  int flags = fcntl(fd, F_GETFL, 0);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

void drop_client(SocketLink* link) {
  if (link->connected_socket < 0) return;
  shutdown(link->connected_socket, SHUT_RDWR);
  close(link->connected_socket);
  link->connected_socket = -1;
}

// Only forgets the descriptors; socket_open closes the one it made before coming here.
int fail(SocketLink* link) {
  link->state = kSocketFailed;
  link->connected_socket = -1;
  link->listening_socket = -1;
  return 1;
}
}  // namespace

int socket_open(SocketLink* link, const char* host, const char* service, int listen_flag) {
  addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(host, service, &hints, &list) != 0) return fail(link);
  int fd = -1;
  for (addrinfo* a = list; a; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (fd < 0) continue;
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // The socket is still in blocking mode here, so connect gives a final result and no half-made
    // connection has to be tracked.
    int rc = listen_flag ? bind(fd, a->ai_addr, a->ai_addrlen) : connect(fd, a->ai_addr, a->ai_addrlen);
    if (rc == 0) break;
    close(fd);
    fd = -1;
  }
  freeaddrinfo(list);
  if (fd < 0) return fail(link);
  if (!set_non_blocking(fd)) {
    close(fd);
    return fail(link);
  }
  if (listen_flag) {
    if (listen(fd, 1) != 0) {
      close(fd);
      return fail(link);
    }
    link->state = kSocketServer;
    link->listening_socket = fd;
    link->connected_socket = -1;
    return 0;
  }
  link->state = kSocketClient;
  link->connected_socket = fd;
  link->listening_socket = -1;
  return 0;
}

int socket_read_byte(SocketLink* link) {
  // Bit 0 is set for client (1) and server (3) but not for closed (0) or failed (4).
  if (!(link->state & 1)) return -2;
  bool server = (link->state & 2) != 0;
  if (link->connected_socket < 0) {
    if (!server) return -2;
    int client = accept(link->listening_socket, nullptr, nullptr);
    // No waiting client is an ordinary idle pass, hence -1 and not -2.
    if (client < 0) return -1;
    // An accepted socket does not inherit the listening socket's non-blocking mode on Linux.
    if (!set_non_blocking(client)) {
      close(client);
      return -1;
    }
    link->connected_socket = client;
  }
  pollfd p = {link->connected_socket, POLLIN, 0};
  // Waits at most one millisecond for data.
  int ready = poll(&p, 1, 1);
  if (ready < 0 && errno != EINTR) return -1;
  bool readable = ready > 0;
  unsigned char byte = 0;
  ssize_t n = recv(link->connected_socket, &byte, 1, MSG_DONTWAIT);
  if (n == 1) return byte;
  if (n == 0) {
    // The peer has closed its side; freeing the place lets the next call accept another client.
    if (server) drop_client(link);
    return -1;
  }
  // Without a report from poll, a failed recv just means no data yet. After one, it is a real
  // error and answers -2.
  if (!readable) return -1;
  if (server) drop_client(link);
  return -2;
}

void socket_close(SocketLink* link, int all) {
  if (!(link->state & 1)) {
    link->state = kSocketClosed;
    return;
  }
  // With all at 0 a server loses only its client: the state and the listening socket stay, so
  // reading can accept again.
  if (all) {
    link->state = kSocketClosed;
    if (link->listening_socket >= 0) close(link->listening_socket);
    link->listening_socket = -1;
  }
  drop_client(link);
}
