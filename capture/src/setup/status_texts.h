// What the library's status codes mean, in words a person reading an error line understands.
#pragma once

#include <cstdint>

namespace capture {

// "value out of range" for 4, ...; "unexpected status" for a code the library does not give.
const char* StatusMeaning(int32_t status);

}  // namespace capture
