#pragma once
// INI files with the platform's private-profile semantics: section and key
// look-up is case-insensitive and the first match wins; values are trimmed and a
// matching pair of surrounding quotes is stripped; nothing is escaped; comments,
// blank lines and unknown keys are kept; a write updates the key in place or
// appends it to its section (appending the section when missing). Integers read
// as decimal, or hexadecimal with a "$" or "0x" prefix, else the default.
// Booleans are integers (0 false, anything else true) and are written as 1/0.
// Texts are Windows-1252 bytes, passed through unchanged; names compare without
// regard to case in that code page. Lines without '=' are kept but are no keys.
// A written text is cut at a NUL and its line breaks become blanks, so a value
// can never split its line into other keys or sections.
// The file's own line endings are kept; a new file gets CR LF.
//
// Writes are kept in memory and written by UpdateFile() (through a temporary
// file and a rename); the destructor writes pending changes as a last resort.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TIniFile {
public:
    // Larger files are no INI files of this program: they are not read.
    static constexpr int64_t MaxIniBytes = int64_t {64} * 1024 * 1024;

    // Reads the file if it exists; a missing or unreadable file is an empty INI.
    // An existing file that could not be read is never overwritten.
    explicit TIniFile(std::string fileName);
    ~TIniFile();
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    const std::string& FileName() const;
    // False when the file exists but could not be read (a folder, no
    // permission, larger than MaxIniBytes): every key then reads as its
    // default, so a loader that would replace data by those defaults refuses
    // the file instead. ReadError says why.
    bool Readable() const;
    const std::string& ReadError() const;

    std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
    int ReadInteger(const std::string& section, const std::string& key, int def) const;
    bool ReadBool(const std::string& section, const std::string& key, bool def) const;

    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int value);
    void WriteBool(const std::string& section, const std::string& key, bool value);

    // As the platform: true when the section holds at least one key.
    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& key) const;
    std::vector<std::string> ReadSections() const;
    std::vector<std::string> ReadSection(const std::string& section) const; // key names in order
    void EraseSection(const std::string& section);
    void DeleteKey(const std::string& section, const std::string& key);

    bool Modified() const;
    // Writes the file when it changed; false (and error set) when writing failed.
    bool UpdateFile(std::string* error = nullptr);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};
