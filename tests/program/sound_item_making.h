// A sound item made the way "Load item" makes one from a WAV file: sox synthesises the file and
// the program's WAV reader loads it into a new item at the root of a scene.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "files/stepped_transfer.h"
#include "scene/object_paths.h"
#include "sound/wav_handler.h"

// The item `name` at the scene's root holding the 16-bit mono WAV at `rate` samples a second
// that sox makes from the synth arguments.
inline void sound_item_made(SceneRecord* scene, const char* name, const std::string& synth,
                            uint32_t rate = 22050) {
  const std::string wav = testing::TempDir() + name + "_" + std::to_string(getpid()) + ".wav";
  const std::string command = "sox -R -n -b 16 -r " + std::to_string(rate) + " -c 1 '" + wav + "' synth " + synth;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  PathContext context = path_context_root(scene);
  AttributeRecord* item = object_create_at_path(name, &context, 'S', 0);
  ASSERT_NE(item, nullptr) << name;
  const int file = open(wav.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(file, 0) << wav;
  EXPECT_EQ(load_file_fd(file, kFileLevelItem | kFileSound, 0, item, nullptr, wav.c_str(), wav_handler(),
                         nullptr, nullptr),
            STATUS_OK);
  close(file);
  unlink(wav.c_str());
}
