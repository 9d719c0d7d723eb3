// The framework's object model: base objects, owned components with notifications, lists,
// string lists, streams and worker threads.
#pragma once
#include "framework/SysUtils.h"
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <vector>

// ---- small set type for enumerations (values 0..63), like the sets the components expose ----
template <typename E>
class TSet {
public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> items) {
    for (E e : items) bits_ |= Bit(e);
  }
  constexpr bool Contains(E e) const { return (bits_ & Bit(e)) != 0; }
  constexpr TSet& Include(E e) { bits_ |= Bit(e); return *this; }
  constexpr TSet& Exclude(E e) { bits_ &= ~Bit(e); return *this; }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr uint64_t Bits() const { return bits_; }
  static constexpr TSet FromBits(uint64_t b) { TSet s; s.bits_ = b; return s; }
  constexpr TSet operator+(TSet o) const { return FromBits(bits_ | o.bits_); }
  constexpr TSet operator-(TSet o) const { return FromBits(bits_ & ~o.bits_); }
  constexpr TSet operator*(TSet o) const { return FromBits(bits_ & o.bits_); }
  constexpr bool operator==(const TSet& o) const = default;
private:
  static constexpr uint64_t Bit(E e) { return uint64_t(1) << static_cast<unsigned>(e); }
  uint64_t bits_ = 0;
};

// ---- base objects ----

class TObject {
public:
  TObject() = default;
  virtual ~TObject();
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  // The dynamic class name ("TStringList"), taken from the type unless a class overrides it.
  virtual const char* ClassName() const;

  // The first step of destruction, run while the most derived object is still whole: windows,
  // worker threads and timers go here, so overrides still see their last messages and no
  // worker runs on a half-destroyed object. A class that holds such things overrides it and
  // calls the inherited one. Do not call it directly; StartDestruction runs it once.
  virtual void BeforeDestruction() {}
  // Runs BeforeDestruction once. delete does it before any destructor runs, and a component
  // being destroyed does it for the components it owns. An object on the stack skips it: its
  // base destructors still free what is left, but by then the derived part is gone.
  void StartDestruction() noexcept;
  bool GetDestructionStarted() const { return destructionStarted_; }
  // delete: StartDestruction, then the destructors, then the memory.
  void operator delete(TObject* Object, std::destroying_delete_t);

private:
  bool destructionStarted_ = false;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TThreadMethod = std::function<void()>;

class TFiler;  // stored-description streaming; comes with the form resources

// An object that can copy its state from another through Assign.
class TPersistent : public TObject {
public:
  // Copies Source into this object. The base asks Source to AssignTo this object and raises
  // EConvertError "Cannot assign a X to a Y" when neither side knows the other.
  virtual void Assign(TPersistent* Source);
protected:
  virtual void AssignTo(TPersistent* Dest);
  // Extra data that a stored description carries beside the published properties.
  virtual void DefineProperties(TFiler* Filer) {}
  [[noreturn]] void AssignError(TPersistent* Source);
};

enum TOperation { opInsert, opRemove };

enum TComponentStateItem {
  csLoading, csReading, csWriting, csDestroying, csDesigning, csAncestor, csUpdating,
  csFixups, csFreeNotification, csInline, csDesignInstance
};
using TComponentState = TSet<TComponentStateItem>;

// A component owns the components created with it as owner and deletes them with itself.
// Owner and free-notification partners learn of insertion and removal through Notification.
// Published-property metadata can be added later per class (a table keyed by ClassName);
// nothing here depends on it.
class TComponent : public TPersistent {
public:
  explicit TComponent(TComponent* AOwner);
  // Sets csDestroying, tells every free-notification partner (opRemove), deletes the owned
  // components (last first), and finally leaves the owner (which notifies opRemove).
  ~TComponent() override;

  TComponent* GetOwner() const { return owner_; }
  const std::string& GetName() const { return name_; }
  // Raises EComponentError for an invalid identifier or a name already used under the owner.
  virtual void SetName(const std::string& NewName);
  intptr_t GetTag() const { return tag_; }
  void SetTag(intptr_t v) { tag_ = v; }

  int GetComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* GetComponent(int Index) const;  // EListError when out of range
  int GetComponentIndex() const;              // position in the owner's list, -1 without owner
  // Case-insensitive search among the owned components; nullptr when none.
  TComponent* FindComponent(const std::string& AName) const;

