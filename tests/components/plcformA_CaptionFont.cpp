// gui-test: the caption styler paints a shown form's caption.
// Painting the caption with the system's caption font leaves no font behind.
#include <gtest/gtest.h>

#include <windows.h>
#include <winternl.h>

#include <cstdint>

#include "components/plcformA.h"
#include "support/test_support.h"
#include "framework/FormsVisual.h"

namespace {

// The live fonts of this process, counted in the GDI handle table that Wine keeps in the
// process environment block (its entries: object pointer, owner, unique word, type, flags, user
// pointer); -1 where there is no such table to read.
int LiveFonts() {
#if defined(_WIN64)
  struct Entry {
    uint64_t Object;
    uint32_t Owner;
    uint16_t Unique;
    uint8_t Type;
    uint8_t Flags;
    uint64_t User;
  };
  static_assert(sizeof(Entry) == 24);
  constexpr uint8_t kFontType = 0x0A;
  using QueryProcess = NTSTATUS(WINAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
  auto query = reinterpret_cast<QueryProcess>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationProcess")));
  PROCESS_BASIC_INFORMATION basic{};
  if (!query || query(GetCurrentProcess(), ProcessBasicInformation, &basic, sizeof basic, nullptr) != 0)
    return -1;
  auto* peb = reinterpret_cast<const uint8_t*>(basic.PebBaseAddress);
  auto* table = *reinterpret_cast<const Entry* const*>(peb + 0xF8);  // GdiSharedHandleTable
  if (!table) return -1;
  int n = 0;
  for (int i = 0; i < 0x10000; ++i)
    if (table[i].Type == kFontType && table[i].Object) ++n;
  return n;
#else
  return -1;
#endif
}

TEST(FormStyler, CaptionPaintLeavesNoFontBehind) {
  if (LiveFonts() < 0) GTEST_SKIP() << "no GDI handle table to count fonts in";
  TForm form(nullptr);
  form.SetCaption("Styled");
  auto* styler = new TPLCFormStyler(&form);
  styler->Options = {fsUseDefaultFont, fsUseFormCaption};
  styler->Loaded();
  form.Show();
  testsupport::PumpFor(50);
  ASSERT_TRUE(styler->PaintCaption());  // what the system made once is made now
  const int before = LiveFonts();
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(styler->PaintCaption());
  EXPECT_EQ(LiveFonts(), before);
}

}  // namespace
