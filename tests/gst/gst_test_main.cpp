// GStreamer starts with a registry of this test process's own, so that tests running side by
// side never write one registry file at once, and finds the build's plugin through
// GST_PLUGIN_PATH. It scans plugins in this process: a sanitizer build's plugin loads only where
// the sanitizer's runtime is, which GStreamer's scanner program lacks.
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

// GLib's own start-up (its library constructor) keeps a block for the life of the process; the
// leak checker of the sanitizer build is told so, and nothing else. GLib is built without frame
// pointers, so only the slow unwinder sees that a block came from a library's constructor.
extern "C" const char* __asan_default_options() {
  return "fast_unwind_on_malloc=0";
}
extern "C" const char* __lsan_default_suppressions() {
  return "leak:_dl_init\n";
}

int main(int argc, char** argv) {
  char folder[] = "/tmp/gst-registry-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  const std::string registry = std::string(folder) + "/registry.bin";
  setenv("GST_REGISTRY", registry.c_str(), 1);
  setenv("GST_PLUGIN_PATH", ORVANTA_GST_PLUGIN_DIR, 1);
  setenv("GST_REGISTRY_FORK", "no", 1);
  gst_init(&argc, &argv);
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  gst_deinit();  // GStreamer's own memory goes, so that the leak checker sees only the tests'
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return result;
}
