// The control catalogue's buffer rules over the recording provider: strings in both forms,
// the size query, short buffers and the one 32-bit value.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>

#include "fake_device.h"
#include "talcore.h"

namespace {

// The base fixture is set up before OcOpen and taken down after OcClose, so the library is open
// only while the recording provider is in place. TearDown runs even when the ASSERT in SetUp
// fails.
class ControlBufferTest : public testsupport::FakeDeviceTest {
 protected:
  void SetUp() override {
    FakeDeviceTest::SetUp();
    ASSERT_EQ(OcOpen(), OC_SUCCESS);
  }
  void TearDown() override {
    OcClose();
    FakeDeviceTest::TearDown();
  }
};

TEST_F(ControlBufferTest, Utf16Strings) {
  // "Halvern": 7 units + terminator = 16 bytes.
  struct Case {
    uint32_t bufferBytes;
    int status;
    uint32_t bytesOut;
    const char16_t* text;
  } cases[] = {
      {0, OC_SUCCESS, 16, u""},
      {64, OC_SUCCESS, 16, u"Halvern"},
      {16, OC_SUCCESS, 16, u"Halvern"},
      {8, OC_SUCCESS, 8, u"Hal"},  // 6 bytes copied, the last two stay the terminator
      {2, OC_SUCCESS, 2, u""},
      {1, OC_ERR_BUFFER, 16, u""},  // no room even for the terminator
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bufferBytes);
    char16_t buffer[40];
    // The fill leaves no zero unit in the buffer, so the terminator that the string comparison
    // stops at must come from the call.
    std::memset(buffer, 0xFF, sizeof buffer);
    uint32_t out = 0xFFFFFFFF;
    EXPECT_EQ(OcGetControlValue(OC_CONTROL_MANUFACTURER_W, c.bufferBytes ? buffer : nullptr,
                                c.bufferBytes, &out),
              c.status);
    EXPECT_EQ(out, c.bytesOut);
    if (c.bufferBytes >= 2) {
      EXPECT_EQ(std::u16string(buffer), c.text);
    }
  }
}

TEST_F(ControlBufferTest, EightBitStringsUseTheLocale) {
  char text[64];
  uint32_t out = 0;
  EXPECT_EQ(OcGetControlValue(OC_CONTROL_PRODUCT_A, text, sizeof text, &out), OC_SUCCESS);
  EXPECT_STREQ(text, "Orvanta Test Camera");
  EXPECT_EQ(out, 20u);
  // Unlike the UTF-16 form, which cuts the text to fit, the 8-bit form refuses a short buffer, and
  // with OC_ERROR rather than OC_ERR_BUFFER. The full size is 19 characters plus the terminator.
  EXPECT_EQ(OcGetControlValue(OC_CONTROL_PRODUCT_A, text, 5, &out), OC_ERROR);  // too small
  EXPECT_EQ(OcGetControlValue(OC_CONTROL_PRODUCT_A, nullptr, 0, &out), OC_SUCCESS);
  EXPECT_EQ(out, 20u);
}

TEST_F(ControlBufferTest, NumericValuesAndShortBuffers) {
  uint32_t value = 0xFFFFFFFF;
  uint32_t out = 0;
  EXPECT_EQ(OcGetControlValue(OC_CONTROL_LIBRARY_VERSION, &value, 4, &out), OC_SUCCESS);
  EXPECT_EQ(value, 0x0113u);  // zero-extended into the caller's 4-byte integer
  EXPECT_EQ(out, 4u);

  uint8_t one = 0xFF;
  out = 0;
  // One byte cannot hold the value, yet the call clears that byte and reports a size of 1 along
  // with the error.
  EXPECT_EQ(OcGetControlValue(OC_CONTROL_LIBRARY_VERSION, &one, 1, &out), OC_ERR_BUFFER);
  EXPECT_EQ(one, 0);
  EXPECT_EQ(out, 1u);

  uint16_t two = 0xFFFF;
  out = 0xFFFFFFFF;
  // Here a short buffer leaves the size untouched, unlike the version above; the preset 0xFFFFFFFF
  // makes that visible.
  EXPECT_EQ(OcGetControlValue(OC_CONTROL_LAST_FRAME_BYTES, &two, 2, &out), OC_ERR_BUFFER);
  EXPECT_EQ(out, 0xFFFFFFFFu);
  EXPECT_EQ(OcGetControlValue(OC_CONTROL_LAST_FRAME_BYTES, &value, 4, &out), OC_SUCCESS);
  EXPECT_EQ(value, 0u);
}

TEST_F(ControlBufferTest, IndirectDataWiderThanTheValueIsRefused) {
  // Drops what OcOpen sent, so that an empty record proves the refusal came before any transfer.
  fake.ClearCalls();
  EXPECT_EQ(OcSetControlValue(OC_CONTROL_INDIRECT_DATA, 0x01020304, 8), OC_ERR_BUFFER);
  EXPECT_TRUE(fake.Calls().empty());
  EXPECT_EQ(OcSetControlValue(OC_CONTROL_INDIRECT_DATA, 0x01020304, 4), OC_SUCCESS);
  // The eight setup bytes come first: type 0x40, request 0x60, value 0, index 65 and length 4, the
  // 16-bit fields low byte first. The 32-bit value follows, also low byte first.
  EXPECT_EQ(fake.Calls().at(0).bytes,
            (std::vector<uint8_t>{0x40, 0x60, 0, 0, 65, 0, 4, 0, 4, 3, 2, 1}));
}

}  // namespace
