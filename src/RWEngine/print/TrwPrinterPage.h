#pragma once

// TrwPrinterPage: a page of a result printed on GlobalPrinter. PrintPage sets the printer up for
// the page (paper, orientation, duplex, paper source), places the page's origin on the sheet's
// corner moved by the job's offsets, prints the visible placements and the page's marks. In
// duplex jobs RepositoryLoaded leaves a back side blank so that every section starts on a front
// side.

#include "RWEngine/model/TrwVirtualPage.h"

namespace dav {

class TrwPrinter;

class TrwPrinterPage : public TrwVirtualPage
{
public:
    explicit TrwPrinterPage(TComponent* owner = nullptr);

    void PrintPage();
    void BeginPrinterPage(
            TrwPaperSize paperSize,
            int32_t height,
            bool duplexing,
            TrwPaperOrientation orientation,
            int32_t width);

    // The duplex value last written to the device mode; 0 before the first page.
    int32_t AppliedDuplexMode() const { return m_appliedDuplexMode; }

protected:
    void RepositoryLoaded() override;

private:
    int32_t m_appliedDuplexMode = 0;
};

// The device mode's paper size code of a page's paper size.
int16_t PaperSizeCode(TrwPaperSize size);

} // namespace dav
