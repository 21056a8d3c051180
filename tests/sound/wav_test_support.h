// Test support for the file handlers of sound items: temporary folders, loading and saving
// through the stepped transfers, the independent readers (Python, sox, ffprobe) and the decoded
// samples of an item.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/stepped_transfer.h"
#include "tests/sound/sound_fixture.h"
#include "tests/support/image_tools.h"

// A fresh folder under the test temporary directory.
inline std::string temp_folder(const std::string& name) {
  // The process id keeps test programs that run at once apart. A second call with the same name in
  // one process empties the same folder.
  std::string dir = testing::TempDir() + "sound_" + name + "_" + std::to_string(getpid());
  std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
  return dir;
}

// Runs a shell command and answers what it printed (standard output only).
inline std::string run_output(const std::string& command, int* status_out = nullptr) {
  // The output is read to its end before pclose, so the command never stays blocked on a full
  // pipe. The status is the raw wait status: 0 means the command ended with exit code 0.
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int status = pclose(pipe);
  if (status_out) *status_out = status;
  return out;
}

// The temporary stream replaces an existing file and closes at the end of the statement, so the
// bytes can be read as soon as this returns.
inline void file_write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               std::streamsize(bytes.size()));
}

// Loads with the given handler through a descriptor that is opened and closed here. A file that
// can't be opened gives STATUS_FAILED, distinct from the STATUS_DAMAGED that tests expect of a
// refusal.
inline Status load_path(const std::string& path, AttributeRecord* item, const FileHandler* handler) {
  const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return STATUS_FAILED;
  Status status = load_file_fd(file, kFileLevelItem | kFileSound, 0, item, nullptr, path.c_str(),
                               handler, nullptr, nullptr);
  close(file);
  return status;
}

// The file is created or emptied before the handler runs, so a refused save leaves an empty file
// behind. A rate of 0 asks for no conversion.
inline Status save_path(const std::string& path, AttributeRecord* item, const FileHandler* handler,
                        uint32_t flags = 0, int32_t rate = 0, void* context = nullptr,
                        int32_t quality = 255) {
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0664);
  if (file < 0) return STATUS_FAILED;
  Status status = save_file_fd(file, kFileLevelItem | kFileSound | flags, 0, item, context, quality,
                               rate, path.c_str(), handler, nullptr);
  close(file);
  return status;
}

// The decoded samples of an item, one vector a channel.
inline std::vector<Samples> item_samples(AttributeRecord* item) {
  const SoundHeader h = sound_header_read(item->next);
  const size_t channels = h.stereo == 1 ? 2 : 1;
  std::vector<Samples> out(channels);
  const uint8_t tag = sound_block_tag(h.coding);
  for (AttributeRecord* r = attribute_record(item->next); r; r = attribute_record(r->next)) {
    if (r->tag != tag) continue;
    const uint32_t n = sound_block_count(r);
    // The samples start 4 bytes into the record. The channels follow one another whole, not
    // interleaved, so each decode continues where the one before it stopped. A null answer fails
    // the test and ends the walk with what was decoded so far.
    const uint8_t* p = attribute_data(r) + 4;
    const uint8_t* end = attribute_data(r) + r->size;
    for (size_t c = 0; c < channels; ++c) {
      Samples part(n);
      p = sound_samples_decode(p, end, part.data(), h.bits, h.coding, n);
      EXPECT_NE(p, nullptr);
      if (!p) return out;
      out[c].insert(out[c].end(), part.begin(), part.end());
    }
  }
  return out;
}

// Holds one vector per channel, with frames counted per channel.
struct IndependentRead {
  uint32_t rate = 0, channels = 0, frames = 0;
  std::vector<Samples> samples;
};

// The file's samples as Python's wave module (PCM) or numpy (float, extensible) find them.
inline IndependentRead python_read(const std::string& path) {
  // The script writes text next to the sound file: a line with rate, channels and frames, then one
  // line of samples per channel.
  const std::string out = path + ".txt";
  const std::string command =
      "/usr/bin/python3 " + source_dir() + "/wav_samples.py read '" + path + "' '" + out + "'";
  IndependentRead r;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(out);
  in >> r.rate >> r.channels >> r.frames;
  std::string line;
  // Takes the rest of the first line, which the extractions left unread. Without it channel 0
  // would come out empty and the others would move up by one.
  std::getline(in, line);
  for (uint32_t c = 0; c < r.channels; ++c) {
    std::getline(in, line);
    std::istringstream words(line);
    Samples s;
    int64_t v;
    while (words >> v) s.push_back(v);
    r.samples.push_back(s);
  }
  return r;
}

// Only builds the command, which the caller runs. The arguments go in as they are, so paths must
// come already quoted.
inline std::string wav_tool(const std::string& arguments) {
  return "/usr/bin/python3 " + source_dir() + "/wav_samples.py " + arguments;
}
