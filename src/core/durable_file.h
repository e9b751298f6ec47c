#pragma once
// Replacing a whole file so that a crash or a power cut leaves either the old content or the new, never
// a torn mix: the new bytes go to a temporary file, are flushed to the disk and renamed over the old
// one, and the rename is made durable too. One implementation per platform (durable_file_*.cpp).
#include <cstddef>
#include <filesystem>

namespace durable {

// False on any failure (the disk full, no permission, a rename refused); the file at path then stays as
// it was, and tmp may be left behind.
bool replaceFile(const std::filesystem::path &path, const std::filesystem::path &tmp, const char *data, std::size_t size);

} // namespace durable
