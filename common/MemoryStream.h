#pragma once
// A resizable byte buffer with a current position: the container of every
// report, table and program image of the program.
//
// Rules every caller relies on:
//  - reading at a position near or past the end returns only the bytes that exist;
//  - writing at or past the end grows the buffer to the end of the write, and the
//    bytes of a gap before the written bytes are zero;
//  - LoadFromFile / SaveToFile report failure and never throw; a failed load
//    leaves the stream exactly as it was, a save goes through a temporary file
//    and a rename so an existing file is never left half written;
//  - every load names the largest file it takes (the largest valid file of
//    its kind): a larger one is refused by its size, before a byte is read.
// Large buffers (samples of tens of MB) are asked of the kernel as huge pages
// where it offers them, so filling them costs few page faults; bytes that are
// read in from a file are written once, never zero-filled first.
#include <cstdint>
#include <string>
#include <vector>

class TMemoryStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(int64_t size) { SetSize(size); }

    int64_t Size() const { return static_cast<int64_t>(data_.size()); }
    // Grows with zero bytes or cuts; the position moves to the new end when it
    // lay beyond it.
    void SetSize(int64_t newSize);
    void Clear() { data_.clear(); position_ = 0; }
    // Empties the stream and gives its memory back (Clear keeps it for the
    // next fill).
    void Release();

    int64_t Position() const { return position_; }
    void SetPosition(int64_t pos) { position_ = pos < 0 ? 0 : pos; }

    // Copies up to count bytes from the position; returns the number copied.
    int64_t Read(void* buffer, int64_t count);
    // Writes count bytes at the position, growing the buffer as needed.
    void Write(const void* buffer, int64_t count);
    void WriteByte(uint8_t value) { Write(&value, 1); }

    // Copies count bytes from source's current position into this stream at its
    // position (count 0: the whole source from its start). Returns bytes copied.
    int64_t CopyFrom(TMemoryStream& source, int64_t count);

    uint8_t* Memory() { return data_.data(); }
    const uint8_t* Memory() const { return data_.data(); }
    std::vector<uint8_t>& Bytes() { return data_; }
    const std::vector<uint8_t>& Bytes() const { return data_; }

    // Byte at an offset, 0 outside the stream (no position change).
    uint8_t At(int64_t offset) const {
        return (offset >= 0 && offset < Size()) ? data_[static_cast<size_t>(offset)] : 0;
    }

    // Replaces the contents with up to count bytes read from the open file fd at
    // its offset; the position moves to the end of them. The buffer's memory is
    // kept, so a second load of the same size touches no new page. Returns the
    // bytes read (fewer at the end of the file), or -1 on a read error, with
    // error (if given) naming it; the bytes read so far stay.
    int64_t ReadFromDescriptor(int fd, int64_t count, std::string* error = nullptr);
    // Replaces the contents with the whole file, position 0, when it holds at
    // most maxSize bytes. On failure (a larger file among them) the stream is
    // unchanged and error (if given) names the reason.
    bool LoadFromFile(const std::string& fileName, int64_t maxSize, std::string* error = nullptr);
    // Writes the whole stream; the position is unchanged.
    bool SaveToFile(const std::string& fileName, std::string* error = nullptr) const;

private:
    // Makes room for at least size bytes without changing the contents.
    void Reserve(size_t size);

    std::vector<uint8_t> data_;
    int64_t position_ = 0;
};

// Reads a whole file into bytes; false with the stream untouched on failure.
// maxBytes >= 0: only the first maxBytes bytes of a longer file are read.
bool ReadWholeFile(const std::string& fileName, std::vector<uint8_t>& out, std::string* error = nullptr,
                   int64_t maxBytes = -1);
// Reads a whole file of at most maxSize bytes; a larger file is refused by its
// size before anything is read or allocated, with error saying so. False with
// out untouched on failure; never throws (no memory for the bytes is a failure).
bool ReadWholeFileUpTo(const std::string& fileName, std::vector<uint8_t>& out, int64_t maxSize,
                       std::string* error = nullptr);
// Writes bytes through a temporary file in the same folder and a rename.
bool WriteWholeFile(const std::string& fileName, const void* data, size_t size, std::string* error = nullptr);
