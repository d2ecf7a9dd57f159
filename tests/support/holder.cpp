/*
 * Starts a helper process joined by two pipes: one byte brings back its open status, and closing
 * the other pipe tells it to finish.
 */
#include "holder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

Holder::Holder() {
  int up[2], down[2];
  // Close-on-exec keeps the helper from inheriting down[1], which would hold its own standard
  // input open.
  if (pipe2(up, O_CLOEXEC) != 0 || pipe2(down, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe2 failed";
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, down[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, up[1], STDOUT_FILENO);
  char program[] = ORVANTA_CAMERA_HOLDER;
  char* argv[] = {program, nullptr};
  if (posix_spawn(&pid_, program, &actions, nullptr, argv, environ) != 0) {
    ADD_FAILURE() << "cannot start " << program;
    pid_ = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  // Closed before the read, so a helper that dies silently gives end of file, not a hang.
  close(up[1]);
  close(down[0]);
  release_ = down[1];
  char status;
  if (pid_ > 0 && read(up[0], &status, 1) == 1) status_ = status;
  close(up[0]);
  EXPECT_NE(status_, -1) << "the holder did not report";
}

void Holder::LetGo() {
  // Must precede waitpid, since the helper waits for this end of file before exiting.
  if (release_ >= 0) close(release_);
  release_ = -1;
  if (pid_ <= 0) return;
  int ignored;
  while (waitpid(pid_, &ignored, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

}  // namespace testsupport
