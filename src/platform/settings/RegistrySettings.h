#pragma once

// String settings of the current user, addressed like registry values: a key path (root +
// section, parts separated by "\") and a value name. They live in INI files under
// $XDG_CONFIG_HOME: "SOFTWARE\Org\App\Group\Sub" is the group "Group/Sub" of Org/App.ini (a
// leading "SOFTWARE" is dropped; a path of fewer parts uses what it has).

#include <string>

namespace dav {

// The key under which the preview keeps its settings.
inline constexpr const char* kSettingsRoot = "SOFTWARE\\Corvalant\\Corvalant\\";
inline constexpr const char* kSettingsSection = "Settings";

// The stored string, or defaultValue when the key or the value does not exist. Never creates
// anything.
std::string ReadRegistryString(
        const std::string& section,
        const std::string& name,
        const std::string& defaultValue,
        const std::string& root = kSettingsRoot);

// Stores a non-empty value (creating the key); an empty value deletes the named value and never
// creates a missing key. Failures to write are ignored, as a setting is never worth an error.
void WriteRegistryString(
        const std::string& section,
        const std::string& name,
        const std::string& value,
        const std::string& root = kSettingsRoot);

} // namespace dav
