// Field by field, with the kinds checked before any value is used.
#include "protocol/requests.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>

#include "stills/iris_pictures.h"

namespace sbi::protocol {

namespace {

using nlohmann::json;

// Discovery accepts either of these types, while a capture's bio entry must name kIrisType itself.
constexpr std::string_view kSpecTypes[] = {"Biometric Device", "Iris"};
constexpr char kIrisType[] = "Iris";

// Compares without regard to case. The four-iterator std::equal also compares the lengths, so
// "IRIS" matches "Iris" but "Iri" does not. The casts matter because std::tolower is undefined for
// a negative char, which a byte above 0x7F can be.
bool SameWord(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

Refusal Bad(const std::string& reason) {
  return {ErrorCode::kBadField, reason};
}

// The body as a JSON object; an empty body reads as {} for requests whose fields are optional.
Refusal ParseObject(std::string_view body, json& object, bool emptyAllowed) {
  // Only whitespace counts as empty too. Without emptyAllowed such a body goes on to the parser
  // and is refused as not JSON.
  if (emptyAllowed && body.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    object = json::object();
    return {};
  }
  // The false turns off exceptions: a syntax error comes back as a discarded value, which has to
  // be tested before the value is used.
  object = json::parse(body, nullptr, false);
  if (object.is_discarded()) return {ErrorCode::kMalformedRequest, "the body is not JSON"};
  if (!object.is_object()) return {ErrorCode::kMalformedRequest, "the body is not a JSON object"};
  return {};
}

// A number sent as a JSON number or as the text of one; absent or null leave `value` empty.
Refusal NumberField(const json& object, const char* key, std::optional<double>& value) {
  // Clears what the caller had, so an absent field can't leave an older number behind.
  value.reset();
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return {};
  if (found->is_number()) {
    value = found->get<double>();
  } else if (found->is_string()) {
    const std::string& text = found->get_ref<const std::string&>();
    double number = 0;
    // The end pointer has to reach the end of the text, so "10000" is taken and "10s" is refused,
    // as is a leading space or plus sign.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error == std::errc() && end == text.data() + text.size() && !text.empty()) value = number;
  }
  // Catches a field of another kind, such as true or an array, and text that did not parse.
  // from_chars also reads "inf" and "nan", which is why finiteness is tested here.
  if (!value || !std::isfinite(*value)) return Bad(std::string(key) + " is not a number");
  return {};
}

// Takes 2, "2" and 2.0 alike and refuses 2.5. Negative numbers pass, so callers check the range
// they need. The limit of 1e9 keeps the cast to int64_t defined.
Refusal WholeField(const json& object, const char* key, std::optional<int64_t>& value) {
  std::optional<double> number;
  if (Refusal refusal = NumberField(object, key, number)) return refusal;
  value.reset();
  if (!number) return {};
  if (*number != std::floor(*number) || std::fabs(*number) > 1e9)
    return Bad(std::string(key) + " is not a whole number");
  value = static_cast<int64_t>(*number);
  return {};
}

// A missing timeout takes the fallback, and a longer one than `most` is cut down rather than
// refused: a capture asking for 120000 ms gets 60000. Zero and negative values are refused.
Refusal TimeoutField(const json& object, std::chrono::milliseconds fallback,
                     std::chrono::milliseconds most, std::chrono::milliseconds& timeout) {
  std::optional<int64_t> millis;
  if (Refusal refusal = WholeField(object, "timeout", millis)) return refusal;
  if (millis && *millis <= 0) return Bad("timeout is not a positive number of milliseconds");
  timeout = std::min(millis ? std::chrono::milliseconds(*millis) : fallback, most);
  return {};
}

// deviceSubId's eyes: 1 the left iris, 2 the right, 3 (or 0, "any") both.
Refusal SubIdField(const json& object, int32_t& eyes) {
  std::optional<int64_t> id;
  if (Refusal refusal = WholeField(object, "deviceSubId", id)) return refusal;
  // An absent or null deviceSubId reads as 3, so both eyes are the default.
  switch (id.value_or(3)) {
    case 1:
      eyes = capture::kLeftEyeBit;
      return {};
    case 2:
      eyes = capture::kRightEyeBit;
      return {};
    case 0:
    case 3:
      eyes = capture::kBothEyes;
      return {};
  }
  return Bad("deviceSubId is not 1, 2 or 3");
}

// Takes eyes away from those SubIdField has already set, so it must run after it. With both eyes
// asked for, "Left" leaves the right one; with deviceSubId 1 it leaves none, and the request is
// refused. Naming an eye twice, or one that was not asked for, changes nothing.
Refusal ExceptionField(const json& bio, int32_t& eyes) {
  const auto found = bio.find("exception");
  if (found == bio.end() || found->is_null()) return {};
  if (!found->is_array()) return Bad("exception is not an array");
  for (const json& entry : *found) {
    if (entry.is_string() && SameWord(entry.get_ref<const std::string&>(), "Left"))
      eyes &= ~capture::kLeftEyeBit;
    else if (entry.is_string() && SameWord(entry.get_ref<const std::string&>(), "Right"))
      eyes &= ~capture::kRightEyeBit;
    else
      return Bad("an exception is neither \"Left\" nor \"Right\"");
  }
  if (eyes == 0) return Bad("every eye of deviceSubId is an exception");
  return {};
}

// An absent, null or empty previousHash starts a new chain from the SHA-256 of no bytes. Any other
// value must decode as a digest, or the request is refused.
Refusal PreviousHashField(const json& bio, signing::Sha256Digest& previous) {
  previous = signing::Sha256({});
  const auto found = bio.find("previousHash");
  if (found == bio.end() || found->is_null() ||
      (found->is_string() && found->get_ref<const std::string&>().empty()))
    return {};
  const std::optional<signing::Sha256Digest> digest =
      found->is_string() ? signing::DigestFromHex(found->get_ref<const std::string&>())
                         : std::nullopt;
  if (!digest) return Bad("previousHash is not 64 hexadecimal digits");
  previous = *digest;
  return {};
}

// On success `bio` points into `request`, so it is valid only while that JSON object lives and
// stays unchanged.
Refusal BioEntry(const json& request, const json*& bio) {
  const auto found = request.find("bio");
  // The order of the tests matters: the element is looked at only once bio is known to be an array
  // with exactly one.
  if (found == request.end() || !found->is_array() || found->size() != 1 ||
      !(*found)[0].is_object())
    return Bad("bio is not an array of one object");
  bio = &(*found)[0];
  const auto type = bio->find("type");
  if (type == bio->end() || !type->is_string() ||
      !SameWord(type->get_ref<const std::string&>(), kIrisType))
    return Bad("bio type is not \"Iris\"");
  return {};
}

}  // namespace

bool ValidTransactionId(std::string_view id) {
  return id.size() >= kShortestTransactionId && id.size() <= kLongestTransactionId &&
         std::all_of(id.begin(), id.end(), [](char c) {
           return std::isalnum(static_cast<unsigned char>(c)) || c == '-';
         });
}

Refusal ParseDiscoveryRequest(std::string_view body, bool& includesIris) {
  json object;
  if (Refusal refusal = ParseObject(body, object, false)) return refusal;
  const auto type = object.find("type");
  if (type == object.end() || !type->is_string()) return Bad("type is not a text");
  // A type that is not in the list is no error: the flag becomes false and discovery answers with
  // an empty list.
  includesIris = std::any_of(std::begin(kSpecTypes), std::end(kSpecTypes), [&](std::string_view t) {
    return SameWord(type->get_ref<const std::string&>(), t);
  });
  return {};
}

// Stops at the first refusal and may leave `request` partly filled by then, so callers use it only
// when the returned Refusal is false.
Refusal ParseCaptureRequest(std::string_view body, CaptureRequest& request) {
  json object;
  if (Refusal refusal = ParseObject(body, object, false)) return refusal;
  const auto id = object.find("transactionId");
  if (id == object.end() || !id->is_string() ||
      !ValidTransactionId(id->get_ref<const std::string&>()))
    return {ErrorCode::kBadTransactionId, "transactionId is not 4-50 letters, digits or hyphens"};
  request.transactionId = id->get<std::string>();
  // Fields that were not sent become JSON null here, and no kind is demanded of env or purpose.
  request.env = object.value("env", json());
  request.purpose = object.value("purpose", json());
  if (Refusal refusal =
          TimeoutField(object, kDefaultCaptureTimeout, kMostCaptureTimeout, request.timeout))
    return refusal;

  const json* bio = nullptr;
  if (Refusal refusal = BioEntry(object, bio)) return refusal;
  if (Refusal refusal = SubIdField(*bio, request.eyes)) return refusal;
  std::optional<int64_t> count;
  if (Refusal refusal = WholeField(*bio, "count", count)) return refusal;
  if (count && *count < 1) return Bad("count is not a positive number");
  // Counts the eyes of deviceSubId before exceptions are taken off. With deviceSubId 3 a count of
  // 2 passes even if one eye is an exception; with deviceSubId 1 it is refused with code 109.
  if (count && *count > std::popcount(static_cast<uint32_t>(request.eyes)))
    return {ErrorCode::kTooManyBiometrics, "more irises than deviceSubId holds"};
  std::optional<double> score;
  if (Refusal refusal = NumberField(*bio, "requestedScore", score)) return refusal;
  if (score && (*score < 0 || *score > 100)) return Bad("requestedScore is not within 0-100");
  request.score = score.value_or(0);
  // The value is kept as sent beside its number: a client that sent "60" gets the text back, while
  // the capture works with 60.0.
  request.requestedScore = bio->value("requestedScore", json());
  // Has to stay after the count check, since it removes eyes from the set that check counts.
  if (Refusal refusal = ExceptionField(*bio, request.eyes)) return refusal;
  return PreviousHashField(*bio, request.previousHash);
}

// Here deviceSubId sits at the top level of the body, not in a bio entry. An empty body gives both
// eyes and the default timeout.
Refusal ParseStreamRequest(std::string_view body, StreamRequest& request) {
  json object;
  if (Refusal refusal = ParseObject(body, object, true)) return refusal;
  if (Refusal refusal =
          TimeoutField(object, kDefaultStreamTimeout, kMostStreamTimeout, request.timeout))
    return refusal;
  return SubIdField(object, request.eyes);
}

}  // namespace sbi::protocol
