/*
 * Gives each test a folder of its own with a name made of a random number and a running counter,
 * and reads and writes whole files in binary mode, so that line ends stay byte for byte as given.
 */
#include "tests/support/temp_dir.h"

#include <atomic>
#include <chrono>
#include <random>

TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    for (;;) {
        auto candidate = base / ("velmarra-test-" + std::to_string(rd()) + "-" + std::to_string(counter++));
        std::error_code ec;
        // True only if this call made the folder, so one that already exists is never adopted and
        // a new name is tried.
        if (std::filesystem::create_directory(candidate, ec)) {
            path = candidate;
            return;
        }
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    // The overload with an error code is used so that a failed removal does not throw out of the
    // destructor.
    std::filesystem::remove_all(path, ec);
}

std::string ReadFileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFileBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}
