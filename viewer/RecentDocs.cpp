/*
 * Passes file names to the shell on one worker thread, which the first Add starts. FLock guards
 * the queue and the stop flag; the destructor sets the flag, wakes the worker and waits for it.
 */
#include "viewer/RecentDocs.h"

#include <windows.h>
#include <shlobj.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

class TRecentDocuments {
public:
  ~TRecentDocuments() {
    {
      std::lock_guard<std::mutex> lock(FLock);
      FStop = true;
    }
    FWake.notify_one();
    if (FWorker.joinable()) FWorker.join();
  }

  void Add(const std::string& FileName) {
    {
      std::lock_guard<std::mutex> lock(FLock);
      FQueue.push_back(FileName);
      if (!FWorker.joinable()) FWorker = std::thread([this] { Run(); });
    }
    FWake.notify_one();
  }

private:
  void Run() {
    std::unique_lock<std::mutex> lock(FLock);
    for (;;) {
      FWake.wait(lock, [this] { return FStop || !FQueue.empty(); });
      // The queue is emptied before the end: a file opened just before closing is still listed.
      if (FQueue.empty()) return;
      // The name is taken under the lock, then the lock is released for the slow shell call so
      // that Add need not wait for it.
      const std::string name = std::move(FQueue.front());
      FQueue.pop_front();
      lock.unlock();
      SHAddToRecentDocs(SHARD_PATHA, name.c_str());
      lock.lock();
    }
  }

  std::mutex FLock;
  std::condition_variable FWake;
  std::deque<std::string> FQueue;
  bool FStop = false;
  std::thread FWorker;
};

}  // namespace

void AddToRecentDocuments(const std::string& FileName) {
  // Created on first use and destroyed at normal program end, which is when the worker is joined.
  static TRecentDocuments recent;
  recent.Add(FileName);
}
