// The audio file's bytes: rendered samples with the loudness gain applied, written by
// libsndfile into memory, so that the file goes to disk through the file layer as every
// output of a run does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio/audio.h"

namespace kztr {

// The bytes of a file holding interleaved stereo float samples at `rate` frames per second,
// each multiplied by `gainDb` decibels of gain; "" when libsndfile cannot write them.
std::string encodeAudio(const std::vector<float>& samples, int rate, double gainDb,
                        AudioFormat format);

// libsndfile gives each Ogg stream a serial number from the clock; the audio file's stream
// gets the same one every time, so that the same piece gives the same bytes. Rewrites the
// serial number of every page of `bytes` and the page's checksum with it.
void fixOggSerial(std::string& bytes, uint32_t serial);

}  // namespace kztr
