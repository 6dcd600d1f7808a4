#include "RWEngine/model/TrwFont.h"

#include "QvClasses/CodePage.h"
#include "QvClasses/Rounding.h"

namespace dav {

const TClassInfo& TrwGraphicObject::StaticClassInfo()
{
    static const TClassInfo info("TrwGraphicObject", &TrwPersistent::StaticClassInfo(), {});
    return info;
}

void TrwGraphicObject::Changed()
{
    DropHandle();
    TrwPersistent::Changed();
}

const TClassInfo& TrwFont::StaticClassInfo()
{
    using P = TProps<TrwFont>;
    static const TClassInfo info(
            "TrwFont",
            &TrwGraphicObject::StaticClassInfo(),
            {
                    WithIdents(
                            P::Ordinal(
                                    "Charset",
                                    TPropKind::Integer,
                                    [](const TrwFont& f) { return f.Charset(); },
                                    [](TrwFont& f, int64_t v) {
                                        f.SetCharset(static_cast<uint8_t>(v));
                                    }),
                            CharsetIdents()),
                    WithIdents(
                            P::Ordinal(
                                    "Color",
                                    TPropKind::Integer,
                                    [](const TrwFont& f) { return f.Color(); },
                                    [](TrwFont& f, int64_t v) {
                                        f.SetColor(static_cast<TColor>(v));
                                    }),
                            ColorIdents()),
                    P::Ordinal(
                            "Height",
                            TPropKind::Integer,
                            [](const TrwFont& f) { return f.Height(); },
                            [](TrwFont& f, int64_t v) { f.SetHeight(static_cast<int32_t>(v)); }),
                    P::String(
                            "Name",
                            [](const TrwFont& f) { return f.Name(); },
                            [](TrwFont& f, const std::string& v) { f.SetName(v); }),
                    WithMembers(
                            P::Ordinal(
                                    "Pitch",
                                    TPropKind::Enumeration,
                                    [](const TrwFont& f) { return f.Pitch(); },
                                    [](TrwFont& f, int64_t v) {
                                        f.SetPitch(static_cast<TFontPitch>(v));
                                    }),
                            kFontPitchNames),
                    StoredNever(P::Ordinal(
                            "Size",
                            TPropKind::Integer,
                            [](const TrwFont& f) { return f.Size(); },
                            [](TrwFont& f, int64_t v) { f.SetSize(static_cast<int32_t>(v)); })),
                    WithMembers(
                            P::Ordinal(
                                    "Style",
                                    TPropKind::Set,
                                    [](const TrwFont& f) { return f.Style(); },
                                    [](TrwFont& f, int64_t v) {
                                        f.SetStyle(static_cast<uint8_t>(v));
                                    }),
                            kFontStyleNames),
                    P::Ordinal(
                            "TextAngle",
                            TPropKind::Integer,
                            [](const TrwFont& f) { return f.TextAngle(); },
                            [](TrwFont& f, int64_t v) { f.SetTextAngle(static_cast<int32_t>(v)); }),
            });
    return info;
}

#define DAV_FONT_SETTER(Setter, Type, member)                                                      \
    void TrwFont::Setter(Type value)                                                               \
    {                                                                                              \
        if (member != value) {                                                                     \
            member = value;                                                                        \
            Changed();                                                                             \
        }                                                                                          \
    }

DAV_FONT_SETTER(SetCharset, uint8_t, m_charset)
DAV_FONT_SETTER(SetColor, TColor, m_color)
DAV_FONT_SETTER(SetHeight, int32_t, m_height)
DAV_FONT_SETTER(SetName, const std::string&, m_name)
DAV_FONT_SETTER(SetPitch, TFontPitch, m_pitch)
DAV_FONT_SETTER(SetStyle, uint8_t, m_style)
DAV_FONT_SETTER(SetTextAngle, int32_t, m_textAngle)

#undef DAV_FONT_SETTER

int32_t TrwFont::Size() const
{
    return -Round(m_height * 72.0 / 96.0);
}

void TrwFont::SetSize(int32_t points)
{
    SetHeight(-Round(points * 96.0 / 72.0));
}

void TrwFont::Assign(const TPersistent& source)
{
    if (const auto* font = dynamic_cast<const TrwFont*>(&source)) {
        m_charset = font->m_charset;
        m_color = font->m_color;
        m_height = font->m_height;
        m_name = font->m_name;
        m_pitch = font->m_pitch;
        m_style = font->m_style;
        m_textAngle = font->m_textAngle;
    }
    Changed();
}

bool TrwFont::SameAs(const TrwGraphicObject& other) const
{
    const auto* font = dynamic_cast<const TrwFont*>(&other);
    return font != nullptr && m_charset == font->m_charset && m_color == font->m_color
           && m_height == font->m_height && m_name == font->m_name && m_pitch == font->m_pitch
           && m_style == font->m_style && m_textAngle == font->m_textAngle;
}

const TFontSpec& TrwFont::Handle() const
{
    if (!m_handle) {
        TFontSpec fontSpec;
        fontSpec.Face = AnsiToUtf8(m_name);
        fontSpec.Height = m_height;
        fontSpec.Weight = (m_style & fsBold) != 0 ? 700 : 400;
        fontSpec.Italic = (m_style & fsItalic) != 0;
        fontSpec.Underline = (m_style & fsUnderline) != 0;
        fontSpec.StrikeOut = (m_style & fsStrikeOut) != 0;
        fontSpec.Charset = m_charset;
        fontSpec.Pitch = m_pitch == TFontPitch::fpVariable ? TFontPitchRequest::fprVariable
                         : m_pitch == TFontPitch::fpFixed  ? TFontPitchRequest::fprFixed
                                                           : TFontPitchRequest::fprDefault;
        m_handle = fontSpec;
    }
    return *m_handle;
}

} // namespace dav
