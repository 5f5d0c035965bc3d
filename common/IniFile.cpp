#include "common/IniFile.h"

#include "common/MemoryStream.h"
#include "common/StreamHelpers.h"

#include <cstdint>
#include <filesystem>
#include <system_error>
#include <unordered_map>

// The file is kept as its lines, each with its own line ending, so that a
// rewrite changes only the lines of the keys written. Every line is classified
// once when it is read or replaced: a section header, a key line (text before
// the first '='), or other (blank, comment, text without '=').
//
// Look-ups go through an index of the sections and their keys, built once from
// the lines and kept in step with inserted lines; it records what a scan from
// the top would find first: the first header of each section name and, in the
// block below that header only, the first line of each key name.

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Windows-1252 case folding for look-ups (the platform compares names without
// regard to case in the system code page).
unsigned char FoldByte(unsigned char c)
{
    if (c >= 'a' && c <= 'z')
        return static_cast<unsigned char>(c - 'a' + 'A');
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return static_cast<unsigned char>(c - 0x20);
    switch (c) {
    case 0x9A: return 0x8A;
    case 0x9C: return 0x8C;
    case 0x9E: return 0x8E;
    case 0xFF: return 0x9F;
    default: return c;
    }
}

std::string Fold(const std::string& s)
{
    std::string r(s);
    for (char& c : r)
        c = static_cast<char>(FoldByte(static_cast<unsigned char>(c)));
    return r;
}

void TrimRange(const std::string& s, size_t& b, size_t& e)
{
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
}

std::string Trimmed(const std::string& s)
{
    size_t b = 0, e = s.size();
    TrimRange(s, b, e);
    return s.substr(b, e - b);
}

// A text as the platform's C-string interface would pass it: cut at a NUL, and
// line breaks (which would split the line and could forge other keys) turned
// into blanks.
std::string OneLine(const std::string& s)
{
    std::string r = s.substr(0, s.find('\0'));
    for (char& c : r)
        if (c == '\r' || c == '\n')
            c = ' ';
    return r;
}

enum class LineKind { Other, Section, Key };

struct Line {
    std::string text; // without the line ending
    std::string eol;  // "\r\n", "\n", "\r" or "" (last line without ending)
    LineKind kind = LineKind::Other;
    std::string name;       // section or key name, trimmed
    std::string folded;     // name folded for look-up
    size_t valueStart = 0;  // key lines: offset of the value (after '=' and blanks)
};

void Classify(Line& line, bool first)
{
    line.kind = LineKind::Other;
    line.name.clear();
    line.folded.clear();
    const std::string& t = line.text;
    size_t b = 0, e = t.size();
    if (first && t.size() >= 3 && static_cast<unsigned char>(t[0]) == 0xEF && static_cast<unsigned char>(t[1]) == 0xBB &&
        static_cast<unsigned char>(t[2]) == 0xBF)
        b = 3; // a byte-order mark written by some editors
    TrimRange(t, b, e);
    if (b >= e || t[b] == ';')
        return;
    if (t[b] == '[') {
        size_t close = t.rfind(']', e - 1);
        if (close != std::string::npos && close > b) {
            size_t nb = b + 1, ne = close;
            TrimRange(t, nb, ne);
            line.kind = LineKind::Section;
            line.name = t.substr(nb, ne - nb);
            line.folded = Fold(line.name);
            return;
        }
    }
    size_t eq = t.find('=', b);
    if (eq == std::string::npos || eq >= e)
        return;
    size_t ne = eq;
    while (ne > b && IsBlank(t[ne - 1]))
        --ne;
    size_t vs = eq + 1;
    while (vs < e && IsBlank(t[vs]))
        ++vs;
    line.kind = LineKind::Key;
    line.name = t.substr(b, ne - b);
    line.folded = Fold(line.name);
    line.valueStart = vs;
}

std::string ValueOf(const Line& line)
{
    size_t b = line.valueStart, e = line.text.size();
    TrimRange(line.text, b, e);
    if (e - b >= 2 && (line.text[b] == '"' || line.text[b] == '\'') && line.text[e - 1] == line.text[b]) {
        ++b;
        --e;
    }
    return line.text.substr(b, e - b);
}

// The platform's integer reading: optional sign, decimal digits, or hex digits
// after "$", "x" or "0x"; the whole text must be the number and fit 32 bits
// (hex as an unsigned pattern), otherwise the default.
bool ParseInteger(const std::string& text, int& out)
{
    size_t i = 0, n = text.size();
    while (i < n && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < n && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    if (i >= n)
        return false;
    uint64_t v = 0;
    for (; i < n; ++i) {
        const int d = HexDigitValue(text[i]);
        if (d < 0 || (!hex && d > 9))
            return false;
        v = v * (hex ? 16 : 10) + static_cast<uint64_t>(d);
        if (v > 0xFFFFFFFFull)
            return false;
    }
    if (hex) {
        uint32_t u = static_cast<uint32_t>(v);
        if (negative)
            u = 0u - u;
        out = static_cast<int>(static_cast<int32_t>(u));
        return true;
    }
    if (negative) {
        if (v > 0x80000000ull)
            return false;
        out = static_cast<int>(-static_cast<int64_t>(v));
    } else {
        if (v > 0x7FFFFFFFull)
            return false;
        out = static_cast<int>(v);
    }
    return true;
}

} // namespace

struct TIniFile::Impl {
    std::string fileName;
    std::vector<Line> lines;
    std::string eol = "\r\n"; // style of new lines
    bool modified = false;
    bool unreadable = false; // an existing file that could not be read is never overwritten
    std::string readError;

    struct SectionIndex {
        size_t header = 0;                              // line of the section's first header
        std::unordered_map<std::string, size_t> keys;   // folded key name -> its first line in that block
    };
    // Folded section name -> its first block; valid while indexed is set.
    mutable std::unordered_map<std::string, SectionIndex> index;
    mutable bool indexed = false;

    void Load();
    void BuildIndex() const;
    const SectionIndex* FindIndex(const std::string& folded) const;
    // Index of the first header of the section, or -1.
    long FindSection(const std::string& folded) const;
    // End of the section that starts at header index s (index of the next header or size).
    size_t SectionEnd(size_t s) const;
    long FindKey(const std::string& section, const std::string& key) const;
    void Insert(size_t at, const std::string& text);
};

void TIniFile::Impl::Load()
{
    std::error_code ec;
    if (!std::filesystem::exists(fileName, ec))
        return;
    std::vector<uint8_t> bytes;
    auto size = std::filesystem::file_size(fileName, ec);
    if (!ec && size > static_cast<uintmax_t>(MaxIniBytes)) {
        readError = "larger than " + std::to_string(TIniFile::MaxIniBytes / (1024 * 1024)) + " MiB";
        unreadable = true;
        return;
    }
    if (!ReadWholeFile(fileName, bytes, &readError, TIniFile::MaxIniBytes)) {
        unreadable = true;
        return;
    }
    bool styleSeen = false;
    size_t i = 0, n = bytes.size();
    while (i < n) {
        size_t j = i;
        while (j < n && bytes[j] != '\n' && bytes[j] != '\r')
            ++j;
        Line line;
        line.text.assign(reinterpret_cast<const char*>(bytes.data()) + i, j - i);
        if (j < n) {
            if (bytes[j] == '\r' && j + 1 < n && bytes[j + 1] == '\n')
                line.eol = "\r\n";
            else
                line.eol = std::string(1, static_cast<char>(bytes[j]));
            if (!styleSeen) {
                eol = line.eol;
                styleSeen = true;
            }
            j += line.eol.size();
        }
        Classify(line, lines.empty());
        lines.push_back(std::move(line));
        i = j;
    }
}

void TIniFile::Impl::BuildIndex() const
{
    index.clear();
    SectionIndex* current = nullptr; // the first block of its name, or none
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        if (line.kind == LineKind::Section) {
            auto [it, added] = index.try_emplace(line.folded);
            if (added)
                it->second.header = i;
            current = added ? &it->second : nullptr;
        } else if (line.kind == LineKind::Key && current && !line.folded.empty()) {
            current->keys.try_emplace(line.folded, i);
        }
    }
    indexed = true;
}