  void InsertComponent(TComponent* AComponent);  // takes ownership; notifies opInsert
  void RemoveComponent(TComponent* AComponent);  // gives it up; notifies opRemove
  // Deletes all owned components now (a descendant may want them gone before its own members).
  void DestroyComponents();
  // Marks this component and its owned ones as being destroyed (no more forwarding).
  void Destroying();
  // Marks it destroyed and runs the first step of destruction of the owned components (last
  // first) while this one is still whole: a worker of theirs may still call into it.
  void BeforeDestruction() override;

  // AComponent and this one tell each other when they are destroyed.
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);

  TComponentState GetComponentState() const { return state_; }
  // Loading of a stored description: SetLoading before the properties, Loaded afterwards.
  void SetLoading();
  void SetDesigning(bool Value, bool SetChildren = true);
  void Updating() { state_.Include(csUpdating); }
  void Updated() { state_.Exclude(csUpdating); }
  // Called once the properties of a stored description are set; clears csLoading.
  virtual void Loaded();

protected:
  // Told of components inserted into or removed from the owner, and of free-notification
  // partners going away. The base forwards the owner's notices to the owned components.
  virtual void Notification(TComponent* AComponent, TOperation Operation);
  virtual void ValidateRename(TComponent* AComponent, const std::string& CurName,
                              const std::string& NewName);
  virtual void ValidateInsert(TComponent* AComponent) {}
  virtual void ValidateContainer(TComponent* AComponent);
  void SetComponentStateItem(TComponentStateItem Item, bool On);

private:
  void Insert(TComponent* AComponent);
  void Remove(TComponent* AComponent);

  TComponent* owner_ = nullptr;
  std::string name_;
  intptr_t tag_ = 0;
  std::vector<TComponent*> components_;
  std::vector<TComponent*> freeNotifies_;
  TComponentState state_;
};

// ---- lists ----

// The framework's list of untyped pointers. Index faults raise EListError.
class TList : public TObject {
public:
  using TListSortCompare = std::function<int(void* Item1, void* Item2)>;
  ~TList() override;
  int Add(void* Item);
  void Insert(int Index, void* Item);
  void Delete(int Index);
  int Remove(void* Item);          // index the item had, -1 when absent
  void* Extract(void* Item);       // removes without freeing anything; nullptr when absent
  int IndexOf(void* Item) const;
  void Clear();
  void Exchange(int Index1, int Index2);
  void Move(int CurIndex, int NewIndex);
  void Pack();                     // drops the nullptr items
  void Sort(const TListSortCompare& Compare);
  void* First() const;
  void* Last() const;
  int GetCount() const { return static_cast<int>(items_.size()); }
  void SetCount(int NewCount);
  int GetCapacity() const { return static_cast<int>(items_.capacity()); }
  void SetCapacity(int NewCapacity);
  void* Get(int Index) const;
  void Put(int Index, void* Item);
  void* operator[](int Index) const { return Get(Index); }
  std::vector<void*>& List() { return items_; }
  const std::vector<void*>& List() const { return items_; }
protected:
  [[noreturn]] static void IndexError(int Index);
private:
  std::vector<void*> items_;
};

// Text of the list index fault, "List index out of bounds (%d)".
std::string ListIndexErrorText(int Index);

enum TDuplicates { dupIgnore, dupAccept, dupError };

// A TList behind a lock, for lists that several threads share.
class TThreadList : public TObject {
public:
  TThreadList();
  ~TThreadList() override;
  void Add(void* Item);            // obeys Duplicates (dupIgnore by default)
  void Remove(void* Item);
  void Clear();
  TList* LockList();
  void UnlockList();
  TDuplicates GetDuplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates d) { duplicates_ = d; }
private:
  CRITICAL_SECTION lock_;
  TList list_;
  TDuplicates duplicates_ = dupIgnore;
};

class TStream;

