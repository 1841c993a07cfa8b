// Byte order helpers and a buffered binary file reader with a sticky failure flag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

inline void put16le(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put32le(uint8_t* p, uint32_t v) {
  put16le(p, static_cast<uint16_t>(v));
  put16le(p + 2, static_cast<uint16_t>(v >> 16));
}
inline uint16_t get16le(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t get32le(const uint8_t* p) {
  return get16le(p) | (static_cast<uint32_t>(get16le(p + 2)) << 16);
}
inline uint16_t get16be(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t get32be(const uint8_t* p) {
  return (static_cast<uint32_t>(get16be(p)) << 16) | get16be(p + 2);
}

// Reads a file through its own buffer. A read past the end (or a read error) makes ok() false
// for good and yields zero bytes, so a record can be read field by field and checked once.
// The reader keeps the file's position itself and reads with pread, so that telling the offset
// and skipping data (a writer copies sample data past the reader) cost no system call.
class ByteReader {
public:
  ByteReader() = default;
  ~ByteReader() { close(); }
  ByteReader(const ByteReader&) = delete;
  ByteReader& operator=(const ByteReader&) = delete;

  bool open(const char* path);  // false if the file cannot be opened for reading
  // Reads these bytes as if they were a file's contents.
  void openBytes(std::vector<uint8_t> bytes);
  void close();
  bool isOpen() const { return fd_ >= 0 || memory_; }
  bool ok() const { return ok_; }
  bool atEnd();  // true when no byte is left (without failing)

  // The common case, a byte already in the buffer, is inline: the MIDI reader takes every byte
  // of its file through here.
  uint8_t u8() { return ok_ && pos_ < len_ ? buf_[pos_++] : u8Refill(); }
  uint16_t u16le();
  uint16_t u16be();
  uint32_t u32le();
  uint32_t u32be();
  // The bytes already in the buffer (none after a failure), for a reader that decodes several
  // at once; consume takes n of them (n at most buffered()).
  std::size_t buffered() const { return ok_ ? len_ - pos_ : 0; }
  const uint8_t* bufferedBytes() const { return buf_ + pos_; }
  void consume(std::size_t n) { pos_ += n; }
  // Reads up to n bytes into dst; the bytes that the file lacks are zero-filled and fail ok().
  std::size_t read(void* dst, std::size_t n);
  // Moves n bytes on; past the end of the file ok() fails. Beyond what the buffer holds it seeks
  // instead of reading.
  void skip(uint64_t n);
  // The descriptor of the open file (-1 when closed) and the offset in it of the next byte to be
  // read, for copying the file's bytes without reading them through this reader.
  int fd() const;
  uint64_t offset() const;

private:
  bool fill();
  uint8_t u8Refill();

  int fd_ = -1;
  uint64_t filePos_ = 0;   // the offset in the file of the byte after the buffer's
  uint64_t fileSize_ = 0;  // the size the file had when it was opened
  std::vector<uint8_t> bytes_;  // the contents given to openBytes
  std::size_t bytesPos_ = 0;
  bool memory_ = false;
  uint8_t buf_[16384];
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool ok_ = true;
};
