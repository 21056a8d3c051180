// The time-lapse trigger link: with "Trigger server:" on, the time-lapse panel listens on a TCP
// port and another program sends short trigger messages, '[' digits '+' (capture the next
// picture under that number) or '[' digits ']' (capture into the current picture), read one byte
// per idle poll. The panel record here holds the link, the mode byte, the number buffer and the
// delay; the picture window's capture buttons and name field are reached through its hooks.
// The link listens on the loopback address by default; a host that came from a capture settings
// file and is not a loopback address is bound only once the user confirmed it.
#pragma once
#include <cstdint>

#include "compositor/display_settings.h"
#include "foundation/socket_link.h"
#include "foundation/status.h"

// Mode byte: the three options, then the run state.
constexpr uint8_t kTimelapseTriggerServer = 0x01;
constexpr uint8_t kTimelapseRenumber = 0x02;
constexpr uint8_t kTimelapseSingleRun = 0x04;
constexpr uint8_t kTimelapseOptions = 0x07;
constexpr uint8_t kTimelapseCaptureCurrent = 0x08;  // the last trigger asked for "Capture"
constexpr uint8_t kTimelapseListening = 0x10;
constexpr uint8_t kTimelapseStarted = 0x20;  // recording started, first capture pending
constexpr uint8_t kTimelapseRunning = 0x40;
constexpr uint8_t kTimelapseLinkOpen = 0x80;

constexpr int32_t kCaptureButton = 157;
constexpr int32_t kNextButton = 158;
constexpr int32_t kTriggerNumberMax = 13;  // characters kept of a trigger's number
constexpr int32_t kTimelapseDelayMax = 120;

struct TimelapsePanel;

// What the panel needs of its picture window and its own gadgets. Any hook may be null.
struct TimelapseHooks {
  // Presses the picture window's "Capture" (157) or "Next" (158) button.
  void (*press)(TimelapsePanel* panel, int32_t button);
  // A trigger's number above 0 for the picture name field.
  void (*renumber)(TimelapsePanel* panel, int32_t number);
  void (*countdown_start)(TimelapsePanel* panel);
  void (*countdown_stop)(TimelapsePanel* panel);
  // Shows the status text (already formatted) in the panel.
  void (*status_show)(TimelapsePanel* panel, const char* text);
  // The link could not be opened: tell the user once.
  void (*open_failed)(TimelapsePanel* panel);
  // The host is no loopback address and came from a file: ask the user before it is bound.
  void (*confirm_host)(TimelapsePanel* panel, const char* host);
};

struct TimelapsePanel {
  uint8_t mode;
  SocketLink link;
  char host[kTriggerTextMax];
  char port[kTriggerTextMax];
  char number[kTriggerNumberMax + 1];
  int32_t number_count;
  int32_t delay;         // seconds, 0 to 120
  int32_t seconds_left;  // of the running countdown
  bool countdown_running;
  TimelapseHooks hooks;
  void* owner;
};

// A panel with the stored settings (host, port, delay, options), closed link, nothing running.
void timelapse_panel_init(TimelapsePanel* panel, void* owner, const TimelapseHooks* hooks);
// Loopback names: "localhost", 127.0.0.0/8, "::1" and an empty host.
bool trigger_host_loopback(const char* host);
// A host read from a capture settings file: until the user agrees, a panel with this host does
// not bind it (loopback hosts need no agreement).
void trigger_host_from_file(const char* host);
// The user agreed to bind the panel's host.
void trigger_host_confirm(TimelapsePanel* panel);
// 0 when listening; 9 when the host waits for the user's agreement (confirm_host was asked);
// else the failure of socket_open.
int trigger_socket_open(TimelapsePanel* panel);
// Starts recording: opens the link when the trigger server option is on (a failure switches the
// option off, tells the user and stops), then waits for a trigger or counts down.
void timelapse_start(TimelapsePanel* panel);
// One idle poll while listening: reads at most one byte and runs the protocol.
void trigger_poll(TimelapsePanel* panel);
// The countdown reached 0: captures when recording runs.
void timelapse_countdown_done(TimelapsePanel* panel);
void timelapse_stop_state(TimelapsePanel* panel);
void timelapse_status_show(TimelapsePanel* panel);
// Closing (rebuild 0): closes the link and stores delay, options, host and port.
void timelapse_panel_close(TimelapsePanel* panel, int32_t rebuild);
// Reads a trigger number: optional sign, then decimal digits, hexadecimal after "0x" or "0X",
// or octal after a leading 0, up to the first character that does not belong. 41487 when it
// passes the 32-bit range, 8 when no digit stands there.
Status trigger_number_read(const char* text, int32_t* value);
