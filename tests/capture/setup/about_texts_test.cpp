// The About dialog's identity lines, as talctl info prints them too.
#include "setup/about_texts.h"

#include <gtest/gtest.h>

namespace capture {
namespace {

TEST(AboutTextsTest, IdsAndVersions) {
  CameraIdentity id;
  id.VendorId = 0x1209;
  id.ProductId = 0xa;
  id.Manufacturer = u"Halvern";
  id.Product = u"Orvanta";
  id.FirmwareVersion = 0x0205;
  id.HardwareVersion = 0x010A;
  id.LibraryVersion = 0x0113;
  // Ids print as four upper-case hex digits, so 0xa becomes 000A. Version bytes print in decimal,
  // the low one padded to two digits: 0x0205 gives 2.05, 0x0113 gives 1.19.
  const AboutTexts texts = MakeAboutTexts(id);
  EXPECT_EQ(texts.manufacturer, u"1209 - Halvern");
  EXPECT_EQ(texts.product, u"000A - Orvanta");
  EXPECT_EQ(texts.firmwareVersion, u"2.05");
  EXPECT_EQ(texts.hardwareVersion, u"1.10");
  EXPECT_EQ(texts.libraryVersion, u"1.19");
  // An empty identity keeps the zero id and the separator.
  EXPECT_EQ(MakeAboutTexts(CameraIdentity{}).manufacturer, u"0000 - ");
}

}  // namespace
}  // namespace capture
