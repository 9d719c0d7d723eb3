// TStream and its file and memory descendants.
#include "framework/Classes.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

// ---- TStream ----

void TStream::ReadBuffer(void* Buffer, int32_t Count) {
  // A zero Count succeeds without calling Read. Read is asked just once, so a short result counts
  // as failure even though the bytes it delivered are already in Buffer and the position has
  // moved.
  if (Count < 0 || (Count != 0 && Read(Buffer, Count) != Count)) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* Buffer, int32_t Count) {
  if (Count < 0 || (Count != 0 && Write(Buffer, Count) != Count))
    throw EWriteError("Stream write error");
}

int64_t TStream::GetPosition() { return Seek(0, soCurrent); }

void TStream::SetPosition(int64_t Pos) {
  if (Pos < 0 || Seek(Pos, soBeginning) != Pos) throw EStreamError("Stream seek error");
}

// Measures by seeking to the end and back, so the stream must be able to seek. A failed seek to
// the end comes back as -1.
int64_t TStream::GetSize() {
  int64_t pos = Seek(0, soCurrent);
  int64_t size = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return size;
}

void TStream::SetSize(int64_t NewSize) {
  throw EStreamError(std::string("Cannot change the size of a ") + ClassName());
}

int64_t TStream::CopyFrom(TStream* Source, int64_t Count) {
  // Zero means the whole source from its start, not "copy nothing"; a positive Count copies from
  // wherever the source stands.
  if (Count == 0) {
    Source->SetPosition(0);
    Count = Source->GetSize();
  }
  if (Count < 0) throw EReadError("Stream read error");
  const int32_t chunk = 64 * 1024;
  std::unique_ptr<char[]> buffer(new char[static_cast<size_t>(std::min<int64_t>(Count, chunk)) + 1]);
  int64_t left = Count;
  // Copies in pieces of at most 64 KB: 150000 bytes go as 65536, 65536 and 18928. ReadBuffer and
  // WriteBuffer throw on a short transfer, so a normal return means all of Count was copied.
  while (left > 0) {
    int32_t n = static_cast<int32_t>(std::min<int64_t>(left, chunk));
    Source->ReadBuffer(buffer.get(), n);
    WriteBuffer(buffer.get(), n);
    left -= n;
  }
  return Count;
}

// Where a seek of a stream that keeps its own position lands; -1 before the start and for sums
// that would overflow.
static int64_t SeekTarget(int64_t Position, int64_t Size, int64_t Offset, TSeekOrigin Origin) {
  int64_t base;
  switch (Origin) {
    case soBeginning: base = 0; break;
    case soCurrent: base = Position; break;
    case soEnd: base = Size; break;
    default: return -1;
  }
  // Both limits are tested before the result is used, the upper one by subtraction so that it
  // cannot overflow itself. With Size 100 and soEnd, Offset -30 gives 70 and -101 gives -1.
  // Targets past the end are allowed.
  if ((Offset < 0 && base + Offset < 0) || (Offset > 0 && base > INT64_MAX - Offset)) return -1;
  return base + Offset;
}

// ---- THandleStream ----

int32_t THandleStream::Read(void* Buffer, int32_t Count) {
  DWORD done = 0;
  // A failed ReadFile and the end of the file look the same here, 0 bytes; ReadBuffer turns either
  // into an exception.
  if (Count <= 0 || !ReadFile(handle_, Buffer, static_cast<DWORD>(Count), &done, nullptr)) return 0;
  return static_cast<int32_t>(done);
}

int32_t THandleStream::Write(const void* Buffer, int32_t Count) {
  DWORD done = 0;
  if (Count <= 0 || !WriteFile(handle_, Buffer, static_cast<DWORD>(Count), &done, nullptr)) return 0;
  return static_cast<int32_t>(done);
}

int64_t THandleStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  static const DWORD methods[] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
  LARGE_INTEGER dist, pos;
  dist.QuadPart = Offset;
  // Origin indexes the table, so its range must be tested before the call.
  if (Origin < soBeginning || Origin > soEnd || !SetFilePointerEx(handle_, dist, &pos, methods[Origin]))
    return -1;
  return pos.QuadPart;
}

