// The way from Python threads into the library: one call at a time for the whole process, the
// GIL never held while waiting for that turn, and the interpreter's exit, which closes the
// camera while the program's threads still run.
#pragma once

#include <Python.h>

#include <mutex>

namespace talcore_python {

// Held around every call into the library: it serves one call at a time for the whole process,
// and Python threads may share a Camera. Never waited for while holding the GIL.
std::mutex& LibraryCalls();

// True from the moment the interpreter starts to exit (before its daemon threads are stopped):
// running calls end at their next check, and calls from other threads are refused.
bool Exiting();

// Releases the GIL for a call into the library or a wait for one, and takes it back after.
// Refuses (StatusError, with the GIL still held) once the interpreter is exiting, unless the
// caller is the thread that runs the exit. A thread that comes back from the library after the
// exit began never takes the GIL again: the interpreter would end it by unwinding through C++
// frames that must not be unwound, so it waits for the process to end instead.
class WithoutGil {
 public:
  enum class Refusal { kWhenExiting, kNever };
  explicit WithoutGil(Refusal refusal = Refusal::kWhenExiting);
  ~WithoutGil();
  WithoutGil(const WithoutGil&) = delete;
  WithoutGil& operator=(const WithoutGil&) = delete;

 private:
  PyThreadState* state_;
};

// Whether the calling thread (holding the GIL) is the main thread, the only one Python delivers
// signals such as Ctrl+C to.
bool OnMainThread();

// Runs `closeAll` (without the GIL) when the interpreter begins to exit, after the program's
// other threads were asked to end but before its daemon threads are stopped.
void CloseAtExit(void (*closeAll)());

}  // namespace talcore_python
