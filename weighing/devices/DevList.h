#pragma once
// CDevList: the main window's list of local devices and what the devices
// need of their owner: building them from the DEV rows of the workstation
// and their DEVPROF profiles, linking parents and children, finding a device
// by id, polling one device (the 100 ms timer's work for it), and posting
// command 300 and WM_USER+376 to the owner window. The station program's
// main window holds one and drives it from its timers.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/Message.h"
#include "weighing/devices/DevCommPort.h"
#include "weighing/devices/MediaDlls.h"

namespace platform::dao {
class Database;
}

// What one poll of a device read (CDevCommPort::ReadDev's values).
struct CDevReading {
  std::uint8_t kind = 0;  // 1: primary data (a weight, a badge)
  std::uint8_t status = 0, unit = 0, mode = 0, state = 0;
  std::string text;
};

class CDevList : public IDevOwner {
 public:
  static constexpr int kMaxDevices = 12;

  explicit CDevList(platform::win::Handle owner = {}) : m_hOwner(owner) {}
  ~CDevList() override;
  CDevList(const CDevList&) = delete;
  CDevList& operator=(const CDevList&) = delete;

  void SetOwnerWindow(platform::win::Handle owner) { m_hOwner = owner; }
  void SetCamera(CVideoCapture* camera) { m_pCamera = camera; }
  void SetDataFolder(std::string folder) { m_strDataFolder = std::move(folder); }
  // Status texts of the devices' channels (the status bar of the shell).
  std::function<void(CDevCommPort&, const std::string&)> onStatus;
  // The badge transaction of a scale number (none: badges are not routed).
  std::function<IBadgeTran*(std::uint8_t scale)> badgeTranFor;
  // The header display index of the selected scale (none: display 0, the
  // header's selection when it is made).
  std::function<int()> selectedHdrIndex;

  // Builds a device from its rows and the set-up the main window gives every
  // device (profile fields, INIT/DEINIT, the marker and role commands).
  // False (message 620) when the list is full.
  bool AddDevice(const CTblData& dev, const CTblData& prof);
  // Builds every local device of the workstation's DEV rows; then links
  // children and, when a device publishes or talks DDE, loads ZARAR.
  int Setup(platform::dao::Database& db, std::uint8_t workstation);
  void LinkChildren();
  void SetupDde(std::uint8_t workstation);

  int Count() const { return static_cast<int>(m_devices.size()); }
  CDevCommPort* At(int index) const;

  // One poll of the device at `index`; what the main window does with its
  // result (DDE publishing, badge routing) is done here too. Returns the kind;
  // `reading` (when given) gets what was read.
  std::uint8_t ReadScale(int index, CDevReading* reading = nullptr);
  // Every device in list order.
  void PollAll();

  // IDevOwner
  CDevCommPort* FindDeviceById(int id) override;
  void PostOwnerCommand(unsigned command) override;
  void PostDelaySend(int deviceId) override;
  CDdeDll* GetDdeDll() override { return m_pDde && m_pDde->IsLoaded() ? m_pDde.get() : nullptr; }
  CVideoCapture* GetCamera() override { return m_pCamera; }
  std::string GetDataFolder() override { return m_strDataFolder; }
  void ShowDeviceStatus(CDevCommPort& device, const std::string& text) override;
  bool IsSelectedScale(const CDevCommPort& scale) override;

 private:
  platform::win::Handle m_hOwner;
  std::vector<std::unique_ptr<CDevCommPort>> m_devices;
  std::unique_ptr<CDdeDll> m_pDde;
  bool m_bClosing = false;
  CVideoCapture* m_pCamera = nullptr;
  std::string m_strDataFolder;
};
