// The reader stage of the Format0 extension: turns the bytes of a RIFF "RMID" file or of a
// format 0 Standard MIDI File into the format 1 file the reader reads.
#pragma once

#include <cstdint>
#include <vector>

// A file at most this long is read into memory whole; a longer one is refused.
constexpr std::size_t kMaxMidiImage = 64u << 20;

struct Format1Image {
  std::vector<uint8_t> bytes;  // what the reader reads
  bool split = false;          // a format 0 track was split
};

// The "data" chunk of a RIFF "RMID" file; any other bytes as they are. False for a RIFF file
// that is not RMID or has no data chunk (it is not a MIDI file).
bool unwrapRmid(std::vector<uint8_t>& bytes);

// A format 0 file becomes the format 1 file that splits its one track into a first track of
// its meta and system-exclusive events and then one track per MIDI channel, in channel order,
// each event in its original order, every track ending where the original ended. Events are
// decoded exactly as the reader decodes them, so the rewritten file converts as the original
// would; where the reader would stop with an error (an unknown event, a file that ends early)
// the rewritten first track stops there too. Other files are left as they are.
Format1Image splitFormat0(std::vector<uint8_t> bytes);
