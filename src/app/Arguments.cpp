/*
 * Consumes a command line piece by piece. Each Take call removes the first matching argument (with
 * its value for options), so later calls and Rest see only what is left. Rest then rejects any
 * leftover long option. ReadSecret reads a secret from a file, or one line from standard input.
 */
#include "QvClasses/Exceptions.h"
#include "app/Commands.h"

#include <fstream>
#include <iostream>
#include <iterator>

namespace dav::app {

std::optional<std::string> TArguments::TakeOption(std::string_view name)
{
    for (size_t i = 0; i < m_args.size(); ++i) {
        // Only the first occurrence is taken; TakeAll calls this repeatedly to collect every
        // occurrence.
        if (m_args[i] == name) {
            if (i + 1 >= m_args.size()) {
                // Raised when the option is the last argument, for example a trailing
                // "--password".
                throw EInvalidArgument(Format("Option %s needs a value", {name}));
            }
            // Copied before the erase, which would otherwise destroy the value.
            std::string value = m_args[i + 1];
            m_args.erase(
                    m_args.begin() + static_cast<std::ptrdiff_t>(i),
                    m_args.begin() + static_cast<std::ptrdiff_t>(i + 2));
            return value;
        }
    }
    return std::nullopt;
}

bool TArguments::TakeFlag(std::string_view name)
{
    for (size_t i = 0; i < m_args.size(); ++i) {
        if (m_args[i] == name) {
            m_args.erase(m_args.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    }
    return false;
}

std::vector<std::string> TArguments::TakeAll(std::string_view name)
{
    std::vector<std::string> values;
    while (auto value = TakeOption(name)) {
        values.push_back(*value);
    }
    return values;
}

std::vector<std::string> TArguments::Rest() const
{
    for (const auto& arg : m_args) {
        // "--" on its own and single-dash arguments count as plain arguments.
        if (arg.size() > 2 && arg.starts_with("--")) {
            throw EInvalidArgument(Format("Unknown option %s", {arg}));
        }
    }
    return m_args;
}

std::string TArguments::ReadSecret(const std::string& path)
{
    std::string secret;
    // "-" reads a single line from standard input; getline drops its newline.
    if (path == "-") {
        std::getline(std::cin, secret);
        return secret;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw EFOpenError(Format("Cannot open file \"%s\". %s", {path, SystemErrorMessage(errno)}));
    }
    secret.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Only one trailing line break, LF or CRLF, is removed: "abc\r\n\n" becomes "abc\r\n".
    if (!secret.empty() && secret.back() == '\n') {
        secret.pop_back();
        if (!secret.empty() && secret.back() == '\r') {
            secret.pop_back();
        }
    }
    return secret;
}

} // namespace dav::app
