// The program tests capture from the capture layer's test device: asking for it before the
// program starts, as a user asks for it through the environment, makes the layer list it.
#include <cstdlib>

#include "capture/card_test_device.h"

namespace {

[[maybe_unused]] const bool g_test_device_asked = setenv(kCardTestDeviceVariable, "1", 1) == 0;

}  // namespace
