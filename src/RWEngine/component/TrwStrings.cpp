/*
 * Implements the change hook of print-object attributes and a string list stored as the custom
 * "Strings" property. That property is a list of strings between a list tag and a null tag, and it
 * is written only when the list holds lines.
 */
#include "RWEngine/component/TrwStrings.h"

#include "RWEngine/component/Reader.h"
#include "RWEngine/component/Writer.h"

namespace dav {

const TClassInfo& TrwPersistent::StaticClassInfo()
{
    static const TClassInfo info("TrwPersistent", &TPersistent::StaticClassInfo(), {});
    return info;
}

void TrwPersistent::Assign(const TPersistent&)
{
    Changed();
}

void TrwPersistent::Changed()
{
    if (m_onChange) {
        m_onChange(*this);
    }
}

const TClassInfo& TrwStrings::StaticClassInfo()
{
    static const TClassInfo info("TrwStrings", &TPersistent::StaticClassInfo(), {});
    return info;
}

std::string TrwStrings::Text() const
{
    std::string text;
    for (const auto& line : m_lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

// Each CR, LF or CR LF ends one line, and a final terminator adds no empty line. So "a\r\nb\r\n"
// gives "a","b" and Text() reproduces it, while "a\n\rb" gives "a","","b".
void TrwStrings::SetText(std::string_view text)
{
    m_lines.clear();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        m_lines.emplace_back(text.substr(start, end - start));
        if (end < text.size() && text[end] == '\r') {
            ++end;
        }
        if (end < text.size() && text[end] == '\n') {
            ++end;
        }
        start = end;
    }
}

void TrwStrings::DefineProperties(TFiler& filer)
{
    filer.DefineProperty(
            "Strings",
            [this](TReader& reader) {
                // Reading replaces the lines rather than adding to them; the loop stops at the
                // null tag, which ReadListEnd then consumes.
                m_lines.clear();
                reader.ReadListBegin();
                while (!reader.EndOfList()) {
                    m_lines.push_back(reader.ReadString());
                }
                reader.ReadListEnd();
            },
            [this](TWriter& writer) {
                writer.WriteListBegin();
                for (const auto& line : m_lines) {
                    writer.WriteString(line);
                }
                writer.WriteListEnd();
            },
            !m_lines.empty());
}

} // namespace dav
