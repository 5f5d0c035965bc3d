#pragma once
// The exception both libraries pass failures in: it carries one HRESULT. The
// exported functions catch it by reference and return the low 16 bits.
#include <cstdint>

class HresultException {
public:
    explicit HresultException(int32_t hr) : Hresult(hr) {}
    virtual ~HresultException() = default;
    int32_t Hresult;
};

// A failing HRESULT built from a system error number, as the platform's
// HRESULT_FROM_WIN32 does (facility 7), so its low 16 bits are the error.
inline int32_t HresultFromErrno(int err)
{
    if (err == 0)
        return 0;
    return static_cast<int32_t>(0x80070000u | (static_cast<uint32_t>(err) & 0xFFFFu));
}
