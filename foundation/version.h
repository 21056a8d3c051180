// The program's identity, fixed at build time.
#pragma once

constexpr const char* kProductName = "Tamlo Animation";
constexpr const char* kVersion = "26MAR";
constexpr const char* kBuildNumber = "260324";
constexpr const char* kPlatform = "linux";
constexpr const char* kProcessor = "x86-64";
