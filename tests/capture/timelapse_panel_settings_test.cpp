// Closing the time-lapse panel closes its link and stores host, port, delay and options in the
// picture-display settings, from which the next panel starts.
#include "tests/compositor/fx_fixture.h"

#include <fcntl.h>

#include <cstdio>
#include <cstring>

#include "capture/timelapse_trigger.h"
#include "compositor/fx_module.h"

namespace {

using TimelapsePanelSettings = FxFixture;

TEST_F(TimelapsePanelSettings, ClosingStoresTheSettingsAndTheNextPanelStartsFromThem) {
  TimelapsePanel panel;
  timelapse_panel_init(&panel, nullptr, nullptr);
  EXPECT_STREQ(panel.host, "127.0.0.1");
  EXPECT_STREQ(panel.port, "5451");
  std::snprintf(panel.host, sizeof panel.host, "127.0.0.2");
  std::snprintf(panel.port, sizeof panel.port, "0");
  panel.delay = 17;
  panel.mode = kTimelapseTriggerServer | kTimelapseSingleRun;
  timelapse_start(&panel);
  ASSERT_TRUE(panel.mode & kTimelapseLinkOpen);
  const int listening = panel.link.listening_socket;
  timelapse_panel_close(&panel, 0);
  EXPECT_FALSE(panel.mode & kTimelapseLinkOpen);
  EXPECT_EQ(fcntl(listening, F_GETFD), -1) << "the link is closed";
  TimelapsePanel next;
  timelapse_panel_init(&next, nullptr, nullptr);
  EXPECT_STREQ(next.host, "127.0.0.2");
  EXPECT_STREQ(next.port, "0");
  EXPECT_EQ(next.delay, 17);
  EXPECT_EQ(next.mode, kTimelapseTriggerServer | kTimelapseSingleRun) << "options only";
  // A rebuild for a language change keeps the link.
  timelapse_start(&next);
  ASSERT_TRUE(next.mode & kTimelapseLinkOpen);
  timelapse_panel_close(&next, 1);
  EXPECT_TRUE(next.mode & kTimelapseLinkOpen);
  timelapse_panel_close(&next, 0);
}

}  // namespace
