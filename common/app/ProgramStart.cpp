/*
 * Sets up the texts, message host and configuration a program needs before its window, chooses the
 * database engine and runs the version check. The language texts and message host are installed
 * first, ahead of the messages Begin may show. End undoes the installation.
 */
#include "common/app/ProgramStart.h"

#include "common/core/Station.h"
#include "common/station/ConfigBinding.h"
#include "common/station/ConfigDll.h"
#include "common/station/StationServices.h"
#include "common/text/LangMsgBox.h"
#include "common/text/LangStrings.h"

CProgramStart::CProgramStart() = default;

CProgramStart::~CProgramStart() { End(); }

bool CProgramStart::Begin(bool shift) {
  GetProgramFolder();
  m_pStrings = std::make_unique<CLangStrings>();
  InstallLangStrings(m_pStrings.get());
  m_pMsgHost = std::make_unique<CLangMessageHost>();
  StationGlobals().pMsgHost = m_pMsgHost.get();
  SetAppTitle(std::string(kProductName));
  ReadConfig();

  const bool stored36 = StationConfig().byDbType == 1;
  // Shift inverts the stored choice: a stored 1 gives version 3.6 without Shift and 3.5 with it,
  // and other values the reverse.
  m_nDaoVersion = (stored36 != shift) ? kDaoVersion36 : kDaoVersion35;
  if (shift)
    StationMessage(stored36 ? "Forced Access 97 only support" : "Forced Access 2000 or Access 97 support", kProductName,
                   msgbox::Ok | msgbox::IconInformation);

  // Without the about library there is nothing to check.
  platform::module::Library about = LoadSystemLibrary("HXAbout.dll");
  if (auto* check = about.function<int(int, void*)>("CheckVersions"))
    if (check(m_nDaoVersion == kDaoVersion36 ? 1 : 0, nullptr) == 0) return false;
  return true;
}

void CProgramStart::End() {
  // Each global is cleared before its object is deleted, and only if it still points at this one.
  if (StationGlobals().pMsgHost == m_pMsgHost.get()) StationGlobals().pMsgHost = nullptr;
  m_pMsgHost.reset();
  if (m_pStrings && TheLangStrings() == m_pStrings.get()) InstallLangStrings(nullptr);
  m_pStrings.reset();
}
