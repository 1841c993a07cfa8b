// Hidden temporary files (".tolvan-XXXXXX") that a run killed between naming a module and
// renaming it over its target leaves behind. Every writer holds an exclusive lock (flock) on its
// temporary file from before the file has a name until it is closed, and the kernel drops the
// lock when the writer dies: a file of that form that can be locked has no live writer and is
// removed, one that is locked belongs to a live run (of this process or another) and is kept.
#pragma once

#include <string>

constexpr const char* kTempNamePrefix = ".tolvan-";
constexpr int kTempNameLetters = 6;

// Whether the name has the form of a temporary file's: the prefix and six letters or digits.
bool isTempFileName(const std::string& name);

// Locks a writer's temporary file; false when another descriptor holds the lock (someone else
// is about to remove the file). A file system without locks answers true: nothing is locked,
// and nothing is then removed there either, as no remover gets the lock.
bool lockTempFile(int fd);

// Whether the name in the folder (a link not followed) is still the open file fd: a writer and
// a cleaner each check it while holding the file's lock, as the other may have taken the name.
bool nameIsFile(int folder, const char* name, int fd);

// Removes the unlocked temporary files of the open folder (an O_PATH descriptor will do) that
// belong to this user; answers how many. A folder that cannot be read is left as it is.
int removeStaleTemps(int folder);

// removeStaleTemps, the first time this process writes in that folder.
void removeStaleTempsOnce(int folder);
