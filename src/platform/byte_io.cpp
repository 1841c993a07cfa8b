#include "platform/byte_io.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <unistd.h>

#include "platform/regular_file.h"

bool ByteReader::open(const char* path) {
  close();
  ok_ = true;
  pos_ = len_ = 0;
  if (!path || !*path) return false;
  int fd = openRegularFile(path);
  if (fd < 0) return false;
  file_ = fdopen(fd, "rb");
  if (!file_) {
    ::close(fd);
    return false;
  }
  return true;
}

void ByteReader::openBytes(std::vector<uint8_t> bytes) {
  close();
  ok_ = true;
  pos_ = len_ = 0;
  bytes_ = std::move(bytes);
  bytesPos_ = 0;
  memory_ = true;
}

void ByteReader::close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  memory_ = false;
  bytes_.clear();
  bytes_.shrink_to_fit();
}

bool ByteReader::fill() {
  if (pos_ < len_) return true;
  if (memory_) {
    len_ = std::min(sizeof buf_, bytes_.size() - bytesPos_);
    std::memcpy(buf_, bytes_.data() + bytesPos_, len_);
    bytesPos_ += len_;
    pos_ = 0;
    return len_ > 0;
  }
  if (!file_) return false;
  len_ = std::fread(buf_, 1, sizeof buf_, file_);
  pos_ = 0;
  return len_ > 0;
}

bool ByteReader::atEnd() { return !fill(); }

uint8_t ByteReader::u8() {
  if (!ok_ || !fill()) {
    ok_ = false;
    return 0;
  }
  return buf_[pos_++];
}

uint16_t ByteReader::u16le() {
  uint8_t b[2];
  read(b, 2);
  return get16le(b);
}
uint16_t ByteReader::u16be() {
  uint8_t b[2];
  read(b, 2);
  return get16be(b);
}
uint32_t ByteReader::u32le() {
  uint8_t b[4];
  read(b, 4);
  return get32le(b);
}
uint32_t ByteReader::u32be() {
  uint8_t b[4];
  read(b, 4);
  return get32be(b);
}

std::size_t ByteReader::read(void* dst, std::size_t n) {
  uint8_t* out = static_cast<uint8_t*>(dst);
  std::size_t done = 0;
  while (done < n && ok_ && fill()) {
    std::size_t take = len_ - pos_ < n - done ? len_ - pos_ : n - done;
    std::memcpy(out + done, buf_ + pos_, take);
    pos_ += take;
    done += take;
  }
  if (done < n) {
    std::memset(out + done, 0, n - done);
    ok_ = false;
  }
  return done;
}

void ByteReader::skip(uint64_t n) {
  while (n > 0 && ok_) {
    if (!fill()) {
      ok_ = false;
      return;
    }
    uint64_t take = len_ - pos_ < n ? len_ - pos_ : n;
    pos_ += static_cast<std::size_t>(take);
    n -= take;
  }
}
