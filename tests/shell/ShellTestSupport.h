/*
 * Gives a test a scratch folder that lives as long as one object, and helpers that write and read
 * whole files byte for byte.
 */
#pragma once
// A private temporary folder per test, removed afterwards.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

class TTempFolder {
public:
    TTempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "shelltest-XXXXXX").string();
        // mkdtemp writes the final name into the buffer it is given. If it fails, the path stays
        // empty and the destructor removes nothing.
        char* made = mkdtemp(pattern.data());
        path_ = made ? made : "";
    }
    ~TTempFolder()
    {
        // The error code form does not throw on file system errors, which a destructor must not
        // let out.
        std::error_code ec;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ec);
    }
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline void WriteBytes(const std::string& file, const std::string& bytes)
{
    // Missing parent folders are made first, because ofstream does not create them.
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream out(file, std::ios::binary);
    out << bytes;
}

inline std::string ReadBytes(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
