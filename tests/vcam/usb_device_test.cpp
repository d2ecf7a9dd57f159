// The request decoder against a recording register bus: which setup packets and I/O control
// buffers reach the registers, which stall, and the descriptor bytes.
#include "device/usb_device.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vcam::device::SetupPacket;
using vcam::device::UsbDevice;

// Feeds requests to the decoder and compares what reaches the register bus with an expected list
// of calls. RecordingBus logs each call as a BusCall and succeeds, so a refused request is the
// decoder's own decision, and an empty log proves it was refused before touching a register. The
// same requests are sent as USB setup packets through Control and as driver buffers through Ioctl,
// with replies collected in the fixture's in and out vectors.
struct BusCall {
  std::string op;  // "read", "write", "readBlock", "writeBlock"
  uint16_t reg = 0;
  uint16_t value = 0;
  size_t bytes = 0;
  bool operator==(const BusCall&) const = default;
};

class RecordingBus : public vcam::device::RegisterBus {
 public:
  bool ReadRegister(uint16_t reg, uint16_t* value) override {
    calls.push_back({"read", reg, 0, 2});
    *value = 0xBEEF;
    return true;
  }
  bool WriteRegister(uint16_t reg, uint16_t value) override {
    calls.push_back({"write", reg, value, 0});
    return true;
  }
  bool ReadBlock(uint16_t reg, std::span<uint8_t> out) override {
    calls.push_back({"readBlock", reg, 0, out.size()});
    // A ramp of byte values, so the block has known contents.
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(i);
    return true;
  }
  bool WriteBlock(uint16_t reg, std::span<const uint8_t> data) override {
    calls.push_back({"writeBlock", reg, 0, data.size()});
    return true;
  }
  std::vector<BusCall> calls;
};

// The version 0x0102 has two different bytes, so a swapped byte order shows in the device
// descriptor.
vcam::device::Identity TestIdentity(std::u16string serial = u"VC-7") {
  return {0x0102, u"Halvern", u"Orvanta Virtual Camera", std::move(serial)};
}

class UsbDeviceTest : public ::testing::Test {
 protected:
  bool Control(SetupPacket setup, std::vector<uint8_t> data = {}) {
    return device.Control(setup, data, in);
  }
  bool Ioctl(uint32_t code, std::vector<uint8_t> input, uint32_t capacity) {
    return device.Ioctl(code, input, capacity, out);
  }
  // Declared before device, which is constructed with it and must not outlive it.
  RecordingBus bus;
  UsbDevice device{TestIdentity(), bus};
  std::vector<uint8_t> in;
  std::vector<uint8_t> out;
};

// The setup fields are request type, request, value, index and length, with the register number in
// the index. A length of 2 on a read, or 0 on a write, becomes a single register access; the other
// accepted lengths become block moves. In the rejected rows one field at a time is wrong for an
// otherwise plausible request.
TEST_F(UsbDeviceTest, VendorRequestsReachTheRegistersOrStall) {
  struct Case {
    const char* what;
    SetupPacket setup;
    size_t outBytes;
    bool ok;
    BusCall call;
  } cases[] = {
      {"register read", {0xC0, 0x61, 0, 37, 2}, 0, true, {"read", 37, 0, 2}},
      {"register write", {0x40, 0x60, 0x0500, 18, 0}, 0, true, {"write", 18, 0x0500, 0}},
      {"table write", {0x40, 0x60, 0, 13, 256}, 256, true, {"writeBlock", 13, 0, 256}},
      {"block read", {0xC0, 0x61, 0, 65, 6}, 0, true, {"readBlock", 65, 0, 6}},
      {"three-byte block write", {0x40, 0x60, 0, 65, 3}, 3, true, {"writeBlock", 65, 0, 3}},
      {"read request sent as a write", {0x40, 0x61, 0, 37, 0}, 0, false, {}},
      {"write request sent as a read", {0xC0, 0x60, 0, 37, 2}, 0, false, {}},
      {"interface recipient", {0xC1, 0x61, 0, 37, 2}, 0, false, {}},
      {"class request", {0xA0, 0x61, 0, 37, 2}, 0, false, {}},
      {"unknown vendor request", {0xC0, 0x62, 0, 37, 2}, 0, false, {}},
      {"read with a value", {0xC0, 0x61, 1, 37, 2}, 0, false, {}},
      {"block write with a value", {0x40, 0x60, 7, 13, 256}, 256, false, {}},
  };
  for (const Case& c : cases) {
    bus.calls.clear();
    // The data stage is as long as the case says, so a table write really carries its 256 bytes.
    EXPECT_EQ(Control(c.setup, std::vector<uint8_t>(c.outBytes, 0x11)), c.ok) << c.what;
    if (c.ok) {
      ASSERT_EQ(bus.calls.size(), 1u) << c.what;
      EXPECT_EQ(bus.calls[0], c.call) << c.what;
    } else {
      EXPECT_TRUE(bus.calls.empty()) << c.what;
    }
  }
}

