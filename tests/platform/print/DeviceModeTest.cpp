// The device mode record: its 156-byte fixed part, paper size codes, the media a device mode asks
// a queue for, and a queue's default settings.

#include "platform/print/DeviceMode.h"

#include <gtest/gtest.h>

namespace dav::print {
namespace {

// Reads a little-endian 16-bit value at byte at; two calls combine into a 32-bit field, low half
// first.
uint32_t U16At(const std::array<uint8_t, kDeviceModeFixedSize>& b, size_t at)
{
    return b[at] | (b[at + 1] << 8);
}

TEST(DeviceMode, FixedPartLayout)
{
    TDeviceMode m;
    m.DeviceName = std::string(40, 'q'); // longer than the 31 bytes kept
    // 0x80000000 is a flag bit with no named constant; the checks below show it is written out and
    // read back unchanged.
    m.Fields = dmOrientation | dmPaperSize | dmDuplex | 0x80000000u;
    m.Orientation = kOrientLandscape;
    m.PaperSize = kPaperUser;
    m.PaperLength = 2794;
    m.PaperWidth = 2159;
    m.Copies = 3;
    m.DefaultSource = 258;
    m.PrintQuality = 600;
    m.Color = kColorMonochrome;
    m.Duplex = kDuplexLongEdge;
    m.YResolution = 300;
    m.Collate = 1;
    m.FormName = "iso_a4_210x297mm";
    m.PanningHeight = 0xAABBCCDD;
    const auto b = m.FixedPart();
    EXPECT_EQ(b[30], 'q');
    // The device name field keeps 31 characters and puts a terminating zero at byte 31.
    EXPECT_EQ(b[31], 0);
    // FixedPart writes 0x0401 at 32 and the record size 156 at 36 by itself; neither is a field
    // set on m.
    EXPECT_EQ(U16At(b, 32), 0x0401u);
    EXPECT_EQ(U16At(b, 36), 156u);
    EXPECT_EQ(U16At(b, 40) | (U16At(b, 42) << 16), m.Fields);
    EXPECT_EQ(U16At(b, 44), 2u);
    // kPaperUser is written as 256.
    EXPECT_EQ(U16At(b, 46), 256u);
    EXPECT_EQ(U16At(b, 48), 2794u);
    EXPECT_EQ(U16At(b, 50), 2159u);
    EXPECT_EQ(U16At(b, 54), 3u);
    EXPECT_EQ(U16At(b, 56), 258u);
    EXPECT_EQ(U16At(b, 58), 600u);
    // In the record kColorMonochrome is 1 and kDuplexLongEdge is 2.
    EXPECT_EQ(U16At(b, 60), 1u);
    EXPECT_EQ(U16At(b, 62), 2u);
    EXPECT_EQ(U16At(b, 64), 300u);
    EXPECT_EQ(U16At(b, 68), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[70])), "iso_a4_210x297mm");
    // PanningHeight, the last 4 bytes, is stored little-endian: its low byte 0xDD at 152 and its
    // high byte 0xAA at 155.
    EXPECT_EQ(b[155], 0xAA);
    EXPECT_EQ(b[152], 0xDD);

    // Reading back loses only the characters of the name past 31; once the name is put back, the
    // whole record compares equal.
    TDeviceMode back = TDeviceMode::FromFixedPart(b);
    EXPECT_EQ(back.DeviceName, std::string(31, 'q'));
    back.DeviceName = m.DeviceName;
    EXPECT_EQ(back, m);
    // A span one byte short of 156 raises EInvalidArgument.
    EXPECT_THROW(TDeviceMode::FromFixedPart(std::span(b.data(), 155)), EInvalidArgument);
}

TEST(DeviceMode, PaperCodes)
{
    // Sizes are in tenths of a millimetre; 2105 x 2975 still finds code 9 from 2100 x 2970, so
    // close sizes match, while 1000 x 1000 has no code and gives 0.
    EXPECT_EQ(PaperCodeOfSize(2159, 2794), 1);
    EXPECT_EQ(PaperCodeOfSize(2100, 2970), 9);
    EXPECT_EQ(PaperCodeOfSize(2105, 2975), 9);
    EXPECT_EQ(PaperCodeOfSize(1000, 1000), 0);
    ASSERT_NE(FindPaperCode(20), nullptr);
    EXPECT_EQ(FindPaperCode(20)->Width, 1048);
    EXPECT_EQ(FindPaperCode(2), nullptr);

    TDeviceMode user;
    user.Fields = dmPaperSize;
    user.PaperSize = kPaperUser;
    user.PaperLength = 2794;
    user.PaperWidth = 2159;
    // With dmPaperSize set and the user code, RequestedPaper takes PaperWidth and PaperLength;
    // with no fields set it asks for nothing, so the width is 0.
    EXPECT_EQ(RequestedPaper(user).Width, 2159);
    EXPECT_EQ(RequestedPaper(user).Length, 2794);
    user.Fields = 0;
    EXPECT_EQ(RequestedPaper(user).Width, 0);
}

