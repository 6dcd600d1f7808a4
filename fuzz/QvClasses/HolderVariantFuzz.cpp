// The stream holder's readers on arbitrary bytes: variant blocks, byte arrays, strings and
// nested streams. Whatever reads back as a variant must also write and read back unchanged.

#include "QvClasses/DualStreamHolder.h"
#include "QvClasses/Exceptions.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

dav::TComPtr<dav::ICvDualStream> HolderOver(const uint8_t* data, size_t size)
{
    dav::TComPtr<dav::ICvDualStream> holder = dav::TCvDualStreamHolder::Create(true);
    holder->GetStream().WriteBuffer(data, static_cast<int64_t>(size));
    holder->SetPosition(0);
    return holder;
}

void CheckRoundTrip(const dav::TVariant& value)
{
    dav::TComPtr<dav::ICvDualStream> copy = dav::TCvDualStreamHolder::Create(true);
    copy->WriteVariant(value);
    copy->SetPosition(0);
    if (!(copy->ReadVariant() == value) || !copy->AtEnd()) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        dav::TComPtr<dav::ICvDualStream> holder = HolderOver(data, size);
        try {
            while (!holder->AtEnd()) {
                CheckRoundTrip(holder->ReadVariant());
            }
        } catch (const dav::Exception&) {
        }
    }
    // The other length-prefixed readers; ReadStream into a given memory holder, so no
    // temporary files are made.
    if (size > 0) {
        dav::TComPtr<dav::ICvDualStream> holder = HolderOver(data + 1, size - 1);
        dav::TComPtr<dav::ICvDualStream> target = dav::TCvDualStreamHolder::Create(true);
        try {
            while (!holder->AtEnd()) {
                switch (data[0] % 4) {
                case 0:
                    holder->ReadByteArray();
                    break;
                case 1:
                    holder->ReadString();
                    break;
                case 2:
                    holder->ReadStream(target.Get(), true);
                    break;
                default:
                    holder->PeekClassName();
                    holder->ReadByte();
                    break;
                }
            }
        } catch (const dav::Exception&) {
        }
    }
    return 0;
}
