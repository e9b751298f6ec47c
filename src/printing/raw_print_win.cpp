// The Windows spooler, reached by name in winspool.drv on every job so a machine without the spooler
// service still starts the program.
#include "printing/raw_print.h"

#include <windows.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Has the memory layout of the spooler's DOC_INFO_1W, which StartDocPrinterW reads through a plain
// byte pointer, so the order and types of the fields must not change.
struct DocInfo1 {
    wchar_t *docName;
    wchar_t *outputFile;
    wchar_t *datatype;
};

using OpenPrinterFn = BOOL(WINAPI *)(wchar_t *, HANDLE *, void *);
using StartDocPrinterFn = DWORD(WINAPI *)(HANDLE, DWORD, BYTE *);
using HandleFn = BOOL(WINAPI *)(HANDLE);
using WritePrinterFn = BOOL(WINAPI *)(HANDLE, void *, DWORD, DWORD *);

// wchar_t is 16 bits on Windows, so QString's UTF-16 units are copied as they are. The copy also
// gives the writable buffer that the function types above ask for.
std::wstring wide(const QString &text)
{
    return std::wstring(reinterpret_cast<const wchar_t *>(text.utf16()), size_t(text.size()));
}

class WinSpooler final : public RawSpooler {
public:
    // Either every function is found or construction fails. A destructor does not run for an
    // object whose constructor threw, so the library is released here before the exception goes
    // on.
    WinSpooler()
    {
        _lib = LoadLibraryW(L"winspool.drv");
        if (!_lib)
            throw std::runtime_error("winspool.drv could not be loaded");
        try {
            _open = find<OpenPrinterFn>("OpenPrinterW");
            _startDoc = find<StartDocPrinterFn>("StartDocPrinterW");
            _startPage = find<HandleFn>("StartPagePrinter");
            _write = find<WritePrinterFn>("WritePrinter");
            _endPage = find<HandleFn>("EndPagePrinter");
            _endDoc = find<HandleFn>("EndDocPrinter");
            _close = find<HandleFn>("ClosePrinter");
        } catch (...) {
            FreeLibrary(_lib);
            throw;
        }
    }
    ~WinSpooler() override
    {
        // rawPrint closes the handle on every path; this only guards against a handle left open.
        if (_handle)
            _close(_handle);
        // Last, because _close points into this library.
        FreeLibrary(_lib);
    }

    bool openPrinter(const QString &printerName) override
    {
        _printerName = wide(printerName);
        HANDLE handle = nullptr;
        // The handle is kept only after a successful open, so a refused printer leaves nothing for
        // the destructor to close.
        if (!_open(_printerName.data(), &handle, nullptr) || !handle)
            return false;
        _handle = handle;
        return true;
    }
    uint32_t startDocPrinter(const QString &jobName) override
    {
        _jobName = wide(jobName);
        _datatype = L"RAW";
        // The struct only points at the strings; they are members, so their buffers outlive the
        // call. The null output file sends the job to the printer rather than to a file, and the
        // type RAW has the spooler pass the bytes on without rendering them.
        DocInfo1 info{_jobName.data(), nullptr, _datatype.data()};
        return _startDoc(_handle, 1, reinterpret_cast<BYTE *>(&info));
    }
    bool startPagePrinter() override { return _startPage(_handle) != 0; }
    bool writePrinter(const QByteArray &bytes, uint32_t &written) override
    {
        // WritePrinter takes a non-const pointer, so it gets a copy and the caller's bytes stay
        // untouched.
        std::vector<char> buffer(bytes.begin(), bytes.end());
        DWORD count = 0;
        const BOOL ok = _write(_handle, buffer.data(), DWORD(buffer.size()), &count);
        // Passed on even when the write failed; rawPrint compares it with the size of the job.
        written = count;
        return ok != 0;
    }
    bool endPagePrinter() override { return _endPage(_handle) != 0; }
    bool endDocPrinter() override { return _endDoc(_handle) != 0; }
    bool closePrinter() override
    {
        // Forgotten before the close, so the destructor cannot close the same handle again,
        // whatever the call answers.
        HANDLE handle = _handle;
        _handle = nullptr;
        return _close(handle) != 0;
    }

private:
    // The spooler function of that name as its own type (by way of the generic function pointer, the
    // one cast between function types that the compiler takes as deliberate).
    template <typename Fn>
    Fn find(const char *name)
    {
        // Looks the function up by its exact exported name; the text functions carry the suffix W
        // for their UTF-16 form. A missing one throws, which the constructor turns into a failed
        // construction.
        FARPROC fn = GetProcAddress(_lib, name);
        if (!fn)
            throw std::runtime_error(std::string("winspool.drv has no ") + name);
        return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(fn));
    }

    HMODULE _lib = nullptr;
    HANDLE _handle = nullptr;
    OpenPrinterFn _open = nullptr;
    StartDocPrinterFn _startDoc = nullptr;
    HandleFn _startPage = nullptr;
    WritePrinterFn _write = nullptr;
    HandleFn _endPage = nullptr;
    HandleFn _endDoc = nullptr;
    HandleFn _close = nullptr;
    std::wstring _printerName;
    std::wstring _jobName;
    std::wstring _datatype;
};

} // namespace

// Each call loads the library afresh and throws when that fails.
std::unique_ptr<RawSpooler> systemSpooler()
{
    return std::make_unique<WinSpooler>();
}
