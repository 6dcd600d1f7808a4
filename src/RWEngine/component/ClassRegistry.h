#pragma once

// The classes the reader may create, by name (case-insensitive).

#include "RWEngine/component/TypeInfo.h"

#include <initializer_list>
#include <string_view>
#include <vector>

namespace dav {

void RegisterClasses(std::initializer_list<const TClassInfo*> classes);
// Resolves the two renamed engine classes first; raises EClassNotFound "Class %s not found".
const TClassInfo& FindClass(std::string_view name);
// Every registered class, ordered by name.
std::vector<const TClassInfo*> RegisteredClasses();

} // namespace dav