TPrintQueueDetails LaserDetails()
{
    TPrintQueueDetails d;
    d.Resolutions = {{300, 300}, {600, 600}};
    d.DefaultResolution = {600, 600};
    // Queue media sizes are in hundredths of a millimetre, ten times the device mode's unit; A4 is
    // listed 20990 wide, just short of 21000, so a test can tell the queue's size from the exact
    // size.
    d.Media = {
            {"iso_a4_210x297mm", 20990, 29704, 635, 1270, 635, 1270},
            {"na_letter_8.5x11in", 21590, 27940, 635, 1270, 635, 635}};
    d.DefaultMedia = "iso_a4_210x297mm";
    d.Sources = {
            {"Tray1", "Tray 1 (Multipurpose)", 3, false, -1, "tray-1"},
            {"Tray2", "Tray 2", 0, false, -1, "tray-2"},
            {"Manual", "Manual Feed", 0, true, -1, "manual"}};
    d.DefaultSource = "Tray2";
    d.DuplexSupported = true;
    return d;
}

TEST(DeviceMode, MediaForDeviceMode)
{
    const TPrintQueueDetails d = LaserDetails();
    TDeviceMode m;
    m.Fields = dmPaperSize;
    m.PaperSize = kPaperUser;
    m.PaperWidth = 2159;
    m.PaperLength = 2794;
    TPrintMedia media = MediaForDeviceMode(d, m);
    // The user size 2159 x 2794 matches the queue's letter media, which comes back with its own
    // margins.
    EXPECT_EQ(media.Name, "na_letter_8.5x11in");
    EXPECT_EQ(media.Width, 21590);
    EXPECT_EQ(media.Length, 27940);
    EXPECT_EQ(media.Top, 635);

    m.PaperSize = 9; // A4 answers the queue's A4 at the exact size asked for
    media = MediaForDeviceMode(d, m);
    EXPECT_EQ(media.Name, "iso_a4_210x297mm");
    // The name is the queue's, but the width is A4's exact 21000 rather than the queue's 20990,
    // and the margins are those of the queue's A4.
    EXPECT_EQ(media.Width, 21000);
    EXPECT_EQ(media.Top, 1270);

    m.PaperSize = kPaperUser; // not a size of the queue: custom, with the default's margins
    m.PaperWidth = 1000;
    m.PaperLength = 1500;
    media = MediaForDeviceMode(d, m);
    // 1000 x 1500 tenths become 10000 x 15000 hundredths.
    EXPECT_EQ(media.Width, 10000);
    EXPECT_EQ(media.Length, 15000);
    EXPECT_EQ(media.Bottom, 1270);

    m.Fields = 0; // nothing asked: the default paper
    EXPECT_EQ(MediaForDeviceMode(d, m).Name, "iso_a4_210x297mm");
}

TEST(DeviceMode, DefaultsOfAQueue)
{
    const TPrintQueueDetails d = LaserDetails();
    const TDeviceMode m = DefaultDeviceMode({"test-pcl", "Test Laser PCL 5e", "", true}, d);
    // DeviceName is taken from the first field of the queue record.
    EXPECT_EQ(m.DeviceName, "test-pcl");
    EXPECT_TRUE(m.Has(dmDuplex));
    EXPECT_TRUE(m.Has(dmDefaultSource));
    EXPECT_TRUE(m.Has(dmOrientation));
    EXPECT_TRUE(m.Has(dmCopies));
    EXPECT_FALSE(m.Has(dmCollate));
    // Duplex is among the fields, starting as simplex, while collate is left out.
    EXPECT_EQ(m.Duplex, kDuplexSimplex);
    // Paper code 9 follows the queue's default A4 media, and print quality 600 follows its default
    // resolution.
    EXPECT_EQ(m.PaperSize, 9);
    EXPECT_EQ(m.Orientation, kOrientPortrait);
    EXPECT_EQ(m.PrintQuality, 600);
    EXPECT_EQ(m.DefaultSource, 257); // Tray2, the second source
    ASSERT_NE(SourceForDeviceMode(d, m), nullptr);
    EXPECT_EQ(SourceForDeviceMode(d, m)->Keyword, "Tray2");

    TPrintQueueDetails plain;
    plain.Media = {{"na_letter_8.5x11in", 21590, 27940, 0, 0, 0, 0}};
    // With no sources, no duplex support and only letter media, the default mode sets neither
    // field and gets paper code 1.
    const TDeviceMode p = DefaultDeviceMode({"plain", "", "", false}, plain);
    EXPECT_FALSE(p.Has(dmDuplex));
    EXPECT_FALSE(p.Has(dmDefaultSource));
    EXPECT_EQ(p.PaperSize, 1);
    EXPECT_EQ(SourceForDeviceMode(plain, p), nullptr);
}

} // namespace
} // namespace dav::print
