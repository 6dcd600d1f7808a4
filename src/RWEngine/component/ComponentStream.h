#pragma once

// Whole root records on a stream: the entry points the result model and the stream holder use.

#include "RWEngine/component/Persistent.h"

#include <memory>

namespace dav {

class TStream;

// Signature and record of root (children as enumerated by its GetChildren).
void WriteComponent(TStream& stream, TComponent& root);
// One root record at the stream's position into instance; a null instance creates the object of
// the record's class without owner and hands it to the caller. The stream is left exactly behind
// the record.
TComponent* ReadComponent(TStream& stream, TComponent* instance);
std::unique_ptr<TComponent> ReadNewComponent(TStream& stream);

// Makes the stream holder's component operations use the functions above.
void InstallComponentStreaming();

} // namespace dav
