// Command words are matched exactly; numbers must parse completely.
#include "server/ctl.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>

#include "server/device_dir.h"
#include "server/state_json.h"

namespace vcam::server {

// Turns operator words into camera calls on the serving side and carries them over a Unix socket
// on the client side. ExecuteCtl picks a handler by the first word; the outcome it returns becomes
// a status line plus text in EncodeCtlAnswer. RunCtlClient sends the encoded words, reads until
// the peer closes and maps the status line to an exit status. The button, subject and fault
// handlers check a command's words before they call the camera, so a refusal there changes
// nothing.
const char kCtlCommands[] =
    "  button press|release|click\n"
    "  subject distance MM | subject absent | subject present\n"
    "  subject spoof on|off | subject lids MM | subject move DX DY\n"
    "  scenario static|absent|approach\n"
    "  fault stall on|off | fault corrupt-jpeg on|off | fault slow on|off\n"
    "  unplug\n"
    "  state\n";

namespace {

// The most the upper lids may drop: their natural line lies 6.1 mm above the pupil and the
// lower lids 5.5 mm below it, so this leaves a slit.
constexpr double kMaxLidDroopMm = 11;

// Parsing must stop exactly at the end of the text: "12mm" yields 12 with ptr at the 'm' and is
// refused. The value may already be written by then, so callers use it only when this returns
// true. Empty text fails too.
bool ParseNumber(const std::string& text, double* value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, *value);
  return ec == std::errc() && ptr == end;
}

bool ParseSwitch(const std::string& text, bool* on) {
  if (text == "on")
    *on = true;
  else if (text == "off")
    *on = false;
  else
    return false;
  return true;
}

CtlOutcome Refuse(const std::string& message) {
  return {false, message, false};
}

CtlOutcome Button(device::Camera& camera, const std::vector<std::string>& w) {
  if (w.size() != 2) return Refuse("usage: button press|release|click");
  if (w[1] == "press")
    camera.PressButton();
  else if (w[1] == "release")
    camera.ReleaseButton();
  else if (w[1] == "click")
    camera.ClickButton();
  else
    return Refuse("usage: button press|release|click");
  return {true, "ok\n", false};
}

// Each condition tests word count, keyword, number and range together, so a failure in one of them
// falls through to the same usage message. "subject lids 11" is accepted and "subject lids 11.5"
// is not; "subject move -3 2" is fine because offsets may be negative.
CtlOutcome Subject(device::Camera& camera, const std::vector<std::string>& w) {
  double a = 0, b = 0;
  bool on = false;
  if (w.size() == 3 && w[1] == "distance" && ParseNumber(w[2], &a) && a > 0) {
    camera.SetSubjectDistance(a);
  } else if (w.size() == 2 && (w[1] == "absent" || w[1] == "present")) {
    camera.SetSubjectPresent(w[1] == "present");
  } else if (w.size() == 3 && w[1] == "spoof" && ParseSwitch(w[2], &on)) {
    camera.SetSubjectSpoof(on);
  } else if (w.size() == 3 && w[1] == "lids" && ParseNumber(w[2], &a) && a >= 0 &&
             a <= kMaxLidDroopMm) {
    camera.SetSubjectLids(a);
  } else if (w.size() == 4 && w[1] == "move" && ParseNumber(w[2], &a) && ParseNumber(w[3], &b)) {
    camera.MoveSubject(a, b);
  } else {
    return Refuse("usage: subject distance MM|absent|present|spoof on|off|lids MM|move DX DY");
  }
  return {true, "ok\n", false};
}

CtlOutcome Fault(device::Camera& camera, const std::vector<std::string>& w) {
  bool on = false;
  // The switch is parsed before the fault name is looked at, so the branches below can pass `on`
  // straight to the camera.
  if (w.size() != 3 || !ParseSwitch(w[2], &on)) {
    return Refuse("usage: fault stall|corrupt-jpeg|slow on|off");
  }
  if (w[1] == "stall")
    camera.SetStallFault(on);
  else if (w[1] == "corrupt-jpeg")
    camera.SetCorruptJpegFault(on);
  else if (w[1] == "slow")
    camera.SetSlowLinkFault(on);
  else
    return Refuse("usage: fault stall|corrupt-jpeg|slow on|off");
  return {true, "ok\n", false};
}

}  // namespace

