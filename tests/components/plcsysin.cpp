#include <gtest/gtest.h>

#include <climits>

#include "components/plcnonvS.h"
#include "components/plcsysin.h"

TEST(SystemInfo, Answers) {
  EXPECT_TRUE(PLCIsWinNT());
  EXPECT_FALSE(PLCIsWin95());
  EXPECT_EQ(PLCGetPlatformName(), "Windows NT");
  EXPECT_GE(PLCColorDepth(), 8);
  EXPECT_NE(PLCGetWindowsVersion().find('.'), std::string::npos);
  EXPECT_FALSE(PLCGetComputerName().empty());
  EXPECT_NE(PLCGetUserName(), "(Unknown)");
  EXPECT_GT(PLCGetProcessorCount(), 0);
  const std::string temp = PLCGetTempPath();
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(temp.back(), '\\');
  EXPECT_EQ(temp.find('\0'), std::string::npos);
  // The owner is read without write rights; the key exists, so the answer is no failure text.
  EXPECT_NE(PLCGetRegisteredOwner(), "(Unknown)");
  EXPECT_NE(PLCGetRegisteredOrganization(), "(Unknown)");
  EXPECT_GT(PLCMemoryKB(mfPhysTotal), 0);
  EXPECT_GE(PLCMemoryKB(mfPhysTotal), PLCMemoryKB(mfPhysFree));
}

TEST(SystemInfo, LongTempPathIsReadWhole) {
  // A long temporary folder comes back whole (the system here refuses paths beyond MAX_PATH).
  char saved[32768];
  const DWORD had = GetEnvironmentVariableA("TMP", saved, sizeof saved);
  std::string longDir = "C:\\" + std::string(120, 'a') + "\\" + std::string(120, 'b');
  SetEnvironmentVariableA("TMP", longDir.c_str());
  EXPECT_EQ(PLCGetTempPath(), longDir + "\\");
  SetEnvironmentVariableA("TMP", had ? saved : nullptr);
}

TEST(SystemInfo, KilobytesSaturate) {
  struct { uint64_t bytes; int kb; } cases[] = {
      {8ull << 20, 8192}, {1023, 0}, {uint64_t(INT_MAX) * 1024, INT_MAX},
      {uint64_t(INT_MAX) * 1024 + 1024, INT_MAX}, {~0ull, INT_MAX}};
  for (auto& c : cases) EXPECT_EQ(PLCBytesToKB(c.bytes), c.kb) << c.bytes;
}

TEST(SystemInfo, ComponentProperties) {
  TPLCSysInfo info(nullptr);
  EXPECT_EQ(info.GetFreeGdiRes(), "0 %");
  EXPECT_EQ(info.GetFreeSysRes(), "0 %");
  EXPECT_EQ(TPLCSysInfo::Percent(200), "72 %");
  EXPECT_GT(info.GetEnvironment()->GetCount(), 0);
  EXPECT_NE(info.GetEnvironment()->Get(0).find('='), std::string::npos);
  TStringList* fonts = info.GetAllFonts();
  EXPECT_GT(fonts->GetCount(), 0);
  EXPECT_TRUE(fonts->GetSorted());
  EXPECT_EQ(info.GetWinPath().back() == '\\', false);
  // The test prefix has the CUPS printer "PDF" as its default.
  TStringList* printers = info.GetAllPrinters();
  EXPECT_TRUE(printers->GetSorted());
  int index = -1;
  EXPECT_TRUE(printers->Find("PDF", index)) << printers->GetText();
  const int count = printers->GetCount();
  EXPECT_EQ(info.GetAllPrinters()->GetCount(), count);  // read afresh, not added twice
  EXPECT_GE(info.GetProcessorNumber(), 1);
}
