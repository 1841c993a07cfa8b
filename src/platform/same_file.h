// Whether writing a file would replace one that is read: an output and an input are one file
// when they reach the same device and inode, whatever their names (links, "..", hard links).
#pragma once

#include <string>
#include <vector>

// The first of the inputs that the output is, or empty when it is none of them (or does not
// exist yet). Empty input names are passed over.
std::string inputReachedBy(const std::string& output, const std::vector<std::string>& inputs);
