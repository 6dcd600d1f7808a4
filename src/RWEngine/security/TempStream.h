#pragma once

// Where the envelope code keeps intermediate copies of a payload.

#include "QvClasses/Stream.h"

#include <memory>

namespace dav {

// A fresh, empty, read-write stream for intermediate data that vanishes when freed.
std::unique_ptr<TStream> NewTempStream();

} // namespace dav
