/*
 * Turns the parameters after the program name into start options. A switch matches only when it is
 * exactly one "-" or "/" followed by the name, letters compared in upper case. The first mode
 * found in the fixed order UnregServer, RegServer, Automation wins, and StandAlone is the default.
 */
#include "app/StartMode.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace dav::app {

namespace {

bool IsSwitch(const std::string& param, std::string_view name)
{
    // The length check comes first, so param[0] and the compared range always exist; "/regserver"
    // (10 characters) matches "REGSERVER" (9), while "/regserverx" and "regserver" do not.
    if (param.size() != name.size() + 1 || (param[0] != '-' && param[0] != '/')) {
        return false;
    }
    return std::equal(name.begin(), name.end(), param.begin() + 1, [](char a, char b) {
        return std::toupper(static_cast<unsigned char>(a))
               == std::toupper(static_cast<unsigned char>(b));
    });
}

bool HasSwitch(const std::vector<std::string>& params, std::string_view name)
{
    return std::any_of(params.begin(), params.end(), [name](const std::string& param) {
        return IsSwitch(param, name);
    });
}

} // namespace

TStartOptions ParseStartMode(const std::vector<std::string>& params)
{
    TStartOptions options;
    options.Params = params;
    // UnregServer is tested before RegServer, so "-unregserver /regserver" unregisters.
    if (HasSwitch(params, "UNREGSERVER")) {
        options.Mode = TStartMode::UnregServer;
    } else if (HasSwitch(params, "REGSERVER")) {
        options.Mode = TStartMode::RegServer;
    } else if (HasSwitch(params, "AUTOMATION") || HasSwitch(params, "EMBEDDING")) {
        options.Mode = TStartMode::Automation;
    }
    // Only the raw second parameter counts, compared with case; "NoError" or a first-place
    // "noerror" leaves NoError false.
    options.NoError = params.size() >= 2 && params[1] == "noerror";
    return options;
}

} // namespace dav::app
