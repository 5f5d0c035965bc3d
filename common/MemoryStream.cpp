#include "common/MemoryStream.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void TMemoryStream::SetSize(int64_t newSize)
{
    if (newSize < 0)
        newSize = 0;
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
    int64_t end = position_ + count;
    if (end > Size())
        data_.resize(static_cast<size_t>(end), 0);
    std::memcpy(data_.data() + position_, buffer, static_cast<size_t>(count));
    position_ = end;
}

bool TMemoryStream::ReadByte(uint8_t& value)
{
    if (position_ < 0 || position_ >= Size())
        return false;
    value = data_[static_cast<size_t>(position_++)];
    return true;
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

bool ReadWholeFile(const std::string& fileName, std::vector<uint8_t>& out, std::string* error, int64_t maxBytes)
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
    if (maxBytes >= 0 && want > maxBytes)
        want = maxBytes;
    std::vector<uint8_t> buf(static_cast<size_t>(want));
    int64_t got = 0;
    while (got < want) {
        ssize_t r = ::read(fd, buf.data() + got, static_cast<size_t>(want - got));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            if (error)
                *error = std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (r == 0)
            break;
        got += r;
    }
    ::close(fd);
    buf.resize(static_cast<size_t>(got));
    out.swap(buf);
    return true;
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

bool TMemoryStream::LoadFromFile(const std::string& fileName, std::string* error)
{
    std::vector<uint8_t> buf;
    if (!ReadWholeFile(fileName, buf, error))
        return false;
    data_.swap(buf);
    position_ = 0;
    return true;
}

bool TMemoryStream::SaveToFile(const std::string& fileName, std::string* error) const
{
    return WriteWholeFile(fileName, data_.data(), data_.size(), error);
}
