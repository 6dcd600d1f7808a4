#pragma once

// The batch commands of the program. Each command is one function in a file of its own
// (Command*.cpp) and one row of the table in main.cpp. A command prints a clear error on standard
// error and answers a non-zero exit code on failure, and never leaves a partial output file.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dav::app {

// The arguments after the command switch, with small helpers for options.
class TArguments
{
public:
    explicit TArguments(std::vector<std::string> args)
        : m_args(std::move(args))
    {}

    // Removes "--name VALUE" and answers VALUE; a missing value raises EInvalidArgument.
    std::optional<std::string> TakeOption(std::string_view name);
    // Removes "--name" and answers whether it was there.
    bool TakeFlag(std::string_view name);
    // Removes and answers every "--name VALUE" in order.
    std::vector<std::string> TakeAll(std::string_view name);
    // The arguments not taken yet; an unknown "--option" among them raises EInvalidArgument.
    std::vector<std::string> Rest() const;

    // Removes and answers every argument not taken yet, in order, for commands whose options
    // belong to the argument before them.
    std::vector<std::string> TakeRemaining() { return std::exchange(m_args, {}); }

    // Reads a secret from a file, or from standard input when path is "-"; one trailing newline
    // is dropped. Secrets never come from the command line itself.
    static std::string ReadSecret(const std::string& path);

private:
    std::vector<std::string> m_args;
};

using TCommandFunction = int (*)(TArguments& args);

struct TCommand
{
    std::string_view Switch;
    TCommandFunction Run;
    std::string_view Usage;
};

std::span<const TCommand> Commands();

} // namespace dav::app
