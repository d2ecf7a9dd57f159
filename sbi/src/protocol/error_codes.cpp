// Error objects from the table.
#include "protocol/error_codes.h"

#include <string>

namespace sbi::protocol {

// The numeric code goes out as text, so kBusy with a detail gives "111" and "Device is Busy: ...";
// "Error" stays only for a code without a row.
nlohmann::json ErrorJson(ErrorCode code, std::string_view detail) {
  std::string info = "Error";
  for (const ErrorText& text : kErrorTexts)
    if (text.code == code) info = text.info;
  if (!detail.empty()) info.append(": ").append(detail);
  return {{"errorCode", std::to_string(static_cast<int>(code))}, {"errorInfo", info}};
}

}  // namespace sbi::protocol
