/*
 * Describes fonts to the property system and keeps a cached drawing spec in step with them.
 * TrwGraphicObject::Changed drops the cached handle before the base notification. Each TrwFont
 * setter calls Changed only when the value really differs, so Handle rebuilds its TFontSpec lazily
 * after the next real edit. Size is not a stored field: it is worked out from Height each time,
 * and Assign copies every field at once and then calls Changed a single time.
 */
#include "RWEngine/model/TrwFont.h"

#include "QvClasses/CodePage.h"
#include "QvClasses/Rounding.h"

namespace dav {

const TClassInfo& TrwGraphicObject::StaticClassInfo()
{
    // Adds no properties of its own; the class only links TrwPersistent as its parent in the class
    // chain.
    static const TClassInfo info("TrwGraphicObject", &TrwPersistent::StaticClassInfo(), {});
    return info;
}

void TrwGraphicObject::Changed()
{
    // Dropping the handle first means a Handle call made during the base notification rebuilds
    // from the current values, not from the old cache.
    DropHandle();
    TrwPersistent::Changed();
}

const TClassInfo& TrwFont::StaticClassInfo()
{
    using C = TrwFont;
    using P = TProps<C>;
    // Size is listed so it can be read and set by name, but StoredNever keeps it out of stored
    // output because Height already carries the same value.
    static const TClassInfo info(
            "TrwFont",
            &TrwGraphicObject::StaticClassInfo(),
            {
                    WithIdents(P::Integer("Charset", &C::Charset, &C::SetCharset), CharsetIdents()),
                    P::Color("Color", &C::Color, &C::SetColor),
                    P::Integer("Height", &C::Height, &C::SetHeight),
                    P::String("Name", &C::Name, &C::SetName),
                    P::Enum("Pitch", &C::Pitch, &C::SetPitch, kFontPitchNames),
                    StoredNever(P::Integer("Size", &C::Size, &C::SetSize)),
                    P::Set("Style", &C::Style, &C::SetStyle, kFontStyleNames),
                    P::Integer("TextAngle", &C::TextAngle, &C::SetTextAngle),
            });
    return info;
}

// Comparing first means setting the same value again calls no Changed, so the cached handle
// survives.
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
    // Height is in 1/96 inch and negative for a normal font, so the default -11 gives -(-11 * 72 /
    // 96) = 8.25, which rounds to 8 points.
    return Round(-(m_height * 72.0 / 96.0)); // negated before rounding: saturates, never overflows
}

void TrwFont::SetSize(int32_t points)
{
    // Going through SetHeight means Changed runs only when the height really moves: 8 points gives
    // -(8 * 96 / 72) = -10.67, which rounds to -11, the default, so nothing fires.
    SetHeight(Round(-(points * 96.0 / 72.0)));
}

void TrwFont::Assign(const TPersistent& source)
{
    // Fields are written directly rather than through the setters, so exactly one Changed follows.
    // A source that is not a TrwFont copies nothing but still triggers Changed.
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
    // An object of another class compares unequal because the cast yields null.
    const auto* font = dynamic_cast<const TrwFont*>(&other);
    return font != nullptr && m_charset == font->m_charset && m_color == font->m_color
           && m_height == font->m_height && m_name == font->m_name && m_pitch == font->m_pitch
           && m_style == font->m_style && m_textAngle == font->m_textAngle;
}

const TFontSpec& TrwFont::Handle() const
{
    // The spec is built on the first call only; m_handle is mutable so a const font can fill it.
    // The returned reference points into the cache, so it stops being valid once Changed resets
    // the cache.
    if (!m_handle) {
        TFontSpec fontSpec;
        // The stored name goes through AnsiToUtf8 before it becomes the face name.
        fontSpec.Face = AnsiToUtf8(m_name);
        fontSpec.Height = m_height;
        // Of the style bits, only bold affects weight: 700 when set, 400 otherwise.
        fontSpec.Weight = (m_style & fsBold) != 0 ? 700 : 400;
        fontSpec.Italic = (m_style & fsItalic) != 0;
        fontSpec.Underline = (m_style & fsUnderline) != 0;
        fontSpec.StrikeOut = (m_style & fsStrikeOut) != 0;
        fontSpec.Charset = m_charset;
        // Any pitch other than variable or fixed asks the surface for its default pitch.
        fontSpec.Pitch = m_pitch == TFontPitch::fpVariable ? TFontPitchRequest::fprVariable
                         : m_pitch == TFontPitch::fpFixed  ? TFontPitchRequest::fprFixed
                                                           : TFontPitchRequest::fprDefault;
        m_handle = fontSpec;
    }
    return *m_handle;
}

} // namespace dav
