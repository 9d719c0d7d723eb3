// The test data source's script and its control entry points (the source exports them besides
// DS_Entry; a test reaches them through the module the manager loaded).
#pragma once
#include <cstddef>

#include "twain/TwainDefs.h"

struct TestScript {
  TW_UINT16 openResult = TWRC_SUCCESS;  // answer to the open request
  TW_UINT16 openCondition = TWCC_BUMMER;
  TW_UINT16 enableResult = TWRC_SUCCESS;
  TW_UINT16 event = MSG_XFERREADY;  // signalled on enable (no interface) or by the Scan button
  int images = 1;                   // images pending when the transfer begins
  TW_UINT16 xferResults[8] = {};    // per transfer; 0 stands for TWRC_XFERDONE
  bool nullHandle = false;          // report transfers done without a DIB
  bool alwaysMore = false;          // report one more image pending after every transfer
  bool imageInfoFails = false;
  TW_UINT16 unsupportedCaps[8] = {};  // capabilities refused with TWCC_BADCAP
  TW_UINT16 failingSetCaps[8] = {};   // capabilities whose set fails with TWCC_BADVALUE
  // Capabilities answered in another container or item type than the source's own (cap 0: none);
  // an enumeration's current index is Value.
  struct {
    TW_UINT16 cap, conType, itemType;
    TW_UINT32 value;
  } answers[4] = {};
};

// Window class and caption of the source's own interface; its buttons are Scan (IDOK) and Close
// (IDCANCEL).
#define TEST_SOURCE_UI_CLASS "PelmorTestSourceUI"
#define TEST_SOURCE_NAME "Pelmor Test Source"

extern "C" {
// Resets the source: script, log, images, state.
typedef void (*TestSourceSetScriptProc)(const TestScript* Script);
// Adds a packed DIB (header, colour table, pixels) to the images the transfers hand out in turn.
typedef void (*TestSourceAddImageProc)(const void* Dib, size_t Size);
// Copies the log (one request a line) into Buffer; answers the bytes the whole log needs.
typedef int (*TestSourceLogProc)(char* Buffer, int Size);
}
