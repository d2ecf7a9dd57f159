// Framing rules of the parsers: a body is exactly its message's fields, and the data stage
// of a control transfer follows from the setup packet.
#include "server/wire.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace vcam::server;

// Parses hand-written message bodies whose first byte is the type and whose numbers are low byte
// first, then breaks each rule in turn. A body that is too short, too long or of another type
// yields no value instead of a partial message. A control body carries data only when the setup
// packet points OUT, and then exactly as many bytes as its length field says.
TEST(Wire, BodiesMustMatchTheirFields) {
  const std::vector<uint8_t> hello = {0x01, 0x4F, 0x52, 0x56, 0x43, 1,
                                      0,    1,    0x78, 0x56, 0x34, 0x12};
  const auto parsed = ParseHello(hello);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->magic, kHelloMagic);
  EXPECT_EQ(parsed->version, 1);
  EXPECT_EQ(parsed->role, 1);
  EXPECT_EQ(parsed->token, 0x12345678u);
  EXPECT_FALSE(ParseHello(std::vector<uint8_t>(hello.begin(), hello.end() - 1)));

  struct Case {
    const char* what;
    std::vector<uint8_t> body;
    bool ok;
  } controls[] = {
      {"IN, no data", {0x02, 0xC0, 0x61, 0, 0, 37, 0, 2, 0}, true},
      {"IN with data", {0x02, 0xC0, 0x61, 0, 0, 37, 0, 2, 0, 1, 2}, false},
      {"OUT, two bytes of data", {0x02, 0x40, 0x60, 0, 0, 65, 0, 2, 0, 1, 2}, true},
      {"OUT, data short", {0x02, 0x40, 0x60, 0, 0, 65, 0, 2, 0, 1}, false},
      {"not a CONTROL", {0x03, 0xC0, 0x61, 0, 0, 37, 0, 2, 0}, false},
  };
  for (const Case& c : controls) EXPECT_EQ(ParseControl(c.body).has_value(), c.ok) << c.what;

  const auto read = ParseRead(std::vector<uint8_t>{0x04, 0x81, 0, 0x60, 9, 0});
  ASSERT_TRUE(read);
  // The four length bytes 00 60 09 00 read as 0x00096000, or 614400.
  EXPECT_EQ(read->length, 0x096000u);
  EXPECT_FALSE(ParseRead(std::vector<uint8_t>{0x04, 0x81, 0, 0x60, 9}));

  const auto ioctl = ParseIoctl(std::vector<uint8_t>{0x03, 0x04, 0xE0, 0x22, 0, 6, 6, 0, 0});
  ASSERT_TRUE(ioctl);
  EXPECT_EQ(ioctl->code, 0x22E004u);
  EXPECT_EQ(ioctl->capacity, 1542u);
  EXPECT_TRUE(ioctl->input.empty());

  EXPECT_FALSE(BodyLengthValid(0));
  // The limit is inclusive: 16 MiB plus 64 bytes passes, one byte more does not.
  EXPECT_TRUE(BodyLengthValid(16 * 1024 * 1024 + 64));
  EXPECT_FALSE(BodyLengthValid(16 * 1024 * 1024 + 65));
}

TEST(Wire, RepliesCarryLengthTypeAndResult) {
  // The length counts the type and result bytes but not itself: 1000 + 2 = 1002 = 0x03EA.
  EXPECT_EQ(ReplyHeader(MSG_READ_REPLY, kResultOk, 1000),
            (std::array<uint8_t, 6>{0xEA, 0x03, 0, 0, 0x84, 0}));
  EXPECT_EQ(HelloReply(kResultAccessDenied, 0xA1B2C3D4),
            (std::array<uint8_t, 10>{6, 0, 0, 0, 0x81, 5, 0xD4, 0xC3, 0xB2, 0xA1}));
}

}  // namespace
