#pragma once
// CTktConfigDlg, dialog 515 "Ticket Configuration": the ticket's size in
// characters, the printer mode, the paper size (in hundredths of an inch or
// tenths of a millimetre) and the normal and barcode fonts of a layout.
#include "platform/win/Dialog.h"

class CTktPage;

class CTktConfigDlg : public platform::win::Dialog {
 public:
  enum Id {
    IdWidth = 531, IdLength = 532, IdMode0 = 544, IdMode1 = 545, IdMode2 = 546, IdPaperWidth = 548,
    IdPaperLength = 547, IdInch = 549, IdMillimetre = 550, IdFace = 555, IdSize = 556, IdBarFace = 552,
    IdBarSize = 553, IdFaceButton = 557, IdBarButton = 558
  };
  explicit CTktConfigDlg(CTktPage* pPage);
  ~CTktConfigDlg() override;
  int Run(platform::win::Window* owner);
  int Unit() const { return m_nUnit; }

 protected:
  void buildControls() override;
  bool onInitDialog() override;
  void onOK() override;

 private:
  void OnMode();
  void OnUnit();
  void OnFont(bool barcode);
  void OnFaceButton() { OnFont(false); }
  void OnBarButton() { OnFont(true); }
  // A size typed in points as tenths; false when it is not 1.0-25.5.
  bool TakeSize(int id, int& tenths);

  CTktPage* m_pPage;
  int m_nUnit = 1;  // 1 hundredths of an inch, 0 tenths of a millimetre
};
