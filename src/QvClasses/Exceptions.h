#pragma once

// The error classes of the whole program. Every failure is an exception carrying the text that
// is shown to the user; there are no error codes inside the system. Throw by value, catch by
// const reference.

#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>

namespace dav {

// Base of every error the program raises.
class Exception : public std::exception
{
public:
    explicit Exception(std::string message)
        : m_message(std::move(message))
    {}

    const char* what() const noexcept override { return m_message.c_str(); }

    const std::string& Message() const noexcept { return m_message; }

private:
    std::string m_message;
};

#define DAV_DECLARE_EXCEPTION(Name, Base)                                                          \
    class Name : public Base                                                                       \
    {                                                                                              \
    public:                                                                                        \
        using Base::Base;                                                                          \
    }

// Report-writer errors: archive, print-object and access errors.
DAV_DECLARE_EXCEPTION(ErwException, Exception);
// Printer errors.
DAV_DECLARE_EXCEPTION(ErwPrinter, Exception);
// Errors of the stream holder's variant format.
DAV_DECLARE_EXCEPTION(QvException, Exception);

// Stream errors and their specialisations.
DAV_DECLARE_EXCEPTION(EStreamError, Exception);
DAV_DECLARE_EXCEPTION(EReadError, EStreamError);
DAV_DECLARE_EXCEPTION(EWriteError, EStreamError);
DAV_DECLARE_EXCEPTION(EFCreateError, EStreamError);
DAV_DECLARE_EXCEPTION(EFOpenError, EStreamError);
// Component-stream format errors ("Invalid stream format", "Property %s does not exist", ...).
DAV_DECLARE_EXCEPTION(EFilerError, EStreamError);
DAV_DECLARE_EXCEPTION(EClassNotFound, EFilerError);

DAV_DECLARE_EXCEPTION(EOutOfMemory, Exception);
DAV_DECLARE_EXCEPTION(EInvalidPointer, Exception);
DAV_DECLARE_EXCEPTION(EAssertionFailed, Exception);
DAV_DECLARE_EXCEPTION(EConvertError, Exception);
DAV_DECLARE_EXCEPTION(ERangeError, Exception);
DAV_DECLARE_EXCEPTION(EInvalidArgument, Exception);

// An operating-system error; the message is the system's text for the error number.
class EOSError : public Exception
{
public:
    EOSError(int errorCode, std::string message)
        : Exception(std::move(message))
        , m_errorCode(errorCode)
    {}

    int ErrorCode() const noexcept { return m_errorCode; }

private:
    int m_errorCode;
};

#undef DAV_DECLARE_EXCEPTION

// Fills each "%s" of format with the next argument, in order ("%%" gives "%").
std::string Format(std::string_view format, std::initializer_list<std::string_view> args);

// The system's message text for an errno value.
std::string SystemErrorMessage(int errorCode);

// Raises EOSError for errorCode (errno when 0 is passed), optionally prefixed.
[[noreturn]] void RaiseLastOSError(int errorCode = 0, std::string_view prefix = {});

} // namespace dav
