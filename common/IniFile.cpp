#include "common/IniFile.h"

// Placeholder: the full reader and writer replaces this file.
struct TIniFile::Impl {
    std::string fileName;
};

TIniFile::TIniFile(std::string fileName) : d_(std::make_unique<Impl>()) { d_->fileName = std::move(fileName); }
TIniFile::~TIniFile() = default;
const std::string& TIniFile::FileName() const { return d_->fileName; }
std::string TIniFile::ReadString(const std::string&, const std::string&, const std::string& def) const { return def; }
int TIniFile::ReadInteger(const std::string&, const std::string&, int def) const { return def; }
bool TIniFile::ReadBool(const std::string&, const std::string&, bool def) const { return def; }
void TIniFile::WriteString(const std::string&, const std::string&, const std::string&) {}
void TIniFile::WriteInteger(const std::string&, const std::string&, int) {}
void TIniFile::WriteBool(const std::string&, const std::string&, bool) {}
bool TIniFile::SectionExists(const std::string&) const { return false; }
bool TIniFile::ValueExists(const std::string&, const std::string&) const { return false; }
std::vector<std::string> TIniFile::ReadSections() const { return {}; }
std::vector<std::string> TIniFile::ReadSection(const std::string&) const { return {}; }
void TIniFile::EraseSection(const std::string&) {}
void TIniFile::DeleteKey(const std::string&, const std::string&) {}
bool TIniFile::Modified() const { return false; }
bool TIniFile::UpdateFile(std::string*) { return true; }
