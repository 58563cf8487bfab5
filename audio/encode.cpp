// The encoder of the audio file: libsndfile writing through virtual I/O into a string.
// Samples become 16-bit integers here (rounded, clipped at full scale), so that every
// format gets the same numbers whatever libsndfile would do by itself.
#include "audio/encode.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

namespace kztr {

namespace {

// A growing file in memory, as libsndfile's virtual I/O sees it.
struct MemoryFile {
  std::string bytes;  // the file so far
  sf_count_t at = 0;  // where the next read or write starts
};

MemoryFile& fileOf(void* data) {
  return *static_cast<MemoryFile*>(data);
}

sf_count_t fileLength(void* data) {
  return static_cast<sf_count_t>(fileOf(data).bytes.size());
}

sf_count_t seekFile(sf_count_t offset, int whence, void* data) {
  MemoryFile& file = fileOf(data);
  sf_count_t base = whence == SEEK_CUR   ? file.at
                    : whence == SEEK_END ? static_cast<sf_count_t>(file.bytes.size())
                                         : 0;
  if (base + offset < 0) return -1;
  file.at = base + offset;
  return file.at;
}

sf_count_t readFile(void* to, sf_count_t count, void* data) {
  MemoryFile& file = fileOf(data);
  auto size = static_cast<sf_count_t>(file.bytes.size());
  sf_count_t n = std::clamp<sf_count_t>(size - file.at, 0, count);
  if (n > 0) std::memcpy(to, file.bytes.data() + file.at, static_cast<std::size_t>(n));
  file.at += n;
  return n;
}

sf_count_t writeFile(const void* from, sf_count_t count, void* data) {
  MemoryFile& file = fileOf(data);
  auto at = static_cast<std::size_t>(file.at);
  auto n = static_cast<std::size_t>(count);
  if (at == file.bytes.size()) {
    file.bytes.append(static_cast<const char*>(from), n);
  } else {
    if (at + n > file.bytes.size()) file.bytes.resize(at + n);
    std::memcpy(file.bytes.data() + at, from, n);
  }
  file.at += count;
  return count;
}

sf_count_t tellFile(void* data) {
  return fileOf(data).at;
}

int majorFormat(AudioFormat format) {
  switch (format) {
    case AudioFormat::kFlac:
      return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    case AudioFormat::kOgg:
      return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    case AudioFormat::kWav:
      break;
  }
  return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
}

// Vorbis quality, from 0 (smallest) to 1 (best): libsndfile's compression level 0.4 asks
// the encoder for quality 0.6, about 190 kbit/s for stereo music at 44100 Hz.
constexpr double kVorbisCompression = 0.4;
constexpr std::size_t kBlockFrames = 4096;
// 1.5 times 2^23: a float from 2^23 to 2^24 has no fraction, so that adding this to a
// sample of 16 bits (under 2^22 either way) and taking it off again rounds the sample to
// the nearest integer, the even one at a half, as lrint does in the default rounding mode.
constexpr float kRounder = 12582912.0F;
constexpr uint32_t kOggSerial = 0x6b7a7472;  // "kztr"

struct SoundFileCloser {
  void operator()(SNDFILE* file) const { sf_close(file); }
};

// The Ogg page checksum: CRC-32 with the polynomial 0x04C11DB7, most significant bit first,
// starting from 0.
uint32_t oggChecksum(std::string_view page) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t r = i << 24;
      for (int bit = 0; bit < 8; ++bit)
        r = (r & 0x80000000U) != 0 ? (r << 1) ^ 0x04C11DB7U : r << 1;
      t[i] = r;
    }
    return t;
  }();
  uint32_t crc = 0;
  for (char c : page) crc = (crc << 8) ^ table[((crc >> 24) ^ static_cast<uint8_t>(c)) & 0xFF];
  return crc;
}

void putLittleEndian(std::string& bytes, std::size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::string encodeAudio(const std::vector<float>& samples, int rate, double gainDb,
                        AudioFormat format) {
  MemoryFile memory;
  memory.bytes.reserve(samples.size() * sizeof(short) + 1024);
  SF_VIRTUAL_IO io{fileLength, seekFile, readFile, writeFile, tellFile};
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 2;
  info.format = majorFormat(format);
  std::unique_ptr<SNDFILE, SoundFileCloser> file(sf_open_virtual(&io, SFM_WRITE, &info, &memory));
  if (!file) return "";
  if (format == AudioFormat::kOgg) {
    double compression = kVorbisCompression;
    sf_command(file.get(), SFC_SET_COMPRESSION_LEVEL, &compression, sizeof compression);
  }
  const auto gain = static_cast<float>(std::pow(10.0, gainDb / 20));
  std::vector<short> block(2 * kBlockFrames);
  for (std::size_t at = 0; at < samples.size(); at += block.size()) {
    std::size_t n = std::min(block.size(), samples.size() - at);
    for (std::size_t i = 0; i < n; ++i) {
      float scaled = std::clamp(samples[at + i] * gain * 32768.0F, -32768.0F, 32767.0F);
      block[i] = static_cast<short>((scaled + kRounder) - kRounder);
    }
    auto frames = static_cast<sf_count_t>(n / 2);
    if (sf_writef_short(file.get(), block.data(), frames) != frames) return "";
  }
  if (sf_close(file.release()) != 0) return "";
  if (format == AudioFormat::kOgg) fixOggSerial(memory.bytes, kOggSerial);
  return std::move(memory.bytes);
}

void fixOggSerial(std::string& bytes, uint32_t serial) {
  constexpr std::size_t kHeader = 27;  // the fixed part of a page header
  for (std::size_t at = 0; at + kHeader <= bytes.size();) {
    if (bytes.compare(at, 4, "OggS") != 0) return;
    std::size_t segments = static_cast<uint8_t>(bytes[at + 26]);
    if (at + kHeader + segments > bytes.size()) return;
    std::size_t body = 0;
    for (std::size_t i = 0; i < segments; ++i)
      body += static_cast<uint8_t>(bytes[at + kHeader + i]);
    std::size_t length = kHeader + segments + body;
    if (at + length > bytes.size()) return;
    putLittleEndian(bytes, at + 14, serial);
    putLittleEndian(bytes, at + 22, 0);
    putLittleEndian(bytes, at + 22, oggChecksum(std::string_view(bytes).substr(at, length)));
    at += length;
  }
}

}  // namespace kztr
