// qvDAVivezev --info FILE [--layers 0,2] [--password-file F]: describes a result file as JSON.

#include "QvClasses/CodePage.h"
#include "QvClasses/Exceptions.h"
#include "QvClasses/ReplacingFile.h"
#include "RWEngine/model/Archive.h"
#include "RWEngine/model/TrwPrintText.h"
#include "RWEngine/model/TrwVirtualPage.h"
#include "RWEngine/security/Envelope.h"
#include "app/CommandOptions.h"
#include "app/Commands.h"

#include <charconv>
#include <cstdio>
#include <memory>
#include <string>

namespace dav::app {

namespace {

void AppendJsonString(std::string& out, std::string_view utf8)
{
    out += '"';
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                char escaped[8];
                std::snprintf(escaped, sizeof(escaped), "\\u%04x", byte);
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

// Archive text is in the ANSI code page and is converted to UTF-8 before it is escaped.
void AppendAnsi(std::string& out, std::string_view ansi)
{
    AppendJsonString(out, AnsiToUtf8(ansi));
}

template <class T>
void AppendField(std::string& out, std::string_view name, T value)
{
    out += '"';
    out += name;
    out += "\": ";
    // bool is tested before the integral branch because bool is itself integral and would
    // otherwise print as 0 or 1; any other type must convert to a string_view.
    if constexpr (std::is_same_v<T, bool>) {
        out += value ? "true" : "false";
    } else if constexpr (std::is_integral_v<T>) {
        out += std::to_string(value);
    } else {
        AppendJsonString(out, value);
    }
}

// Walks a loaded page's placements: how many there are, and the texts of the visible text
// placements in PageData order.
void AppendPlacements(std::string& out, TrwVirtualPage& page)
{
    TMemoryStream& data = page.PageData();
    // Reading starts at position 0, wherever the page left the position.
    data.SetPosition(0);
    size_t count = 0;
    std::string texts;
    while (data.GetPosition() < data.GetSize()) {
        // Each placement starts with a 16-bit object number looked up in the page's repository,
        // and only that object can read the rest of the placement; an unknown number therefore
        // ends the walk with an error.
        TrwPrintObject* object = page.Repository().Object(data.ReadU16());
        if (object == nullptr) {
            throw ErwException("RWA stream error");
        }
        object->ReadPlacement(data);
        ++count;
        // Every placement is counted, but only visible text objects add their text, joined with ",
        // " into the JSON array body.
        if (const auto* text = dynamic_cast<const TrwPrintText*>(object);
            text != nullptr && object->Visible()) {
            texts += texts.empty() ? "" : ", ";
            AppendAnsi(texts, text->Text);
        }
    }
    AppendField(out, "placements", count);
    out += ", \"texts\": [" + texts + "]";
}

// intro: the fields before the archive's own ("format" and what belongs to it).
void AppendArchive(std::string& out, TStream& stream, TrwLayers layers, const std::string& intro)
{
    RegisterResultModelClasses();
    TrwVirtualPage page;
    page.PrintLayers = layers;
    // The header gives the page count; each page is then loaded by its 1-based number before its
    // fields are read from the page object.
    page.ReadHeader(stream);
    const TrwPrintHeader& header = page.Header();

    // intro is spliced in unchanged, so it must be one or more complete JSON fields with no
    // trailing comma.
    out += "{\n  " + intro + ",\n  ";
    AppendField(out, "version", static_cast<int>(header.Version));
    out += ",\n  ";
    AppendField(out, "pixelsPerInch", header.PixelsPerInch);
    out += ",\n  ";
    AppendField(out, "reportType", kReportTypeNames[static_cast<size_t>(header.ReportType)]);
    out += ",\n  ";
    AppendField(out, "pageCount", page.PageCount());
    out += ",\n  \"pages\": [";
    for (int32_t n = 1; n <= page.PageCount(); ++n) {
        page.LoadPage(n, stream);
        out += n == 1 ? "\n    {" : ",\n    {";
        AppendField(out, "number", n);
        out += ", ";
        AppendField(out, "width", page.Width());
        out += ", ";
        AppendField(out, "height", page.Height());
        out += ", ";
        AppendField(out, "pageSize", kPaperSizeNames[static_cast<size_t>(page.PageSize)]);
        out += ", ";
        AppendField(
                out,
                "pageOrientation",
                kPaperOrientationNames[static_cast<size_t>(page.PageOrientation)]);
        out += ", ";
        AppendField(out, "duplexing", page.Duplexing);
        out += ", \"trayName\": ";
        AppendAnsi(out, page.TrayName);
        out += ", ";
        AppendField(out, "outBin", page.OutBin);
        out += ", ";
        AppendField(out, "repositoryOffset", static_cast<uint32_t>(page.Repository().Tag()));
        out += ", ";
        AppendPlacements(out, page);
        out += "}";
    }
    // With no pages the array closes right after "[", giving "pages": []; the marks array is
    // closed the same way.
    out += page.PageCount() > 0 ? "\n  ],\n  \"marks\": [" : "],\n  \"marks\": [";
    for (size_t i = 0; i < header.Marks.Count(); ++i) {
        const TrwPrintMark& mark = header.Marks.Mark(i);
        out += i == 0 ? "\n    {" : ",\n    {";
        AppendField(out, "pageNum", mark.PageNum);
        out += ", ";
        AppendField(out, "left", mark.Left);
        out += ", ";
        AppendField(out, "top", mark.Top);
        out += ", ";
        AppendField(out, "width", mark.Width);
        out += ", ";
        AppendField(out, "height", mark.Height);
        out += ", \"text\": ";
        AppendAnsi(out, mark.Text);
        out += "}";
    }
    out += header.Marks.Count() > 0 ? "\n  ]\n}\n" : "]\n}\n";
}

// An encrypted envelope is opened with the password from passwordFile and the archive inside
// is described; without a password only its flags are. A compressed envelope needs none.
void AppendEnvelope(
        std::string& out,
        TStream& stream,
        uint8_t flags,
        const std::optional<std::string>& passwordFile,
        TrwLayers layers)
{
    std::string intro;
    AppendField(intro, "format", std::string_view("envelope"));
    intro += ",\n  ";
    AppendField(intro, "flags", static_cast<int>(flags));
    // An encrypted envelope without a password file is not an error: the output holds only format
    // and flags, and the archive is not opened.
    if ((flags & rwefEncrypted) != 0 && !passwordFile) {
        out += "{\n  " + intro + "\n}\n";
        return;
    }
    // Reaching here without a password file means the envelope is not encrypted, so the empty
    // password is used.
    const std::string password = passwordFile ? TArguments::ReadSecret(*passwordFile) : "";
    TrwRWASecurityRec security;
    const std::unique_ptr<TStream> archive = OpenEnvelopeToStream(stream, password, security);
    if (!LooksLikeRwa(*archive)) {
        throw ErwException("The envelope holds no RWA archive");
    }
    // The envelope's format and flags form the intro, so they come ahead of the archive's fields.
    AppendArchive(out, *archive, layers, intro);
}

void AppendFormat(std::string& out, std::string_view format)
{
    out += "{\n  ";
    AppendField(out, "format", format);
    out += "\n}\n";
}

} // namespace

TrwLayers ParseLayers(const std::string& list)
{
    // Each number sets its bit: "0,2" gives 1 | 4 = 5.
    TrwLayers layers = 0;
    size_t start = 0;
    // The loop runs while start is at most the size, so an empty list, a trailing comma ("0,") or
    // a doubled comma each yield an empty item and are rejected; after the last item, start
    // becomes size + 1 and the loop ends.
    while (start <= list.size()) {
        // find gives npos when no comma is left, and min turns that into the list's end.
        const size_t comma = std::min(list.find(',', start), list.size());
        const std::string_view item(list.data() + start, comma - start);
        int layer = -1;
        // from_chars rejects overflow and a leading space or plus, and the end check rejects
        // trailing characters such as "2x".
        const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), layer);
        if (item.empty() || error != std::errc() || end != item.data() + item.size() || layer < 0
            || layer > 31) {
            throw EInvalidArgument(Format(
                    "Invalid layer list \"%s\": give layer numbers 0 to 31 separated by commas",
                    {list}));
        }
        layers |= 1u << layer;
        start = comma + 1;
    }
    return layers;
}

