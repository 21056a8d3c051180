// Status codes answered by every operation of the program; 0 is success. No exceptions are used.
#pragma once
#include <cstdint>

using Status = int32_t;

constexpr Status STATUS_OK = 0;            // success
constexpr Status STATUS_EXISTS = 4;        // already present
constexpr Status STATUS_FAILED = 8;        // not found or failed
constexpr Status STATUS_REFUSED = 9;       // refusal; the operation gives the sense
constexpr Status STATUS_DENIED = 14;       // refusal; the operation gives the sense
constexpr Status STATUS_CONTINUE = 102;    // a stepped operation wants another call
constexpr Status STATUS_NO_MEMORY = 1000;  // out of memory
constexpr Status STATUS_DAMAGED = 1004;    // bad or damaged data
constexpr Status STATUS_IO = 1008;         // read or write failure
constexpr Status STATUS_NONE = 41487;      // none, empty, changed or out of range
