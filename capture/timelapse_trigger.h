// The time-lapse trigger link: with "Trigger server:" on, the time-lapse panel listens on a TCP
// port and another program sends short trigger messages, '[' digits '+' (capture the next
// picture under that number) or '[' digits ']' (capture into the current picture), read one byte
// per idle poll. The link record holds the socket, the host and port texts and the digits
// received; the panel acts on the trigger characters it hands back.
// The link listens on the loopback address by default; a host that came from a capture settings
// file and is not a loopback address is bound only once the user confirmed it.
#pragma once
#include <cstdint>

#include "compositor/display_settings.h"
#include "foundation/socket_link.h"
#include "foundation/status.h"

// Bits of the panel's flag byte: the three settings, then the run state.
constexpr uint8_t kTimelapseTriggerServer = 0x01;
constexpr uint8_t kTimelapseRenumber = 0x02;
constexpr uint8_t kTimelapseSingleRun = 0x04;
constexpr uint8_t kTimelapseOptions = 0x07;
constexpr uint8_t kTimelapseCaptureNext = 0x08;  // the next capture is a "Capture" whatever the mode
constexpr uint8_t kTimelapseWaiting = 0x10;      // waiting for a trigger character
constexpr uint8_t kTimelapseCaptureMode = 0x20;
constexpr uint8_t kTimelapseNextMode = 0x40;
constexpr uint8_t kTimelapseRunning = kTimelapseCaptureMode | kTimelapseNextMode;
constexpr uint8_t kTimelapseLinkOpen = 0x80;

constexpr int32_t kCaptureButton = 157;
constexpr int32_t kNextButton = 158;
constexpr int32_t kTriggerNumberMax = 13;  // characters kept of a trigger's number
constexpr int32_t kTimelapseDelayMax = 120;

struct TriggerLink {
  SocketLink link;
  char host[kTriggerTextMax];
  char port[kTriggerTextMax];
  uint8_t number_len;
  char number_text[kTriggerNumberMax + 1];
  // The host is no loopback address and came from a file: ask the user before it is bound.
  void (*confirm_host)(TriggerLink* trigger, const char* host);
  void* confirm_data;  // the owner's, for confirm_host
};

// A closed link with the stored host and port (defaults "127.0.0.1" and "5451").
void trigger_link_init(TriggerLink* trigger);
// Loopback names: "localhost", 127.0.0.0/8, "::1" and an empty host.
bool trigger_host_loopback(const char* host);
// A host read from a capture settings file: until the user agrees, a link with this host does
// not bind it (loopback hosts need no agreement).
void trigger_host_from_file(const char* host);
// The user agreed to bind the link's host.
void trigger_host_confirm(TriggerLink* trigger);
// Listens on host and port, converted through the active charmap: 0; 9 when the host waits for
// the user's agreement (confirm_host was asked); else the failure of socket_open.
int trigger_link_open(TriggerLink* trigger);
void trigger_link_close(TriggerLink* trigger);
// One poll: reads at most one byte. Answers '+' or ']' when that byte ended a trigger (the
// number text is then terminated), 0 otherwise. '[' empties the number text, other bytes are
// kept while it holds fewer than 13; a failed link is closed and opened again. The digits of a
// client that went away are not carried over to the next one.
int trigger_link_poll(TriggerLink* trigger);
// Reads a trigger number: leading blanks, an optional sign, then decimal digits, hexadecimal
// after "0x" or "0X", or octal after a leading 0, up to the first character that does not
// belong. 41487 when it passes the 32-bit range (logged), 8 when no digit stands there.
Status trigger_number_read(const char* text, int32_t* value);
