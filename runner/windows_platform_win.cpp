#include "windows_platform.h"

#include <windows.h>
#include <dwmapi.h>
#include <objbase.h>

#include <cstdio>
#include <io.h>
#include <iostream>

namespace winplatform {
namespace {

// Whether a standard stream already goes to a file or a pipe (`tarvo > log.txt`, `tarvo | more`): such a
// stream is kept as it is rather than sent to the console.
bool redirected(DWORD stream)
{
    const HANDLE h = GetStdHandle(stream);
    if (h == nullptr || h == INVALID_HANDLE_VALUE)
        return false;
    const DWORD type = GetFileType(h);
    return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE;
}

// Standard output and error onto the console just attached or opened, except a stream that was
// redirected before.
void reopenStreams(bool keepOut, bool keepErr)
{
    FILE *out = nullptr;
    FILE *err = nullptr;
    if (!keepOut && freopen_s(&out, "CONOUT$", "w", stdout) != 0)
        _dup2(_fileno(stdout), 1);
    if (!keepErr && freopen_s(&err, "CONOUT$", "w", stderr) != 0)
        _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
}

} // namespace

void attachConsole()
{
    // Asked before attaching, which may hand the process the console's own handles.
    const bool keepOut = redirected(STD_OUTPUT_HANDLE);
    const bool keepErr = redirected(STD_ERROR_HANDLE);
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        reopenStreams(keepOut, keepErr);
        return;
    }
    if (IsDebuggerPresent() && AllocConsole())
        reopenStreams(keepOut, keepErr);
}

void initCom()
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
}

void uninitCom()
{
    CoUninitialize();
}

void applySystemTheme(void *hwnd)
{
    DWORD light = 1;
    DWORD size = sizeof(light);
    const LSTATUS read = RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                                      L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
    if (read != ERROR_SUCCESS)
        return;
    // 20 is DWMWA_USE_IMMERSIVE_DARK_MODE, named only by newer SDKs.
    const BOOL dark = light == 0;
    DwmSetWindowAttribute(static_cast<HWND>(hwnd), 20, &dark, sizeof(dark));
}

bool isFontChangeMessage(const void *msg)
{
    return static_cast<const MSG *>(msg)->message == WM_FONTCHANGE;
}

bool isThemeMessage(const void *msg)
{
    const MSG *m = static_cast<const MSG *>(msg);
    if (m->message == WM_DWMCOLORIZATIONCOLORCHANGED)
        return true;
    return m->message == WM_SETTINGCHANGE && m->lParam &&
           lstrcmpW(reinterpret_cast<LPCWSTR>(m->lParam), L"ImmersiveColorSet") == 0;
}

} // namespace winplatform
