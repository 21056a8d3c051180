// The two stored sample codes of sound items: the chained code (runs of second differences with
// thirteen bits kept per sample) and the XOR-delta code (8- or 16-bit words XORed with their
// predecessor in groups of four). Values outside the stored form are signed 64-bit samples on
// the 16-bit scale.
#pragma once
#include <cstdint>

constexpr uint32_t kCodingChained = 0;
constexpr uint32_t kCodingXorDelta = 1;

// Decodes one channel of one block stored between data and end into count values at out
// (out null: the channel is only skipped). The chained code writes at most count values and
// fills the rest of count with silence when its chain is shorter. Answers the byte after the
// channel's data; null when the data runs past end (damaged). A coding other than 0 and 1
// consumes nothing and writes nothing.
const uint8_t* sound_samples_decode(const uint8_t* data, const uint8_t* end, int64_t* out,
                                    uint32_t bits, uint32_t coding, uint32_t count);

// Encodes count values of one channel; answers the bytes written (0 for an unknown coding).
uint32_t sound_samples_encode(const int64_t* values, uint8_t* out, uint32_t count, uint32_t bits,
                              uint32_t coding);

// Bytes one channel of count samples takes when encoded.
uint64_t sound_encoded_size(uint32_t count, uint32_t bits, uint32_t coding);
