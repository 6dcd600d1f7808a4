/*
 * Keeps one process-wide map from lower-cased class names to class descriptors, which the reader
 * uses to create objects by the class name found in a record. RegisterClasses installs the
 * component streaming entries and then adds or replaces entries. FindClass maps two renamed class
 * names to their current ones before the lookup, so records that use the older names still
 * resolve. Every access takes the same mutex.
 */
#include "RWEngine/component/ClassRegistry.h"

#include "QvClasses/Exceptions.h"
#include "RWEngine/component/ComponentStream.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <string>
#include <unordered_map>

namespace dav {

namespace {

std::string Lower(std::string_view name)
{
    std::string lower(name);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + ('a' - 'A')); // ASCII only: no locale lookups per record
        }
    }
    return lower;
}

struct TRegistry
{
    std::mutex Mutex;
    std::unordered_map<std::string, const TClassInfo*> Classes;
};

TRegistry& Registry()
{
    // A function-local static is built on first use, so registration called from other static
    // initialisers finds the map ready.
    static TRegistry registry;
    return registry;
}

} // namespace

void RegisterClasses(std::initializer_list<const TClassInfo*> classes)
{
    InstallComponentStreaming();
    TRegistry& registry = Registry();
    std::lock_guard lock(registry.Mutex);
    for (const TClassInfo* info : classes) {
        // Registering a name again, in any letter case, replaces the earlier descriptor.
        registry.Classes[Lower(info->Name())] = info;
    }
}

const TClassInfo& FindClass(std::string_view name)
{
    std::string_view lookup = name;
    if (SameText(name, "TrmDBTableCell")) {
        lookup = "TrmTableCell";
    } else if (SameText(name, "TrmDBSubTable")) {
        lookup = "TrmDBTable";
    }
    TRegistry& registry = Registry();
    std::lock_guard lock(registry.Mutex);
    const auto found = registry.Classes.find(Lower(lookup));
    // A class registered without a factory counts as not found, because the reader could not
    // create it. The message names the class as requested, not the mapped name.
    if (found == registry.Classes.end() || found->second->Factory() == nullptr) {
        throw EClassNotFound(Format("Class %s not found", {name}));
    }
    return *found->second;
}

std::vector<const TClassInfo*> RegisteredClasses()
{
    TRegistry& registry = Registry();
    std::lock_guard lock(registry.Mutex);
    std::vector<const TClassInfo*> classes;
    classes.reserve(registry.Classes.size());
    for (const auto& entry : registry.Classes) {
        classes.push_back(entry.second);
    }
    std::sort(classes.begin(), classes.end(), [](const TClassInfo* a, const TClassInfo* b) {
        return a->Name() < b->Name();
    });
    return classes;
}

} // namespace dav
