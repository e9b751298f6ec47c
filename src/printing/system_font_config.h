#pragma once
#include <functional>

// The system's font configuration, read once per process. Where the toolkit finds faces through
// fontconfig, reading its configuration is the longest step of the faces' registration (about 10 ms),
// and the first page waits for the faces; started from the first line of main, it runs while the
// application object is made instead.
namespace fonts {

// Starts reading the configuration on a thread of its own and returns at once. Called once, before any
// other thread of the program runs.
void startReadingSystemFontConfig();
// Returns once the read started above has ended, at once if none was started.
void awaitSystemFontConfig();
// Hands `next` to the reading thread, to run there as soon as the read ends, and returns true; false, with
// `next` not taken, when no read is going (or another is already handed on). Work that needs the
// configuration then starts without a second thread waiting for it and being woken.
bool continueAfterSystemFontConfig(std::function<void()> next);
// Returns once the reading thread has ended, with what was handed on to it, at once if none was started.
// Work handed on that used the toolkit leaves the toolkit's data for that thread, freed as the thread ends:
// the thread must end before the toolkit goes.
void endSystemFontConfigThread();

} // namespace fonts
