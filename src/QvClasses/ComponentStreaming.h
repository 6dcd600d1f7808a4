#pragma once

// The stream holder writes and reads component records, but the component-stream encoding lives
// in a higher layer (RWEngine/component). That layer installs its entry points here at start-up
// (a static initialiser of its library), so QvClasses never includes it.

namespace dav {

class TStream;
class TComponent;

struct TComponentStreaming
{
    // Writes the signature and the component's record at the stream's position.
    void (*WriteComponent)(TStream& stream, TComponent& component) = nullptr;
    // Reads one root record into instance; a null instance creates the object from the record's
    // class without owner (the caller then owns it). Answers the object.
    TComponent* (*ReadComponent)(TStream& stream, TComponent* instance) = nullptr;
    // Creates an object of the record's class with owner (owner null: the caller owns it) and
    // reads the record into it.
    TComponent* (*ReadNewComponent)(TStream& stream, TComponent* owner) = nullptr;
};

// Installed by the component-stream library; calling an entry before it is installed raises
// EStreamError.
void SetComponentStreaming(const TComponentStreaming& entries);
const TComponentStreaming& ComponentStreaming();

} // namespace dav
