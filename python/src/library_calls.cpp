// The library's call lock, the GIL's release around calls, and the interpreter's exit.
#include "library_calls.h"

#include <pybind11/pybind11.h>

#include <atomic>
#include <condition_variable>
#include <thread>

#include "errors.h"
#include "talcore.h"

namespace py = pybind11;

namespace talcore_python {

namespace {

std::atomic<bool> exiting{false};
std::thread::id exitThread;  // written before `exiting` is set, read after it is seen

[[noreturn]] void WaitForTheProcessToEnd() {
  std::mutex never;
  std::condition_variable wake;
  std::unique_lock<std::mutex> lock(never);
  for (;;) wake.wait(lock);
}

bool IsExitThread() {
  return exiting && std::this_thread::get_id() == exitThread;
}

}  // namespace

std::mutex& LibraryCalls() {
  static std::mutex calls;
  return calls;
}

bool Exiting() {
  return exiting;
}

WithoutGil::WithoutGil(Refusal refusal) {
  if (refusal == Refusal::kWhenExiting && exiting && !IsExitThread())
    throw StatusError("the program is exiting: the camera is closed", OC_ERROR);
  state_ = PyEval_SaveThread();
}

WithoutGil::~WithoutGil() {
  if (exiting && !IsExitThread()) WaitForTheProcessToEnd();
  PyEval_RestoreThread(state_);
}

bool OnMainThread() {
  // Kept for the interpreter's whole life: never released at the process's end.
  static const py::handle mainThread =
      py::object(py::module_::import("threading").attr("main_thread")).release();
  return mainThread().attr("ident").cast<unsigned long>() == PyThread_get_thread_ident();
}

void CloseAtExit(void (*closeAll)()) {
  // Python's exit handlers run after the program's non-daemon threads have ended and while its
  // daemon threads still run: the last moment the camera can be closed with every light put
  // out. A daemon thread inside the library finishes its call first (a capture ends at its
  // next check) and then waits for the process to end.
  static void (*close)() = closeAll;
  py::module_::import("atexit").attr("register")(py::cpp_function([] {
    exitThread = std::this_thread::get_id();
    exiting = true;
    WithoutGil released(WithoutGil::Refusal::kNever);
    close();
  }));
}

}  // namespace talcore_python
