#pragma once
// CLoginWindow: the view in which an operator logs in with an ID and a
// password (display form 155 over the operator record). A login loads the
// operator's profile into the profile record, shows the operator in the
// header, writes event 207 and posts command 299 to the owner.
//
// Passwords are compared with the stored hash (OperatorPassword.h); a row
// still holding a clear password is accepted once and its hash stored.
// Nothing of a password is logged or shown.
#include <string>

#include "common/ui/QetWnd.h"
#include "station/windows/StationWindows.h"

inline constexpr int kLoginForm = 155;
inline constexpr int kLoginWindowId = 53;
inline constexpr int kLoginHelp = 531;

class CLoginWindow : public CQetWnd {
 public:
  explicit CLoginWindow(const CStationObjects& objects);
  ~CLoginWindow() override;

  // Creates the view over `rect` less its upper fifth, as a child of
  // `owner`; message 180 when it cannot be made.
  bool Create(const platform::win::Rect& rect, platform::win::Window* owner);

  // The login check of Enter (command 221).
  void OnOK();
  const std::string& OperatorName() const { return m_strName; }

 private:
  platform::win::LResult OnCreate(platform::win::Message& m);
  platform::win::LResult OnSize(platform::win::Message& m);
  void OnRelayout();
  void BuildForm();
  bool LoadProfile(const std::string& profile, const std::string& operatorId);
  void ShowInvalid();
  void ClearEntry();
  // Replaces a clear password kept in the row by its hash.
  void StoreHash(const std::string& operatorId, const std::string& typed);

  CStationObjects m_objects;
  platform::win::Window* m_pOwner = nullptr;
  std::string m_strName;
};

// Opens the login window over `rect` (the owner's client area less its
// status bar) as the owner's view; null when it could not be made.
std::unique_ptr<CLoginWindow> OpenLoginWindow(const CStationObjects& objects, const platform::win::Rect& rect,
                                              platform::win::Window* owner);
