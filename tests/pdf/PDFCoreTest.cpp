/*
 * Unit tests for the PDF writer's low-level pieces: the number formatter, string escaping, MD5,
 * RC4, and a pipeline that chains flate compression, byte counting and RC4. The number tests pin
 * exact text for chosen values, then sweep every ten-thousandth against std::to_chars, including
 * under a global locale with a decimal comma. MD5 and RC4 are compared with known vectors, and MD5
 * also with input fed in pieces. The pipeline test streams data through the chained stages and
 * compares the result with each step done on its own.
 */
#include "pdf/MD5.h"
#include "pdf/PDFException.h"
#include "pdf/PDFFormat.h"
#include "pdf/Pipeline.h"
#include "pdf/RC4.h"

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <locale>
#include <string>

namespace dav {
namespace {

TEST(PDFNumberFormat, WritesAtMostFourDecimalsWithAPoint)
{
    const struct
    {
        double value;
        const char* text;
    } cases[] = {
            {0.5, "0.5"},
            {12.0, "12"},
            {595.27559, "595.2756"},
            {-3.25, "-3.25"},
            {0.0, "0"},
            {-0.00001, "0"},
            {0.00005, "0"},
            {0.00016, "0.0002"},
            {1.10000, "1.1"},
            {100.0, "100"},
            {-0.0125, "-0.0125"},
            {1e6, "1000000"},
            {0.02, "0.02"},
            {2.99999, "3"},
            {-842.0, "-842"},
            {0.1234, "0.1234"},
    };

    // Streaming the value into the failure message names the case that broke.
    for (const auto& c : cases) {
        EXPECT_EQ(FormatPDFNumber(c.value), c.text) << c.value;
    }
}

// Every fraction of ten-thousandths with whole parts of each length (the digit tables and the
// path past them), against the standard library's fixed notation with trailing zeros dropped.
TEST(PDFNumberFormat, AgreesWithFixedNotationForEveryFraction)
{
    // Six whole parts times 10000 fractions times two signs make 120,000 comparisons; ASSERT_EQ
    // stops at the first mismatch, so one fault cannot flood the log.
    for (const int64_t whole : {0, 7, 42, 999, 1000, 123456}) {
        for (int64_t fraction = 0; fraction < 10000; ++fraction) {
            const int64_t units = whole * 10000 + fraction;
            for (const int64_t signedUnits : {units, -units}) {
                // Values are built from integer units so that each lands on the four-decimal grid;
                // for example, whole 42 with fraction 500 gives 420500 units, which is 42.05.
                const double value = static_cast<double>(signedUnits) / 10000;
                char buffer[64];
                const auto end =
                        std::to_chars(
                                buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4)
                                .ptr;
                std::string expected(buffer, end);
                // Trailing zeros are trimmed the way the formatter writes them: "42.0500" becomes
                // "42.05", and "7.0000" becomes "7." and then "7" once the lone point is popped
                // below.
                expected.erase(expected.find_last_not_of('0') + 1);
                if (expected.back() == '.') {
                    expected.pop_back();
                }
                // The formatter writes zero without a sign (see -0.00001 in the table above), so
                // the expected text is brought to the same form.
                if (expected == "-0") {
                    expected = "0";
                }
                ASSERT_EQ(FormatPDFNumber(value), expected) << signedUnits;
            }
        }
    }
}

// A numeric facet with a decimal comma: the formatter must not care about the global locale.
struct TCommaPunct : std::numpunct<char>
{
    // Only the decimal point is overridden; every other part of the classic numeric facet stays as
    // it is.
    char do_decimal_point() const override { return ','; }
};

TEST(PDFNumberFormat, IgnoresACommaLocale)
{
    // locale::global returns the locale it replaces, which is kept here to be put back. The new
    // facet is owned by the locale from this point on.
    const std::locale previous =
            std::locale::global(std::locale(std::locale::classic(), new TCommaPunct));
    EXPECT_EQ(FormatPDFNumber(0.5), "0.5");
    EXPECT_EQ(FormatPDFNumber(595.27559), "595.2756");
    // Restoring the global locale keeps later tests in the same process under the locale they
    // expect.
    std::locale::global(previous);
}

TEST(PDFStringEscaping, EscapesParenthesesBackslashAndLineEnds)
{
    // Parentheses and the backslash each gain a leading backslash, while carriage return and line
    // feed become the two-character escapes \r and \n.
    EXPECT_EQ(EscapePDFString("a(b)c\\d\re\nf"), "a\\(b\\)c\\\\d\\re\\nf");
    // The explicit length keeps the leading NUL, at which a plain C string would end. None of
    // these six bytes, including tab and tilde, is changed by the escaping.
    const std::string binary("\x00\x01\xff\t ~", 6);
    EXPECT_EQ(EscapePDFString(binary), binary);
}

TEST(MD5, MatchesTheRfc1321TestSuite)
{
    const struct
    {
        const char* input;
        const char* digest;
    } cases[] = {
            {"", "d41d8cd98f00b204e9800998ecf8427e"},
            {"a", "0cc175b9c0f1b6a831c399e269772661"},
            {"abc", "900150983cd24fb0d6963f7d28e17f72"},
            {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
            {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
            {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
             "d174ab98d277d9f5a5611c2c9f419d9f"},
            {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
             "0",
             "57edf4a22be3c955ac49da2e2107b67a"},
    };

    for (const auto& c : cases) {
        // ToHex turns the 16-byte digest into the 32 lowercase hex digits the table holds.
        EXPECT_EQ(ToHex(TMD5::Digest(c.input)), c.digest) << c.input;
    }
}

TEST(MD5, FeedingInPiecesGivesTheSameDigest)
{
    const std::string text(1000, 'x');
    TMD5 md5;
    // Steps of 37 do not divide MD5's 64-byte block, so pieces straddle block boundaries. The last
    // piece is 1 byte long, since 27 pieces cover 999 bytes.
    for (size_t i = 0; i < text.size(); i += 37) {
        md5.Update(std::string_view(text).substr(i, 37));
    }
    EXPECT_EQ(md5.Final(), TMD5::Digest(text));
}

TEST(RC4, MatchesPublishedVectors)
{
    EXPECT_EQ(ToHex(TRC4("Key").Process("Plaintext")), "bbf316e8d940af0ad3");
    EXPECT_EQ(ToHex(TRC4("Wiki").Process("pedia")), "1021bf0420");
    EXPECT_EQ(ToHex(TRC4("Secret").Process("Attack at dawn")), "4543cb48deea40ac797757fb1333");
}

TEST(RC4, RefusesKeysOutsideOneTo256Bytes)
{
    // TPDFException is caught first, so an exception of that type fails the test even if it is
    // also an Exception; only the plain class passes.
    try {
        TRC4 rc4("");
        FAIL() << "no exception";
    } catch (const TPDFException&) {
        FAIL() << "must be the plain exception class";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "RC4: Invalid key length");
    }
    // 257 bytes is one past the accepted range, and 256 bytes is the largest key accepted.
    EXPECT_THROW(TRC4(std::string(257, 'k')), Exception);
    EXPECT_NO_THROW(TRC4(std::string(256, 'k')));
}

TEST(Pipelines, FlateThenRC4EqualsTheStepsDoneApart)
{
    std::string input;
    // Because 7919 and 1000 share no factor, each run of 1000 steps yields every value from 0 to
    // 999 once. With their spaces this makes 77,800 bytes of repetitive text for flate to
    // compress.
    for (int i = 0; i < 20000; ++i) {
        input += std::to_string(i * 7919 % 1000) + " ";
    }
    // The stages are built from the sink backwards, each taking its downstream stage. Data written
    // to flate therefore flows through count, then rc4, then into out.
    std::string out;
    TPlString sink(out);
    TPlRC4 rc4(&sink, "0123456789");
    TPlCount count(&rc4);
    TPlFlate flate(&count);
    // Writing in 1000-byte pieces checks that the compressed bytes do not depend on how the input
    // is chunked. Finish then flushes the end of the compressed stream down the chain.
    for (size_t i = 0; i < input.size(); i += 1000) {
        flate.Write(std::string_view(input).substr(i, 1000));
    }
    flate.Finish();
    const std::string deflated = Deflate(input);
    // count sits between flate and RC4, so it sees the compressed bytes. Its total equals the
    // one-shot Deflate size, and the next check shows the bytes match as well.
    EXPECT_EQ(count.Count(), deflated.size());
    EXPECT_EQ(out, TRC4("0123456789").Process(deflated));
    EXPECT_EQ(Inflate(deflated), input);
    // Inflate reports bad input as a TPDFException, unlike the RC4 key check above, which throws
    // the plain Exception.
    EXPECT_THROW(Inflate("not zlib data"), TPDFException);
}

} // namespace
} // namespace dav
