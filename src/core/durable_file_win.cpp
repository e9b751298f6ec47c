/*
 * Writes the bytes to the temporary file, flushes and closes it, and only then moves it over the
 * target, so a failure before the move leaves the target untouched.
 */
#include "core/durable_file.h"

#include <windows.h>

namespace durable {
namespace {

class Handle {
public:
    explicit Handle(HANDLE h) : _h(h) {}
    ~Handle() { close(); }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    HANDLE get() const { return _h; }
    bool valid() const { return _h != INVALID_HANDLE_VALUE; }
    bool close()
    {
        if (!valid())
            return true;
        const bool ok = CloseHandle(_h) != 0;
        _h = INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    HANDLE _h;
};

bool writeAll(HANDLE h, const char *data, std::size_t size)
{
    while (size > 0) {
        // WriteFile counts in 32 bits, so larger data goes in pieces of at most 1 GiB: 2.5 GiB
        // takes at least three writes.
        const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD written = 0;
        // A write of zero bytes counts as a failure, or the loop would never end.
        if (!WriteFile(h, data, chunk, &written, nullptr) || written == 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

} // namespace

bool replaceFile(const std::filesystem::path &path, const std::filesystem::path &tmp, const char *data, std::size_t size)
{
    Handle file(CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid())
        return false;
    // The bytes must be on the disk before the rename names them; the write-through move then makes the
    // new name durable before it returns.
    const bool written = writeAll(file.get(), data, size) && FlushFileBuffers(file.get()) != 0;
    // Closed before the move because the handle shares no access, which would make the rename
    // fail.
    if (!file.close() || !written)
        return false;
    return MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

} // namespace durable
