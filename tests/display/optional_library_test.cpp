// Missing optional libraries are survived: without Xext no shared-memory images, without Xi no
// tablets. The test program runs itself again with a library folder in front whose Xext and Xi
// are another library without their entry points.
#include "tests/display/display_test_support.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "display/display_options.h"
#include "display/x11_entries.h"
#include "tests/support/log_capture.h"

namespace {

class OptionalLibraryTest : public DisplayFixture {};

TEST_F(OptionalLibraryTest, MissingXextAndXiAreSurvived) {
  if (const char* log_path = std::getenv("TAMLO_FAKE_LIBRARY_LOG")) {
    // The run with the stand-in libraries.
    FILE* log_file = std::fopen(log_path, "w");
    ASSERT_NE(log_file, nullptr);
    log_setup(3, log_file);
    ASSERT_EQ(display_open(0), 0);
    EXPECT_EQ(g_xext_library.handle, nullptr);
    EXPECT_EQ(g_xi_library.handle, nullptr);
    EXPECT_TRUE(g_display_options.flags & DISPLAY_NOSHARED);
    EXPECT_TRUE(g_display_options.flags & DISPLAY_NOXINPUT);
    ASSERT_EQ(theme_colour_set(0, "white", 0), 0);
    ASSERT_EQ(display_start(0), 0);
    EXPECT_NE(make_window(10, 10, 100, 100, "Still here"), nullptr);
    std::fflush(log_file);
    return;
  }
  const char* zlib = "/lib/x86_64-linux-gnu/libz.so.1";
  struct stat info;
  if (stat(zlib, &info) != 0) GTEST_SKIP() << "no stand-in library";
  char folder[] = "/tmp/tamlo-libs-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::string dir = folder;
  for (const char* name : {"libXext.so.6", "libXext.so", "libXi.so.6", "libXi.so"})
    ASSERT_EQ(symlink(zlib, (dir + "/" + name).c_str()), 0);
  std::string log_path = dir + "/log";
  std::string command = "LD_LIBRARY_PATH=" + dir + " TAMLO_FAKE_LIBRARY_LOG=" + log_path +
                        " /proc/" + std::to_string(getpid()) +
                        "/exe --gtest_filter=OptionalLibraryTest.MissingXextAndXiAreSurvived";
  std::string output = server_.run(command);
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
  std::ifstream in(log_path);
  std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(log.find("(optional) libXext.so.6: symbol missing XShmAttach"), std::string::npos)
      << log;
  EXPECT_NE(log.find("(optional) libXi.so: symbol missing XListInputDevices"), std::string::npos)
      << log;
  std::system(("rm -rf " + dir).c_str());
}

}  // namespace
