// Opening a file that is to be read whole or streamed: only a regular file is accepted.
#pragma once

#include <cstdint>

// Opens the file at the path for reading, without blocking on the open itself (a FIFO with no
// writer, a device), and accepts it only when it is a regular file (a directory opens on this
// platform but cannot be read as a file). Answers the descriptor, in blocking mode again, or -1
// with errno set: that of the open, or EINVAL when the path names no regular file. size, when
// given, gets the file's size.
int openRegularFile(const char* path, uint64_t* size = nullptr);
