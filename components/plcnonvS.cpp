#include "components/plcnonvS.h"

#include <algorithm>

namespace {

int CALLBACK AddFamily(const LOGFONTA* lf, const TEXTMETRICA*, DWORD, LPARAM list) {
  auto* l = reinterpret_cast<TStringList*>(list);
  int index;
  if (!l->Find(lf->lfFaceName, index)) l->Add(lf->lfFaceName);
  return 1;
}

}  // namespace

TPLCSysInfo::TPLCSysInfo(TComponent* AOwner)
    : TPLCComponent(AOwner), environment_(std::make_unique<TStringList>()),
      fonts_(std::make_unique<TStringList>()) {
  PLCGetEnvironment(environment_.get());
}

std::string TPLCSysInfo::Percent(int Value) { return FmtStr("%d %%", Value & 0x7F); }

TStringList* TPLCSysInfo::GetAllFonts() {
  fonts_->Clear();
  fonts_->SetSorted(true);
  HDC dc = GetDC(nullptr);
  LOGFONTA lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  EnumFontFamiliesExA(dc, &lf, AddFamily, reinterpret_cast<LPARAM>(fonts_.get()), 0);
  ReleaseDC(nullptr, dc);
  return fonts_.get();
}
