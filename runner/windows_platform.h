#pragma once
// The Windows-only parts of the program, kept free of Qt types: they take plain handles.
#include <cstdint>

namespace winplatform {

// Attaches to the console of the parent process; without one, under a debugger, opens a console of its
// own. Standard output and error are then reopened onto it, unless they were redirected to a file or a
// pipe, which they keep.
void attachConsole();
// COM for the UI thread (apartment-threaded), before the toolkit starts; uninitCom undoes it at the end.
void initCom();
void uninitCom();
// Dark or light title bar after the system's app theme (AppsUseLightTheme); nothing when it is not set.
void applySystemTheme(void *hwnd);
// Whether a window message (a MSG*) tells of a change of the system's colours or app theme.
bool isThemeMessage(const void *msg);
// Whether a window message tells that fonts were installed or removed.
bool isFontChangeMessage(const void *msg);

} // namespace winplatform
