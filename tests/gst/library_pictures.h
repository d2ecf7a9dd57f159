// The library's own pictures of the frames the element handed on: this test program defines
// OcGetImage and OcDecompressMjpg itself, each forwarding to the library's and keeping a copy
// of what the library wrote, so the plugin's calls (resolved in this program first) are seen.
#pragma once

#include <cstdint>
#include <vector>

namespace gsttest {

enum class LibraryCall { kGetImage, kDecompressMjpg };

// Forgets every picture kept so far, and keeps the pictures of the calls from now on or not.
void KeepLibraryPictures(bool keep);

// The pictures the call wrote, oldest first, each as many bytes as the call reported.
std::vector<std::vector<uint8_t>> LibraryPictures(LibraryCall call);

}  // namespace gsttest
