// The time-lapse trigger link and its protocol.
#include "capture/timelapse_trigger.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

#include "compositor/fx_module.h"
#include "foundation/charmap.h"

namespace {

constexpr int32_t kEncodedSize = 256;
constexpr int32_t kSettingDelayGet = 4, kSettingDelaySet = 5;
constexpr int32_t kSettingOptionsGet = 6, kSettingOptionsSet = 7;

// The host of a capture settings file that the user has not agreed to bind yet.
char g_unconfirmed_host[kTriggerTextMax];

void status_text(TimelapsePanel* panel, const char* text) {
  if (panel->hooks.status_show) panel->hooks.status_show(panel, text);
}

void countdown_stop(TimelapsePanel* panel) {
  panel->countdown_running = false;
  if (panel->hooks.countdown_stop) panel->hooks.countdown_stop(panel);
}

void countdown_begin(TimelapsePanel* panel) {
  panel->seconds_left = panel->delay;
  panel->countdown_running = true;
  if (panel->hooks.countdown_start) panel->hooks.countdown_start(panel);
}

void link_close(TimelapsePanel* panel) {
  if (panel->mode & kTimelapseLinkOpen) socket_close(&panel->link, 1);
  panel->mode &= uint8_t(~kTimelapseLinkOpen);
}

// Presses "Capture" for a trigger that asked for it or for the first capture, else "Next".
void capture_now(TimelapsePanel* panel) {
  const int32_t button =
      (panel->mode & (kTimelapseCaptureCurrent | kTimelapseStarted)) ? kCaptureButton : kNextButton;
  panel->mode &= uint8_t(~kTimelapseStarted);
  panel->mode |= kTimelapseRunning;
  if (panel->hooks.press) panel->hooks.press(panel, button);
  if (panel->mode & kTimelapseSingleRun) {
    timelapse_stop_state(panel);
  } else if (panel->mode & kTimelapseLinkOpen) {
    panel->mode |= kTimelapseListening;
    status_text(panel, "Waiting");
  } else if (panel->delay > 0) {
    countdown_begin(panel);
  }
}

void trigger_end(TimelapsePanel* panel, uint8_t byte) {
  panel->number[panel->number_count] = 0;
  panel->mode &= uint8_t(~kTimelapseListening);
  timelapse_status_show(panel);
  int32_t value = 0;
  if (trigger_number_read(panel->number, &value) == STATUS_OK && value > 0 && panel->hooks.renumber)
    panel->hooks.renumber(panel, value);
  if (byte == ']')
    panel->mode |= kTimelapseCaptureCurrent;
  else
    panel->mode &= uint8_t(~kTimelapseCaptureCurrent);
  if (panel->countdown_running || !(panel->mode & (kTimelapseStarted | kTimelapseRunning))) return;
  if (panel->delay == 0) {
    capture_now(panel);
    return;
  }
  countdown_begin(panel);
}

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
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int base = 10;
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
    if (v > int64_t(INT32_MAX) + 1) return STATUS_NONE;
  }
  if (negative) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return STATUS_NONE;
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

void trigger_host_from_file(const char* host) {
  std::snprintf(g_unconfirmed_host, sizeof g_unconfirmed_host, "%s",
                trigger_host_loopback(host) ? "" : host);
}

void trigger_host_confirm(TimelapsePanel* panel) {
  if (std::strcmp(g_unconfirmed_host, panel->host) == 0) g_unconfirmed_host[0] = 0;
}

void timelapse_panel_init(TimelapsePanel* panel, void* owner, const TimelapseHooks* hooks) {
  *panel = TimelapsePanel{};
  panel->link = SocketLink{kSocketClosed, -1, -1};
  panel->owner = owner;
  if (hooks) panel->hooks = *hooks;
  std::snprintf(panel->host, sizeof panel->host, "127.0.0.1");
  std::snprintf(panel->port, sizeof panel->port, "5451");
  timelapse_trigger_address(panel->host, panel->port, 1);
  panel->delay = int32_t(fx_setting_access(0, kSettingDelayGet));
  if (panel->delay > kTimelapseDelayMax) panel->delay = kTimelapseDelayMax;
  panel->mode = uint8_t(fx_setting_access(0, kSettingOptionsGet) & kTimelapseOptions);
}

