// The capture-card layer's own test device: a card that sends a moving test pattern (colour
// bars that scroll and a white square that crosses them) at 720p25 from its own thread, for
// trying and testing capture on a machine without a card. It is offered only when the
// environment variable TAMLO_TEST_CAPTURE_DEVICE is set to a value other than "0".
#pragma once

#include "capture/card_layer.h"

// The environment variable that asks for the test device.
constexpr const char* kCardTestDeviceVariable = "TAMLO_TEST_CAPTURE_DEVICE";
// The model name the device gives.
constexpr const char* kCardTestDeviceModel = "Test pattern (test device)";

// The test device when the environment asks for it, else null.
CardSource* card_test_device();
