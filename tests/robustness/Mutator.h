#pragma once
// A deterministic mutation fuzzer for the readers of outside bytes: each case
// takes a valid input and damages it the way files and captures get damaged
// (cut short, bits flipped, runs of 0x00 or 0xFF, a field overwritten with a
// huge count, length or pointer). Fixed seeds: a failing case can be rerun by
// its number.
#include "fixtures/SanitizerBuild.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

namespace fuzz {

using Bytes = std::vector<uint8_t>;

// Cases per reader. A build with the sanitizers (unoptimised, many times
// slower) runs the first third of the same cases.
#if defined(VARENHOLT_ASAN)
constexpr int Cases = 1000;
#else
constexpr int Cases = 3000;
#endif

// Values that make counts, lengths and pointers go wrong.
inline const uint32_t HugeValues[] = {0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0x7FFFFFFCu,
                                      0x40000000u, 0x00FFFFFFu, 0x0000FFFFu, 0x00010000u, 0x00001000u,
                                      0x00000FFFu, 0x00000400u, 0x000003FFu, 0x00000100u, 0xFFFFF000u,
                                      0x00000000u, 0x00000001u, 0xFFFFFC00u};

class Mutator {
public:
    explicit Mutator(uint32_t seed) : rng_(seed) {}

    uint32_t Below(uint64_t n) { return n == 0 ? 0 : static_cast<uint32_t>(rng_() % n); }
    bool Chance(int percent) { return Below(100) < static_cast<uint32_t>(percent); }

    // One to three damages of b. Fields lists byte offsets of counts, lengths
    // and pointers that are worth hitting with a huge value more often than
    // chance would.
    Bytes Mutate(const Bytes& original, const std::vector<int64_t>& fields = {})
    {
        Bytes b = original;
        const int rounds = 1 + static_cast<int>(Below(3));
        for (int r = 0; r < rounds && !b.empty(); ++r) {
            switch (Below(6)) {
            case 0: // cut short
                b.resize(Below(b.size()));
                break;
            case 1: // bit flips
                for (uint32_t i = 0, n = 1 + Below(8); i < n; ++i)
                    b[Below(b.size())] ^= static_cast<uint8_t>(1u << Below(8));
                break;
            case 2: { // a run of 0x00 or 0xFF
                const size_t at = Below(b.size());
                const size_t len = std::min<size_t>(b.size() - at, 1 + Below(Chance(20) ? 4096 : 64));
                std::memset(b.data() + at, Chance(50) ? 0x00 : 0xFF, len);
                break;
            }
            case 3: // a huge value at a known field
            case 4:
                if (!fields.empty()) {
                    PutHuge(b, fields[Below(fields.size())]);
                    break;
                }
                [[fallthrough]];
            default: // a huge value anywhere, dword-aligned or not
                PutHuge(b, Chance(70) ? (Below(b.size()) & ~size_t(3)) : Below(b.size()));
                break;
            }
        }
        return b;
    }

    void PutHuge(Bytes& b, int64_t at)
    {
        uint32_t v = HugeValues[Below(std::size(HugeValues))];
        if (Chance(25))
            v = static_cast<uint32_t>(rng_());
        for (int i = 0; i < 4; ++i)
            if (at + i >= 0 && static_cast<size_t>(at + i) < b.size())
                b[static_cast<size_t>(at + i)] = static_cast<uint8_t>(v >> (8 * i));
    }

private:
    std::mt19937 rng_;
};

// Aborts the test program, naming the case, when one case runs for longer than
// any reader may take (a reader that loops forever).
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit) : limit_(limit), thread_([this] { Watch(); }) {}
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    // Starts the clock for the next case.
    void Case(const std::string& what, int index)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        label_ = what + " case " + std::to_string(index);
        started_ = std::chrono::steady_clock::now();
    }

private:
    void Watch()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stop_) {
            wake_.wait_for(lock, std::chrono::milliseconds(200));
            if (!stop_ && !label_.empty() && std::chrono::steady_clock::now() - started_ > limit_) {
                std::fprintf(stderr, "reader did not return: %s\n", label_.c_str());
                std::fflush(stderr);
                std::abort();
            }
        }
    }

    std::chrono::seconds limit_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::string label_;
    std::chrono::steady_clock::time_point started_ {};
    std::thread thread_;
};

// A folder of its own for the input files, removed at the end; in memory
// where the machine offers it, so that thousands of files cost no disk writes.
struct TempDir {
    std::filesystem::path path;
    TempDir()
    {
        std::error_code ec;
        std::filesystem::path root = "/dev/shm";
        if (!std::filesystem::is_directory(root, ec) || ::access(root.c_str(), W_OK) != 0)
            root = std::filesystem::temp_directory_path();
        std::string t = (root / "robust-XXXXXX").string();
        if (::mkdtemp(t.data()))
            path = t;
    }
    ~TempDir()
    {
        std::error_code ec;
        if (!path.empty())
            std::filesystem::remove_all(path, ec);
    }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

// Writes a fuzz input file (plainly: the test does not need it on the disk).
inline bool WriteInput(const std::string& path, const Bytes& b)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return static_cast<bool>(f);
}

inline std::chrono::seconds CaseLimit() { return std::chrono::seconds(20); }

} // namespace fuzz
