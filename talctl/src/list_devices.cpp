// talctl list-devices: every camera the library can open now, with its serial number and the
// transport that reaches it, seen by holder children so that no camera hides another.
#include <cstdio>

#include "camera_holders.h"
#include "commands.h"
#include "output.h"

namespace talctl {

int RunListDevices(const CommandLine& line) {
  if (!line.Operands().empty()) throw UsageError{"list-devices takes no operands"};
  const std::vector<SeenCamera> cameras = ListCameras();
  if (line.Has("--json")) {
    nlohmann::json list = nlohmann::json::array();
    for (const SeenCamera& c : cameras)
      list.push_back({{"serialNumber", c.serialNumber},
                      {"transport", c.transport},
                      {"manufacturer", c.manufacturer},
                      {"product", c.product},
                      {"vendorId", c.vendorId},
                      {"productId", c.productId}});
    PrintJson(list);
    return 0;
  }
  for (const SeenCamera& c : cameras)
    std::printf("%-20s %-5s %04x:%04x  %s %s\n",
                c.serialNumber.empty() ? "-" : c.serialNumber.c_str(), c.transport.c_str(),
                static_cast<unsigned>(c.vendorId), static_cast<unsigned>(c.productId),
                c.manufacturer.c_str(), c.product.c_str());
  return 0;
}

}  // namespace talctl
