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

// The user's configuration folder of the programs: $XDG_CONFIG_HOME/tolvan, or ~/.config/tolvan
// when that is not set (an XDG_CONFIG_HOME that is not an absolute path is ignored); empty when
// there is no home folder either.
std::string userConfigDirectory();
// $HOME when it is an absolute path, else the empty text.
std::string homeDirectory();
// The folders of the bare-name search with the user's configuration folder and the home folder
// after the current directory: a settings file kept there is found from any folder, and the
// desktop program started from the menu (in the home folder) finds the same one.
std::vector<std::string> settingsSearchDirs();

// Where a file name is found: a name with a directory part is used as it stands; a bare name
// is the first readable file of that name in settingsSearchDirs(), else the name in the current
// directory (where a file written under the name is then created).
std::string findBareName(const std::string& name);
