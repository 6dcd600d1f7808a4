#pragma once

// TrwPictureHolder: the picture of an image, kept as the stored bytes of its "Data" property
// (a short string naming the picture kind, then the kind's bytes) and decoded only while a page
// draws it.

#include "QvClasses/ComBase.h"
#include "QvClasses/DrawingSurfaceTypes.h"
#include "QvClasses/DualStream.h"
#include "RWEngine/model/TrwFont.h"

#include <optional>
#include <string>

namespace dav {

class TrwPictureHolder : public TrwGraphicObject
{
public:
    explicit TrwPictureHolder(TPersistent* owner = nullptr)
        : TrwGraphicObject(owner)
    {}

    static const TClassInfo& StaticClassInfo();

    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // The stored bytes: kind name as a short string, then the picture bytes. Large pictures are
    // kept in a temporary file, small ones in memory; stored bytes never change in place, so
    // holders that were assigned share them.
    std::string Data() const;
    int64_t DataSize() const;
    void SetData(std::string_view data);
    // The rest of source from its position.
    void LoadData(TStream& source);

    bool Empty() const { return DataSize() == 0; }

    // Copies another holder's bytes; a decoded picture is rebuilt from them; then Changed.
    void Assign(const TPersistent& source) override;
    bool SameData(const TrwPictureHolder& other) const;

    bool IsDecoded() const { return m_decoded.has_value(); }

    // Frees the decoded picture; the stored bytes stay.
    void ReleaseDecoded() { m_decoded.reset(); }

    // Installs a decoded picture (the decoder, or a PCL rendering kept until release).
    void SetDecoded(TSurfacePicture picture) { m_decoded = std::move(picture); }

    const std::optional<TSurfacePicture>& Decoded() const { return m_decoded; }

    // The decoded picture, decoded from the stored bytes on first use; bytes the picture kind
    // cannot load raise that kind's error (and are tried again on the next use).
    const TSurfacePicture& Graphic();

    int32_t Width() { return Graphic().Width(); }

    int32_t Height() { return Graphic().Height(); }

    void DefineProperties(TFiler& filer) override;

private:
    TComPtr<ICvDualStream> m_data; // null: no picture
    std::optional<TSurfacePicture> m_decoded;
};

// TrwPCLFile: raw PCL commands of an image or a PCL text, stored as "Data".
class TrwPCLFile : public TPersistent
{
public:
    static const TClassInfo& StaticClassInfo();

    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    const std::string& Data() const { return m_data; }

    void SetData(std::string value);

    void Assign(const TrwPCLFile& source) { SetData(source.m_data); }

    // Replaces Data with the file's bytes; EFOpenError when the file cannot be opened.
    void LoadFromFile(const std::string& fileName);

    void SetOnChange(std::function<void(TrwPCLFile&)> hook) { m_onChange = std::move(hook); }

private:
    std::string m_data;
    std::function<void(TrwPCLFile&)> m_onChange;
};

} // namespace dav
