#include "core/durable_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace durable {
namespace {

bool writeAll(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The folder's entry of a renamed file is only durable once the folder itself is flushed.
void syncFolder(const std::filesystem::path &folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

bool replaceFile(const std::filesystem::path &path, const std::filesystem::path &tmp, const char *data, std::size_t size)
{
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    const bool written = writeAll(fd, data, size) && ::fsync(fd) == 0;
    // A full disk may only show at close on some file systems.
    if (::close(fd) != 0 || !written)
        return false;
    if (::rename(tmp.c_str(), path.c_str()) != 0)
        return false;
    syncFolder(path.parent_path());
    return true;
}

} // namespace durable
