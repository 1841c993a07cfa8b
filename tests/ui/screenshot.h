// Screenshots of X windows for the test run (ImageMagick's import), and the commands around them.
#pragma once

#include <string>

// Runs a command line, answering its exit status and its standard output.
int runCommand(const std::string& command, std::string* output = nullptr);

// Saves the window (an X window id) as a PNG under the build's screenshot folder; true on success.
bool screenshot(unsigned long window, const std::string& name);

// The path of a screenshot of that name.
std::string screenshotPath(const std::string& name);
