// The system's reasons why a file cannot be used, in the words messages give them.
#pragma once

#include <string>

// Why a file cannot be opened for reading as the readers open it: the system's text for the
// open's error ("No such file or directory", "Permission denied"), "Is a directory", or "Not a
// regular file" for a FIFO, a device or a socket; empty when it opens as a regular file.
std::string openFailureReason(const std::string& path);
// The system's text of an errno value; empty for 0.
std::string systemReason(int error);