int trigger_socket_open(TimelapsePanel* panel) {
  if (g_unconfirmed_host[0] && std::strcmp(g_unconfirmed_host, panel->host) == 0) {
    if (panel->hooks.confirm_host) panel->hooks.confirm_host(panel, panel->host);
    return STATUS_REFUSED;
  }
  char host[kEncodedSize], port[kEncodedSize];
  text_encode(panel->host, host, kEncodedSize);
  text_encode(panel->port, port, kEncodedSize);
  return socket_open(&panel->link, host, port, 1);
}

void timelapse_start(TimelapsePanel* panel) {
  panel->mode |= kTimelapseStarted;
  if ((panel->mode & kTimelapseTriggerServer) && !(panel->mode & kTimelapseLinkOpen)) {
    const int opened = trigger_socket_open(panel);
    if (opened == STATUS_REFUSED) {
      timelapse_stop_state(panel);
      return;
    }
    if (opened != 0) {
      panel->mode &= uint8_t(~kTimelapseTriggerServer);
      if (panel->hooks.open_failed) panel->hooks.open_failed(panel);
      timelapse_stop_state(panel);
      return;
    }
    panel->mode |= kTimelapseLinkOpen;
  }
  if (panel->mode & kTimelapseLinkOpen) {
    panel->mode |= kTimelapseListening;
    status_text(panel, "Waiting");
    return;
  }
  if (panel->delay == 0) {
    capture_now(panel);
    return;
  }
  countdown_begin(panel);
}

void trigger_poll(TimelapsePanel* panel) {
  if (!(panel->mode & kTimelapseListening)) return;
  const int byte = socket_read_byte(&panel->link);
  if (byte == -1) return;
  if (byte < 0) {
    socket_close(&panel->link, 1);
    if (trigger_socket_open(panel) != 0) panel->mode &= uint8_t(~kTimelapseLinkOpen);
    return;
  }
  if (byte == '[') {
    panel->number_count = 0;
  } else if (byte == '+' || byte == ']') {
    trigger_end(panel, uint8_t(byte));
  } else if (panel->number_count < kTriggerNumberMax) {
    panel->number[panel->number_count++] = char(byte);
  }
}

void timelapse_countdown_done(TimelapsePanel* panel) {
  panel->countdown_running = false;
  panel->seconds_left = 0;
  if (panel->mode & (kTimelapseStarted | kTimelapseRunning)) capture_now(panel);
}

void timelapse_stop_state(TimelapsePanel* panel) {
  panel->seconds_left = 0;
  panel->mode &= uint8_t(~(kTimelapseListening | kTimelapseStarted | kTimelapseRunning));
  link_close(panel);
  countdown_stop(panel);
  status_text(panel, "Stopped");
}

void timelapse_status_show(TimelapsePanel* panel) {
  if (panel->mode & kTimelapseListening) return;
  char text[20];
  if (panel->delay > 0)
    std::snprintf(text, sizeof text, "%d", int(panel->seconds_left));
  else
    std::snprintf(text, sizeof text, "No delay");
  status_text(panel, text);
}

void timelapse_panel_close(TimelapsePanel* panel, int32_t rebuild) {
  if (rebuild) return;
  countdown_stop(panel);
  link_close(panel);
  fx_setting_access(uint32_t(panel->delay), kSettingDelaySet);
  fx_setting_access(panel->mode & kTimelapseOptions, kSettingOptionsSet);
  timelapse_trigger_address(panel->host, panel->port, 0);
}
