// Named temporary files that a signal must not leave behind. While a name is remembered,
// SIGINT, SIGTERM and SIGHUP remove it before the program ends with the signal, as it would
// have ended without the handler. A signal the program ignores or handles itself is left alone.
#pragma once

// Remembers the file of that name in the folder (an open descriptor, kept open by the caller
// until forgetTempName). Answers the slot to forget, or -1 when every slot is taken.
int rememberTempName(int folderFd, const char* name);
void forgetTempName(int slot);