// Abstract list of strings with an object per string.
class TStrings : public TPersistent {
public:
  virtual std::string Get(int Index) const = 0;
  virtual void Put(int Index, const std::string& S);
  virtual TObject* GetObject(int Index) const { return nullptr; }
  virtual void PutObject(int Index, TObject* AObject) {}
  virtual int GetCount() const = 0;
  virtual void Insert(int Index, const std::string& S) = 0;
  virtual void Delete(int Index) = 0;
  virtual void Clear() = 0;
  virtual int Add(const std::string& S);
  virtual int AddObject(const std::string& S, TObject* AObject);
  virtual int IndexOf(const std::string& S) const;  // case-insensitive here
  virtual void Exchange(int Index1, int Index2);

  void Append(const std::string& S) { Add(S); }
  void AddStrings(const TStrings* Strings);
  void InsertObject(int Index, const std::string& S, TObject* AObject);
  void Move(int CurIndex, int NewIndex);
  int IndexOfName(const std::string& Name) const;
  int IndexOfObject(TObject* AObject) const;
  bool Equals(const TStrings* Strings) const;
  void Assign(TPersistent* Source) override;

  std::string GetStrings(int Index) const { return Get(Index); }
  void SetStrings(int Index, const std::string& S) { Put(Index, S); }
  TObject* GetObjects(int Index) const { return GetObject(Index); }
  void SetObjects(int Index, TObject* AObject) { PutObject(Index, AObject); }
  std::string operator[](int Index) const { return Get(Index); }

  // Every line followed by CR LF. Setting splits at CR LF, CR or LF.
  virtual std::string GetText() const;
  virtual void SetText(const std::string& Text);
  // Items separated by commas; items with blanks, commas or quotes are double-quoted.
  std::string GetCommaText() const;
  void SetCommaText(const std::string& Text);
  // "Name=Value" lines.
  std::string GetNames(int Index) const;
  std::string GetValues(const std::string& Name) const;
  void SetValues(const std::string& Name, const std::string& Value);  // empty Value deletes

  void BeginUpdate();
  void EndUpdate();
  int GetUpdateCount() const { return updateCount_; }

  void LoadFromFile(const std::string& FileName);
  void SaveToFile(const std::string& FileName) const;
  void LoadFromStream(TStream* Stream);
  void SaveToStream(TStream* Stream) const;

protected:
  virtual void SetUpdateState(bool Updating) {}
  [[noreturn]] static void Error(const std::string& Msg, int Data);
  virtual int CompareStrings(const std::string& S1, const std::string& S2) const;
private:
  int updateCount_ = 0;
};

using TStringListSortCompare = std::function<int(class TStringList* List, int Index1, int Index2)>;

// The string list: optionally sorted, with duplicate handling and change events.
class TStringList : public TStrings {
public:
  TStringList() = default;
  ~TStringList() override;

  std::string Get(int Index) const override;
  void Put(int Index, const std::string& S) override;
  TObject* GetObject(int Index) const override;
  void PutObject(int Index, TObject* AObject) override;
  int GetCount() const override { return static_cast<int>(items_.size()); }
  void Insert(int Index, const std::string& S) override;  // EStringListError when sorted
  void Delete(int Index) override;
  void Clear() override;
  int Add(const std::string& S) override;
  int AddObject(const std::string& S, TObject* AObject) override;
  int IndexOf(const std::string& S) const override;
  void Exchange(int Index1, int Index2) override;

  // Binary search of a sorted list: true when found; Index is the match or the insert place.
  virtual bool Find(const std::string& S, int& Index) const;
  virtual void Sort();
  virtual void CustomSort(const TStringListSortCompare& Compare);

  bool GetSorted() const { return sorted_; }
  void SetSorted(bool Value);
  TDuplicates GetDuplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates Value) { duplicates_ = Value; }
  bool GetCaseSensitive() const { return caseSensitive_; }
  void SetCaseSensitive(bool Value);

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

protected:
  virtual void Changed();
  virtual void Changing();
  void SetUpdateState(bool Updating) override;
  int CompareStrings(const std::string& S1, const std::string& S2) const override;
  void InsertItem(int Index, const std::string& S, TObject* AObject);

private:
  struct Item {
    std::string S;
    TObject* Object;
  };
  void CheckIndex(int Index) const;
  std::vector<Item> items_;
  bool sorted_ = false;
  bool caseSensitive_ = false;
  TDuplicates duplicates_ = dupIgnore;
};

// ---- streams ----

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

