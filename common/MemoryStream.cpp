#include "common/MemoryStream.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// From this capacity on a buffer is asked for as huge pages: its capacity is
// rounded up to whole huge pages (less the allocator's header), so that the
// kernel places the allocation on a huge-page boundary and every page of it
// can be huge.
constexpr size_t LargeBuffer = size_t(256) << 10;
constexpr size_t HugePage = size_t(2) << 20;
constexpr size_t AllocatorHeader = 32;
// Bytes read from a file per call: small enough to stay in the cache on their
// way to the buffer.
constexpr size_t ReadChunk = size_t(64) << 10;

size_t LargeCapacity(size_t capacity)
{
    if (capacity < LargeBuffer || capacity > SIZE_MAX / 2)
        return capacity;
    return (capacity + AllocatorHeader + HugePage - 1) / HugePage * HugePage - AllocatorHeader;
}

// Asks the kernel to back the pages of a large buffer with huge pages, so that
// filling it costs one fault per 2 MB rather than one per 4 KB. The allocator
// has already written its header into the first page, which left the first
// 2 MB to small pages: that part is made one huge page at once. Only advice: a
// kernel without huge pages keeps small ones.
void AdviseHugePages(std::vector<uint8_t>& v)
{
#ifdef MADV_HUGEPAGE
    if (v.capacity() < LargeBuffer)
        return;
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pageSize <= 0)
        return;
    const uintptr_t page = static_cast<uintptr_t>(pageSize);
    const uintptr_t first = reinterpret_cast<uintptr_t>(v.data());
    const uintptr_t begin = first & ~(page - 1);
    const uintptr_t end = (first + v.capacity() + page - 1) & ~(page - 1);
    if (::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE) != 0)
        return;
#ifndef MADV_COLLAPSE
    constexpr int MADV_COLLAPSE = 25; // Linux 6.1; older kernels refuse it
#endif
    // Only where the whole first huge page belongs to this buffer.
    if (begin % HugePage == 0 && end - begin >= HugePage)
        ::madvise(reinterpret_cast<void*>(begin), HugePage, MADV_COLLAPSE);
#else
    (void)v;
#endif
}

// Makes room for size bytes, growing as the vector itself would (at least
// doubling) so that appends stay linear. A large buffer is advised before the
// old bytes are copied in, so its pages are huge from the first touch.
void ReserveBytes(std::vector<uint8_t>& v, size_t size)
{
    if (size <= v.capacity())
        return;
    std::vector<uint8_t> fresh;
    fresh.reserve(LargeCapacity(std::max(size, 2 * v.size())));
    AdviseHugePages(fresh);
    fresh.insert(fresh.end(), v.begin(), v.end());
    v.swap(fresh);
}

// Appends up to want bytes read from fd. Returns false on a read error (the
// bytes read so far stay), with error naming it.
bool AppendFromDescriptor(int fd, std::vector<uint8_t>& out, size_t want, std::string* error)
{
    ReserveBytes(out, out.size() + want);
    const size_t chunk = std::min(ReadChunk, want);
    if (chunk == 0)
        return true;
    // Through a small buffer: the bytes land in the sample once, and the
    // sample's memory is never zero-filled before they arrive.
    const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(chunk);
    size_t got = 0;
    while (got < want) {
        const ssize_t r = ::read(fd, buffer.get(), std::min(chunk, want - got));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            if (error)
                *error = std::strerror(errno);
            return false;
        }
        if (r == 0)
            break;
        out.insert(out.end(), buffer.get(), buffer.get() + r);
        got += static_cast<size_t>(r);
    }
    return true;
}

} // namespace

void TMemoryStream::Reserve(size_t size)
{
    ReserveBytes(data_, size);
}

void TMemoryStream::Release()
{
    const size_t had = data_.capacity();
    std::vector<uint8_t>().swap(data_);
    position_ = 0;
    // The allocator maps a large block of its own and unmaps it when freed,
    // but once it has unmapped one it serves blocks up to that size from its
    // heap, and keeps what is freed there for later: a large buffer let go of
    // here goes back to the system all the same.
    if (had >= LargeBuffer)
        ::malloc_trim(0);
}

void TMemoryStream::SetSize(int64_t newSize)
{
    if (newSize < 0)
        newSize = 0;
    Reserve(static_cast<size_t>(newSize));
    data_.resize(static_cast<size_t>(newSize), 0);
    if (position_ > newSize)
        position_ = newSize;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count)
{
    if (count <= 0 || position_ >= Size())
        return 0;
    int64_t n = Size() - position_;
    if (n > count)
        n = count;
    std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
}

