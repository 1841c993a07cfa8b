#include "vorbis_sample.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

namespace {
// libsndfile reads the stream through these callbacks, as if it were a file of its own.
struct Stream {
  const ByteSource* src;
  uint64_t offset, size, pos = 0;
};

sf_count_t streamLength(void* user) {
  return static_cast<sf_count_t>(static_cast<Stream*>(user)->size);
}

sf_count_t streamSeek(sf_count_t to, int whence, void* user) {
  Stream& s = *static_cast<Stream*>(user);
  sf_count_t base = whence == SEEK_CUR ? static_cast<sf_count_t>(s.pos)
                    : whence == SEEK_END ? static_cast<sf_count_t>(s.size)
                                         : 0;
  sf_count_t at = base + to;
  if (at < 0 || at > static_cast<sf_count_t>(s.size)) return -1;
  s.pos = static_cast<uint64_t>(at);
  return at;
}

sf_count_t streamRead(void* into, sf_count_t n, void* user) {
  Stream& s = *static_cast<Stream*>(user);
  uint64_t count = std::min<uint64_t>(static_cast<uint64_t>(n), s.size - s.pos);
  if (count > 0 && !s.src->read(s.offset + s.pos, into, count)) return 0;
  s.pos += count;
  return static_cast<sf_count_t>(count);
}

sf_count_t streamTell(void* user) {
  return static_cast<sf_count_t>(static_cast<Stream*>(user)->pos);
}
}  // namespace

namespace {
// The stream opened for reading, with its frame count checked; throws SoundFontError.
SNDFILE* openStream(Stream& stream, SF_VIRTUAL_IO& io, SF_INFO& info, const std::string& name) {
  SNDFILE* f = sf_open_virtual(&io, SFM_READ, &info, &stream);
  if (!f) {
    throw SoundFontError("the Ogg Vorbis data of sample \"" + name +
                         "\" does not decode: " + sf_strerror(nullptr));
  }
  // Silence compresses to almost nothing, so the compressed size says little about the length;
  // a sample of more than six minutes at 44.1 kHz (32 MB decoded) is taken for damage.
  constexpr sf_count_t kMaxFrames = sf_count_t{1} << 24;
  if (info.channels != 1 || info.frames < 0 || info.frames > kMaxFrames) {
    sf_close(f);
    throw SoundFontError("the Ogg Vorbis data of sample \"" + name + "\" is not one mono stream (" +
                         std::to_string(info.channels) + " channels, " +
                         std::to_string(info.frames) + " frames)");
  }
  return f;
}
}  // namespace

uint32_t vorbisFrames(const ByteSource& src, uint64_t offset, uint64_t size,
                      const std::string& name) {
  Stream stream{&src, offset, size};
  SF_VIRTUAL_IO io{streamLength, streamSeek, streamRead, nullptr, streamTell};
  SF_INFO info{};
  sf_close(openStream(stream, io, info, name));
  return static_cast<uint32_t>(info.frames);
}

std::vector<int16_t> decodeVorbis(const ByteSource& src, uint64_t offset, uint64_t size,
                                  const std::string& name) {
  Stream stream{&src, offset, size};
  SF_VIRTUAL_IO io{streamLength, streamSeek, streamRead, nullptr, streamTell};
  SF_INFO info{};
  SNDFILE* f = openStream(stream, io, info, name);
  // Read as floats and clamped: lossy coding can overshoot full scale a little, which 16-bit
  // reading would wrap. The level is the stored one, as Debian's FluidSynth (2.3.1) plays it: it
  // reads 16 bits, which libsndfile scales by 32767 (FluidSynth 2.3.7 and later have libsndfile
  // scale each sample to its own peak instead).
  std::vector<float> frames(static_cast<std::size_t>(info.frames));
  frames.resize(static_cast<std::size_t>(sf_readf_float(f, frames.data(), info.frames)));
  sf_close(f);
  std::vector<int16_t> out(frames.size());
  for (std::size_t i = 0; i < frames.size(); i++) {
    out[i] = static_cast<int16_t>(std::lround(std::clamp(frames[i] * 32768.0, -32768.0, 32767.0)));
  }
  return out;
}
