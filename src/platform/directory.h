// The current directory and the bare-name file search of this platform.
#pragma once

#include <string>
#include <vector>

// The current working directory, or the empty text when it cannot be found.
std::string currentDirectory();
// Makes the directory current; false if it cannot be entered.
bool setCurrentDirectory(const std::string& dir);
// The directory that holds the running program, or the empty text when it cannot be found.
std::string programDirectory();

// The folders a bare file name is looked for in, in order: the current directory, the
// directory of the program, then the directories of PATH (an empty entry is the current one).
std::vector<std::string> bareNameSearchDirs();

// Where a file name is found: a name with a directory part is used as it stands; a bare name
// is the first readable file of that name in bareNameSearchDirs(), else the name in the current
// directory (where a file written under the name is then created).
std::string findBareName(const std::string& name);