TEST_F(UsbDeviceTest, RegisterReadAnswersLowByteFirst) {
  ASSERT_TRUE(Control({0xC0, 0x61, 0, 37, 2}));
  // The bus answers 0xBEEF, which must leave as EF then BE.
  EXPECT_EQ(in, (std::vector<uint8_t>{0xEF, 0xBE}));
}

TEST_F(UsbDeviceTest, KernelDriverHeaderCarriesTheSameRequests) {
  // {direction, request, value, index} as little-endian words.
  EXPECT_TRUE(Ioctl(0x22E000, {1, 0, 0x60, 0, 0x34, 0x12, 49, 0}, 0));
  // Direction 0 reads and 1 writes. The capacity of the output buffer takes the place of the setup
  // packet's length, so 2 here means one register and 10 further down means a block.
  EXPECT_TRUE(Ioctl(0x22E000, {0, 0, 0x61, 0, 0, 0, 60, 0}, 2));
  EXPECT_EQ(out, (std::vector<uint8_t>{0xEF, 0xBE}));
  std::vector<uint8_t> table = {1, 0, 0x60, 0, 0, 0, 25, 0};
  // 8 header bytes plus a 256-byte table make 264.
  table.resize(264, 9);
  EXPECT_TRUE(Ioctl(0x22E000, table, 0));
  EXPECT_TRUE(Ioctl(0x22E000, {0, 0, 0x61, 0, 0, 0, 65, 0}, 10));
  EXPECT_EQ(out.size(), 10u);
  const std::vector<BusCall> expected = {{"write", 49, 0x1234, 0},
                                         {"read", 60, 0, 2},
                                         {"writeBlock", 25, 0, 256},
                                         {"readBlock", 65, 0, 10}};
  EXPECT_EQ(bus.calls, expected);

  // Cleared so that the check at the end covers the refused requests alone.
  bus.calls.clear();
  EXPECT_FALSE(Ioctl(0x22E000, {0, 0, 0x60, 0, 0, 0, 60, 0}, 2)) << "direction";
  EXPECT_FALSE(Ioctl(0x22E000, {1, 0, 0x61, 0, 0, 0, 60, 0}, 0)) << "direction";
  EXPECT_FALSE(Ioctl(0x22E000, {2, 0, 0x60, 0, 0, 0, 60, 0}, 0)) << "direction 2";
  EXPECT_FALSE(Ioctl(0x22E000, {0, 0, 0x61, 0, 0, 0, 60, 0, 1}, 2)) << "read data";
  EXPECT_FALSE(Ioctl(0x22E000, {0, 0, 0x61, 0, 0, 0, 60}, 2)) << "short header";
  EXPECT_FALSE(Ioctl(0x22E008, {}, 16)) << "unknown code";
  EXPECT_TRUE(bus.calls.empty());
}

