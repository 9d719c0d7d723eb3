// Questions about the running system: display depth, caption metrics, memory, version and
// platform, processor, registered owner, computer and user names, temporary folder, environment.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "framework/Classes.h"

bool PLCIsWin95();
bool PLCIsWin98();
bool PLCIsWinNT();

// Planes x bits per pixel of the display.
int PLCColorDepth();
// Screen saver time-out in whole minutes.
int PLCGetScreenSaverDelay();
std::string PLCGetPlatformName();
std::string PLCGetWindowsVersion();
std::string PLCGetProcessorName();
int PLCGetProcessorCount();
int PLCGetBuildNumber();
// Read without write access; "(Unknown)" when the key cannot be opened.
std::string PLCGetRegisteredOrganization();
std::string PLCGetRegisteredOwner();
std::string PLCGetComputerName();
std::string PLCGetUserName();
std::string PLCGetTempPath();
void PLCGetEnvironment(TStrings* list);
// Percent of free system (0), GDI (1) or USER (2) resources: a query of the 16-bit system,
// which has none on the Windows NT family, so 0.
int PLCGetFreeResources(int kind);

enum TPLCMemoryFigure { mfPhysTotal, mfPhysFree, mfPageTotal, mfPageFree, mfVirtTotal, mfVirtFree };
// Memory in kilobytes, saturated to the largest Integer.
int PLCMemoryKB(TPLCMemoryFigure figure);
// Bytes to kilobytes, saturated to the largest Integer.
int PLCBytesToKB(uint64_t bytes);
int PLCMemoryLoad();

// Caption flags of PLCGetCaptionRects.
constexpr int PLCCaptionFitText = 1, PLCCaptionIconLeft = 2, PLCCaptionSmall = 4,
              PLCCaptionHasIcon = 8, PLCCaptionIconic = 0x10, PLCCaptionOldFrame = 0x20;
// The caption bar of a window and the part of it that holds the text, in window coordinates.
void PLCGetCaptionRects(HWND window, RECT& captionRect, RECT& textRect, int& flags);
// Whether the system draws gradient captions itself.
bool PLCSystemGradientCaptions();
