/*
 * Writes given bytes to a new file in the system temporary folder and deletes it when the object
 * is destroyed. The name joins the process id with a counter shared by all objects, so two objects
 * in one run, or in parallel test processes, never get the same path.
 */
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace support {

// A file in the temporary folder holding given bytes, removed when the object goes.
class TempFile {
public:
    explicit TempFile(const std::vector<std::uint8_t>& bytes, const std::string& suffix = ".bin")
        : m_path(uniquePath(suffix)) {
        std::ofstream out(m_path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    ~TempFile() {
        // Removal errors are only recorded, never thrown, so a file that is already gone is
        // harmless.
        std::error_code ignored;
        std::filesystem::remove(m_path, ignored);
    }
    // Copying is blocked so that two objects can never remove the same path.
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    std::string path() const { return m_path.string(); }

private:
    static std::filesystem::path uniquePath(const std::string& suffix) {
        // Shared by all calls and atomic, so objects made on different threads still get distinct
        // numbers.
        static std::atomic<unsigned> counter{0};
        return std::filesystem::temp_directory_path() /
               ("tuval_tags_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) +
                suffix);
    }

    std::filesystem::path m_path;
};

} // namespace support
