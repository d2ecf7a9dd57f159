// Routing the seam's calls to the member provider that found the device. Handles are the
// chain's own numbers, since members number theirs independently.
#include "platform/provider_chain.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace talcore::platform {

namespace {

// Kept per thread, so a failing read on the reader thread does not overwrite the error of a
// control transfer on another. A success leaves the old value in place.
thread_local uint32_t lastError = 0;

bool Fail(uint32_t error) {
  lastError = error;
  return false;
}

// A member's result, keeping its error for GetLastError.
bool Pass(Provider& provider, bool ok) {
  // Fetched on the same thread right after the failing call, before another call to that member
  // can replace its error.
  if (!ok) lastError = provider.GetLastError();
  return ok;
}

}  // namespace

std::vector<ChainMember> SelectMembers(const std::vector<ChainMember>& members, const char* value,
                                       bool* unknown) {
  *unknown = false;
  // An unset and an empty variable both select every member, without a warning.
  if (!value || !*value) return members;
  for (const ChainMember& member : members) {
    // The whole name must match, case included: "usb" selects that member alone, while "USB" or
    // "usb,vcam" counts as unknown.
    if (std::strcmp(member.name, value) == 0) return {member};
  }
  *unknown = true;
  return members;
}

ProviderChain::ProviderChain(std::vector<ChainMember> members) : members_(std::move(members)) {}

// The environment is read again for each search, so a changed setting takes effect at the next
// GetClassDevs without reopening anything.
std::vector<ChainMember> ProviderChain::Selected() {
  const char* value = std::getenv("TALCORE_TRANSPORT");
  bool unknown = false;
  std::vector<ChainMember> selected = SelectMembers(members_, value, &unknown);
  std::lock_guard lock(mutex_);
  // unknown is set only for a non-empty value, so the comparison after it never meets a null
  // pointer.
  if (unknown && warnedValue_ != value) {
    // Said once per value: a mistyped setting would otherwise go unnoticed, as every
    // transport is still searched.
    warnedValue_ = value;
    std::fprintf(stderr, "talcore: TALCORE_TRANSPORT=%s is not a transport; searching all\n",
                 value);
  }
  return selected;
}

bool ProviderChain::Lookup(const std::map<intptr_t, Route>& table, intptr_t handle,
                           Route* route) {
  // The route is copied out under the lock and the lock is gone before the member is called.
  // Holding it during the call would make control transfers and CancelReads wait behind a blocked
  // read.
  std::lock_guard lock(mutex_);
  const auto it = table.find(handle);
  if (it == table.end()) return Fail(kErrorInvalidHandle);
  *route = it->second;
  return true;
}

intptr_t ProviderChain::Add(std::map<intptr_t, Route>& table, Route route) {
  std::lock_guard lock(mutex_);
  // Device and USB handles draw from one counter, so a handle of one kind is not found in the
  // other kind's table.
  const intptr_t id = nextId_++;
  table[id] = route;
  return id;
}

DeviceInfoSet ProviderChain::GetClassDevs(const Guid& interfaceId) {
  std::vector<std::string> paths;
  for (const ChainMember& member : Selected()) {
    Provider& p = *member.provider;
    const DeviceInfoSet inner = p.GetClassDevs(interfaceId);
    if (inner == kInvalidDeviceInfoSet) continue;  // a stack that is missing hides no other
    std::string path;
    // An entry whose path cannot be had is skipped, so the chain's indexes stay without gaps and
    // may differ from the member's. The prefix, as in "usb:" before the member's own path, is what
    // CreateFile later routes by.
    for (uint32_t i = 0; p.EnumDeviceInterface(inner, i); ++i) {
      if (p.GetDeviceInterfacePath(inner, i, &path)) paths.push_back(member.name + (":" + path));
    }
    // The paths are already copied, so the member's set need not outlive the search.
    p.DestroyDeviceInfoList(inner);
  }
  // A search that finds nothing still returns a valid set; its index 0 then fails with
  // kErrorNoMoreItems.
  return sets_.Add(std::move(paths));
}

bool ProviderChain::EnumDeviceInterface(DeviceInfoSet set, uint32_t index) {
  // Path returns 0 for success, so any other value is the error to keep.
  if (const uint32_t error = sets_.Path(set, index, nullptr)) return Fail(error);
  return true;
}

bool ProviderChain::GetDeviceInterfacePath(DeviceInfoSet set, uint32_t index, std::string* path) {
  if (const uint32_t error = sets_.Path(set, index, path)) return Fail(error);
  return true;
}

void ProviderChain::DestroyDeviceInfoList(DeviceInfoSet set) { sets_.Remove(set); }

Handle ProviderChain::CreateFile(const std::string& path, bool overlapped) {
  // Only the first colon splits, so a member's own path may hold more of them: "usb:1:2" opens
  // "1:2" at the member named "usb".
  const size_t colon = path.find(':');
  // All members are tried here, not just the selected ones, so a path found earlier still opens
  // after TALCORE_TRANSPORT changes.
  for (const ChainMember& member : members_) {
    if (colon == std::string::npos || path.compare(0, colon, member.name) != 0) continue;
    const Handle inner = member.provider->CreateFile(path.substr(colon + 1), overlapped);
    if (inner == kInvalidHandle) {
      // Called only to keep the member's error; the result is always false.
      Pass(*member.provider, false);
      return kInvalidHandle;
    }
    return Add(devices_, {member.provider, inner});
  }
  // Reached when the path has no prefix or one that no member bears.
  Fail(kErrorFileNotFound);
  return kInvalidHandle;
}