void THandleStream::SetSize(int64_t NewSize) {
  int64_t pos = GetPosition();
  // SetEndOfFile cuts or extends at the file pointer, which is why the pointer moves to NewSize
  // first.
  if (NewSize < 0 || Seek(NewSize, soBeginning) != NewSize || !SetEndOfFile(handle_)) {
    // Fetched before the seek back, which could replace the error code.
    DWORD err = GetLastError();
    Seek(pos, soBeginning);
    throw EStreamError("Cannot set the stream size: " + SysErrorMessage(err));
  }
  // After a cut below the old position the stream stays at the new end: position 80 with NewSize
  // 50 leaves it at 50.
  if (pos < NewSize) Seek(pos, soBeginning);
}

// ---- TFileStream ----

static DWORD ShareFlags(uint16_t mode) {
  // The result lists what other openers may still do, so denying writes leaves FILE_SHARE_READ.
  switch (mode & 0x00F0) {
    case fmShareDenyWrite: return FILE_SHARE_READ;
    case fmShareDenyRead: return FILE_SHARE_WRITE;
    case fmShareDenyNone: return FILE_SHARE_READ | FILE_SHARE_WRITE;
    default: return 0;  // compat and exclusive
  }
}

static HANDLE OpenByMode(const std::string& name, uint16_t mode) {
  if ((mode & fmCreate) == fmCreate)
    return CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, ShareFlags(mode), nullptr,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  static const DWORD access[] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE, 0};
  // The low two bits pick the access and 3 is no valid choice. The error code is set by hand
  // because the constructor builds its message from GetLastError.
  if ((mode & 3) == 3) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  return CreateFileA(name.c_str(), access[mode & 3], ShareFlags(mode), nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

TFileStream::TFileStream(const std::string& FileName, uint16_t Mode)
    : THandleStream(OpenByMode(FileName, Mode)), fileName_(FileName) {
  if (handle_ != INVALID_HANDLE_VALUE) return;
  std::string why = SysErrorMessage(GetLastError());
  // The throws below leave the constructor unfinished, so ~TFileStream does not run and there is
  // no handle to close.
  handle_ = nullptr;
  if ((Mode & fmCreate) == fmCreate)
    throw EFCreateError("Cannot create file \"" + FileName + "\". " + why);
  throw EFOpenError("Cannot open file \"" + FileName + "\". " + why);
}

TFileStream::~TFileStream() {
  if (handle_) CloseHandle(handle_);
}

// ---- TBufferedFileStream ----

TBufferedFileStream::TBufferedFileStream(const std::string& FileName, uint16_t ShareMode, int32_t BufferSize)
    : file_(FileName, uint16_t(fmOpenRead | (ShareMode & 0x00F0))),
      buffer_(new uint8_t[size_t(std::max<int32_t>(BufferSize, 1))]),
      capacity_(std::max<int32_t>(BufferSize, 1)) {
  // The end is taken once here and ReadAt only ever lowers it, so data appended later is not seen.
  size_ = FileSize();
}

int32_t TBufferedFileStream::Read(void* Buffer, int32_t Count) {
  auto* out = static_cast<uint8_t*>(Buffer);
  int32_t done = 0;
  while (done < Count) {
    // Bytes the buffer still has at the position: with bufferAt_ 4096, filled_ 4096 and position_
    // 5000 that is 3192. size_ caps it because the file may have been cut since the fill. After a
    // seek backwards held is positive too, hence the separate test against bufferAt_.
    const int64_t held = std::min(bufferAt_ + filled_, size_) - position_;
    if (position_ >= bufferAt_ && held > 0) {
      const int32_t n = int32_t(std::min<int64_t>(Count - done, held));
      std::memcpy(out + done, buffer_.get() + (position_ - bufferAt_), size_t(n));
      position_ += n;
      done += n;
    } else if (position_ >= size_) {
      break;  // no system call for readers that knock at the end again and again
    } else if (Count - done >= capacity_) {
      // A large request goes straight to the file: the buffer would only add a copy.
      const int32_t got = ReadAt(position_, out + done, Count - done);
      if (got <= 0) break;
      position_ += got;
      done += got;
    } else if (!Fill()) {
      break;
    }
  }
  return done;
}

// Taking nothing makes WriteBuffer throw for any nonzero Count.
int32_t TBufferedFileStream::Write(const void* Buffer, int32_t Count) { return 0; }

int64_t TBufferedFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  const int64_t target = SeekTarget(position_, size_, Offset, Origin);
  // Only the position moves; the file is not touched and the buffer stays usable if the target
  // lies inside it. A refused seek changes nothing.
  if (target >= 0) position_ = target;
  return target;
}