// Byte stream. Read/Write move up to count bytes and return how many moved; ReadBuffer and
// WriteBuffer move exactly count bytes or raise. Seek returns the new position, -1 on failure.
class TStream : public TObject {
public:
  virtual int32_t Read(void* Buffer, int32_t Count) = 0;
  virtual int32_t Write(const void* Buffer, int32_t Count) = 0;
  virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;

  void ReadBuffer(void* Buffer, int32_t Count);          // EReadError on a short read
  void WriteBuffer(const void* Buffer, int32_t Count);   // EWriteError on a short write
  int64_t GetPosition();
  void SetPosition(int64_t Pos);                         // EStreamError when the seek fails
  virtual int64_t GetSize();
  virtual void SetSize(int64_t NewSize);
  // Copies Count bytes from Source's position (Count 0: all of Source from its start).
  int64_t CopyFrom(TStream* Source, int64_t Count);
};

// Stream over a Windows file handle that someone else owns.
class THandleStream : public TStream {
public:
  explicit THandleStream(HANDLE AHandle) : handle_(AHandle) {}
  int32_t Read(void* Buffer, int32_t Count) override;
  int32_t Write(const void* Buffer, int32_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  void SetSize(int64_t NewSize) override;  // EStreamError when the file cannot be resized
  HANDLE GetHandle() const { return handle_; }
protected:
  HANDLE handle_;
};

// Open and share modes of TFileStream; fmCreate combines with a share mode.
constexpr uint16_t fmCreate = 0xFF00;
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmShareCompat = 0x0000;
constexpr uint16_t fmShareExclusive = 0x0010;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareDenyRead = 0x0030;
constexpr uint16_t fmShareDenyNone = 0x0040;

// A file opened by name. fmCreate makes a new empty file (EFCreateError on failure); the open
// modes need an existing file (EFOpenError). fmShareCompat is exclusive, as it always was.
class TFileStream : public THandleStream {
public:
  TFileStream(const std::string& FileName, uint16_t Mode);
  ~TFileStream() override;
  const std::string& GetFileName() const { return fileName_; }
private:
  std::string fileName_;
};

// A file opened for reading through a read-ahead buffer, for readers that take a few bytes at a
// time: a length byte costs a copy from memory instead of a system call, which under Wine costs
// microseconds. A file no larger than the buffer is read whole at the first read. The stream holds
// the bytes the file had when it was opened: a file cut meanwhile ends early, as a cut file does
// (its size shrinks to what is left), and what is added later is not read. Write answers 0.
class TBufferedFileStream : public TStream {
public:
  static constexpr int32_t DefaultBufferSize = 256 * 1024;

  // EFOpenError when the file cannot be opened for reading with the share mode given.
  explicit TBufferedFileStream(const std::string& FileName, uint16_t ShareMode = fmShareDenyWrite,
                               int32_t BufferSize = DefaultBufferSize);
  int32_t Read(void* Buffer, int32_t Count) override;
  int32_t Write(const void* Buffer, int32_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t GetSize() override { return size_; }
  const std::string& GetFileName() const { return file_.GetFileName(); }

private:
  bool Fill();
  int32_t ReadAt(int64_t At, void* Buffer, int32_t Count);
  int64_t FileSize();

  TFileStream file_;
  std::unique_ptr<uint8_t[]> buffer_;
  int32_t capacity_;
  int32_t filled_ = 0;    // bytes of buffer_ that hold the file
  int64_t bufferAt_ = 0;  // file position of buffer_[0]
  int64_t position_ = 0;
  int64_t fileAt_ = 0;    // where the handle stands
  int64_t size_ = 0;
};

// Stream over one block of memory.
class TCustomMemoryStream : public TStream {
public:
  int32_t Read(void* Buffer, int32_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t GetSize() override { return size_; }
  void* Memory() const { return memory_; }
  void SaveToStream(TStream* Stream);
  void SaveToFile(const std::string& FileName);
protected:
  void SetPointer(void* Ptr, int64_t Size);
  void* memory_ = nullptr;
  int64_t size_ = 0;
  int64_t position_ = 0;
};

// Memory stream that owns and grows its block.
class TMemoryStream : public TCustomMemoryStream {
public:
  ~TMemoryStream() override;
  int32_t Write(const void* Buffer, int32_t Count) override;
  void SetSize(int64_t NewSize) override;  // EOutOfMemory when the block cannot grow
  void Clear();
  void LoadFromStream(TStream* Stream);
  void LoadFromFile(const std::string& FileName);
  int64_t GetCapacity() const { return capacity_; }
  void SetCapacity(int64_t NewCapacity);
private:
  int64_t capacity_ = 0;
};

// Reads memory that belongs to someone else (a locked clipboard block, a resource) without
// copying it. Writing and resizing fail.
class TReadOnlyMemoryStream : public TCustomMemoryStream {
public:
  TReadOnlyMemoryStream(const void* Ptr, int64_t Size);
  int32_t Write(const void* Buffer, int32_t Count) override;  // always 0
  void SetSize(int64_t NewSize) override;                     // EStreamError
};

// ---- threads ----

enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

// A worker thread running Execute.
//
// C++ constructs the derived part after this base, so a thread created running could run
// Execute on a half-built object. Therefore: with CreateSuspended = false the thread starts when
// AfterConstruction() is called, which the most-derived constructor does as its last statement
// (or the creator right after `new`); with CreateSuspended = true it starts at Resume/Start.
// A running thread is stopped (Terminate, WaitFor) by BeforeDestruction, so delete never lets
// Execute run on a half-destroyed object. A worker that sleeps on a wait of its own overrides
// TerminatedSet to end that wait. A thread on the stack gets no BeforeDestruction: the base
// destructor stops it after its derived part is gone, so a derived destructor stops it first.
class TThread : public TObject {
public:
  explicit TThread(bool CreateSuspended);
  ~TThread() override;
  void BeforeDestruction() override;

