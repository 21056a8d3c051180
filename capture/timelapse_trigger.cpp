// The time-lapse trigger link and its number reader.
#include "capture/timelapse_trigger.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

#include "compositor/fx_module.h"
#include "foundation/charmap.h"
#include "foundation/log.h"

namespace {

// Gathers the digits a TCP client sends and turns them into a capture number. Once
// trigger_link_init and trigger_link_open have run, each trigger_link_poll takes in at most one
// byte and hands back the closing character, upon which number_text is ready for
// trigger_number_read. One pending host, shared by every link, holds back the opening of a link
// with that host until trigger_host_confirm clears it.
constexpr int32_t kEncodedSize = 256;

// The host of a capture settings file that the user has not agreed to bind yet.
char g_unconfirmed_host[kTriggerTextMax];

// Any other character leaves d at -1, which also passes the base test, so -1 means no digit; '8'
// in base 8 gives -1 as well.
int digit_value(char c, int base) {
  int d = -1;
  if (c >= '0' && c <= '9') d = c - '0';
  else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
  return d < base ? d : -1;
}

}  // namespace

Status trigger_number_read(const char* text, int32_t* value) {
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int base = 10;
  // The prefix counts only with a hexadecimal digit behind it: "0x1F" reads as 31, while "0xg"
  // falls to the octal branch and reads as 0.
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && digit_value(p[2], 16) >= 0) {
    base = 16;
    p += 2;
  } else if (p[0] == '0') {
    base = 8;
  }
  if (digit_value(*p, base) < 0) return STATUS_FAILED;
  int64_t v = 0;
  for (int d; (d = digit_value(*p, base)) >= 0; ++p) {
    v = v * base + d;
    // Stops long before v can overflow 64 bits; 2147483648 itself may pass, since with a minus
    // sign it is INT32_MIN.
    if (v > int64_t(INT32_MAX) + 1) break;
  }
  if (negative) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) {
    log_remark("trigger: number out of range");
    return STATUS_NONE;
  }
  *value = int32_t(v);
  return STATUS_OK;
}

bool trigger_host_loopback(const char* host) {
  if (!host[0] || std::strcmp(host, "localhost") == 0) return true;
  in_addr v4;
  if (inet_pton(AF_INET, host, &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6;
  return inet_pton(AF_INET6, host, &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// A loopback host empties the pending host, so a host from an earlier file no longer holds a link
// back.
void trigger_host_from_file(const char* host) {
  std::snprintf(g_unconfirmed_host, sizeof g_unconfirmed_host, "%s",
                trigger_host_loopback(host) ? "" : host);
}

void trigger_host_confirm(TriggerLink* trigger) {
  if (std::strcmp(g_unconfirmed_host, trigger->host) == 0) g_unconfirmed_host[0] = 0;
}

void trigger_link_init(TriggerLink* trigger) {
  trigger->link = SocketLink{kSocketClosed, -1, -1};
  std::snprintf(trigger->host, sizeof trigger->host, "127.0.0.1");
  std::snprintf(trigger->port, sizeof trigger->port, "5451");
  timelapse_trigger_address(trigger->host, trigger->port, 1);
  trigger->number_len = 0;
  trigger->number_text[0] = 0;
}

int trigger_link_open(TriggerLink* trigger) {
  if (g_unconfirmed_host[0] && std::strcmp(g_unconfirmed_host, trigger->host) == 0) {
    if (trigger->confirm_host) trigger->confirm_host(trigger, trigger->host);
    return STATUS_REFUSED;
  }
  char host[kEncodedSize], port[kEncodedSize];
  text_encode(trigger->host, host, kEncodedSize);
  text_encode(trigger->port, port, kEncodedSize);
  return socket_open(&trigger->link, host, port, 1);
}

void trigger_link_close(TriggerLink* trigger) { socket_close(&trigger->link, 1); }

int trigger_link_poll(TriggerLink* trigger) {
  // Noted before the read, because the read can change the connected client.
  const int client = trigger->link.connected_socket;
  const int byte = socket_read_byte(&trigger->link);
  // The digits a client sent belong to its own trigger: when it goes away, or another client
  // comes, they are forgotten.
  if (trigger->link.connected_socket != client) trigger->number_len = 0;
  if (byte == -1) return 0;
  if (byte < 0) {
    socket_close(&trigger->link, 1);
    trigger_link_open(trigger);
    return 0;
  }
  if (byte == '[') {
    trigger->number_len = 0;
  } else if (byte == '+' || byte == ']') {
    // After "[12+" the text is "12" and '+' is returned; at most 13 characters are kept, so the
    // terminator still fits the array of 14.
    trigger->number_text[trigger->number_len] = 0;
    return byte;
  } else if (trigger->number_len < kTriggerNumberMax) {
    trigger->number_text[trigger->number_len++] = char(byte);
  }
  return 0;
}
