// The interposed exports; the library's own are looked up in the library itself (the plugin
// loads it privately, out of reach of RTLD_NEXT).
#include "library_pictures.h"

#include <dlfcn.h>

#include <mutex>

#include "talcore.h"

namespace gsttest {

namespace {

// Each exported function forwards to the library's function of the same name and, on success,
// copies the bytes it wrote into a store that the tests switch on, read and empty. The store has
// one list per call, and one mutex covers both the lists and the switch, since the plugin may call
// from a streaming thread while the test reads.
std::mutex lock;
bool keeping = false;
std::vector<std::vector<uint8_t>> kept[2];

void Keep(LibraryCall call, const uint8_t* bits, size_t bytes) {
  const std::lock_guard<std::mutex> guard(lock);
  if (keeping) kept[static_cast<int>(call)].emplace_back(bits, bits + bytes);
}

template <typename Function>
Function* Library(const char* name) {
  void* library = dlopen(ORVANTA_TALCORE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  return library ? reinterpret_cast<Function*>(dlsym(library, name)) : nullptr;
}

}  // namespace

void KeepLibraryPictures(bool keep) {
  const std::lock_guard<std::mutex> guard(lock);
  keeping = keep;
  // Switching off empties the lists too, so read the pictures before that call.
  for (auto& pictures : kept) pictures.clear();
}

std::vector<std::vector<uint8_t>> LibraryPictures(LibraryCall call) {
  const std::lock_guard<std::mutex> guard(lock);
  return kept[static_cast<int>(call)];
}

}  // namespace gsttest

extern "C" int32_t OcGetImage(uint8_t* buffer, uint32_t capacity, uint32_t* imageBytes) {
  // Looked up on the first call only, then kept for the life of the process.
  static auto* library = gsttest::Library<decltype(OcGetImage)>("OcGetImage");
  const int32_t status = library(buffer, capacity, imageBytes);
  if (status == OC_SUCCESS) gsttest::Keep(gsttest::LibraryCall::kGetImage, buffer, *imageBytes);
  return status;
}

extern "C" int32_t OcDecompressMjpg(uint8_t* destination, int32_t destinationSize,
                                    const uint8_t* source, int32_t sourceLength, int32_t format) {
  static auto* library = gsttest::Library<decltype(OcDecompressMjpg)>("OcDecompressMjpg");
  const int32_t status = library(destination, destinationSize, source, sourceLength, format);
  // The decoder reports no size, so the whole destination counts as the picture.
  if (status == OC_SUCCESS)
    gsttest::Keep(gsttest::LibraryCall::kDecompressMjpg, destination,
                  static_cast<size_t>(destinationSize));
  return status;
}
