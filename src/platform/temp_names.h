// Named temporary files that a signal must not leave behind. While a name is remembered,
// SIGINT, SIGTERM and SIGHUP remove it before the program ends with the signal, as it would
// have ended without the handler. A signal the program ignores or handles itself is left alone.
#pragma once

// Remembers the file of that name in the folder (an open descriptor, kept open by the caller
// until forgetTempName). Answers the slot to forget, or -1 when every slot is taken.
int rememberTempName(int folderFd, const char* name);
void forgetTempName(int slot);

// Installs the handlers now, before any name exists (rememberTempName installs them too).
void installTempNameHandlers();
// A function the handlers call first, with the signal, before the names are removed and the
// program ends: a front end's last words (only async-signal-safe calls). Null for none.
void setSignalLastWords(void (*lastWords)(int sig));
