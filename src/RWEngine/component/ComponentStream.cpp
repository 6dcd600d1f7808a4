/*
 * These are thin entry points that run one TWriter or TReader over a stream for a single root
 * record. A one-time hook hands them to the stream holder's component streaming table.
 */
#include "RWEngine/component/ComponentStream.h"

#include "RWEngine/component/Reader.h"
#include "RWEngine/component/Writer.h"

namespace dav {

void WriteComponent(TStream& stream, TComponent& root)
{
    TWriter writer(stream);
    writer.WriteRootComponent(root);
}

TComponent* ReadComponent(TStream& stream, TComponent* instance)
{
    TReader reader(stream);
    return reader.ReadRootComponent(instance);
}

std::unique_ptr<TComponent> ReadNewComponent(TStream& stream)
{
    // The caller owns the result, because a null instance makes ReadComponent create the object
    // without an owner.
    return std::unique_ptr<TComponent>(ReadComponent(stream, nullptr));
}

void InstallComponentStreaming()
{
    // The lambda runs only once per process, so the call RegisterClasses makes each time costs
    // nothing after the first.
    static const bool installed = [] {
        TComponentStreaming entries;
        entries.WriteComponent = [](TStream& stream, TComponent& component) {
            WriteComponent(stream, component);
        };
        entries.ReadComponent = [](TStream& stream, TComponent* instance) {
            return ReadComponent(stream, instance);
        };
        entries.ReadNewComponent = [](TStream& stream, TComponent* owner) {
            std::unique_ptr<TComponent> component(ReadComponent(stream, nullptr));
            if (owner != nullptr) {
                // The owner may reject the class by throwing; the unique_ptr then frees the new
                // object before the exception leaves.
                owner->CheckChildClass(component->ClassInfo());
                owner->InsertComponent(component.get());
            }
            return component.release();
        };
        SetComponentStreaming(entries);
        return true;
    }();
    (void)installed;
}

} // namespace dav
