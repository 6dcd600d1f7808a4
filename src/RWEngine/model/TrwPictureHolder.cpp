/*
 * Keeps a picture's stored bytes in a shared dual stream and turns them into a drawable picture
 * only on demand. SetData and LoadData replace the stream and discard any decoded picture. Graphic
 * decodes from the bytes into m_decoded on first use. Assign shares the stream pointer between
 * holders, which is why every reader rewinds before it reads. TrwPCLFile keeps its PCL bytes in a
 * plain string and calls an optional hook on every SetData.
 */
#include "RWEngine/model/TrwPictureHolder.h"

#include "QvClasses/ByteReader.h"
#include "QvClasses/DualStreamHolder.h"
#include "QvClasses/Exceptions.h"
#include "QvClasses/Stream.h"
#include "platform/gdi/PictureDecoder.h"

#include <cerrno>
#include <fstream>

namespace dav {

const TClassInfo& TrwPictureHolder::StaticClassInfo()
{
    static const TClassInfo info("TrwPictureHolder", &TrwGraphicObject::StaticClassInfo(), {});
    return info;
}

namespace {

// Pictures above this size wait in a temporary file until a page draws them.
constexpr int64_t kInMemoryLimit = 256 * 1024;

} // namespace

std::string TrwPictureHolder::Data() const
{
    if (!m_data) {
        return {};
    }
    // The stream may be shared with assigned holders, so its position is reset before each full
    // read.
    m_data->SetPosition(0);
    return m_data->GetStream().ReadBytes(m_data->GetSize());
}

int64_t TrwPictureHolder::DataSize() const
{
    return m_data ? m_data->GetSize() : 0;
}

void TrwPictureHolder::SetData(std::string_view data)
{
    m_decoded.reset();
    if (data.empty()) {
        m_data = nullptr;
    } else {
        // Passes true for sizes up to 256 KiB; a 300000-byte picture passes false and goes to the
        // temporary file.
        m_data = TCvDualStreamHolder::Create(static_cast<int64_t>(data.size()) <= kInMemoryLimit);
        m_data->WriteBuffer(data.data(), static_cast<int32_t>(data.size()));
        // Rewinds so the next reader starts at the first byte.
        m_data->SetPosition(0);
    }
    Changed();
}

void TrwPictureHolder::LoadData(TStream& source)
{
    // Only the bytes from the current position to the end are taken; zero or fewer leaves the
    // holder without a picture.
    const int64_t count = source.GetSize() - source.GetPosition();
    m_decoded.reset();
    if (count <= 0) {
        m_data = nullptr;
        // Unlike SetData, this path returns without calling Changed, on both the empty and the
        // filled branch.
        return;
    }
    m_data = TCvDualStreamHolder::Create(count <= kInMemoryLimit);
    m_data->GetStream().CopyFrom(source, count);
    m_data->SetPosition(0);
}

const TSurfacePicture& TrwPictureHolder::Graphic()
{
    // Decoding happens once and the result is kept. If DecodePicture throws, m_decoded stays empty
    // and the next call tries again. A holder with no bytes stores an empty picture, so it is not
    // retried.
    if (!m_decoded) {
        TSurfacePicture picture;
        if (m_data) {
            const std::string data = Data();
            // A short string names the picture kind; the kind's bytes follow.
            TByteReader reader(data);
            // The first byte is the length of the kind name; a length byte of 3 takes the next 3
            // bytes as the kind, and everything after them is passed to the decoder.
            const std::string_view kind = reader.Chars(reader.U8());
            picture = gdi::DecodePicture(kind, reader.Bytes(reader.Remaining()));
        }
        m_decoded = std::move(picture);
    }
    return *m_decoded;
}

bool TrwPictureHolder::SameData(const TrwPictureHolder& other) const
{
    // When either side has no stream, its size counts as 0, so the two match only if the other
    // also has no bytes.
    if (!m_data || !other.m_data) {
        return DataSize() == other.DataSize();
    }
    // Holders that were assigned from one another share one stream, so a pointer match avoids
    // comparing contents.
    return m_data.Get() == other.m_data.Get() || DualStreamsEqual(m_data.Get(), other.m_data.Get());
}

void TrwPictureHolder::Assign(const TPersistent& source)
{
    if (const auto* holder = dynamic_cast<const TrwPictureHolder*>(&source)) {
        m_data = holder->m_data; // immutable bytes: sharing is copying
        // A decoded picture is made again from the new bytes when it is next needed.
        m_decoded.reset();
    }
    // Changed runs even when the source is not a picture holder and nothing was copied.
    Changed();
}

void TrwPictureHolder::DefineProperties(TFiler& filer)
{
    filer.DefineBinaryProperty(
            "Data",
            [this](TStream& stream) { LoadData(stream); },
            [this](TStream& stream) {
                // With no stream the writer puts nothing after the property name.
                if (m_data) {
                    m_data->SetPosition(0);
                    stream.CopyFrom(m_data->GetStream(), m_data->GetSize());
                }
            },
            true);
}

const TClassInfo& TrwPCLFile::StaticClassInfo()
{
    using C = TrwPCLFile;
    static const TClassInfo info(
            "TrwPCLFile",
            &TPersistent::StaticClassInfo(),
            {TProps<C>::String("Data", &C::Data, &C::SetData)});
    return info;
}

void TrwPCLFile::SetData(std::string value)
{
    // The hook runs on every call, even when the value is the same, unlike the font setters.
    m_data = std::move(value);
    if (m_onChange) {
        m_onChange(*this);
    }
}

void TrwPCLFile::LoadFromFile(const std::string& fileName)
{
    std::ifstream in(fileName, std::ios::binary);
    if (!in) {
        // errno here is the one left by the failed open.
        throw EFOpenError(
                Format("Cannot open file \"%s\". %s", {fileName, SystemErrorMessage(errno)}));
    }
    std::string data;
    char block[1024];
    // The last partial block makes read() fail but still leaves gcount above zero, so it is
    // appended. A 2500-byte file is read as 1024, 1024 and 452 bytes, and the loop ends when
    // gcount reaches 0.
    while (in.read(block, sizeof(block)) || in.gcount() > 0) {
        data.append(block, static_cast<size_t>(in.gcount()));
    }
    SetData(std::move(data));
}

} // namespace dav
