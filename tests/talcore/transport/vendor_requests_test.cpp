// The exact bytes of every vendor request on both transports.
#include "transport/vendor_requests.h"

#include <gtest/gtest.h>

#include <numeric>

#include "fake_device.h"

namespace {

using testsupport::Op;
using Bytes = std::vector<uint8_t>;

// Checks the bytes each request puts on the wire by running it against the recording provider and
// comparing the recorded call. `Bound` picks the transport: WinUSB sends an 8-byte setup packet,
// the kernel driver an 8-byte header of its own layout, and longer write data follows either one.
// Loops that inspect calls clear them after `Bound`, so index 0 is the current pass's first
// request.
class VendorRequestTest : public testsupport::FakeDeviceTest {};

TEST_F(VendorRequestTest, RegisterReadAndWriteBytes) {
  fake.registers[0x0125] = 0xBEEF;
  for (bool winUsb : {true, false}) {
    SCOPED_TRACE(winUsb ? "WinUSB" : "kernel driver");
    auto& s = Bound(winUsb);
    fake.ClearCalls();
    uint16_t value = 0;
    ASSERT_EQ(talcore::ReadRegister(s, 0x0125, &value), 0);
    EXPECT_EQ(value, 0xBEEF);
    ASSERT_EQ(talcore::WriteRegister(s, 0x0131, 0xA1B2), 0);

    const auto calls = fake.Calls();
    ASSERT_EQ(calls.size(), 2u);
    if (winUsb) {
      EXPECT_EQ(calls[0].op, Op::WinUsbControlTransfer);
      // 0xC0 is a vendor request from device to host; the register 0x0125 travels in the index
      // field and the length 2 at the end, both low byte first.
      EXPECT_EQ(calls[0].bytes, (Bytes{0xC0, 0x61, 0, 0, 0x25, 0x01, 2, 0}));
      EXPECT_EQ(calls[1].bytes, (Bytes{0x40, 0x60, 0xB2, 0xA1, 0x31, 0x01, 0, 0}));
    } else {
      EXPECT_EQ(calls[0].code, 0x22E000u);
      // The header opens with the direction (0 read, 1 write) and holds the request at byte 2, the
      // value at 4 and the register at 6. It has no length field, so the size of a read shows only
      // in the output length offered.
      EXPECT_EQ(calls[0].bytes, (Bytes{0, 0, 0x61, 0, 0, 0, 0x25, 0x01}));
      EXPECT_EQ(calls[0].length, 2u);
      EXPECT_EQ(calls[1].bytes, (Bytes{1, 0, 0x60, 0, 0xB2, 0xA1, 0x31, 0x01}));
      EXPECT_EQ(calls[1].length, 0u);
    }
  }
}

TEST_F(VendorRequestTest, TableBlockWrite) {
  Bytes table(256);
  // Bytes 0 to 255 all differ, so a shifted or reordered block cannot compare equal.
  std::iota(table.begin(), table.end(), 0);
  for (bool winUsb : {true, false}) {
    SCOPED_TRACE(winUsb ? "WinUSB" : "kernel driver");
    auto& s = Bound(winUsb);
    fake.ClearCalls();
    ASSERT_EQ(talcore::WriteRegisterBlock(s, talcore::REG_TONE_CURVE, table.data()), 0);
    const auto call = fake.Calls().at(0);
    // The WinUSB header ends in 0x0100, the 256 bytes that follow; the kernel header carries no
    // length.
    Bytes header =
        winUsb ? Bytes{0x40, 0x60, 0, 0, 13, 0, 0x00, 0x01} : Bytes{1, 0, 0x60, 0, 0, 0, 13, 0};
    ASSERT_EQ(call.bytes.size(), 264u);
    EXPECT_EQ(Bytes(call.bytes.begin(), call.bytes.begin() + 8), header);
    EXPECT_EQ(Bytes(call.bytes.begin() + 8, call.bytes.end()), table);
  }
}

// Up to two bytes fit the 16-bit value field, so 0x11, 0x22 goes out as value 0x2211 with length
// 0. The third byte tips it over: the value becomes 0 and all three bytes follow the header, with
// WinUSB giving length 3.
TEST_F(VendorRequestTest, VendorTransferShortWritesTravelInTheValueField) {
  struct Case {
    uint32_t length;
    Bytes winUsb;
    Bytes kernel;
  } cases[] = {
      {0, {0x40, 0x60, 0, 0, 65, 0, 0, 0}, {1, 0, 0x60, 0, 0, 0, 65, 0}},
      {1, {0x40, 0x60, 0x11, 0, 65, 0, 0, 0}, {1, 0, 0x60, 0, 0x11, 0, 65, 0}},
      {2, {0x40, 0x60, 0x11, 0x22, 65, 0, 0, 0}, {1, 0, 0x60, 0, 0x11, 0x22, 65, 0}},
      {3,
       {0x40, 0x60, 0, 0, 65, 0, 3, 0, 0x11, 0x22, 0x33},
       {1, 0, 0x60, 0, 0, 0, 65, 0, 0x11, 0x22, 0x33}},
  };
  uint8_t data[] = {0x11, 0x22, 0x33};
  for (const Case& c : cases) {
    for (bool winUsb : {true, false}) {
      SCOPED_TRACE(testing::Message() << "length " << c.length << (winUsb ? " WinUSB" : " kernel"));
      auto& s = Bound(winUsb);
      fake.ClearCalls();
      uint32_t count = 0xFFFFFFFF;
      ASSERT_EQ(talcore::VendorTransfer(s, 1, 0x60, 65, data, c.length, &count), 0);
      EXPECT_EQ(fake.Calls().at(0).bytes, winUsb ? c.winUsb : c.kernel);
    }
  }
}

TEST_F(VendorRequestTest, VendorTransferReadAndNullCount) {
  auto& s = Bound(false);
  uint8_t data[6] = {};
  // A null count must be accepted by callers' choice, here on a read whose six bytes are requested
  // through the output length.
  ASSERT_EQ(talcore::VendorTransfer(s, 0, 0x61, 65, data, sizeof data, nullptr), 0);
  const auto call = fake.Calls().at(0);
  EXPECT_EQ(call.bytes, (Bytes{0, 0, 0x61, 0, 0, 0, 65, 0}));
  EXPECT_EQ(call.length, 6u);
}

TEST_F(VendorRequestTest, FailureReturnsOneAndKeepsTheCell) {
  for (bool winUsb : {true, false}) {
    auto& s = Bound(winUsb);
    // The count starts at this call, so the read below is the one that fails.
    fake.FailOn(winUsb ? Op::WinUsbControlTransfer : Op::DeviceIoControl);
    // A nonzero start value tells an untouched cell from one that was cleared on failure.
    uint16_t value = 0x1234;
    EXPECT_EQ(talcore::ReadRegister(s, 60, &value), 1);
    EXPECT_EQ(value, 0x1234);
  }
}

}  // namespace
