// The real libgphoto2 (when installed) with its "Directory Browse" camera on a folder of JPEG
// files: the program opens the camera by model and port, reads its settings, and lists the same
// settings as the gphoto2 command line's --list-config (skipped when the command is missing).
// The library's camera drivers leak while the abilities list loads and are unloaded again, so
// no suppression can name them: the check runs in a fresh copy of the test program, which ends
// without a leak check (the stand-in tests check the same paths of ours for leaks).
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "capture/camera_settings.h"
#include "capture/gphoto2_library.h"
#include "capture/still_camera.h"
#include "display/display_options.h"
#include "foundation/class_registry.h"
#include "tests/support/fresh_process.h"
#include "tests/support/log_capture.h"
#include "tests/support/source_paths.h"

namespace {

std::string command_output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[512];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  pclose(pipe);
  return out;
}

class Gphoto2Directory : public ::testing::Test {
 protected:
  void SetUp() override {
    void* probe = dlopen("libgphoto2.so.6", RTLD_NOW);
    if (!probe) GTEST_SKIP() << "libgphoto2 is not installed";
    dlclose(probe);
    char folder[] = "/tmp/tamlo_gphoto2_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    const std::string copy = "cp " + std::string(source_path("tests/capture/data")) + "/*.jpg " +
                             folder_;
    ASSERT_EQ(std::system(copy.c_str()), 0);
  }
  void TearDown() override {
    if (!folder_.empty()) std::system(("rm -rf " + folder_).c_str());
  }
  std::string folder_;
};

// Opens the folder as the directory camera and answers the short names of its settings; a
// preview grab, which this camera cannot give, answers 102.
std::string settings_read(const std::string& port, std::vector<std::string>* ours) {
  Problems p;
  p.expect(registry_init() == STATUS_OK, "registry");
  gphoto2_library_names_set(nullptr, 0);
  g_display_options.capture_flags = 0;
  {
    LogCapture log;
    gphoto2_open(0);  // no camera is plugged in: detection finds none
    p.expect(gphoto2_entries() != nullptr, "the library loaded under its soname");
    p.expect(gphoto2_context() != nullptr, "context");
  }
  GpCamera* opened = gphoto2_camera_open("Directory Browse", port.c_str());
  if (!opened) return p.text + "the directory camera did not open";
  StillCamera camera{};
  camera.camera = opened;
  gphoto2_config_read(&camera);
  for (CameraSettingsEntry* e = camera.entries; e; e = e->next) ours->push_back(e->short_name);
  camera_settings_free(&camera);
  // A grab of a preview this camera cannot give answers 102 (no new picture).
  VdigiClient client{};
  vdigi_client_init(&client, nullptr);
  camera.device.frame_size = FbSize{320, 240};
  vdigi_device_reset(&camera.device);
  camera.info.device = &camera;
  vdigi_device_attach(&camera.device, &client, gphoto2_client_message);
  client.device = &camera.info;
  p.expect(gphoto2_capture(&camera, &client) == STATUS_CONTINUE, "preview grab answers 102");
  vdigi_device_detach(&camera.device, &client);
  gphoto2_entries()->camera_free(opened);
  vdigi_output_free(&camera.device);
  gphoto2_exit();
  registry_exit();
  return p.text;
}

TEST_F(Gphoto2Directory, TheDirectoryCameraOpensAndListsTheSettingsTheCommandLineLists) {
  const std::string port = "disk:" + folder_;
  char names_file[] = "/tmp/tamlo_gphoto2_names_XXXXXX";
  const int fd = mkstemp(names_file);
  ASSERT_GE(fd, 0);
  close(fd);
  run_in_fresh_process([&] {
    std::vector<std::string> names;
    std::string problems = settings_read(port, &names);
    FILE* out = std::fopen(names_file, "w");
    for (const std::string& n : names) std::fprintf(out, "%s\n", n.c_str());
    std::fclose(out);
    return problems;
  });
  std::vector<std::string> ours;
  {
    std::string text = command_output(std::string("cat ") + names_file);
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
      ours.push_back(text.substr(at, end - at));
  }
  unlink(names_file);
  if (std::system("gphoto2 --version > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "the gphoto2 command line is not installed";
  const std::string listed = command_output("gphoto2 --camera \"Directory Browse\" --port " +
                                            port + " --list-config 2>/dev/null");
  std::vector<std::string> theirs;
  size_t at = 0;
  while ((at = listed.find('/', at)) != std::string::npos) {
    size_t end = listed.find('\n', at);
    std::string path = listed.substr(at, end - at);
    theirs.push_back(path.substr(path.rfind('/') + 1));
    at = end == std::string::npos ? listed.size() : end;
  }
  // Every setting of ours is one the command line lists (by its name's first nine characters),
  // and a camera whose configuration the command line cannot list gives us none.
  for (const std::string& name : ours) {
    bool found = false;
    for (const std::string& t : theirs) found |= t.substr(0, 9) == name.substr(0, name.size() - 2);
    EXPECT_TRUE(found) << name;
  }
  EXPECT_LE(ours.size(), theirs.size());
  if (theirs.empty()) EXPECT_TRUE(ours.empty());
}

}  // namespace