int InfoCommand(TArguments& args)
{
    // Options are taken out before Rest, so Rest holds only the positional arguments.
    const auto layerList = args.TakeOption("--layers");
    const auto passwordFile = args.TakeOption("--password-file");
    const std::vector<std::string> rest = args.Rest();
    if (rest.size() != 1) {
        throw EInvalidArgument("--info needs exactly one FILE");
    }
    // Without --layers the layer mask is 0.
    const TrwLayers layers = layerList ? ParseLayers(*layerList) : 0;
    const std::unique_ptr<TStream> input = OpenFileForReading(rest[0]);
    TStream& stream = *input;

    std::string out;
    // The order of the checks decides the format: envelope flags first, then RWA, legacy and XML;
    // anything left over is reported as text.
    if (const uint8_t flags = EnvelopeFlags(stream); flags != 0) {
        AppendEnvelope(out, stream, flags, passwordFile, layers);
    } else if (LooksLikeRwa(stream)) {
        AppendArchive(out, stream, layers, "\"format\": \"rwa\"");
    } else if (LooksLikeLegacyArchive(stream)) {
        AppendFormat(out, "legacy");
    } else if (LooksLikeXml(stream)) {
        AppendFormat(out, "xml");
    } else {
        AppendFormat(out, "text");
    }
    // Printed only when the whole description was made.
    std::fwrite(out.data(), 1, out.size(), stdout);
    // Exit code 1 when stdout could not be flushed.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace dav::app
