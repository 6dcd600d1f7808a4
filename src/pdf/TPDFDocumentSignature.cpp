// The signature of a document (PAdES baseline B-B, ISO 32000-1 12.8 and ETSI EN 319 142-1): an
// invisible signature field on the first page, and the signature dictionary as the last object,
// so that everything after its /Contents (the rest of the object, the cross-reference table and
// the trailer) is known when the signature is made. The file is still written in one pass: the
// bytes before the signature dictionary are hashed on their way out, the tail is held in memory,
// its byte range filled in, hashed around /Contents, signed, and then written.

#include "QvClasses/CodePage.h"
#include "pdf/PDFException.h"
#include "pdf/PDFFormat.h"
#include "pdf/SHA2.h"
#include "pdf/TPDFDocument.h"
#include "pdf/TPDFPage.h"
#include "pdf/TPDFSigningKey.h"

#include <algorithm>

namespace dav {

namespace {

// "[0 a b c]" with three numbers of up to ten digits, padded with spaces.
constexpr size_t kByteRangeWidth = 36;

std::string Ref(int number)
{
    return IntToPDF(number) + " 0 R";
}

} // namespace

void TPDFDocument::PrepareSignature()
{
    m_firstPageNumber = m_currentPage->ObjectNumber();
    m_signatureFieldNumber = NewObjectNumber();
    m_currentPage->AddAnnotationReference(m_signatureFieldNumber);
}

void TPDFDocument::WriteSignatureObjects()
{
    m_signatureNumber = NewObjectNumber();
    int appearance = NewObjectNumber();

    // The field and its widget in one: invisible (no area), printable and locked.
    BeginObject(m_signatureFieldNumber);
    WriteLine("/Type /Annot");
    WriteLine("/Subtype /Widget");
    WriteLine("/FT /Sig");
    WriteLine("/T " + LiteralString("Signature1", m_signatureFieldNumber));
    WriteLine("/F 132");
    WriteLine("/Rect [0 0 0 0]");
    WriteLine("/P " + Ref(m_firstPageNumber));
    WriteLine("/V " + Ref(m_signatureNumber));
    WriteLine("/AP << /N " + Ref(appearance) + " >>");
    EndDictionary();
    EndObject();
    // An empty appearance, which archival readers expect of every widget.
    BeginObject(appearance);
    WriteLine("/Type /XObject");
    WriteLine("/Subtype /Form");
    WriteLine("/BBox [0 0 0 0]");
    WriteLine("/Length " + IntToPDF(EncryptedSize(0)));
    WriteStream({}, appearance, false);
    EndObject();

    // From here on the bytes stay in the tail until the signature is known.
    FlushOutput();
    m_holdingTail = true;
    const int n = m_signatureNumber;
    BeginObject(m_signatureNumber);
    WriteLine("/Type /Sig");
    WriteLine("/Filter /Adobe.PPKLite");
    WriteLine("/SubFilter /ETSI.CAdES.detached");
    WriteLine("/M " + LiteralString(PDFDateString(Now()), n));
    const std::pair<const char*, const std::string*> texts[] = {
            {"/Reason ", &m_signatureInfo.Reason},
            {"/Location ", &m_signatureInfo.Location},
            {"/ContactInfo ", &m_signatureInfo.ContactInfo}};
    for (const auto& [key, value] : texts) {
        if (!value->empty()) {
            WriteLine(key + TextString(Utf8ToUtf16(*value), n));
        }
    }
    WriteRaw("/ByteRange ");
    m_byteRangeAt = m_tail.size();
    WriteLine(std::string(kByteRangeWidth, ' '));
    WriteRaw("/Contents ");
    m_contentsAt = m_tail.size();
    // The signature's bytes as hexadecimal digits, never encrypted; zeros fill the rest.
    WriteLine("<" + std::string(2 * m_signingKey->MaxSignatureSize(), '0') + ">");
    EndDictionary();
    EndObject();
}

void TPDFDocument::FinishSignature()
{
    const uint64_t tailStart = m_position - m_tail.size();
    const size_t contentsEnd = m_contentsAt + 2 + 2 * m_signingKey->MaxSignatureSize();
    const uint64_t before = tailStart + m_contentsAt;
    const uint64_t after = tailStart + contentsEnd;
    const std::string range = "[0 " + IntToPDF(static_cast<int64_t>(before)) + " "
                              + IntToPDF(static_cast<int64_t>(after)) + " "
                              + IntToPDF(static_cast<int64_t>(m_position - after)) + "]";
    if (range.size() > kByteRangeWidth) {
        throw TPDFException("PDF file too large");
    }
    m_tail.replace(m_byteRangeAt, range.size(), range);

    m_digest->Update(m_tail.data(), m_contentsAt);
    m_digest->Update(m_tail.data() + contentsEnd, m_tail.size() - contentsEnd);
    const std::string hex = ToHex(m_signingKey->Sign(m_digest->Final()));
    if (hex.size() > contentsEnd - m_contentsAt - 2) {
        throw TPDFException("The signature is larger than the room kept for it");
    }
    std::copy(
            hex.begin(), hex.end(), m_tail.begin() + static_cast<std::ptrdiff_t>(m_contentsAt + 1));

    m_holdingTail = false;
    m_digest.reset();
    Emit(m_tail.data(), m_tail.size());
    m_tail.clear();
}

} // namespace dav
