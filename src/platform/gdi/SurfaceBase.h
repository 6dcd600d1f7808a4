#pragma once

// The common base of our backends: text metrics from the font engine, so that every backend
// measures alike.

#include "QvClasses/DrawingSurface.h"
#include "platform/gdi/FontEngine.h"

namespace dav::gdi {

class TSurfaceBase : public IDrawingSurface
{
protected:
    using IDrawingSurface::IDrawingSurface;

    // The engine's instance for the selected font, cached for repeated calls.
    const TFontInstance& FontInstance(const TFontSpec& font)
    {
        if (!m_font || !(m_font->Spec() == font)) {
            m_font = TFontEngine::Instance().Select(font);
        }
        return *m_font;
    }

    const TFontInstance& SelectedFont() { return FontInstance(State().Font); }

    TTextMetrics onGetTextMetrics(const TFontSpec& font) override
    {
        return FontInstance(font).Metrics();
    }

    TTextMeasure onMeasureText(
            const TFontSpec& font, std::u16string_view text, int32_t maxExtent) override
    {
        return FontInstance(font).Measure(text, maxExtent);
    }

private:
    TFontInstancePtr m_font;
};

} // namespace dav::gdi
