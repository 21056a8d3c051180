// The version line and the usage text printed by -v and -h.
#include "app/command_line.h"

#include "app/version.h"

namespace {
const char* const kUsageLines[] = {
    "options:",
    "-p path        redirection of the working directory",
    "-l langid      force language (4-char id)",
    "-r langfile(s) check integrity of the language files",
    "-s file        save current base or help language to file",
    "-u             create update file (-ul,-uw... for platforms)",
    "-g langid name generate html manual (4-char id and filename)",
    "-m hexnum      print default movie filepath from the hexnum",
    "-k number      number of levels for the created scene",
    "-x number      add levels to the existing scene",
    "-t             speed test, also with <width> <height>",
    "-a file        add a new object from the file",
    "-h             this help",
    "-v             version information",
    "-d level       set log file level (0,1,2,3), default=2",
    "-eX name       create a new empty object (X=p/s/m/d)",
    "-j srcfile dstfile  convert image file to internal .tkd",
};
}  // namespace

void print_version(FILE* out) {
  std::fprintf(out, "%s %s (build %s) %s\n", kProductName, kVersion, kBuildNumber, kPlatform);
}

void print_usage(FILE* out, const char* program) {
  std::fprintf(out, "usage: %s -options scenefile\n", program ? program : "tamlo");
  for (const char* line : kUsageLines) std::fprintf(out, "%s\n", line);
}
