// The HTTP side of the service (libmicrohttpd): listens on 127.0.0.1 only, applies the
// transport's safeguards (Host and Origin checks, bounded headers, body, idle time and
// connections), answers CORS preflights for the allowed origins, hands each complete request
// to the handler and logs one line per request. Each connection has its own thread, so a
// handler may take its time (a capture) and a streamed body may wait for its next frame.
#pragma once

#include <microhttpd.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sbi::http {

// A request's body is a few hundred bytes; a registration client's largest is under 2 KB.
inline constexpr size_t kMostBodyBytes = 16 * 1024;
// Request line and headers share this per connection; more gets the library's 431.
inline constexpr size_t kConnectionMemory = 32 * 1024;
inline constexpr unsigned kMostConnections = 512;
inline constexpr unsigned kIdleSeconds = 10;  // a connection silent this long is closed
inline constexpr size_t kThreadStack = 1024 * 1024;

struct Request {
  std::string_view method;
  std::string_view path;
  const std::string& body;
};

// A body made while it is sent: Read blocks until it has bytes, writes at most `room` of them
// and returns how many, or kEnd when the body is complete.
class BodySource {
 public:
  static constexpr long kEnd = -1;
  virtual ~BodySource() = default;
  virtual long Read(char* buffer, size_t room) = 0;
};

struct Answer {
  unsigned status = MHD_HTTP_OK;
  std::string contentType = "application/json";
  std::string body;
  std::unique_ptr<BodySource> stream;  // when set, sent instead of body, chunked
  std::vector<std::pair<std::string, std::string>> headers;  // more headers (Allow for 405)
};

using Handler = std::function<Answer(const Request&)>;

struct ServerConfig {
  uint16_t port = 0;
  std::vector<std::string> allowedOrigins;
  std::string methods;  // the service's methods, for preflight answers: "MOSIPDISC, ..."
  Handler handler;
};

class Server {
 public:
  // Listening once it returns; null when the port cannot be had.
  static std::unique_ptr<Server> Start(ServerConfig config);
  // Closes every connection and waits for their threads: a running handler or stream must be
  // told to end first.
  ~Server();
  uint16_t Port() const { return config_.port; }

 private:
  explicit Server(ServerConfig config) : config_(std::move(config)) {}
  static MHD_Result Access(void* self, MHD_Connection* connection, const char* url,
                           const char* method, const char* version, const char* upload,
                           size_t* uploadBytes, void** exchange);
  static void Completed(void* self, MHD_Connection* connection, void** exchange,
                        MHD_RequestTerminationCode code);

  ServerConfig config_;
  MHD_Daemon* daemon_ = nullptr;
};

}  // namespace sbi::http
