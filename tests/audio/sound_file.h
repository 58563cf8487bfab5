// Reading a sound file's bytes back with libsndfile, for the tests that check what the audio
// output wrote: its format, rate, channels and 16-bit samples, read to the end whatever
// length its header claims.
#pragma once

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace kztr::test {

struct SoundFile {
  SF_INFO info{};              // as libsndfile reads the header; frames 0 when unreadable
  std::vector<short> samples;  // interleaved, as decoded
  double seconds() const {
    return info.samplerate == 0 || info.channels == 0
               ? 0
               : static_cast<double>(samples.size()) / info.channels / info.samplerate;
  }
};

inline SoundFile readSoundFile(const std::string& bytes) {
  struct Reader {
    const std::string* bytes;
    sf_count_t at = 0;
  } reader{&bytes};
  SF_VIRTUAL_IO io{
      [](void* d) { return static_cast<sf_count_t>(static_cast<Reader*>(d)->bytes->size()); },
      [](sf_count_t offset, int whence, void* d) {
        auto* r = static_cast<Reader*>(d);
        auto size = static_cast<sf_count_t>(r->bytes->size());
        r->at = (whence == SEEK_SET ? 0 : whence == SEEK_CUR ? r->at : size) + offset;
        return r->at;
      },
      [](void* to, sf_count_t count, void* d) {
        auto* r = static_cast<Reader*>(d);
        auto size = static_cast<sf_count_t>(r->bytes->size());
        sf_count_t n = std::max<sf_count_t>(0, std::min(count, size - r->at));
        std::memcpy(to, r->bytes->data() + r->at, static_cast<std::size_t>(n));
        r->at += n;
        return n;
      },
      [](const void*, sf_count_t, void*) { return sf_count_t{0}; },
      [](void* d) { return static_cast<Reader*>(d)->at; }};
  SoundFile out;
  SNDFILE* file = sf_open_virtual(&io, SFM_READ, &out.info, &reader);
  if (file == nullptr) return out;
  std::vector<short> block(4096 * static_cast<std::size_t>(out.info.channels));
  for (sf_count_t n; (n = sf_readf_short(file, block.data(), 4096)) > 0;) {
    out.samples.insert(out.samples.end(), block.begin(), block.begin() + n * out.info.channels);
  }
  sf_close(file);
  return out;
}

}  // namespace kztr::test
