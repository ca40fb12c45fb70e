#pragma once
// The outside libraries of the devices: ZARAR (DDE publishing and DDE
// devices), REDev (sounds) and ZUVedEvo (camera pictures). Each call looks
// its export up by name; a missing library or export does nothing and
// returns 0.
#include <cstdint>
#include <memory>
#include <string>

#include "common/lists/MediaCapture.h"
#include "platform/module/Library.h"

// The folder the libraries are loaded from: the program's folder unless a
// test names another (empty: back to the program's folder).
void SetMediaLibraryFolder(std::string folder);

class CDdeDll {
 public:
  // Loads ZARAR.dll; a failure shows "Error loading report DLL [%s]" once.
  CDdeDll();
  bool IsLoaded() const { return m_lib.loaded(); }
  int GetInstance() const { return m_nInstance; }

  int InitDDE(int instance, std::uint32_t window, const char* server, const char* client);
  int DeInitDDE();
  int AddWtInfo(int device, const std::string& item);
  int SetVal(int device, double weight, const std::uint8_t state[7]);
  int Connect(int device, const std::string& topic);
  int GetData(int device, std::uint8_t* buffer, int capacity);
  int PokeData(int device, const std::uint8_t* bytes, int count);

 private:
  platform::module::Library m_lib;
  int m_nInstance = 0;
};

class CSndDll {
 public:
  // Loads REDev.dll (a failure shows the load message once) and calls Init.
  CSndDll();
  bool IsLoaded() const { return m_lib.loaded(); }
  bool Play(int slot, const std::string& wavFile, int count);
  int SayNum(int slot, char voice, double value);

 private:
  platform::module::Library m_lib;
};

// The program's sound library, made on first use and kept to the end.
CSndDll& SndDll();

// The camera library ZUVedEvo. Init loads it from the program's folder
// (a failure shows "Error loading report DLL [ZUVedEvo.dll]" once) and
// keeps it to DeInit; a capture without Init loads it silently at the first
// picture. SetPath tells it where the next pictures go (the media view of a
// maintenance list points it at the selected record).
class CVideoCapture : public IMediaCapture {
 public:
  int Init(platform::win::Handle mainWindow, int deviceMask, int instance);
  int SetPath(const std::string& folder, int table, const std::string& name, const std::string& caption,
              platform::win::Handle window) override;
  void Capture(const std::string& folder, int number, const std::string& key, const std::string& label, int number2,
               int camera, int kind);
  // The capture devices' names, each ended by a carriage return.
  std::u16string List();
  // Calls DeInit and frees the library.
  int DeInit();
  bool IsLoaded() const { return m_lib.loaded(); }

 private:
  void LoadOnce(bool reportFailure);
  platform::module::Library m_lib;
  bool m_bLoaded = false;
};