// The reply has a fixed layout: two words, a 512-byte text field at 4, a word at 516, and two more
// text fields at 518 and 1030. The last ends at 1030 + 512 = 1542, the smallest buffer accepted.
TEST_F(UsbDeviceTest, DeviceInfoReplyLaysOutIdentity) {
  EXPECT_FALSE(Ioctl(0x22E004, {}, 1541)) << "buffer too small";
  EXPECT_FALSE(Ioctl(0x22E004, {0}, 1542)) << "input given";
  ASSERT_TRUE(Ioctl(0x22E004, {}, 1542));
  ASSERT_EQ(out.size(), 1542u);
  auto word = [&](size_t at) { return out[at] | out[at + 1] << 8; };
  auto text = [&](size_t at) {
    std::u16string s;
    // Reads UTF-16 units up to the zero word that ends each text field.
    for (size_t i = at; word(i) != 0; i += 2) s.push_back(static_cast<char16_t>(word(i)));
    return s;
  };
  EXPECT_EQ(word(0), 0x0200);
  EXPECT_EQ(word(2), 0x1209);
  EXPECT_EQ(text(4), u"Halvern");
  EXPECT_EQ(word(516), 0x0001);
  EXPECT_EQ(text(518), u"Orvanta Virtual Camera");
  EXPECT_EQ(text(1030), u"VC-7");
}

TEST_F(UsbDeviceTest, DescriptorsAndStandardRequests) {
  ASSERT_TRUE(Control({0x80, 6, 0x0100, 0, 64}));
  // Multi-byte fields are low byte first: USB 2.00, vendor 0x1209, product 0x0001, device version
  // 0x0102. The closing 1, 2, 3 are the string indexes and the final 1 is the number of
  // configurations.
  const std::vector<uint8_t> device = {18,   1,    0x00, 0x02, 0,    0, 0, 64, 0x09,
                                       0x12, 0x01, 0x00, 0x02, 0x01, 1, 2, 3,  1};
  EXPECT_EQ(in, device);
  ASSERT_TRUE(Control({0x80, 6, 0x0100, 0, 8}));
  EXPECT_EQ(in.size(), 8u) << "cut to wLength";

  ASSERT_TRUE(Control({0x80, 6, 0x0200, 0, 255}));
  // 9 bytes of configuration, 9 of interface and 7 of endpoint descriptor; hence the offsets 9 and
  // 18 below.
  ASSERT_EQ(in.size(), 25u);
  EXPECT_EQ(in[2], 25);
  EXPECT_EQ(in[9 + 3], 0) << "alternate setting 0";
  EXPECT_EQ(in[18 + 2], 0x81) << "bulk IN endpoint";
  EXPECT_EQ(in[18 + 3], 0x02) << "bulk";

  ASSERT_TRUE(Control({0x80, 6, 0x0300, 0, 255}));
  EXPECT_EQ(in, (std::vector<uint8_t>{4, 3, 0x09, 0x04}));
  ASSERT_TRUE(Control({0x80, 6, 0x0301, 0x0409, 255}));
  // Two header bytes and seven UTF-16 letters, 16 in all.
  EXPECT_EQ(in.size(), 2u + 2 * 7);
  EXPECT_EQ(in[2], 'H');
  EXPECT_FALSE(Control({0x80, 6, 0x0301, 0x0407, 255})) << "language not offered";
  EXPECT_FALSE(Control({0x80, 6, 0x0304, 0x0409, 255})) << "no fourth string";
  EXPECT_FALSE(Control({0x80, 6, 0x0600, 0, 10})) << "no device qualifier";

  // Interface 0 with setting 0 is the single combination on offer, so selecting it succeeds and
  // changes nothing on the bus.
  EXPECT_TRUE(Control({0x01, 0x0B, 0, 0, 0})) << "alternate setting 0";
  EXPECT_FALSE(Control({0x01, 0x0B, 1, 0, 0})) << "alternate setting 1";
  EXPECT_FALSE(Control({0x01, 0x0B, 0, 1, 0})) << "interface 1";
  EXPECT_TRUE(bus.calls.empty());
}

TEST(UsbDeviceIdentity, NoSerialMeansIndexZeroAndNoString) {
  RecordingBus bus;
  UsbDevice device(TestIdentity(u""), bus);
  std::vector<uint8_t> in;
  ASSERT_TRUE(device.Control({0x80, 6, 0x0100, 0, 18}, {}, in));
  // Byte 16 is the serial string index; zero tells the host that there is no such string, and
  // asking for string 3 anyway stalls.
  EXPECT_EQ(in[16], 0);
  EXPECT_FALSE(device.Control({0x80, 6, 0x0303, 0x0409, 255}, {}, in));
}

}  // namespace
