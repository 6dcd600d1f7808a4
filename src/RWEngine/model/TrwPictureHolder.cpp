#include "RWEngine/model/TrwPictureHolder.h"

#include "QvClasses/Exceptions.h"
#include "QvClasses/Stream.h"

#include <cerrno>
#include <fstream>

namespace dav {

const TClassInfo& TrwPictureHolder::StaticClassInfo()
{
    static const TClassInfo info("TrwPictureHolder", &TrwGraphicObject::StaticClassInfo(), {});
    return info;
}

void TrwPictureHolder::SetData(std::string data)
{
    m_data = std::move(data);
    m_decoded.reset();
    Changed();
}

void TrwPictureHolder::Assign(const TPersistent& source)
{
    if (const auto* holder = dynamic_cast<const TrwPictureHolder*>(&source)) {
        m_data = holder->m_data;
        // A decoded picture is made again from the new bytes when it is next needed.
        m_decoded.reset();
    }
    Changed();
}

void TrwPictureHolder::DefineProperties(TFiler& filer)
{
    filer.DefineBinaryProperty(
            "Data",
            [this](TStream& stream) {
                m_decoded.reset();
                m_data = stream.ReadBytes(stream.GetSize());
            },
            [this](TStream& stream) { stream.WriteBytes(m_data); },
            true);
}

const TClassInfo& TrwPCLFile::StaticClassInfo()
{
    static const TClassInfo info(
            "TrwPCLFile",
            &TPersistent::StaticClassInfo(),
            {TProps<TrwPCLFile>::String(
                    "Data",
                    [](const TrwPCLFile& f) { return f.Data(); },
                    [](TrwPCLFile& f, const std::string& v) { f.SetData(v); })});
    return info;
}

void TrwPCLFile::SetData(std::string value)
{
    m_data = std::move(value);
    if (m_onChange) {
        m_onChange(*this);
    }
}

void TrwPCLFile::LoadFromFile(const std::string& fileName)
{
    std::ifstream in(fileName, std::ios::binary);
    if (!in) {
        throw EFOpenError(
                Format("Cannot open file \"%s\". %s", {fileName, SystemErrorMessage(errno)}));
    }
    std::string data;
    char block[1024];
    while (in.read(block, sizeof(block)) || in.gcount() > 0) {
        data.append(block, static_cast<size_t>(in.gcount()));
    }
    SetData(std::move(data));
}

} // namespace dav