// Reads the buffer's worth at the position; false when the file holds nothing there.
bool TBufferedFileStream::Fill() {
  bufferAt_ = position_;
  // A failed read's -1 becomes 0, so old bytes cannot be served for the new bufferAt_.
  filled_ = std::max<int32_t>(ReadAt(position_, buffer_.get(), capacity_), 0);
  return filled_ > 0;
}

// One read of the file at a position, never past the end known. A read that comes short says
// that another program cut the file meanwhile: the end is asked again.
int32_t TBufferedFileStream::ReadAt(int64_t At, void* Buffer, int32_t Count) {
  Count = int32_t(std::min<int64_t>(Count, size_ - At));
  if (Count <= 0) return 0;
  // fileAt_ mirrors the handle's own position, which saves the seek when reads follow one another.
  if (fileAt_ != At) {
    if (file_.Seek(At, soBeginning) != At) return -1;
    fileAt_ = At;
  }
  const int32_t got = file_.Read(Buffer, Count);
  fileAt_ += got;
  // If 4096 bytes are asked at 4096, 904 arrive and the file now ends at 5000, size_ drops to
  // 5000. The max keeps bytes just read inside the end.
  if (got < Count) size_ = std::min(size_, std::max(FileSize(), fileAt_));
  return got;
}

int64_t TBufferedFileStream::FileSize() {
  LARGE_INTEGER size;
  return GetFileSizeEx(file_.GetHandle(), &size) ? size.QuadPart : fileAt_;
}

// ---- memory streams ----

void TCustomMemoryStream::SetPointer(void* Ptr, int64_t Size) {
  memory_ = Ptr;
  size_ = Size;
}

int32_t TCustomMemoryStream::Read(void* Buffer, int32_t Count) {
  // Seek may leave the position beyond the end, so the test is >= and not equality.
  if (Count <= 0 || position_ >= size_) return 0;
  int64_t n = std::min<int64_t>(Count, size_ - position_);
  std::memcpy(Buffer, static_cast<const char*>(memory_) + position_, static_cast<size_t>(n));
  position_ += n;
  return static_cast<int32_t>(n);
}

int64_t TCustomMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  const int64_t target = SeekTarget(position_, size_, Offset, Origin);
  if (target >= 0) position_ = target;
  return target;
}

void TCustomMemoryStream::SaveToStream(TStream* Stream) {
  const char* p = static_cast<const char*>(memory_);
  for (int64_t left = size_; left > 0;) {
    // WriteBuffer takes a 32-bit count, so large blocks go out in pieces of at most 1 GB. The
    // stream's own position is neither used nor moved.
    int32_t n = static_cast<int32_t>(std::min<int64_t>(left, 1 << 30));
    Stream->WriteBuffer(p, n);
    p += n;
    left -= n;
  }
}

void TCustomMemoryStream::SaveToFile(const std::string& FileName) {
  TFileStream f(FileName, fmCreate);
  SaveToStream(&f);
}

TMemoryStream::~TMemoryStream() { std::free(memory_); }

