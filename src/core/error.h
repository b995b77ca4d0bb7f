#pragma once

#include "KarvelonAPI.h"

#include <exception>

namespace Karvelonite {

/// The name of a code; the text lives as long as the library.
const char* errorName(KR_ErrorCode code) noexcept;

/// How a failure travels from where it was detected, and logged, to the export that returns it.
class kr_exception : public std::exception
{
public:
    explicit kr_exception(KR_ErrorCode code) noexcept : m_code(code) {}

    KR_ErrorCode errorCode() const noexcept { return m_code; }
    const char* what() const noexcept override { return errorName(m_code); }

private:
    KR_ErrorCode m_code;
};

/// A transfer or a wait ran out of time. Caught by name where silence is expected.
class kr_timeout_exception : public kr_exception
{
public:
    kr_timeout_exception() noexcept : kr_exception(TIMEOUT) {}
};

/// Runs a step that is allowed to fail with `Tolerated`, and tells whether it succeeded.
template <typename Tolerated = kr_exception, typename Step>
bool tolerate(Step&& step)
{
    try {
        step();
        return true;
    } catch (const Tolerated&) {
        return false;
    }
}

} // namespace Karvelonite
