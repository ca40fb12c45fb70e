#pragma once
// What every station program does before its window: the program folder,
// the language texts and the message host, the workstation's configuration
// record, the database engine choice (Shift held at start turns the stored
// one round, and says so) and the support-file check of HXAbout.
#include <memory>

class CLangStrings;
class CLangMessageHost;

// The engine versions the database may be opened for.
inline constexpr int kDaoVersion35 = 0x500;  // Access 97 only
inline constexpr int kDaoVersion36 = 0x601;  // Access 2000 or Access 97

class CProgramStart {
 public:
  CProgramStart();
  ~CProgramStart();
  CProgramStart(const CProgramStart&) = delete;
  CProgramStart& operator=(const CProgramStart&) = delete;

  // False when the support-file check refused the start (it said why).
  bool Begin(bool shift);
  // Lets go of the texts and the message host (also done on destruction).
  void End();
  int DaoVersion() const { return m_nDaoVersion; }

 private:
  std::unique_ptr<CLangStrings> m_pStrings;
  std::unique_ptr<CLangMessageHost> m_pMsgHost;
  int m_nDaoVersion = kDaoVersion35;
};
