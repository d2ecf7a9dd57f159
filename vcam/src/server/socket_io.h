// Blocking socket helpers: whole-message reads, whole writes without SIGPIPE, the peer's
// user, and a wait that watches a connection and a wake-up descriptor together.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

namespace vcam::server {

enum class ReadStatus { Ok, Closed, Malformed };

// Reads one framed message; `body` receives the bytes after the length prefix.
ReadStatus ReadMessage(int fd, std::vector<uint8_t>& body);

// Writes every byte of the parts in order; false when the peer has gone.
bool WriteAll(int fd, std::span<const std::span<const uint8_t>> parts);

// The user id at the other end of a Unix socket, or -1 when it cannot be told.
uid_t PeerUid(int fd);

enum class WaitResult { Deadline, Woken, Closed };

// Waits until `deadline`, until `wakeFd` is signalled (it is drained), or until the peer
// closes its end of `fd`. Data arriving on `fd` is left for the next read.
WaitResult WaitOn(int fd, int wakeFd, std::chrono::steady_clock::time_point deadline);

// Signals a descriptor created by MakeWakeFd.
void Wake(int wakeFd);
int MakeWakeFd();

}  // namespace vcam::server
