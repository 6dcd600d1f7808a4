/*
 * Builds example archives with TrwArchiveBuilder. Each Build function opens a builder on the
 * stream, sets the report type, registers styles with AddStyle or prepares sample print objects,
 * then calls BeginPage, places objects in rectangles (with text where they carry any), and closes
 * groups of pages with EndRun before Finish. The payroll register keeps running department totals
 * across the pages of a group; the tax form shows digit nets; the images archive embeds generated
 * BMP and PNG pictures; BuildTypicalArchive produces an archive of a size chosen by its
 * parameters. ExampleFiles pairs file names with generators that produce the bytes of three
 * archives, a plain-text report and an XML statement.
 */
#include "archive-builder/Examples.h"

#include "QvClasses/MemoryStream.h"
#include "RWEngine/model/TrwPrintGraphics.h"
#include "RWEngine/model/TrwPrintImage.h"
#include "RWEngine/model/TrwPrintText.h"
#include "archive-builder/TrwArchiveBuilder.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <memory>

namespace dav {

namespace {

// Samples of the print objects the examples place.

std::unique_ptr<TrwPrintText> TextSample(
        const char* fontName,
        int32_t size,
        uint8_t style = 0,
        TAlignment alignment = TAlignment::taLeftJustify,
        TColor color = clNone,
        uint8_t layer = 0)
{
    // The font colour is always black; the color argument is the text object's own colour (clNone
    // by default) and is separate from the font colour.
    auto text = std::make_unique<TrwPrintText>();
    text->Font().SetName(fontName);
    text->Font().SetSize(size);
    text->Font().SetStyle(style);
    text->Font().SetColor(clBlack);
    text->SetAlignment(alignment);
    text->SetColor(color);
    text->SetLayerNumber(layer);
    return text;
}

std::unique_ptr<TrwPrintFrame> FrameSample(
        TColor fill, uint8_t lines = kAllColumnLines, int32_t width = 1)
{
    // width is the border thickness; the row band passes 0 lines and width 0, so it draws only its
    // fill.
    auto frame = std::make_unique<TrwPrintFrame>();
    frame->SetColor(fill);
    frame->SetBoundLines(lines);
    frame->SetBoundLinesWidth(width);
    return frame;
}

std::unique_ptr<TrwPrintLine> LineSample(
        int32_t width, TPenStyle style = TPenStyle::psSolid, TColor color = clBlack)
{
    auto line = std::make_unique<TrwPrintLine>();
    line->SetLineWidth(width);
    line->SetLineStyle(style);
    line->SetLineColor(color);
    return line;
}

// Formats hundredths with thousands separators and two decimals: 123456789 gives "1,234,567.89"
// and -5 gives "-0.05". It is also used for hours, since HoursTimes100 counts hundredths too.
std::string Money(int64_t cents)
{
    const bool negative = cents < 0;
    const int64_t value = negative ? -cents : cents;
    std::string whole = std::to_string(value / 100);
    // Commas are inserted from the right every three digits: "1234567" (size 7) gets a comma at 4
    // and then at 1, giving "1,234,567".
    for (int i = static_cast<int>(whole.size()) - 3; i > 0; i -= 3) {
        whole.insert(static_cast<size_t>(i), 1, ',');
    }
    // Four bytes hold two digits and the terminating zero; the value is always 0 to 99, so "%02d"
    // gives exactly two digits.
    char fraction[4];
    std::snprintf(fraction, sizeof(fraction), "%02d", static_cast<int>(value % 100));
    std::string text(negative ? "-" : "");
    text += whole;
    text += '.';
    text += fraction;
    return text;
}

// ----- Payroll register -----------------------------------------------------------------------

struct TEmployee
{
    std::string Id;
    std::string Name;
    int64_t HoursTimes100;
    int64_t RateCents;
};

// The result depends only on the index, so the same i always yields the same employee, and pages
// that use different ranges list different people.
std::vector<TEmployee> Employees(int first, int count)
{
    // Names in the ANSI code page: "\xFC" is u-umlaut, "\xE9" e-acute, "\xF1" n-tilde.
    static const std::array<const char*, 10> kFirst = {
            "Anna",
            "Bernd",
            "Carla",
            "Dmitri",
            "Elena",
            "Frank",
            "Greta",
            "Hugo",
            "Ines",
            "Jos\xE9"};
    static const std::array<const char*, 9> kLast = {
            "M\xFCller",
            "Nakamura",
            "Okafor",
            "Petrov",
            "Quint",
            "Ram\xEDrez",
            "Svensson",
            "Tr\xE9panier",
            "Ib\xE1\xF1\x65z"};
    std::vector<TEmployee> list;
    for (int i = first; i < first + count; ++i) {
        TEmployee e;
        e.Id = "E";
        // i = 1 gives "E10407".
        e.Id += std::to_string(10400 + i * 7);
        // The surname index is i * 4 % 9 and the given-name index is i % 10, so i = 1 pairs
        // surname 4 with given name 1.
        e.Name = std::string(kLast[static_cast<size_t>(i * 4 % 9)]) + ", "
                 + kFirst[static_cast<size_t>(i % 10)];
        e.HoursTimes100 = 15200 + (i * 1375) % 2400; // 152.00 to 175.75 hours
        // (i * 733) % 2600 takes values from 0 to 2599, so rates run from 18.50 to 44.49.
        e.RateCents = 1850 + (i * 733) % 2600;
        list.push_back(e);
    }
    return list;
}

struct TPayrollStyles
{
    TrwArchiveBuilder::TStyle Title, Subtitle, Heading, Cell, Amount, Total, Footer;
    TrwArchiveBuilder::TStyle HeadingBand, RowBand, Rule, TotalRule;
    TrwArchiveBuilder::TStyle Draft, Audit, EmployeeCopy;
};

// Each style is registered once and the returned handle is reused for every Place, rather than
// passing a fresh object each time.
TPayrollStyles PayrollStyles(TrwArchiveBuilder& b)
{
    TPayrollStyles s{};
    s.Title = b.AddStyle(*TextSample("Arial", 16, fsBold));
    s.Subtitle = b.AddStyle(*TextSample("Arial", 9));
    s.Heading = b.AddStyle(*TextSample("Arial", 8, fsBold, TAlignment::taLeftJustify));
    s.Cell = b.AddStyle(*TextSample("Courier New", 9));
    s.Amount = b.AddStyle(*TextSample("Courier New", 9, 0, TAlignment::taRightJustify));
    s.Total = b.AddStyle(*TextSample("Courier New", 9, fsBold, TAlignment::taRightJustify));
    s.Footer = b.AddStyle(*TextSample("Arial", 7, fsItalic, TAlignment::taCenter));
    s.HeadingBand = b.AddStyle(*FrameSample(RGB(0xD9, 0xE2, 0xF3), rclTop | rclBottom));
    s.RowBand = b.AddStyle(*FrameSample(RGB(0xF2, 0xF2, 0xF2), 0, 0));
    s.Rule = b.AddStyle(*LineSample(1, TPenStyle::psDot, RGB(0x80, 0x80, 0x80)));
    s.TotalRule = b.AddStyle(*LineSample(2));
    // The draft text's colour and layer are changed before AddStyle, so the registered style gets
    // light grey on layer 1; Audit uses layer 3 and EmployeeCopy layer 2.
    auto draft = TextSample("Arial", 28, fsBold, TAlignment::taCenter);
    draft->Font().SetColor(RGB(0xC0, 0xC0, 0xC0));
    draft->SetLayerNumber(1);
    s.Draft = b.AddStyle(*draft);
    s.Audit = b.AddStyle(*TextSample("Arial", 8, fsItalic, TAlignment::taLeftJustify, clNone, 3));
    s.EmployeeCopy =
            b.AddStyle(*TextSample("Arial", 8, fsBold, TAlignment::taRightJustify, clNone, 2));
    return s;
}

// Nine edges bound the eight columns: heading c spans kColumns[c] to kColumns[c + 1].
constexpr std::array<int32_t, 9> kColumns = {40, 110, 290, 360, 430, 520, 600, 680, 776};
constexpr std::array<const char*, 8> kHeadings = {
        "ID", "Employee", "Hours", "Rate", "Gross", "Income tax", "Social sec.", "Net pay"};

struct TTotals
{
    int64_t Gross = 0, Tax = 0, Social = 0, Net = 0;
};

// totals is shared by reference across all the pages of one department and only grows; the totals
// block printed on the last page therefore shows the sum of every row on the department's pages.
void PayrollPage(
        TrwArchiveBuilder& b,
        const TPayrollStyles& s,
        const std::string& department,
        int pageNumber,
        int pageTotal,
        const std::vector<TEmployee>& rows,
        TTotals& totals,
        bool lastOfDepartment)
{
    b.BeginPage({816, 1056, TrwPaperSize::psLetter, TrwPaperOrientation::rpoPortrait, true});
    b.Place(s.Title, {40, 40, 776, 68}, "Payroll Register");
    b.Place(s.Subtitle, {40, 70, 500, 86}, "Northwind Components Ltd. \x96 Period 2026-11");
    b.Place(s.Subtitle, {500, 70, 776, 86}, "Department: " + department);
    b.Place(s.Draft, {40, 480, 776, 530}, "DRAFT \x96 NOT FOR DISTRIBUTION");
    b.Place(s.HeadingBand, {40, 100, 776, 120});
    for (size_t c = 0; c < kHeadings.size(); ++c) {
        // Each cell is inset 2 units from its left edge and 4 from its right.
        b.Place(s.Heading, {kColumns[c] + 2, 103, kColumns[c + 1] - 4, 118}, kHeadings[c]);
    }
    int32_t y = 124;
    for (size_t r = 0; r < rows.size(); ++r) {
        const TEmployee& e = rows[r];
        // Gross is in cents: 15200 hundredths of an hour at 1850 cents gives 281200 (2,812.00).
        // Tax is 18 % (50616), social security 7.65 % truncated (21511), and net is 209073.
        const int64_t gross = e.HoursTimes100 * e.RateCents / 100;
        const int64_t tax = gross * 18 / 100;
        const int64_t social = gross * 765 / 10000;
        const int64_t net = gross - tax - social;
        totals.Gross += gross;
        totals.Tax += tax;
        totals.Social += social;
        totals.Net += net;
        // Odd rows get a grey band, reaching 2 units above the text and down to the row's rule.
        if (r % 2 == 1) {
            b.Place(s.RowBand, {40, y - 2, 776, y + 16});
        }
        b.Place(s.Cell, {kColumns[0] + 2, y, kColumns[1] - 4, y + 14}, e.Id);
        b.Place(s.Cell, {kColumns[1] + 2, y, kColumns[2] - 4, y + 14}, e.Name);
        b.Place(s.Amount, {kColumns[2] + 2, y, kColumns[3] - 4, y + 14}, Money(e.HoursTimes100));
        b.Place(s.Amount, {kColumns[3] + 2, y, kColumns[4] - 4, y + 14}, Money(e.RateCents));
        b.Place(s.Amount, {kColumns[4] + 2, y, kColumns[5] - 4, y + 14}, Money(gross));
        b.Place(s.Amount, {kColumns[5] + 2, y, kColumns[6] - 4, y + 14}, Money(tax));
        b.Place(s.Amount, {kColumns[6] + 2, y, kColumns[7] - 4, y + 14}, Money(social));
        b.Place(s.Amount, {kColumns[7] + 2, y, kColumns[8] - 4, y + 14}, Money(net));
        b.Place(s.Rule, {40, y + 16, 776, y + 16});
        // Rows are 18 units apart, so 24 rows starting at 124 end at y = 556.
        y += 18;
    }
    // Only the last page of a department prints the totals rule, the total row and the audit note
    // beneath the last row.
    if (lastOfDepartment) {
        y += 6;
        b.Place(s.TotalRule, {430, y, 776, y});
        y += 4;
        b.Place(s.Heading, {kColumns[1] + 2, y, kColumns[4] - 4, y + 14}, "Department total");
        b.Place(s.Total, {kColumns[4] + 2, y, kColumns[5] - 4, y + 14}, Money(totals.Gross));
        b.Place(s.Total, {kColumns[5] + 2, y, kColumns[6] - 4, y + 14}, Money(totals.Tax));
        b.Place(s.Total, {kColumns[6] + 2, y, kColumns[7] - 4, y + 14}, Money(totals.Social));
        b.Place(s.Total, {kColumns[7] + 2, y, kColumns[8] - 4, y + 14}, Money(totals.Net));
        y += 24;
        b.Place(s.Audit,
                {40, y, 776, y + 14},
                "Audit note: overtime above 170 hours checked by HR.");
    }
    b.Place(s.EmployeeCopy, {500, 1000, 776, 1014}, "Employee copy");
    b.Place(s.Footer,
            {40, 1020, 776, 1034},
            "Page " + std::to_string(pageNumber) + " of " + std::to_string(pageTotal));
}

} // namespace

void BuildPayrollRegister(TStream& stream)
{
    TrwArchiveBuilder b(stream);
    b.Header().ReportType = TReportType::rtReport;
    const TPayrollStyles s = PayrollStyles(b);
    // kPages is the "of N" in each footer and must match the pages actually built: 3 + 2 + 2 = 7.
    constexpr int kPages = 7;
    constexpr int kRowsPerPage = 24;

    // Production: pages 1 to 3, upper tray, layers 0 and 1 (the draft overlay).
    TTotals production;
    // Production takes employees 0 to 23, 24 to 47 and 48 to 56 (24, 24 and 9 rows), and its
    // totals appear on the third page.
    for (int p = 0; p < 3; ++p) {
        PayrollPage(
                b,
                s,
                "Production",
                p + 1,
                kPages,
                Employees(p * kRowsPerPage, p < 2 ? kRowsPerPage : 9),
                production,
                p == 2);
    }
    // Ends the run of the three Production pages; the following pages start a new run with
    // settings of their own.
    b.EndRun({0x03, "Upper", 1, 0});

    // Administration: pages 4 and 5, lower tray, layers 0 and 2 (the employee copy line).
    TTotals administration;
    for (int p = 0; p < 2; ++p) {
        // Administration starts at employee 100, so it shares no one with Production: 24 rows and
        // then 14.
        PayrollPage(
                b,
                s,
                "Administration",
                p + 4,
                kPages,
                Employees(100 + p * kRowsPerPage, p < 1 ? kRowsPerPage : 14),
                administration,
                p == 1);
    }
    b.EndRun({0x05, "Lower", 2, 0});

    // Summary: pages 6 and 7 in landscape from the manual feed, simplex.
    const auto title = TextSample("Arial", 16, fsBold, TAlignment::taCenter);
    const auto label = TextSample("Arial", 10);
    const auto amount = TextSample("Courier New", 10, 0, TAlignment::taRightJustify);
    auto note = TextSample("Times New Roman", 10);
    note->SetWordWrap(true);
    note->SetLayout(TTextLayout::tlCenter);
    const auto box = FrameSample(clNone, kAllColumnLines, 2);
    // The seal is an unfilled circle; the APPROVED text is placed in the same rectangle and
    // centred inside it.
    TrwPrintShape seal;
    seal.SetShapeType(TShapeType::stCircle);
    seal.SetColor(clNone);
    seal.SetBoundLinesColor(RGB(0x1F, 0x4E, 0x79));
    seal.SetBoundLinesWidth(3);
    auto sealText = TextSample("Arial", 9, fsBold, TAlignment::taCenter);
    sealText->SetLayout(TTextLayout::tlCenter);
    sealText->Font().SetColor(RGB(0x1F, 0x4E, 0x79));

    // Width and height are swapped compared with the portrait pages: 1056 by 816.
    const TrwPageSetup landscape{
            1056, 816, TrwPaperSize::psLetter, TrwPaperOrientation::rpoLandscape, false};
    b.BeginPage(landscape);
    b.Place(*title, {40, 40, 1016, 70}, "Payroll Summary \x96 Period 2026-11");
    b.Place(*box, {200, 110, 856, 330});
    // Pointers to the two department totals that the page loops filled in; Tax and Social are not
    // added into the company total, since only Gross and Net are shown.
    const std::array<std::pair<const char*, const TTotals*>, 2> departments = {
            std::pair{"Production", &production}, std::pair{"Administration", &administration}};
    int32_t y = 130;
    TTotals all;
    for (const auto& [name, totals] : departments) {
        b.Place(*label, {220, y, 480, y + 18}, name);
        b.Place(*amount, {480, y, 640, y + 18}, Money(totals->Gross));
        b.Place(*amount, {640, y, 836, y + 18}, Money(totals->Net));
        all.Gross += totals->Gross;
        all.Net += totals->Net;
        y += 30;
    }
    // y has advanced 30 units per department, from 130 to 190, so the rule sits under the last
    // department row.
    b.Place(*LineSample(2), {480, y, 836, y});
    y += 8;
    b.Place(*label, {220, y, 480, y + 18}, "Company total");
    b.Place(*amount, {480, y, 640, y + 18}, Money(all.Gross));
    b.Place(*amount, {640, y, 836, y + 18}, Money(all.Net));
    b.Place(*note,
            {200, 360, 856, 440},
            "Net pay is transferred on the last banking day of the period. Questions about this "
            "register go to the payroll office, extension 2210.");
    b.Place(seal, {880, 620, 1000, 740});
    b.Place(*sealText, {880, 620, 1000, 740}, "APPROVED");

    // The signature page shares the same landscape setup and belongs to the same run as the
    // summary page.
    b.BeginPage(landscape);
    b.Place(*title, {40, 40, 1016, 70}, "Signatures");
    b.Place(*LineSample(1), {100, 300, 460, 300});
    b.Place(*LineSample(1), {600, 300, 960, 300});
    b.Place(*label, {100, 306, 460, 324}, "Payroll officer");
    b.Place(*label, {600, 306, 960, 324}, "Chief financial officer");
    b.EndRun({0x01, "Manual feed", 0, 0});

    // Marks are added after every page and run has been built, just before Finish.
    b.AddMark(1, 300, 146, 120, 40, "Check overtime hours");
    b.AddMark(5, 40, 124, 300, 36, "Approved by H. Gr\xFCn");
    b.AddMark(6, 880, 620, 120, 120, "");
    b.Finish();
}

// Departments change every 50 pages and each department closes its own run, with its totals reset.
// For pageCount = 120, runs end after pages 50, 100 and 120, and each page lists 24 new employees.
void BuildLongPayrollRegister(TStream& stream, int32_t pageCount)
{
    TrwArchiveBuilder b(stream);
    b.Header().ReportType = TReportType::rtReport;
    const TPayrollStyles s = PayrollStyles(b);
    constexpr int32_t kPagesPerDepartment = 50;
    constexpr int kRowsPerPage = 24;
    TTotals totals;
    for (int32_t p = 0; p < pageCount; ++p) {
        const int32_t department = p / kPagesPerDepartment;
        const bool last = (p + 1) % kPagesPerDepartment == 0 || p + 1 == pageCount;
        PayrollPage(
                b,
                s,
                "Department " + std::to_string(department + 1),
                p + 1,
                pageCount,
                Employees(p * kRowsPerPage, kRowsPerPage),
                totals,
                last);
        if (last) {
            b.EndRun({0x03, "Upper", 1, 0});
            totals = {};
        }
    }
    b.Finish();
}

// ----- Tax form -------------------------------------------------------------------------------

namespace {

// A row of cells; "S" lines are gaps between groups.
std::unique_ptr<TrwPrintText> DigitNetSample(
        std::initializer_list<const char*> lines, TAlignment alignment)
{
    // Each line is added to the digit net in the order given, so cells and gaps follow that order.
    auto text = TextSample("Courier New", 12, fsBold, alignment);
    for (const char* line : lines) {
        text->DigitNet().Add(line);
    }
    return text;
}

} // namespace

void BuildTaxForm(TStream& stream)
{
    TrwArchiveBuilder b(stream);
    // The report type here is a tax return, unlike the other archives.
    b.Header().ReportType = TReportType::rtTaxReturn;

    const auto formTitle = TextSample("Arial", 14, fsBold);
    const auto formNumber = TextSample("Arial", 20, fsBold, TAlignment::taRightJustify);
    const auto label = TextSample("Arial", 7);
    const auto small = TextSample("Arial", 6, fsItalic);
    const auto field = FrameSample(clNone);
    const auto shaded = FrameSample(RGB(0xFF, 0xF4, 0xD6), kAllColumnLines, 1);
    TrwPrintShape checkBox;
    checkBox.SetShapeType(TShapeType::stSquare);
    auto cross = TextSample("Arial", 10, fsBold, TAlignment::taCenter);
    cross->SetLayout(TTextLayout::tlCenter);
    // Social security number: 3, 2 and 4 cells.
    const auto ssn = DigitNetSample(
            {"C3,20", "S1,10", "C2,20", "S1,10", "C4,20"}, TAlignment::taLeftJustify);
    // Dates: day, month, year.
    const auto date = DigitNetSample(
            {"C2,20", "S1,10", "C2,20", "S1,10", "C4,20"}, TAlignment::taLeftJustify);
    // Amounts: nine cells for whole units, a gap for the decimal point, two for cents; filled
    // from the right.
    const auto amountNet = DigitNetSample({"C9,18", "S1,8", "C2,18"}, TAlignment::taRightJustify);
    // Tax office code, centred in six cells.
    const auto officeNet = DigitNetSample({"C6,20"}, TAlignment::taCenter);
    const auto signature = LineSample(1);
    const auto dashed = LineSample(1, TPenStyle::psDash);

    struct TAmountLine
    {
        const char* Label;
        const char* Digits;
    };

    // The digits carry no decimal point; since the amount net fills from the right, the last two
    // digits fall into the cent cells, so "31275" reads as 312 whole units and 75 cents.
    const std::array<TAmountLine, 8> income = {{
            {"1  Wages, salaries, tips", "6241850"},
            {"2  Taxable interest", "31275"},
            {"3  Ordinary dividends", "104400"},
            {"4  Business income or loss", "0"},
            {"5  Capital gains", "1250000"},
            {"6  Other income", "7590"},
            {"7  Total income (add lines 1 to 6)", "7635115"},
            {"8  Adjustments to income", "250000"},
    }};

    // With no page setup given, BeginPage uses its default.
    b.BeginPage();
    b.Place(*formTitle, {40, 36, 560, 60}, "Annual Income Tax Return 2026");
    b.Place(*formNumber, {560, 30, 776, 64}, "Form T-1");
    b.Place(*small, {40, 62, 776, 74}, "Print in capital letters. One character per box.");
    b.Place(*dashed, {40, 80, 776, 80});

    b.Place(*label, {40, 92, 300, 102}, "Your first name and initial");
    b.Place(*field, {40, 104, 300, 128});
    b.Place(*TextSample("Arial", 11), {46, 108, 296, 126}, "MARGARETE E.");
    b.Place(*label, {310, 92, 560, 102}, "Last name");
    b.Place(*field, {310, 104, 560, 128});
    // The literal is split because a hex escape takes every hex digit that follows it; "D" is a
    // hex digit and would otherwise become part of the escape.
    b.Place(*TextSample("Arial", 11),
            {316, 108, 556, 126},
            "SCHR\xD6"
            "DER");
    b.Place(*label, {570, 92, 776, 102}, "Social security number");
    b.Place(*ssn, {570, 104, 776, 128}, "078051120");

    b.Place(*label, {40, 140, 400, 150}, "Home address (number and street)");
    b.Place(*field, {40, 152, 560, 176});
    b.Place(*TextSample("Arial", 11), {46, 156, 556, 174}, "1420 HARBOR VIEW DRIVE, APT. 3B");
    b.Place(*label, {570, 140, 776, 150}, "Tax office code");
    b.Place(*officeNet, {570, 152, 776, 176}, "4417");

    b.Place(*label, {40, 192, 300, 202}, "Filing status (check one)");
    const std::array<const char*, 4> statuses = {
            "Single", "Married filing jointly", "Married filing separately", "Head of household"};
    for (size_t i = 0; i < statuses.size(); ++i) {
        // Boxes are 184 units apart, at x = 40, 224, 408 and 592; only the second one (i == 1)
        // gets the cross.
        const int32_t x = 40 + static_cast<int32_t>(i) * 184;
        b.Place(checkBox, {x, 206, x + 14, 220});
        if (i == 1) {
            b.Place(*cross, {x, 206, x + 14, 220}, "X");
        }
        b.Place(*label, {x + 20, 208, x + 180, 220}, statuses[i]);
    }

    b.Place(*shaded, {40, 236, 776, 254});
    b.Place(*TextSample("Arial", 9, fsBold), {46, 239, 500, 252}, "Income");
    int32_t y = 262;
    for (const TAmountLine& line : income) {
        b.Place(*label, {40, y + 6, 520, y + 18}, line.Label);
        b.Place(*amountNet, {540, y, 776, y + 22}, line.Digits);
        b.Place(*field, {540, y, 776, y + 22});
        y += 28;
    }

    b.Place(*shaded, {40, y + 4, 776, y + 22});
    b.Place(*TextSample("Arial", 9, fsBold), {46, y + 7, 500, y + 20}, "Sign here");
    y += 40;
    b.Place(*small,
            {40, y, 776, y + 24},
            "Under penalties of perjury, I declare that I have examined this return and to the "
            "best of my knowledge and belief it is true, correct and complete.");
    y += 60;
    b.Place(*signature, {40, y, 400, y});
    b.Place(*label, {40, y + 4, 400, y + 14}, "Your signature");
    // The date cells sit just above the signature line at y, with their caption below it.
    b.Place(*date, {440, y - 26, 776, y - 2}, "15042027");
    b.Place(*label, {440, y + 4, 776, y + 14}, "Date (day, month, year)");

    // Second page of the same run: the payment voucher, cut along the dashed line.
    b.BeginPage();
    b.Place(*formTitle, {40, 36, 560, 60}, "Payment Voucher");
    b.Place(*formNumber, {560, 30, 776, 64}, "Form T-1V");
    b.Place(*label, {40, 92, 300, 102}, "Social security number");
    b.Place(*ssn, {40, 104, 246, 128}, "078051120");
    b.Place(*label, {300, 92, 776, 102}, "Amount you are paying");
    b.Place(*amountNet, {540, 104, 776, 126}, "184220");
    b.Place(*field, {540, 104, 776, 126});
    b.Place(*label, {40, 140, 300, 150}, "Tax office code");
    b.Place(*officeNet, {40, 152, 246, 176}, "4417");
    b.Place(*dashed, {40, 200, 776, 200});
    b.Place(*small, {40, 204, 776, 216}, "Detach here and mail with your payment.");
    // A single EndRun with default settings closes both pages, the return and the voucher, as one
    // run.
    b.EndRun();
    b.Finish();
}

// ----- Images ---------------------------------------------------------------------------------

void BuildImages(TStream& stream)
{
    TrwArchiveBuilder b(stream);
    b.Header().ReportType = TReportType::rtReport;

    // A colour gradient with a dark diagonal, and a blue disc on a checkerboard.
    const std::string bmp = MakeBmpFile(64, 48, [](int32_t x, int32_t y) -> uint32_t {
        // The two dark diagonals are where x equals y and where x equals y + 16.
        if (x == y || x == y + 16) {
            return 0x202020;
        }
        // Red grows with x (x * 4, up to 252), green with y (y * 5, up to 235), and blue stays at
        // 0x80.
        return static_cast<uint32_t>(x * 4) << 16 | static_cast<uint32_t>(y * 5) << 8 | 0x80;
    });
    const std::string png = MakePngFile(96, 64, [](int32_t x, int32_t y) -> uint32_t {
        const int32_t dx = x - 48;
        const int32_t dy = y - 32;
        // A disc of radius 26 centred at (48, 32); everything else is an 8-pixel checkerboard of
        // white and light grey.
        if (dx * dx + dy * dy < 26 * 26) {
            return 0x1F4E79;
        }
        return ((x / 8 + y / 8) % 2 == 0) ? 0xFFFFFF : 0xD0D0D0;
    });
    TrwPrintImage bitmapImage;
    bitmapImage.Picture().SetData(BitmapPictureData(bmp));
    TrwPrintImage pngImage;
    pngImage.Picture().SetData(PngPictureData(png));
    // Stretching is off for the PNG image, while the bitmap image is left at its default.
    pngImage.SetStretch(false);

    const auto title = TextSample("Arial", 16, fsBold);
    const auto caption = TextSample("Arial", 8, fsItalic, TAlignment::taCenter);
    const auto border = FrameSample(clNone);

    b.BeginPage({816, 1056, TrwPaperSize::psA4, TrwPaperOrientation::rpoPortrait, false});
    b.Place(*title, {40, 40, 776, 68}, "Pictures");
    // Each border is one unit larger than its picture on every side, so the frame lines surround
    // the image.
    b.Place(*border, {59, 99, 317, 293});
    b.Place(bitmapImage, {60, 100, 316, 292});
    b.Place(*caption, {60, 296, 316, 310}, "Windows bitmap, 64 \xD7 48 pixels");
    b.Place(*border, {399, 99, 689, 293});
    b.Place(pngImage, {400, 100, 688, 292});
    b.Place(*caption, {400, 296, 688, 310}, "PNG, 96 \xD7 64 pixels");
    // The same picture again, smaller: the repository keeps one image object for both.
    b.Place(pngImage, {400, 340, 496, 404});
    b.Place(*caption, {400, 408, 496, 422}, "actual size");
    b.EndRun();
    b.Finish();
}

// ----- Typical pages --------------------------------------------------------------------------

namespace {

// Twelve bytes fit the longest int32_t, "-2147483648" (11 characters); to_chars writes no
// terminator, so only the range up to result.ptr is appended.
void AppendNumber(std::string& out, int32_t value)
{
    char digits[12];
    const auto result = std::to_chars(digits, digits + sizeof(digits), value);
    out.append(digits, result.ptr);
}

} // namespace

// pagesPerRun is used as a divisor, so it must be positive; runs close every pagesPerRun pages and
// after the last page.
void BuildTypicalArchive(
        TStream& stream,
        int32_t pageCount,
        int32_t pagesPerRun,
        int32_t textsPerPage,
        int32_t objectsPerRepository)
{
    TrwArchiveBuilder b(stream);
    b.Header().ReportType = TReportType::rtReport;
    std::vector<TrwArchiveBuilder::TStyle> styles;
    // Eight text styles alternating fonts at sizes 8, 8, 9, 9, 10, 10, 11, 11; those with i = 0, 3
    // and 6 are right-justified.
    for (int32_t i = 0; i < 8; ++i) {
        styles.push_back(b.AddStyle(*TextSample(
                i % 2 == 0 ? "Arial" : "Courier New",
                8 + i / 2,
                0,
                i % 3 == 0 ? TAlignment::taRightJustify : TAlignment::taLeftJustify)));
    }
    // Styles that only fill the repository up to its size.
    std::vector<TrwArchiveBuilder::TStyle> fillers;
    // 8 text styles plus the frame and the rule make 10, so objectsPerRepository - 10 fillers
    // bring the total registered to objectsPerRepository; below 10 none are added.
    for (int32_t i = 0; i + 10 < objectsPerRepository; ++i) {
        auto filler = TextSample("Arial", 6 + i % 20, 0);
        // The colour varies with i, so each filler differs from the others.
        filler->Font().SetColor(static_cast<TColor>(i * 997 % 0xFFFFFF));
        fillers.push_back(b.AddStyle(*filler));
    }
    const auto frame = b.AddStyle(*FrameSample(RGB(0xF2, 0xF2, 0xF2)));
    const auto rule = b.AddStyle(*LineSample(1));
    // One string is reused for every item, so its buffer is allocated once rather than once per
    // text.
    std::string text;
    for (int32_t page = 0; page < pageCount; ++page) {
        b.BeginPage();
        b.Place(frame, {40, 40, 776, 80});
        for (int32_t i = 0; i < textsPerPage; ++i) {
            // Four columns 184 units apart with rows 16 units apart; 40 texts per page take 10
            // rows, the last at y = 234.
            const int32_t row = i / 4;
            const int32_t column = i % 4;
            // "Item <page>.<i> value <n>", without the cost of printf.
            text.assign("Item ");
            AppendNumber(text, page);
            text += '.';
            AppendNumber(text, i);
            text += " value ";
            // For page 2 and item 5 the text is "Item 2.5 value 147", since (62 + 85) % 100000 =
            // 147.
            AppendNumber(text, (page * 31 + i * 17) % 100000);
            b.Place(styles[static_cast<size_t>(i % 8)],
                    {40 + column * 184, 90 + row * 16, 220 + column * 184, 104 + row * 16},
                    text);
        }
        for (int32_t i = 0; i < 4; ++i) {
            // Four rules at y = 100, 300, 500 and 700.
            b.Place(rule, {40, 100 + i * 200, 776, 100 + i * 200});
        }
        if ((page + 1) % pagesPerRun == 0 || page + 1 == pageCount) {
            // Every filler is placed in an empty rectangle before each EndRun, so each run places
            // them along with its page texts.
            for (auto filler : fillers) {
                b.Place(filler, {0, 0, 0, 0});
            }
            b.EndRun();
        }
    }
    b.Finish();
}

// ----- Files ----------------------------------------------------------------------------------

namespace {

// Builds the archive into memory and copies out every byte of the stream.
std::string ArchiveBytes(void (*build)(TStream&))
{
    TMemoryStream stream;
    build(stream);
    return {static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.GetSize())};
}

// Fixed-width report lines ending in CR LF; each formatted row takes 65 characters plus the
// terminator, well within the 128-byte buffer.
std::string PlainText()
{
    std::string out;
    out += "NORTHWIND COMPONENTS LTD.                                  PAYROLL SUMMARY\r\n";
    out += "Period 2026-11                                             Printed 2026-12-01\r\n";
    out += "\r\n";
    out += "Department          Employees        Gross pay          Net pay\r\n";
    out += "----------------------------------------------------------------\r\n";
    const std::array<std::tuple<const char*, int, int64_t, int64_t>, 4> rows = {{
            {"Production", 57, 17342216, 12893640},
            {"Administration", 38, 12110450, 9003874},
            {"Sales", 22, 8420010, 6260278},
            {"Research", 15, 7311925, 5436415},
    }};
    int employees = 0;
    int64_t gross = 0;
    int64_t net = 0;
    char line[128];
    for (const auto& [name, count, g, n] : rows) {
        std::snprintf(
                line,
                sizeof(line),
                "%-16s %12d %16s %16s\r\n",
                name,
                count,
                Money(g).c_str(),
                Money(n).c_str());
        out += line;
        employees += count;
        gross += g;
        net += n;
    }
    out += "----------------------------------------------------------------\r\n";
    // The totals are summed from the rows: 132 employees, gross "451,846.01" and net "335,942.07".
    std::snprintf(
            line,
            sizeof(line),
            "%-16s %12d %16s %16s\r\n",
            "Total",
            employees,
            Money(gross).c_str(),
            Money(net).c_str());
    out += line;
    out += "\r\n*** End of report ***\r\n";
    return out;
}

std::string StatementXml()
{
    std::string out;
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<statement account=\"DE44 5001 0517 5407 3249 31\" period=\"2026-11\">\n";
    // The literal is split so that the "d" that follows is not read as another hex digit of the
    // escape before it.
    out += "  <holder>Margarete Schr\xC3\xB6"
           "der</holder>\n";
    out += "  <opening currency=\"EUR\">1520.40</opening>\n";
    out += "  <transactions>\n";
    const std::array<std::tuple<const char*, const char*, const char*>, 5> rows = {{
            {"2026-11-02", "Salary November", "4120.00"},
            {"2026-11-03", "Rent", "-1180.00"},
            {"2026-11-12", "Caf\xC3\xA9 &amp; bakery", "-14.60"},
            {"2026-11-18", "Electricity", "-86.25"},
            {"2026-11-28", "Transfer to savings", "-500.00"},
    }};
    // Dates, amounts and texts are inserted without escaping, so any markup character must already
    // be escaped in the table, as "&amp;" is.
    for (const auto& [date, text, amount] : rows) {
        out += "    <transaction date=\"";
        out += date;
        out += "\" amount=\"";
        out += amount;
        out += "\">";
        out += text;
        out += "</transaction>\n";
    }
    out += "  </transactions>\n";
    out += "  <closing currency=\"EUR\">3859.55</closing>\n";
    out += "</statement>\n";
    return out;
}

} // namespace

// A function-local static, so the list is built on first use and every later call returns the same
// vector; the archive generators run only when their generator is called, and the lambdas wrap
// ArchiveBytes because it needs the build function as an argument.
const std::vector<TExampleFile>& ExampleFiles()
{
    static const std::vector<TExampleFile> files = {
            {"payroll-register.rwa",
             [] {
                 return ArchiveBytes(&BuildPayrollRegister);
             }},
            {"tax-form.rwa",
             [] {
                 return ArchiveBytes(&BuildTaxForm);
             }},
            {"images.rwa",
             [] {
                 return ArchiveBytes(&BuildImages);
             }},
            {"plain-text.txt", &PlainText},
            {"statement.xml", &StatementXml},
    };
    return files;
}

} // namespace dav
