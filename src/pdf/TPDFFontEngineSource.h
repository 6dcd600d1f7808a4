#pragma once

// The installed fonts of the platform's font engine as a PDF font source. Character sets are
// derived from the characters a face can show: a face is offered in a Windows character set when
// it maps the letters that set's code page adds to ASCII.

#include "pdf/IPDFFontSource.h"

namespace dav {

namespace gdi {
class TFontEngine;
}

class TPDFFontEngineSource : public IPDFFontSource
{
public:
    // The engine defaults to the process-wide one.
    explicit TPDFFontEngineSource(gdi::TFontEngine* engine = nullptr);

    std::vector<TPDFFontFace> EnumerateFaces(const std::string& faceName) override;
    std::string FontFileData(const std::string& faceName, bool bold, bool italic) override;
    std::array<uint16_t, 256> CharacterWidths(
            const std::string& faceName, bool bold, bool italic, int charset) override;
    TPDFOutlineMetrics OutlineMetrics(
            const std::string& faceName, bool bold, bool italic, int charset) override;

private:
    gdi::TFontEngine& m_engine;
};

} // namespace dav
