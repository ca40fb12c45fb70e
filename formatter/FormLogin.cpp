#include "formatter/FormLogin.h"

#include <functional>
#include <memory>
#include <string>

#include "common/core/Station.h"
#include "common/records/TblData.h"
#include "formatter/FormFrame.h"
#include "station/windows/LoginWindow.h"
#include "station/windows/StationWindows.h"

namespace win = platform::win;

namespace {

constexpr int kOperTable = 55, kProfTable = 60;
constexpr int kPostLogin = 299;

// Holds the login window over the frame's editor area; the window's 299
// after a login carries the operator it loaded to the frame.
class CLoginHost : public win::Window {
 public:
  explicit CLoginHost(std::function<void(const std::string&)> loggedIn) : m_loggedIn(std::move(loggedIn)) {
    win::MessageMap<CLoginHost>(this).command(kPostLogin, &CLoginHost::OnLoggedIn).on(win::WM_SIZE, &CLoginHost::OnSize);
  }
  ~CLoginHost() override {
    m_pLogin.reset();
    destroy();
  }
  bool Create(win::Window& parent, const win::Rect& rect) {
    if (!create("FormLogin", "", win::WS_CHILD | win::WS_VISIBLE, rect, &parent)) return false;
    m_pOper = std::make_unique<CTblData>(StationGlobals().pDatabase, "OPER");
    m_pOper->Init(kOperTable);
    m_pProfile = std::make_unique<CTblData>(StationGlobals().pDatabase, "OPPROF");
    m_pProfile->Init(kProfTable);
    CStationObjects objects;
    objects.pOper = m_pOper.get();
    objects.pProfile = m_pProfile.get();
    m_pLogin = OpenLoginWindow(objects, clientRect(), this);
    if (!m_pLogin) return false;
    // The login window leaves the top fifth of what it is given to a header;
    // the host is already below the frame's header, so the login fills it.
    m_pLogin->move(clientRect());
    return true;
  }

 private:
  win::LResult OnSize(win::Message&) {
    if (m_pLogin && m_pLogin->alive()) m_pLogin->move(clientRect());
    return 0;
  }
  win::LResult OnLoggedIn(win::Message&) {
    const std::string id = m_pOper->GetStr("ID");
    // The frame loads its own records; ours are the login window's only.
    if (StationGlobals().pProfile == m_pProfile.get()) StationGlobals().pProfile = nullptr;
    if (!id.empty()) m_loggedIn(id);
    return 0;
  }
  std::function<void(const std::string&)> m_loggedIn;
  std::unique_ptr<CTblData> m_pOper, m_pProfile;
  std::unique_ptr<win::Window> m_pLogin;
};

}  // namespace

void InstallStationLogin() {
  SetFormLoginWindowMaker([](win::Window& parent, const win::Rect& rect,
                             std::function<void(const std::string&)> loggedIn) -> std::unique_ptr<win::Window> {
    if (!StationGlobals().pDatabase) return nullptr;
    auto host = std::make_unique<CLoginHost>(std::move(loggedIn));
    if (!host->Create(parent, rect)) return nullptr;
    return host;
  });
}
