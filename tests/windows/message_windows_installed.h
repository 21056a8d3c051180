// Test programs of the layers above the windows show their messages as the program does: from
// the program's start on, the message requests open message windows. Including this header in
// any file of a test program installs that.
#pragma once
#include "windows/message/message_window.h"

inline const bool kMessageWindowsInstalled = (message_windows_install(), true);
