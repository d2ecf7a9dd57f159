// One exchange per request: the checks on its first call (headers in), the body gathered up
// to its bound, the handler's answer queued once the body is complete, the log line when the
// connection is done with it.
#include "http/server.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "http/request_guard.h"

namespace sbi::http {

namespace {

using Clock = std::chrono::steady_clock;

// Runs the service's HTTP exchanges on libmicrohttpd, which calls Access repeatedly for one
// request: with the headers, with pieces of the body, then with no upload bytes once the body is
// complete. An Exchange made on the first call and kept in the library's state pointer ties these
// calls together until Completed logs and deletes it. Refusals, preflights and the handler's
// answers all leave through Queue, which records the status; a nonzero status tells Access that
// the request is already answered.
constexpr size_t kStreamBlockBytes = 64 * 1024;
constexpr char kPreflightMaxAge[] = "600";

// Belongs to one request. A status still 0 in Completed means that no answer was queued, and the
// log line shows that 0.
struct Exchange {
  Clock::time_point start = Clock::now();
  std::string method, path;  // escaped, for the log
  std::string origin;        // an allowed Origin, echoed in the answer
  std::string body;
  unsigned status = 0;  // once answered
};

// The reason goes into the JSON as it is, so it must hold no quotes, backslashes or control
// characters.
std::string ErrorBody(const char* reason) {
  return std::string("{\"error\":\"") + reason + "\"}";
}

// The library's stream position is ignored because the source keeps its own, so bytes can be read
// once, in order.
ssize_t ReadStream(void* source, uint64_t, char* buffer, size_t room) {
  const long bytes = static_cast<BodySource*>(source)->Read(buffer, room);
  return bytes < 0 ? MHD_CONTENT_READER_END_OF_STREAM : bytes;
}

// Called by the library when the response is destroyed, also when the client left early; deleting
// the source is what lets it give up what it holds.
void FreeStream(void* source) {
  delete static_cast<BodySource*>(source);
}

MHD_Result Queue(MHD_Connection* connection, Exchange& exchange, Answer answer) {
  // A stream's ownership passes to the response, with FreeStream as its end. A plain body is
  // copied because answer dies when this function returns, before the bytes are necessarily sent.
  MHD_Response* response =
      answer.stream
          ? MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, kStreamBlockBytes, ReadStream,
                                              answer.stream.release(), FreeStream)
          : MHD_create_response_from_buffer(answer.body.size(), answer.body.data(),
                                            MHD_RESPMEM_MUST_COPY);
  if (!response) return MHD_NO;
  if (!answer.contentType.empty())
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, answer.contentType.c_str());
  MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
  MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
  for (const auto& [name, value] : answer.headers)
    MHD_add_response_header(response, name.c_str(), value.c_str());
  // Access stores an origin here only after it passed OriginAllowed, so echoing it grants nothing
  // to others. Vary tells caches that the answer depends on it.
  if (!exchange.origin.empty()) {
    MHD_add_response_header(response, MHD_HTTP_HEADER_ACCESS_CONTROL_ALLOW_ORIGIN,
                            exchange.origin.c_str());
    MHD_add_response_header(response, MHD_HTTP_HEADER_VARY, "Origin");
  }
  const MHD_Result queued = MHD_queue_response(connection, answer.status, response);
  // Drops this function's own reference; a queued response stays alive through the connection's
  // reference until it has been sent.
  MHD_destroy_response(response);
  exchange.status = answer.status;
  return queued;
}

MHD_Result Refuse(MHD_Connection* connection, Exchange& exchange, unsigned status,
                  const char* reason) {
  Answer answer;
  answer.status = status;
  answer.body = ErrorBody(reason);
  return Queue(connection, exchange, std::move(answer));
}

// No declared length is not an error here: such a body is counted in Access as it arrives.
bool DeclaredTooLarge(MHD_Connection* connection) {
  const char* length =
      MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
  if (!length) return false;
  uint64_t bytes = 0;
  const char* end = length + std::strlen(length);
  const auto [at, error] = std::from_chars(length, end, bytes);
  // The whole value must be a number, so "12x", an empty value and one too big for 64 bits are
  // refused like an oversized body. 16384 passes, 16385 does not.
  return error != std::errc() || at != end || bytes > kMostBodyBytes;
}

}  // namespace