const TIniFile::Impl::SectionIndex* TIniFile::Impl::FindIndex(const std::string& folded) const
{
    if (!indexed)
        BuildIndex();
    auto it = index.find(folded);
    return it == index.end() ? nullptr : &it->second;
}

long TIniFile::Impl::FindSection(const std::string& folded) const
{
    const SectionIndex* s = FindIndex(folded);
    return s ? static_cast<long>(s->header) : -1;
}

size_t TIniFile::Impl::SectionEnd(size_t s) const
{
    size_t i = s + 1;
    while (i < lines.size() && lines[i].kind != LineKind::Section)
        ++i;
    return i;
}

long TIniFile::Impl::FindKey(const std::string& section, const std::string& key) const
{
    const SectionIndex* s = FindIndex(Fold(Trimmed(section)));
    if (!s)
        return -1;
    std::string fk = Fold(Trimmed(key));
    if (fk.empty())
        return -1;
    auto it = s->keys.find(fk);
    return it == s->keys.end() ? -1 : static_cast<long>(it->second);
}

void TIniFile::Impl::Insert(size_t at, const std::string& text)
{
    // The line before the insertion point must end before the new one starts.
    if (at > 0 && lines[at - 1].eol.empty())
        lines[at - 1].eol = eol;
    Line line;
    line.text = text;
    line.eol = eol;
    Classify(line, false);
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
    if (!indexed)
        return;
    // Lines from the insertion point on move down by one (none when appended).
    if (at + 1 < lines.size())
        for (auto& [name, s] : index) {
            if (s.header >= at)
                ++s.header;
            for (auto& [key, i] : s.keys)
                if (i >= at)
                    ++i;
        }
    // The new line, where a scan from the top would find it first.
    const Line& added = lines[at];
    if (added.kind == LineKind::Section) {
        // A header that is new and last starts an empty first block; any other
        // would move lines between blocks: the index is built anew when next used.
        if (at + 1 == lines.size() && index.try_emplace(added.folded, SectionIndex {at, {}}).second)
            return;
        indexed = false;
    } else if (added.kind == LineKind::Key && !added.folded.empty()) {
        // The block the line joins: the nearest header above it.
        size_t h = at;
        while (h > 0 && lines[h - 1].kind != LineKind::Section)
            --h;
        if (h > 0) {
            auto it = index.find(lines[h - 1].folded);
            if (it != index.end() && it->second.header == h - 1) {
                auto [k, isNew] = it->second.keys.try_emplace(added.folded, at);
                if (!isNew && k->second > at)
                    k->second = at;
            }
        }
    }
}

