// One file in a folder of its own, for the targets whose reader goes to a real file (the profile
// substitute reads and writes .ini files as Windows does). The folder is made at the first use and
// removed when the fuzzer ends.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

struct ScratchFile {
    std::filesystem::path folder;
    std::filesystem::path file;

    explicit ScratchFile(const char* name) {
        folder = std::filesystem::temp_directory_path() / ("velmarra-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        file = folder / name;
    }
    ~ScratchFile() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    void Write(const uint8_t* data, size_t size) const {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) __builtin_trap();  // the scratch folder is gone: no finding of the reader
    }
    std::string Read() const {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};
