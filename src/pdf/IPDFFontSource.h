#pragma once

// What the PDF writer needs from the platform's font engine: the installed TrueType faces of a
// name, a face's file, its per-character widths and its outline metrics. The engine's adapter
// implements it; TPDFFileFontSource serves font files the caller names directly.

#include "QvClasses/Types.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace dav {

// One installed TrueType face as the system enumerates it.
struct TPDFFontFace
{
    bool Bold = false; // weight 600 or more
    bool Italic = false;
    int Charset = 0; // Windows character set number
};

// Outline metrics at an em of 1000 units.
struct TPDFOutlineMetrics
{
    int Ascent = 0;
    int Descent = 0;
    int BoxLeft = 0;
    int BoxBottom = 0;
    int BoxRight = 0;
    int BoxTop = 0;
    int ItalicAngle = 0;
};

class IPDFFontSource
{
public:
    virtual ~IPDFFontSource() = default;

    // The TrueType faces named faceName (compared without regard to case), in every character
    // set, in the order the system lists them; empty when the face is not installed.
    virtual std::vector<TPDFFontFace> EnumerateFaces(const std::string& faceName) = 0;
    // The whole font file of a face and style; empty when the system cannot deliver it.
    virtual std::string FontFileData(const std::string& faceName, bool bold, bool italic) = 0;
    // Advance widths (A + B + C) of the codes 0..255 of the character set's code page, at an em
    // of 1000 units.
    virtual std::array<uint16_t, 256> CharacterWidths(
            const std::string& faceName, bool bold, bool italic, int charset) = 0;
    virtual TPDFOutlineMetrics OutlineMetrics(
            const std::string& faceName, bool bold, bool italic, int charset) = 0;
};

} // namespace dav
