#pragma once

// The soft fonts of PCL font downloads, interpreted and prepared once per process.
//
// A PCL text object sends its whole font download before every text it draws, and interpreting
// and preparing a download of a few hundred characters costs far more than drawing the text. The
// fonts a download leaves are therefore kept, read-only, keyed by the download's bytes, and
// canvases take them with TrwSoftFonts::Share instead of interpreting the download again.

#include "RWEngine/pcl/TrwSoftFonts.h"

#include <memory>
#include <string_view>

namespace dav {

class TrwSoftFontDownloads
{
public:
    // Downloads kept; the least recently used one goes first.
    static constexpr size_t kCapacity = 32;
    // Bytes of downloads kept, beyond which the oldest go even when fewer are kept.
    static constexpr size_t kMaxBytes = 8 * 1024 * 1024;

    // The fonts that interpreting `download` leaves, every one frozen, or nullptr when the
    // download does more than manage fonts (it moves the cursor, prints, resets...), leaves
    // glyphs unprepared or fails: such a download must be interpreted with what follows it,
    // which also raises its errors.
    static std::shared_ptr<const TrwSoftFonts> Find(std::string_view download);

    // Forgets every download (tests).
    static void Clear();
};

} // namespace dav
