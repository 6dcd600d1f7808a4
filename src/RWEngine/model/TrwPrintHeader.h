#pragma once

// TrwPrintHeader: the result header at the end of an archive. It indexes the page and repository
// records by offset, carries one layer set, paper tray and output bin per repository, and the
// user's marks. TrwPrintMark: one mark, stored as the bytes of its "Data" property.

#include "RWEngine/component/Persistent.h"
#include "RWEngine/model/ModelTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dav {

class TrwPrintMark : public TCollectionItem
{
public:
    static const TClassInfo& StaticClassInfo();

    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    int32_t PageNum = 0;
    int16_t Left = 0;
    int16_t Top = 0;
    int16_t Width = 0;
    int16_t Height = 0;
    std::string Text;

    // PageNum (4 bytes), Left, Top, Width, Height, text length (2 bytes each), text.
    std::string Data() const;
    // Raises EFilerError "Invalid property value" for bytes that hold no mark.
    void SetData(const std::string& data);
    void Assign(const TrwPrintMark& source);
};

class TrwPrintMarks : public TCollection
{
public:
    TrwPrintMarks();
    static const TClassInfo& StaticClassInfo();

    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    TrwPrintMark& Mark(size_t index) const { return static_cast<TrwPrintMark&>(Item(index)); }

    TrwPrintMark& AddMark() { return static_cast<TrwPrintMark&>(Add()); }
};

class TrwPrintHeader : public TComponent
{
public:
    explicit TrwPrintHeader(TComponent* owner = nullptr);

    static const TClassInfo& StaticClassInfo();

    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    TReportType ReportType = TReportType::rtUnknown;
    uint8_t Version = 2;
    int32_t PixelsPerInch = 96;
    TrwPrintMarks Marks;

    std::vector<uint32_t> ReposList;
    std::vector<uint32_t> PagesList;
    // Low 8 bits: layers 0..7 visible for the pages of the repository with the same index.
    std::vector<uint32_t> LayersList;
    std::vector<std::string> TraysList;
    std::vector<int32_t> OutBinsList;

    size_t PageCount() const { return PagesList.size(); }

    void DefineProperties(TFiler& filer) override;
};

// Comma text: items joined with ","; an item with a character of code 1..32, a double quote or a
// comma is quoted (inner quotes doubled); a list of one empty item is "".
std::string ToCommaText(const std::vector<std::string>& items);
std::vector<std::string> FromCommaText(std::string_view text);

} // namespace dav