bool ProviderChain::CloseHandle(Handle handle) {
  Route route;
  {
    std::lock_guard lock(mutex_);
    const auto it = devices_.find(handle);
    if (it == devices_.end()) return Fail(kErrorInvalidHandle);
    route = it->second;
    // The entry goes before the member closes its handle, so a second close, or a late call with
    // this number, fails with kErrorInvalidHandle and cannot reach a handle the member may have
    // given out anew. The number is gone even if the member's close then fails.
    devices_.erase(it);
  }
  return Pass(*route.provider, route.provider->CloseHandle(route.inner));
}

bool ProviderChain::WinUsbInitialize(Handle device, WinUsbHandle* usb) {
  Route route;
  if (!Lookup(devices_, device, &route)) return false;
  WinUsbHandle inner = 0;
  // The chain's number is handed out only after the member succeeded; on failure *usb stays
  // untouched.
  if (!Pass(*route.provider, route.provider->WinUsbInitialize(route.inner, &inner))) return false;
  *usb = Add(usbHandles_, {route.provider, inner});
  return true;
}

bool ProviderChain::WinUsbFree(WinUsbHandle usb) {
  Route route;
  {
    std::lock_guard lock(mutex_);
    const auto it = usbHandles_.find(usb);
    if (it == usbHandles_.end()) return Fail(kErrorInvalidHandle);
    route = it->second;
    // Removed first, as in CloseHandle. The device's own entry is separate and stays until
    // CloseHandle.
    usbHandles_.erase(it);
  }
  return Pass(*route.provider, route.provider->WinUsbFree(route.inner));
}

bool ProviderChain::WinUsbQueryInterfaceSettings(WinUsbHandle usb, uint8_t alternateIndex,
                                                 InterfaceDescriptor* descriptor) {
  Route r;
  // An unknown handle stops at the && with the error already set by Lookup, so r is never used
  // unfilled. The forwarding calls below rely on the same order.
  return Lookup(usbHandles_, usb, &r) &&
         Pass(*r.provider, r.provider->WinUsbQueryInterfaceSettings(r.inner, alternateIndex,
                                                                    descriptor));
}

bool ProviderChain::WinUsbSetCurrentAlternateSetting(WinUsbHandle usb, uint8_t setting) {
  Route r;
  return Lookup(usbHandles_, usb, &r) &&
         Pass(*r.provider, r.provider->WinUsbSetCurrentAlternateSetting(r.inner, setting));
}

bool ProviderChain::WinUsbControlTransfer(WinUsbHandle usb, const SetupPacket& setup,
                                          uint8_t* buffer, uint32_t bufferLength,
                                          uint32_t* transferred) {
  Route r;
  return Lookup(usbHandles_, usb, &r) &&
         Pass(*r.provider, r.provider->WinUsbControlTransfer(r.inner, setup, buffer, bufferLength,
                                                             transferred));
}

bool ProviderChain::WinUsbGetDescriptor(WinUsbHandle usb, uint8_t type, uint8_t index,
                                        uint16_t languageId, uint8_t* buffer,
                                        uint32_t bufferLength, uint32_t* transferred) {
  Route r;
  return Lookup(usbHandles_, usb, &r) &&
         Pass(*r.provider, r.provider->WinUsbGetDescriptor(r.inner, type, index, languageId,
                                                           buffer, bufferLength, transferred));
}

bool ProviderChain::WinUsbReadPipe(WinUsbHandle usb, uint8_t pipe, uint8_t* buffer,
                                   uint32_t bufferLength, uint32_t timeoutMs,
                                   uint32_t* transferred) {
  Route r;
  // May block for the whole timeout, or without limit at 0, with no chain lock held.
  return Lookup(usbHandles_, usb, &r) &&
         Pass(*r.provider, r.provider->WinUsbReadPipe(r.inner, pipe, buffer, bufferLength,
                                                      timeoutMs, transferred));
}

bool ProviderChain::DeviceIoControl(Handle device, uint32_t code, const void* input,
                                    uint32_t inputLength, void* output, uint32_t outputLength,
                                    uint32_t* returned) {
  Route r;
  return Lookup(devices_, device, &r) &&
         Pass(*r.provider, r.provider->DeviceIoControl(r.inner, code, input, inputLength, output,
                                                       outputLength, returned));
}

bool ProviderChain::ReadFile(Handle device, void* buffer, uint32_t length, uint32_t timeoutMs,
                             uint32_t* read) {
  Route r;
  return Lookup(devices_, device, &r) &&
         Pass(*r.provider, r.provider->ReadFile(r.inner, buffer, length, timeoutMs, read));
}

void ProviderChain::CancelReads(Handle device) {
  Route r;
  // With nothing to return, an unknown handle shows only in GetLastError.
  if (Lookup(devices_, device, &r)) r.provider->CancelReads(r.inner);
}

void ProviderChain::ResumeReads(Handle device) {
  Route r;
  if (Lookup(devices_, device, &r)) r.provider->ResumeReads(r.inner);
}

uint32_t ProviderChain::GetLastError() {
  // Answers from the saved value, since the last failure may be the chain's own, such as an
  // unknown handle, which no member knows of.
  return lastError;
}

}  // namespace talcore::platform
