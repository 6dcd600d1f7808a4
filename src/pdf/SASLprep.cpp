#include "pdf/SASLprep.h"

#include "QvClasses/CodePage.h"
#include "pdf/PDFException.h"
#include "pdf/PDFTextString.h"

#include <cstdlib>
#include <memory>
#include <stringprep.h>

namespace dav {

namespace {

struct TFree
{
    void operator()(char* text) const { std::free(text); }
};

// Runs the profile: the prepared text, or nothing when the profile refuses the text.
std::unique_ptr<char, TFree> Prepare(const std::string& text)
{
    char* out = nullptr;
    const int error =
            stringprep_profile(text.c_str(), &out, "SASLprep", Stringprep_profile_flags(0));
    std::unique_ptr<char, TFree> prepared(out);
    if (error != STRINGPREP_OK) {
        prepared.reset();
    }
    return prepared;
}

// The first character that the profile refuses on its own.
std::string FirstRefusedCharacter(const std::u16string& text)
{
    size_t length = 0;
    for (size_t i = 0; i < text.size(); i += length) {
        const char32_t c = CodePointAt(text, i, length);
        if (Prepare(Utf16ToUtf8(text.substr(i, length))) == nullptr) {
            return CharacterName(c);
        }
    }
    return {};
}

} // namespace

std::string SASLprep(std::string_view utf8)
{
    const std::string text(utf8);
    const std::u16string units = Utf8ToUtf16(text);
    // Malformed UTF-8 comes back changed (as U+FFFD); a NUL would end the text early.
    if (Utf16ToUtf8(units) != text || text.find('\0') != std::string::npos) {
        throw TPDFException("The password is not UTF-8 text");
    }
    const auto prepared = Prepare(text);
    if (prepared != nullptr) {
        return prepared.get();
    }
    const std::string refused = FirstRefusedCharacter(units);
    if (!refused.empty()) {
        throw TPDFException(
                "The password character " + refused + " is not allowed in a password (SASLprep)");
    }
    throw TPDFException(
            "The password mixes right-to-left and left-to-right text in a way passwords may not "
            "(SASLprep)");
}

} // namespace dav
