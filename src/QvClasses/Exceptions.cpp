/*
 * Turns error numbers and message templates into the text that the error classes carry.
 */
#include "QvClasses/Exceptions.h"

#include <cerrno>
#include <cstring>

namespace dav {

std::string Format(std::string_view format, std::initializer_list<std::string_view> args)
{
    std::string out;
    out.reserve(format.size() + 32);
    auto next = args.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        // Only "%s" and "%%" are escapes. Any other pair, and a lone "%" at the end, are copied as
        // they stand, and a "%s" with no argument left adds nothing. So Format("a %s %% %d",
        // {"x"}) gives "a x % %d".
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == 's') {
                if (next != args.end()) {
                    out += *next++;
                }
                ++i;
                continue;
            }
            if (format[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

std::string SystemErrorMessage(int errorCode)
{
    char buffer[256];
    // GNU strerror_r may return a static string instead of filling the buffer.
    const char* text = strerror_r(errorCode, buffer, sizeof(buffer));
    return text;
}

void RaiseLastOSError(int errorCode, std::string_view prefix)
{
    // The code is captured first, because building the message below may change errno.
    const int code = errorCode != 0 ? errorCode : errno;
    std::string message(prefix);
    message += SystemErrorMessage(code);
    throw EOSError(code, std::move(message));
}

} // namespace dav
