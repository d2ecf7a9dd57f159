// Small helpers for tests that drive the library through its exports only: identity reads.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "talcore.h"

namespace testsupport {

inline std::u16string ReadWide(uint32_t control) {
  char16_t text[256];
  uint32_t n = 0;
  EXPECT_EQ(OcGetControlValue(control, text, sizeof text, &n), OC_SUCCESS) << control;
  return text;
}

inline uint16_t ReadWord(uint32_t control) {
  uint16_t value = 0xFFFF;
  EXPECT_EQ(OcGetControlValue(control, &value, sizeof value, nullptr), OC_SUCCESS) << control;
  return value;
}

}  // namespace testsupport
