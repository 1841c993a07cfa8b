// Splitting and joining '/'-separated paths, and the one file-type question the front ends ask.
#pragma once

#include <string>
#include <string_view>

// The path up to and including its last '/', or the empty text when it has none ("a/b" -> "a/").
std::string_view folderPart(std::string_view path);
// The path after its last '/': the whole path when it has none ("a/b" -> "b").
std::string_view fileNamePart(std::string_view path);
// The folder that holds the path's last component: "." when it has no '/', "/" for a name
// straight under the root.
std::string parentFolder(std::string_view path);
// The name inside the folder; the name alone when the folder is empty.
std::string joinPath(std::string_view dir, std::string_view name);
// True when the path names a folder (a symbolic link to one counts).
bool isDirectory(const std::string& path);