  void AfterConstruction();  // starts a thread created with CreateSuspended = false
  void Resume();             // starts (or resumes) the thread
  void Start() { Resume(); }
  // Asks Execute to end: sets Terminated, then calls TerminatedSet.
  void Terminate();
  bool GetTerminated() const { return terminated_; }
  // Waits until Execute has returned and gives ReturnValue. On the user interface thread it
  // keeps serving Synchronize calls meanwhile. EThread when the thread was never started.
  int WaitFor();

  bool GetFreeOnTerminate() const { return freeOnTerminate_; }
  void SetFreeOnTerminate(bool v) { freeOnTerminate_ = v; }
  TThreadPriority GetPriority() const;
  void SetPriority(TThreadPriority Value);
  bool GetSuspended() const { return !started_; }
  bool GetFinished() const { return finished_; }
  HANDLE GetHandle() const { return handle_; }
  DWORD GetThreadID() const { return threadId_; }
  int GetReturnValue() const { return returnValue_; }
  // An exception that escaped Execute, or null.
  std::exception_ptr GetFatalException() const { return fatalException_; }

  // Runs Method on the user interface thread and waits for it; an exception it raises comes
  // back to the caller. Called on the user interface thread it runs Method at once.
  void Synchronize(const TThreadMethod& Method);
  static void Synchronize(TThread* Thread, const TThreadMethod& Method);

  // Fired on the user interface thread after Execute returns.
  TNotifyEvent OnTerminate;

protected:
  virtual void Execute() = 0;
  virtual void DoTerminate();
  // Wakes a worker waiting for something other than Terminated (its own event, say), so a stop
  // never waits for that. Runs on the thread that called Terminate; keep it short and safe to
  // repeat.
  virtual void TerminatedSet() {}
  void SetReturnValue(int v) { returnValue_ = v; }
  bool Terminated() const { return terminated_; }

private:
  static unsigned __stdcall ThreadProc(void* self);
  void StopAndWait();  // once, from another thread: BeforeDestruction or the destructor
  HANDLE handle_ = nullptr;
  DWORD threadId_ = 0;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> abandoned_{false};  // deleted before it ever started: Execute is skipped
  bool started_ = false;
  bool stopped_ = false;
  bool createSuspended_;
  bool freeOnTerminate_ = false;
  int returnValue_ = 0;
  std::exception_ptr fatalException_;
};

// The thread that runs the user interface (the one that started the program).
DWORD MainThreadID();
// Runs the Synchronize calls waiting for the user interface thread; true when any ran.
// The application's message loop calls it; a loop of one's own may too.
bool CheckSynchronize();
// Creates the hidden window that wakes the user interface thread for Synchronize calls; call
// it on that thread (TThread's constructor and the application do).
void InitSynchronize();