TIniFile::TIniFile(std::string fileName) : d_(std::make_unique<Impl>())
{
    d_->fileName = std::move(fileName);
    d_->Load();
}

TIniFile::~TIniFile()
{
    if (d_->modified)
        UpdateFile(nullptr);
}

const std::string& TIniFile::FileName() const { return d_->fileName; }

bool TIniFile::Readable() const { return !d_->unreadable; }

const std::string& TIniFile::ReadError() const { return d_->readError; }

std::string TIniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) const
{
    long i = d_->FindKey(section, key);
    return i < 0 ? def : ValueOf(d_->lines[static_cast<size_t>(i)]);
}

int TIniFile::ReadInteger(const std::string& section, const std::string& key, int def) const
{
    long i = d_->FindKey(section, key);
    if (i < 0)
        return def;
    int v = 0;
    return ParseInteger(ValueOf(d_->lines[static_cast<size_t>(i)]), v) ? v : def;
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool def) const
{
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    std::string sec = Trimmed(OneLine(section));
    std::string k = Trimmed(OneLine(key));
    std::string v = OneLine(value);
    if (k.empty())
        return;
    long i = d_->FindKey(sec, k);
    if (i >= 0) {
        Line& line = d_->lines[static_cast<size_t>(i)];
        std::string text = line.text.substr(0, line.valueStart) + v;
        if (text != line.text) {
            line.text = std::move(text);
            const LineKind kind = line.kind;
            const std::string folded = line.folded;
            Classify(line, i == 0);
            // A value can turn its line into something else ("[a=" + "x]").
            if (line.kind != kind || line.folded != folded)
                d_->indexed = false;
            d_->modified = true;
        }
        return;
    }
    long s = d_->FindSection(Fold(sec));
    if (s >= 0) {
        // After the last non-blank line of the section.
        size_t end = d_->SectionEnd(static_cast<size_t>(s));
        size_t at = end;
        while (at > static_cast<size_t>(s) + 1 && Trimmed(d_->lines[at - 1].text).empty())
            --at;
        d_->Insert(at, k + "=" + v);
    } else {
        size_t at = d_->lines.size();
        if (at > 0 && !Trimmed(d_->lines[at - 1].text).empty())
            d_->Insert(at++, "");
        d_->Insert(at++, "[" + sec + "]");
        d_->Insert(at, k + "=" + v);
    }
    d_->modified = true;
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int value)
{
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

bool TIniFile::SectionExists(const std::string& section) const { return !ReadSection(section).empty(); }

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const
{
    return d_->FindKey(section, key) >= 0;
}

std::vector<std::string> TIniFile::ReadSections() const
{
    std::vector<std::string> names;
    for (size_t i = 0; i < d_->lines.size(); ++i) {
        const Line& line = d_->lines[i];
        if (line.kind == LineKind::Section && d_->FindSection(line.folded) == static_cast<long>(i))
            names.push_back(line.name); // the first header of each name
    }
    return names;
}

std::vector<std::string> TIniFile::ReadSection(const std::string& section) const
{
    std::vector<std::string> keys;
    long s = d_->FindSection(Fold(Trimmed(section)));
    if (s < 0)
        return keys;
    size_t end = d_->SectionEnd(static_cast<size_t>(s));
    for (size_t i = static_cast<size_t>(s) + 1; i < end; ++i)
        if (d_->lines[i].kind == LineKind::Key && !d_->lines[i].name.empty())
            keys.push_back(d_->lines[i].name);
    return keys;
}

void TIniFile::EraseSection(const std::string& section)
{
    std::string f = Fold(Trimmed(section));
    for (;;) {
        long s = d_->FindSection(f);
        if (s < 0)
            return;
        size_t end = d_->SectionEnd(static_cast<size_t>(s));
        d_->lines.erase(d_->lines.begin() + s, d_->lines.begin() + static_cast<std::ptrdiff_t>(end));
        d_->indexed = false;
        d_->modified = true;
    }
}

void TIniFile::DeleteKey(const std::string& section, const std::string& key)
{
    long i = d_->FindKey(section, key);
    if (i < 0)
        return;
    d_->lines.erase(d_->lines.begin() + i);
    d_->indexed = false;
    d_->modified = true;
}

bool TIniFile::Modified() const { return d_->modified; }

bool TIniFile::UpdateFile(std::string* error)
{
    if (!d_->modified)
        return true;
    if (d_->unreadable) {
        if (error)
            *error = "cannot read " + d_->fileName + (d_->readError.empty() ? "" : ": " + d_->readError) +
                     "; the file is left as it is";
        return false;
    }
    std::string bytes;
    for (const Line& line : d_->lines) {
        bytes += line.text;
        bytes += line.eol;
    }
    std::string err;
    if (!WriteWholeFile(d_->fileName, bytes.data(), bytes.size(), &err)) {
        if (error)
            *error = "cannot write " + d_->fileName + ": " + err;
        return false;
    }
    d_->modified = false;
    return true;
}
