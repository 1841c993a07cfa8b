// Where a write under a name lands. The name is walked one component at a time as the kernel
// walks it, and each symbolic link on the way is followed only where the kernel's protected-link
// rule (fs.protected_symlinks) would follow it: a link in a sticky, world-writable folder is
// followed only by its owner or by the folder's owner. So a link planted by another user in a
// shared folder never makes a write replace the file it points at.
#pragma once

#include <string>

struct WriteTarget {
  std::string path;     // the file to create or replace, with every link resolved
  std::string refusal;  // empty, or why nothing may be written under the name
};

// Resolves the name. Refused: a link the rule does not follow, a link to a missing file (a
// dangling link is neither followed nor replaced), a loop of links, and an existing file that
// is not a regular file. A missing folder is no refusal: creating the file then fails.
WriteTarget resolveWriteTarget(const std::string& name);
