/*
 * Compares device and inode numbers from stat, which follows links, and stops at the first match;
 * a name stat fails on matches nothing.
 */
#include "platform/same_file.h"

#include <sys/stat.h>

std::string inputReachedBy(const std::string& output, const std::vector<std::string>& inputs) {
  struct stat out;
  if (output.empty() || stat(output.c_str(), &out) != 0) return std::string();
  for (const std::string& input : inputs) {
    struct stat in;
    if (!input.empty() && stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev &&
        in.st_ino == out.st_ino) {
      return input;
    }
  }
  return std::string();
}