void TMemoryStream::Write(const void* buffer, int64_t count)
{
    if (count <= 0)
        return;
    const uint8_t* src = static_cast<const uint8_t*>(buffer);
    const int64_t end = position_ + count;
    if (end <= Size()) {
        std::memmove(data_.data() + position_, src, static_cast<size_t>(count));
    } else {
        const uintptr_t from = reinterpret_cast<uintptr_t>(src);
        const uintptr_t own = reinterpret_cast<uintptr_t>(data_.data());
        if (own != 0 && from < own + data_.capacity() && from + static_cast<uintptr_t>(count) > own) {
            // The bytes lie in this buffer, which may move as it grows.
            const std::vector<uint8_t> copy(src, src + count);
            Write(copy.data(), count);
            return;
        }
        // Every byte from the position on is written: cut there (or zero-fill
        // the gap up to it) and append, so no byte is zero-filled only to be
        // overwritten.
        Reserve(static_cast<size_t>(end));
        data_.resize(static_cast<size_t>(position_), 0);
        data_.insert(data_.end(), src, src + count);
    }
    position_ = end;
}

int64_t TMemoryStream::CopyFrom(TMemoryStream& source, int64_t count)
{
    if (&source == this) {
        // Copy through a temporary so overlapping ranges behave.
        TMemoryStream tmp;
        tmp.CopyFrom(source, count);
        tmp.SetPosition(0);
        return CopyFrom(tmp, 0);
    }
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    int64_t available = source.Size() - source.Position();
    if (available < 0)
        available = 0;
    if (count > available)
        count = available;
    if (count <= 0)
        return 0;
    Write(source.Memory() + source.Position(), count);
    source.SetPosition(source.Position() + count);
    return count;
}

namespace {

// Reads the file whole, or its first maxBytes bytes (refuseLarger: a longer
// file is refused instead, by its size). Allocation failures end in false.
bool ReadFile(const std::string& fileName, std::vector<uint8_t>& out, std::string* error, int64_t maxBytes,
              bool refuseLarger)
{
    // O_NONBLOCK: opening a named pipe must not wait for a writer; the check
    // below refuses it, and reads of a regular file are not affected.
    int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (error)
            *error = std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (error)
            *error = "not a regular file";
        ::close(fd);
        return false;
    }
    int64_t want = st.st_size;
    if (maxBytes >= 0 && want > maxBytes) {
        if (refuseLarger) {
            if (error)
                *error = "file of " + std::to_string(want) + " bytes, larger than any valid one (at most " +
                         std::to_string(maxBytes) + " bytes)";
            ::close(fd);
            return false;
        }
        want = maxBytes;
    }
    std::vector<uint8_t> buf;
    bool ok = false;
    try {
        ok = AppendFromDescriptor(fd, buf, static_cast<size_t>(want), error);
    } catch (const std::exception&) {
        if (error)
            *error = "not enough memory for its " + std::to_string(want) + " bytes";
    }
    ::close(fd);
    if (!ok)
        return false;
    out.swap(buf);
    return true;
}

} // namespace

bool ReadWholeFile(const std::string& fileName, std::vector<uint8_t>& out, std::string* error, int64_t maxBytes)
{
    return ReadFile(fileName, out, error, maxBytes, false);
}

bool ReadWholeFileUpTo(const std::string& fileName, std::vector<uint8_t>& out, int64_t maxSize, std::string* error)
{
    return ReadFile(fileName, out, error, std::max<int64_t>(maxSize, 0), true);
}

bool WriteWholeFile(const std::string& fileName, const void* data, size_t size, std::string* error)
{
    auto fail = [&](int err) {
        if (error)
            *error = std::strerror(err);
        return false;
    };
    // A link is written through, so the operator's link stays a link.
    std::string target = fileName;
    struct stat st {};
    if (::lstat(fileName.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(fileName.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
    }
    // An existing file keeps its permissions; a new one gets the usual ones.
    mode_t mode = 0644;
    if (::stat(target.c_str(), &st) == 0)
        mode = st.st_mode & 07777;

    // The new contents go to a temporary of a name nobody else can have
    // chosen, in the same folder, and replace the file in one rename.
    std::string tmp = target + ".XXXXXX";
    int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(errno);
    auto discard = [&](int err) {
        ::close(fd);
        ::unlink(tmp.c_str());
        return fail(err);
    };
    if (::fchmod(fd, mode) != 0)
        return discard(errno);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t w = ::write(fd, p + done, size - done);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return discard(errno);
        }
        done += static_cast<size_t>(w);
    }
    if (::fsync(fd) != 0)
        return discard(errno);
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        return fail(err);
    }
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        return fail(err);
    }
    return true;
}

int64_t TMemoryStream::ReadFromDescriptor(int fd, int64_t count, std::string* error)
{
    data_.clear(); // keeps the memory
    position_ = 0;
    const bool ok = AppendFromDescriptor(fd, data_, static_cast<size_t>(std::max<int64_t>(count, 0)), error);
    position_ = Size();
    return ok ? Size() : -1;
}

bool TMemoryStream::LoadFromFile(const std::string& fileName, int64_t maxSize, std::string* error)
{
    std::vector<uint8_t> buf;
    if (!ReadWholeFileUpTo(fileName, buf, maxSize, error))
        return false;
    data_.swap(buf);
    position_ = 0;
    return true;
}

bool TMemoryStream::SaveToFile(const std::string& fileName, std::string* error) const
{
    return WriteWholeFile(fileName, data_.data(), data_.size(), error);
}
