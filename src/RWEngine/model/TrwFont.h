#pragma once

// TrwGraphicObject: an attribute object with a cached drawing handle. TrwFont: the font of a text,
// stored as "Font.Charset", "Font.Color", ... with Height in units of 1/96 inch.

#include "QvClasses/DrawingSurfaceTypes.h"
#include "QvClasses/Types.h"
#include "RWEngine/component/TrwStrings.h"
#include "RWEngine/model/ModelTypes.h"

#include <optional>
#include <string>

namespace dav {

class TrwGraphicObject : public TrwPersistent
{
public:
    using TrwPersistent::TrwPersistent;

    static const TClassInfo& StaticClassInfo();

    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    virtual bool SameAs(const TrwGraphicObject&) const { return false; }

    // Drops the cached handle before notifying.
    void Changed() override;

protected:
    virtual void DropHandle() {}
};

class TrwFont : public TrwGraphicObject
{
public:
    explicit TrwFont(TPersistent* owner = nullptr)
        : TrwGraphicObject(owner)
    {}

    static const TClassInfo& StaticClassInfo();

    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    uint8_t Charset() const { return m_charset; }

    void SetCharset(uint8_t value);

    TColor Color() const { return m_color; }

    void SetColor(TColor value);

    int32_t Height() const { return m_height; }

    void SetHeight(int32_t value);

    const std::string& Name() const { return m_name; }

    void SetName(const std::string& value);

    TFontPitch Pitch() const { return m_pitch; }

    void SetPitch(TFontPitch value);

    uint8_t Style() const { return m_style; } // TFontStyle bits

    void SetStyle(uint8_t value);

    int32_t TextAngle() const { return m_textAngle; }

    void SetTextAngle(int32_t value);
    // Points, from and to Height at 96 units per inch.
    int32_t Size() const;
    void SetSize(int32_t points);

    void Assign(const TPersistent& source) override;
    bool SameAs(const TrwGraphicObject& other) const override;

    // The font the drawing surface selects: Height as the logical height, weight 700 for bold.
    const TFontSpec& Handle() const;

protected:
    void DropHandle() override { m_handle.reset(); }

private:
    uint8_t m_charset = 1;
    TColor m_color = clWindowText;
    int32_t m_height = -11;
    std::string m_name = "MS Sans Serif";
    TFontPitch m_pitch = TFontPitch::fpDefault;
    uint8_t m_style = 0;
    int32_t m_textAngle = 0;
    mutable std::optional<TFontSpec> m_handle;
};

} // namespace dav
