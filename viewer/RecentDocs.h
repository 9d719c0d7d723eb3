// The shell's list of recent documents, added to on a thread of its own.
#pragma once
#include <string>

// Queues FileName for the shell's recent documents and returns at once: the shell writes a
// shortcut and starts a helper for each file, a tenth of a second or more that the window would
// neither answer nor show what it has just painted. What is queued is added before the program
// ends.
void AddToRecentDocuments(const std::string& FileName);
