// GStreamer starts with a registry of this test process's own, so that tests running side by
// side never write one registry file at once, and finds the build's plugin through
// GST_PLUGIN_PATH (ctest sets it).
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  char folder[] = "/tmp/gst-registry-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  const std::string registry = std::string(folder) + "/registry.bin";
  setenv("GST_REGISTRY", registry.c_str(), 1);
  gst_init(&argc, &argv);
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return result;
}
