#pragma once
// The bindings of the properties library HXConfig and the help library
// HXHelp. Both are loaded by name from the program's folder, and every call
// looks its export up by name; a missing library or export makes the call
// do nothing and return 0.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/module/Library.h"
#include "common/config/ConfigRecord.h"

// Loads a system library ("HXConfig.dll") from the program's folder, or from
// the folder SetSystemLibraryFolder gave.
platform::module::Library LoadSystemLibrary(std::string_view name);
// The folder system libraries are loaded from instead of the program's (for
// tests, whose programs lie apart from the libraries); empty: the program's.
void SetSystemLibraryFolder(std::string folder);

// The properties library wrapper, made per operation: loads "HXConfig.dll"
// (the 8-bit record; the wide programs "HXConfigu.dll" and its UTF-16
// record) in the constructor, with the message "Error loading properties
// DLL [HXConfig.dll]" when it is missing, and frees it in the destructor.
// The library's own messages are shown through the station's message host.
template <class Ch>
class BasicConfigDll {
 public:
  using Record = BasicConfigRecord<Ch>;
  BasicConfigDll();
  ~BasicConfigDll();
  BasicConfigDll(const BasicConfigDll&) = delete;
  BasicConfigDll& operator=(const BasicConfigDll&) = delete;

  bool IsLoaded() const { return m_lib.loaded(); }

  // The properties dialog on the record ("CfgDlg") over the main window: 1
  // when confirmed.
  int RunDialog(Record& record);
  // Fills the record from the record file ("Read"): 1 on success, which also
  // takes the record's window placement as the process-wide placement.
  int Read(Record& record);
  // Writes the record to the record file ("Write"): 1 when written.
  int Write(const Record& record);
  // Reads the record, puts in the main window's placement as it is now (when
  // savePlacement; without a main window the process-wide one), the text as
  // savedText and the current language, and writes it. A record that cannot be read is not written over (its file
  // may be of another version): 0.
  int SaveWindowState(std::string_view text, bool savePlacement);

 private:
  platform::module::Library m_lib;
};

using CConfigDll = BasicConfigDll<char>;
using CConfigDllW = BasicConfigDll<char16_t>;  // the configuration and update programs

// The help library's export: Help(topic id, command, help file, window);
// command 1 shows the topic with that context id.
using HelpExport = int(long topic, int command, const char* helpFile, void* window);
inline constexpr int kHelpCommandTopic = 1;

// The main window's help object: the help file path and the help library,
// loaded on the first help request.
class CHelpDll {
 public:
  explicit CHelpDll(std::string helpFile) : m_strHelpFile(std::move(helpFile)) {}
  const std::string& GetHelpFile() const { return m_strHelpFile; }
  platform::module::Library& Module() { return m_lib; }

 private:
  std::string m_strHelpFile;
  platform::module::Library m_lib;
};

// The global help object (null outside InitHelpFile ... FreeHelpFile).
CHelpDll* HelpObject();
// Creates it with the help file program folder + "HALVIK.CHM".
void InitHelpFile();
void FreeHelpFile();

// Loads "HXHelp.dll" into the help object when it is not loaded yet (with the
// message "Error loading DLL HXHelp.dll" each time that fails) and calls its
// "Help"(topic, command, helpFile or else the object's file, window). Nothing
// happens without a help object.
void CallHelp(CHelpDll* pHelp, long topic, int command, void* window, const char* helpFile = nullptr);
