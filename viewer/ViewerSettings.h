// What the viewer's windows share: its registry key and values, the recent-file list and the
// temporary bitmap files of the document windows.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

// The viewer's key under HKEY_LOCAL_MACHINE, with its trailing backslash. Fixed before the main
// window is made and never derived from a window caption (tests point it at a scratch key).
extern std::string ViewerRegistryKey;
// Name of the semaphore that marks a running viewer ("Pelmora"; tests take another).
extern std::string ViewerSemaphoreName;

// Values of the viewer's key (the key is opened with create; a missing string reads as empty).
std::string ReadViewerString(const std::string& Name);
void WriteViewerString(const std::string& Name, const std::string& Value);
// A missing or unreadable integer gives Default.
int ReadViewerInteger(const std::string& Name, int Default);
void WriteViewerInteger(const std::string& Name, int Value);
// Whether the value exists and holds an integer.
bool ViewerIntegerExists(const std::string& Name);

// The recent files last1..last5, newest first; empty strings are empty slots.
constexpr int MRUCount = 5;
std::vector<std::string> ReadMRU();
void WriteMRU(const std::vector<std::string>& List);
// Name moves (or goes) to the front, the others keep their order, the list keeps five entries.
// The comparison is exact.
std::vector<std::string> MergeMRU(std::vector<std::string> List, const std::string& Name);

// Reserves the first free "pelmortmp<N>.bmp" (N = 1..256) in Folder by creating it empty, so two
// windows (or two viewers) never share one; empty when all 256 are taken.
std::string ReserveTempBitmapFile(const std::string& Folder);

// Whether the reader list has a reader for the file's real extension.
bool HasReaderForFile(const std::string& FileName);
// Whether the writer list has a writer for it (PCX and RLE files have none).
bool HasWriterForFile(const std::string& FileName);

// The folder of the viewer's own files (the wallpaper bitmap), with a trailing backslash;
// created on first use.
std::string ViewerDataFolder();
