/*
 * Gives callers the installed weighing services, or a fallback object whose calls show a message
 * and report failure where they return a result. Callers can therefore use ListServices() without
 * a null test, before and after SetListServices.
 */
#include "common/lists/ListServices.h"

#include "common/core/Station.h"

namespace {

bool NotThere(const char* what) {
  StationMessage(std::string(what) + " is not available in this program.", "", msgbox::Ok | msgbox::IconExclamation);
  return false;
}

class CMissingServices : public IListServices {
 public:
  bool DeleteWtLog(int, const std::string&) override { return NotThere("The weight log"); }
  bool CalcTareAvg(const std::string&) override { return NotThere("The weight log"); }
  bool LogTare(const std::string&, const CWtValue&, const CDateTime&) override { return NotThere("The weight log"); }
  // The comma operator shows the message first and then yields Failed, as NotThere itself returns
  // a bool.
  TranResult VoidTran(double, int) override { return NotThere("Voiding"), TranResult::Failed; }
  TranResult ReprintTran(int, double) override { return NotThere("Reprinting"), TranResult::Failed; }
  bool SaveTranEdit(CTblData&, int, double, int, const std::string&) override {
    return NotThere("Editing transactions");
  }
  bool GetScaleWeight(CWtValue&, std::uint8_t&, std::uint8_t&) override { return NotThere("The scale weight"); }
  void PlaySound(const std::string&, int) override { NotThere("Sound"); }
};

CMissingServices g_missing;
IListServices* g_services = nullptr;

}  // namespace

// The pointer is not owned: an installed object must outlive its use, and setting null brings the
// fallback back.
IListServices& ListServices() { return g_services ? *g_services : g_missing; }
void SetListServices(IListServices* services) { g_services = services; }