CtlOutcome ExecuteCtl(device::Camera& camera, bool hostHeld,
                      const std::vector<std::string>& words) {
  if (words.empty()) return Refuse("no command");
  const std::string& verb = words[0];
  if (verb == "button") return Button(camera, words);
  if (verb == "subject") return Subject(camera, words);
  if (verb == "fault") return Fault(camera, words);
  if (verb == "scenario") {
    // The camera itself judges the scenario name; its false return is what produces the usage
    // message.
    if (words.size() != 2 || !camera.SetScenario(words[1])) {
      return Refuse("usage: scenario static|absent|approach");
    }
    return {true, "ok\n", false};
  }
  // This only raises the flag. Server::ServeOperator acts on it, cutting the hosts off before it
  // sends this answer.
  if (verb == "unplug" && words.size() == 1) return {true, "ok\n", true};
  if (verb == "state" && words.size() == 1) {
    return {true, StateJson(camera.Snapshot(), hostHeld).dump() + "\n", false};
  }
  return Refuse("unknown command: " + verb);
}

// Words are joined without quoting, so a word that contains a space arrives as two. The newline
// tells the server that the request is complete.
std::string EncodeCtlRequest(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) {
    if (!line.empty()) line += ' ';
    line += word;
  }
  return line + "\n";
}

std::string EncodeCtlAnswer(const CtlOutcome& outcome) {
  // The status line comes on top of the text: a plain success travels as "ok\nok\n", and the
  // client strips the first "ok\n" and prints the second.
  return outcome.ok ? "ok\n" + outcome.text : "error " + outcome.text + "\n";
}

int RunCtlClient(const std::string& dir, const std::string& name,
                 const std::vector<std::string>& words) {
  const std::string path = CtlSocketPath(dir, name);
  // A camera's operator socket in a folder others may change could be anyone's.
  std::string unsafe;
  // A folder that does not exist is passed over here; the connect below then fails and reports
  // that there is no camera.
  for (const std::string& folder : {dir, dir + "/ctl"}) {
    if (access(folder.c_str(), F_OK) == 0 && !CheckPrivateFolder(folder, &unsafe)) {
      std::fprintf(stderr, "orvanta-vcam ctl: %s\n", unsafe.c_str());
      return 1;
    }
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path needs room for its terminating zero as well, so a length equal to the array size is
  // already too long.
  if (path.size() >= sizeof address.sun_path) {
    std::fprintf(stderr, "orvanta-vcam ctl: path too long: %s\n", path.c_str());
    return 1;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    std::fprintf(stderr, "orvanta-vcam ctl: no camera at %s: %s\n", path.c_str(),
                 std::strerror(errno));
    if (fd >= 0) close(fd);
    return 1;
  }
  const std::string request = EncodeCtlRequest(words);
  // MSG_NOSIGNAL turns a peer that has gone away into a failed send instead of a SIGPIPE that
  // would end the process.
  bool sent = send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
              static_cast<ssize_t>(request.size());
  std::string answer;
  char buffer[65536];
  // The answer carries no length; it ends when the server shuts the connection down and recv
  // returns 0. If the send failed the loop is skipped, and the empty answer is reported below as
  // no answer.
  for (ssize_t n; sent && (n = recv(fd, buffer, sizeof buffer, 0)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    answer.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  if (answer.rfind("ok\n", 0) == 0) {
    std::fwrite(answer.data() + 3, 1, answer.size() - 3, stdout);
    return 0;
  }
  if (answer.rfind("error ", 0) == 0) {
    std::fprintf(stderr, "orvanta-vcam ctl: %s", answer.c_str() + 6);
  } else {
    std::fprintf(stderr, "orvanta-vcam ctl: the camera did not answer\n");
  }
  return 1;
}

}  // namespace vcam::server
