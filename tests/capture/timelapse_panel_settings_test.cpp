// The trigger link starts from the host and port stored in the picture-display settings, and
// closing it closes its listening socket.
#include "tests/compositor/fx_fixture.h"

#include <fcntl.h>

#include <cstdio>
#include <cstring>

#include "capture/timelapse_trigger.h"
#include "compositor/fx_module.h"

namespace {

using TimelapseLinkSettings = FxFixture;

TEST_F(TimelapseLinkSettings, ALinkStartsFromTheStoredAddressAndClosingClosesItsSocket) {
  TriggerLink link;
  trigger_link_init(&link);
  EXPECT_STREQ(link.host, "127.0.0.1");
  EXPECT_STREQ(link.port, "5451");
  char host[kTriggerTextMax] = "127.0.0.2", port[kTriggerTextMax] = "0";
  ASSERT_EQ(timelapse_trigger_address(host, port, 0), STATUS_OK);
  TriggerLink next;
  trigger_link_init(&next);
  next.confirm_host = nullptr;
  EXPECT_STREQ(next.host, "127.0.0.2");
  EXPECT_STREQ(next.port, "0");
  ASSERT_EQ(trigger_link_open(&next), 0);
  const int listening = next.link.listening_socket;
  trigger_link_close(&next);
  EXPECT_EQ(fcntl(listening, F_GETFD), -1) << "the link is closed";
  EXPECT_EQ(next.link.listening_socket, -1);
}

}  // namespace
