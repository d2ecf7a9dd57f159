// Choosing the provider at run time, and the identifier spelling shared by all providers.
#include <atomic>
#include <cstdio>

#include "platform/platform.h"
#include "platform/provider_chain.h"
#include "platform/usb_provider.h"
#include "platform/vcam_provider.h"

namespace talcore::platform {

namespace {
std::atomic<Provider*> installed{nullptr};
}  // namespace

std::string GuidToString(const Guid& g) {
  char text[37];
  std::snprintf(text, sizeof text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", g.data1,
                g.data2, g.data3, g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4],
                g.data4[5], g.data4[6], g.data4[7]);
  return text;
}

Provider& ActiveProvider() {
  if (Provider* p = installed.load(std::memory_order_acquire)) return *p;
  // USB cameras first: a real camera wins over a virtual one left running. Never destroyed:
  // a program may end with the camera open, its reader thread still reading, and may call the
  // library from its own exit handlers after static objects are torn down.
  static UsbProvider& usb = *new UsbProvider;
  static VcamProvider& vcam = *new VcamProvider;
  static ProviderChain& chain = *new ProviderChain({{"usb", &usb}, {"vcam", &vcam}});
  return chain;
}

void SetProvider(Provider* provider) {
  installed.store(provider, std::memory_order_release);
}

}  // namespace talcore::platform
