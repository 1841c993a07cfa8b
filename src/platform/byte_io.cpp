#include "platform/byte_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <unistd.h>

#include "platform/regular_file.h"

bool ByteReader::open(const char* path) {
  close();
  ok_ = true;
  pos_ = len_ = 0;
  if (!path || !*path) return false;
  fd_ = openRegularFile(path, &fileSize_);
  filePos_ = 0;
  return fd_ >= 0;
}

int ByteReader::fd() const { return fd_; }

// An offset that cannot be known answers one that no read or copy can reach, so that a copy
// from it fails rather than copy other bytes.
uint64_t ByteReader::offset() const {
  if (fd_ < 0) return UINT64_MAX;
  return filePos_ - (len_ - pos_);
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
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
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
  if (fd_ < 0) return false;
  pos_ = len_ = 0;
  ssize_t got;
  do {
    got = pread(fd_, buf_, sizeof buf_, static_cast<off_t>(filePos_));
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return false;  // a read error ends the file as its end does
  len_ = static_cast<std::size_t>(got);
  filePos_ += len_;
  return true;
}

bool ByteReader::atEnd() { return !fill(); }

uint8_t ByteReader::u8Refill() {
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

// Beyond the buffer a skip moves the position, when the file held the bytes skipped when it was
// opened; otherwise (a file that grew since, or the end) it reads through them as before.
void ByteReader::skip(uint64_t n) {
  uint64_t buffered = len_ - pos_;
  if (n > buffered && ok_ && fd_ >= 0) {
    uint64_t here = offset();
    if (here <= fileSize_ && n <= fileSize_ - here) {
      filePos_ = here + n;
      pos_ = len_ = 0;
      return;
    }
  }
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