std::unique_ptr<Server> Server::Start(ServerConfig config) {
  std::unique_ptr<Server> server(new Server(std::move(config)));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(server->config_.port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // These are variadic arguments: each option must be followed by values of exactly the type the
  // library reads for it, size_t or unsigned, and the list must close with MHD_OPTION_END. The
  // daemon keeps the plain Server pointer for its callbacks, so the object must stay in place
  // until the daemon has stopped.
  server->daemon_ = MHD_start_daemon(
      MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL,
      server->config_.port, nullptr, nullptr, &Server::Access, server.get(), MHD_OPTION_SOCK_ADDR,
      &address, MHD_OPTION_CONNECTION_LIMIT, kMostConnections, MHD_OPTION_CONNECTION_TIMEOUT,
      kIdleSeconds, MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory,
      MHD_OPTION_THREAD_STACK_SIZE, kThreadStack, MHD_OPTION_NOTIFY_COMPLETED, &Server::Completed,
      server.get(), MHD_OPTION_END);
  if (!server->daemon_) return nullptr;
  return server;
}

Server::~Server() {
  // Stopped here, before config_ is destroyed, because connection threads still use the handler
  // and the origins in it.
  if (daemon_) MHD_stop_daemon(daemon_);
}

MHD_Result Server::Access(void* self, MHD_Connection* connection, const char* url,
                          const char* method, const char*, const char* upload, size_t* uploadBytes,
                          void** state) {
  Server& server = *static_cast<Server*>(self);
  auto* exchange = static_cast<Exchange*>(*state);
  if (!exchange) {  // the headers are in: everything but the body can be judged now
    // Stored in the state before any check, so that a refused request is also logged and freed by
    // Completed.
    exchange = new Exchange;
    *state = exchange;
    exchange->method = LogText(method);
    exchange->path = LogText(url);
    const char* host =
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_HOST);
    if (!HostAllowed(host, server.config_.port))
      return Refuse(connection, *exchange, MHD_HTTP_FORBIDDEN, "host not allowed");
    const char* origin =
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_ORIGIN);
    if (origin) {
      if (!OriginAllowed(origin, server.config_.allowedOrigins))
        return Refuse(connection, *exchange, MHD_HTTP_FORBIDDEN, "origin not allowed");
      exchange->origin = origin;
    }
    if (DeclaredTooLarge(connection))
      return Refuse(connection, *exchange, MHD_HTTP_CONTENT_TOO_LARGE, "body too large");
    // Accepting without queueing an answer asks the library to go on with the body.
    return MHD_YES;
  }
  if (exchange->status != 0) {  // answered early: the rest of the body is not wanted
    *uploadBytes = 0;
    return MHD_YES;
  }
  if (*uploadBytes != 0) {
    // A body without a declared length that grows past the bound ends the connection.
    if (exchange->body.size() + *uploadBytes > kMostBodyBytes) return MHD_NO;
    // Setting the count to zero afterwards reports the bytes as consumed; the library would offer
    // them again otherwise.
    exchange->body.append(upload, *uploadBytes);
    *uploadBytes = 0;
    return MHD_YES;
  }

  // No upload bytes on a later call means that the body is complete. Preflights are answered here
  // and do not reach the handler.
  if (std::strcmp(method, MHD_HTTP_METHOD_OPTIONS) == 0) {
    Answer answer;
    answer.status = MHD_HTTP_NO_CONTENT;
    // A 204 has no body, and Queue leaves the Content-Type out when this is empty.
    answer.contentType.clear();
    answer.headers = {{MHD_HTTP_HEADER_ALLOW, server.config_.methods}};
    if (!exchange->origin.empty())
      answer.headers.insert(answer.headers.end(),
                            {{MHD_HTTP_HEADER_ACCESS_CONTROL_ALLOW_METHODS, server.config_.methods},
                             {"Access-Control-Allow-Headers", "Content-Type"},
                             {"Access-Control-Max-Age", kPreflightMaxAge}});
    return Queue(connection, *exchange, std::move(answer));
  }
  // The handler runs on the connection's thread, so several may run at once and must guard what
  // they share. The request only borrows the method, path and body.
  return Queue(connection, *exchange, server.config_.handler({method, url, exchange->body}));
}

void Server::Completed(void*, MHD_Connection*, void** state, MHD_RequestTerminationCode) {
  auto* exchange = static_cast<Exchange*>(*state);
  if (!exchange) return;
  // Counted from the headers' arrival, so a stream's time includes all of its sending.
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - exchange->start);
  std::fprintf(stderr, "%s %s %u %lld ms\n", exchange->method.c_str(), exchange->path.c_str(),
               exchange->status, static_cast<long long>(millis.count()));
  delete exchange;
  *state = nullptr;
}

}  // namespace sbi::http
