#pragma once

// Options shared by the batch commands.

#include "RWEngine/model/ModelTypes.h"

#include <string>

namespace dav::app {

// A layer list option ("0,2"): layers 0 to 31; EInvalidArgument for anything else.
TrwLayers ParseLayers(const std::string& list);

} // namespace dav::app
