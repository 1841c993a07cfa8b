// Decoding the Ogg Vorbis samples of a version 3 SoundFont, through libvorbisfile.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bank_layout.h"

// The number of frames of the Ogg Vorbis stream in bytes [offset, offset + size) of the bank,
// read from its headers without decoding it. Throws SoundFontError as decodeVorbis does.
uint32_t vorbisFrames(const ByteSource& src, uint64_t offset, uint64_t size,
                      const std::string& name);

// The mono 16-bit frames of the Ogg Vorbis stream in bytes [offset, offset + size) of the bank.
// Throws SoundFontError (naming the sample) when the stream does not decode.
std::vector<int16_t> decodeVorbis(const ByteSource& src, uint64_t offset, uint64_t size,
                                  const std::string& name);