void TMemoryStream::SetCapacity(int64_t NewCapacity) {
  // Capacity never falls below the contents; Clear therefore zeroes size_ before asking for 0.
  if (NewCapacity < size_) NewCapacity = size_;
  if (NewCapacity == capacity_) return;
  if (NewCapacity < 0 || static_cast<uint64_t>(NewCapacity) > SIZE_MAX / 2)
    throw EOutOfMemory("Out of memory while expanding memory stream");
  if (NewCapacity == 0) {
    std::free(memory_);
    memory_ = nullptr;
    capacity_ = 0;
    return;
  }
  // On failure realloc leaves the old block valid, so memory_ is replaced only after the check.
  void* p = std::realloc(memory_, static_cast<size_t>(NewCapacity));
  if (!p) throw EOutOfMemory("Out of memory while expanding memory stream");
  memory_ = p;
  capacity_ = NewCapacity;
}

void TMemoryStream::SetSize(int64_t NewSize) {
  if (NewSize < 0) throw EStreamError("Invalid stream size");
  if (NewSize > capacity_) {
    // Grow by half again so a run of small writes stays linear.
    int64_t grown = capacity_ + capacity_ / 2;
    int64_t want = std::max<int64_t>(NewSize, std::min<int64_t>(grown, int64_t(SIZE_MAX / 2)));
    // Rounds up to a multiple of 8192. With capacity 8192 and NewSize 8193, half again is 12288,
    // which becomes 16384.
    want = (want + 0x1FFF) & ~int64_t(0x1FFF);
    try {
      SetCapacity(want);
    } catch (const EOutOfMemory&) {
      // When the roomy block cannot be had, the exact size may still fit; if not, this exception
      // reaches the caller with size_ unchanged.
      SetCapacity(NewSize);
    }
  }
  // Also clears spare capacity that may hold old data from before a shrink.
  if (NewSize > size_) std::memset(static_cast<char*>(memory_) + size_, 0, size_t(NewSize - size_));
  size_ = NewSize;
  if (position_ > size_) position_ = size_;
}

int32_t TMemoryStream::Write(const void* Buffer, int32_t Count) {
  if (Count <= 0) return 0;
  if (position_ > INT64_MAX - Count) throw EOutOfMemory("Out of memory while expanding memory stream");
  int64_t end = position_ + Count;
  // Writing past the end is allowed and SetSize zeroes the gap: size 10, position 15 and Count 5
  // give size 20 with bytes 10 to 14 zero.
  if (end > size_) {
    int64_t pos = position_;
    SetSize(end);
    position_ = pos;
  }
  std::memcpy(static_cast<char*>(memory_) + position_, Buffer, static_cast<size_t>(Count));
  position_ = end;
  return Count;
}

void TMemoryStream::Clear() {
  size_ = 0;
  position_ = 0;
  SetCapacity(0);
}

void TMemoryStream::LoadFromStream(TStream* Stream) {
  Stream->SetPosition(0);
  int64_t count = Stream->GetSize();
  // Must come before memory_ is read below, since growing can move the block.
  SetSize(count);
  char* p = static_cast<char*>(memory_);
  for (int64_t left = count; left > 0;) {
    int32_t n = static_cast<int32_t>(std::min<int64_t>(left, 1 << 30));
    Stream->ReadBuffer(p, n);
    p += n;
    left -= n;
  }
  position_ = 0;
}

void TMemoryStream::LoadFromFile(const std::string& FileName) {
  // Denying writers keeps the file from changing between measuring and reading it.
  TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&f);
}

TReadOnlyMemoryStream::TReadOnlyMemoryStream(const void* Ptr, int64_t Size) {
  // The bytes are not copied, so the caller's block must outlive the stream. A null pointer or a
  // size below 1 gives an empty stream. Casting const away is harmless as Write stores nothing.
  SetPointer(const_cast<void*>(Ptr), Ptr && Size > 0 ? Size : 0);
}

int32_t TReadOnlyMemoryStream::Write(const void* Buffer, int32_t Count) { return 0; }

void TReadOnlyMemoryStream::SetSize(int64_t NewSize) {
  throw EStreamError("Cannot change the size of a read-only memory stream");
}
