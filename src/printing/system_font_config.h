#pragma once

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

} // namespace fonts
