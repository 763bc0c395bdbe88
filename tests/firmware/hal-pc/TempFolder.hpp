/*
 * Ties a uniquely named directory to the lifetime of one object: the constructor makes it,
 * operator/ forms paths inside it, and the static Read and Write handle whole files as raw bytes
 * at any path.
 */
#pragma once
// A fresh folder under the temporary folder, removed with its contents.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

class TempFolder {
public:
    explicit TempFolder(const char* prefix = "hal_") {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
        path = pattern;
    }
    ~TempFolder() {
        // The error_code overload reports failure without throwing, which a destructor must not
        // do.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    // A copy would remove the same folder a second time, possibly while the other object still
    // uses it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string operator/(const std::string& name) const { return (path / name).string(); }

    static std::vector<std::uint8_t> Read(const std::string& file) {
        // A file that cannot be opened gives an empty vector, not an error.
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void Write(const std::string& file, std::size_t size, char fill) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        const std::vector<char> bytes(size, fill);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    std::filesystem::path path;
};
