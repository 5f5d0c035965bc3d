#pragma once
// What every harness shares: a property check that stops the run with a
// message (libFuzzer then keeps the input as a finding), a temporary folder of
// the process for the file readers, and a reader of the option bytes an input
// starts with.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#define FUZZ_CHECK(cond, what)                                                                                        \
    do {                                                                                                              \
        if (!(cond)) {                                                                                                \
            std::fprintf(stderr, "property failed: %s\n  %s (%s:%d)\n", what, #cond, __FILE__, __LINE__);           \
            std::abort();                                                                                             \
        }                                                                                                             \
    } while (0)

namespace fuzzing {

using Bytes = std::vector<uint8_t>;

// A folder of this process, removed when it exits.
inline const std::filesystem::path& TempFolder()
{
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "varenholt-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(TempFolder(), ec);
        });
        return std::filesystem::path(pattern);
    }();
    return folder;
}

inline std::string TempFile(const std::string& name) { return (TempFolder() / name).string(); }

inline void WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    FUZZ_CHECK(f.good(), "the input is written to a temporary file");
}

inline Bytes ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The option bytes at the start of an input, then the rest. Options past the
// end of a short input read as 0.
class TInput {
public:
    TInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : (at_++, 0); }
    uint32_t Word()
    {
        uint32_t v = Byte();
        v = v << 8 | Byte();
        v = v << 8 | Byte();
        return v << 8 | Byte();
    }
    const uint8_t* Rest() const { return data_ + (at_ < size_ ? at_ : size_); }
    size_t RestSize() const { return at_ < size_ ? size_ - at_ : 0; }
    Bytes RestBytes() const { return Bytes(Rest(), Rest() + RestSize()); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

} // namespace fuzzing
