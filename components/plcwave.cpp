/*
 * Keeps a wave file in memory, checks its header and plays it asynchronously from that same
 * memory. The loading methods funnel into LoadData, which copies the bytes, has PLCGetWaveInfo
 * check the copy and only then passes it to SetData. Because winmm reads the buffer while the
 * sound plays, the sound is stopped before the buffer is replaced or freed.
 */
#include "components/plcwave.h"

#include <mmsystem.h>

#include <cstring>

#include "components/plcnwgui.h"

namespace {

const char kCannotOpen[] = "Cannot open file";

}  // namespace

bool PLCGetWaveInfo(TStream* Stream, TPLCWaveInfo& Info) {
  // Covers the 12-byte RIFF header, the 8-byte chunk header and the first 14 bytes of the format,
  // so "fmt " must be the first chunk. Info is left untouched when the answer is false.
  uint8_t head[34];
  try {
    Stream->SetPosition(0);
    const int32_t got = Stream->Read(head, sizeof head);
    Stream->SetPosition(0);
    if (got < 12) return false;
    if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) return false;
    if (got < int32_t(sizeof head) || std::memcmp(head + 12, "fmt ", 4) != 0) return false;
  } catch (const EStreamError&) {
    throw EErrorCheckingWave(std::string("GetWaveData: ") + kCannotOpen);
  }
  // The fields are little-endian whatever the host: the bytes 0x44 0xAC give 0xAC44, a rate of
  // 44100.
  auto u16 = [&](int o) { return uint32_t(head[o] | head[o + 1] << 8); };
  auto u32 = [&](int o) { return u16(o) | u16(o + 2) << 16; };
  Info.RiffSize = u32(4);
  Info.PCM = u16(20) == 1;
  const uint32_t ch = u16(22);
  Info.Channels = (ch == 1 || ch == 2) ? int(ch) : 0;
  Info.SamplesPerSec = u32(24);
  return true;
}

TPLCWave::~TPLCWave() {
  Stop();
}

// Naming no sound stops whatever sndPlaySound is playing for the process, even if another TPLCWave
// started it.
void TPLCWave::Stop() { sndPlaySoundA(nullptr, SND_MEMORY); }

bool TPLCWave::Play() {
  if (Empty()) return false;
  return sndPlaySoundA(static_cast<const char*>(data_->Memory()),
                       SND_MEMORY | SND_ASYNC | SND_NODEFAULT) != FALSE;
}

void TPLCWave::SetData(TMemoryStream* Data) {
  Stop();
  data_.reset(Data);
  if (data_) data_->SetPosition(0);
  Change();
}

void TPLCWave::Clear() {
  // The sound may be playing from these bytes.
  Stop();
  data_.reset();
  Change();
}

void TPLCWave::LoadData(TStream* Stream, int64_t Count) {
  if (Stream->GetSize() == 0 || Count <= 0) {
    Clear();
    return;
  }
  const int64_t left = Stream->GetSize() - Stream->GetPosition();
  if (Count > left) throw EReadError("Stream read error");
  // Reading into a separate stream means that a short read or a failed check leaves the current
  // sound in place.
  auto mem = std::make_unique<TMemoryStream>();
  mem->SetSize(Count);
  Stream->ReadBuffer(mem->Memory(), int32_t(Count));
  TPLCWaveInfo info;
  if (!PLCGetWaveInfo(mem.get(), info))
    throw EInvalidWave(std::string(ClassName()) + ": " + kCannotOpen);
  SetData(mem.release());
}

void TPLCWave::ReadData(TStream* Stream) {
  // A length of 0, which WriteData stores for an empty wave, clears this one.
  const int32_t n = PLCReadInteger(Stream);
  if (n < 0) throw EReadError("Corrupt wave data");
  LoadData(Stream, n);
}

void TPLCWave::WriteData(TStream* Stream) {
  PLCWriteInteger(Stream, int32_t(Size()));
  SaveToStream(Stream);
}

void TPLCWave::LoadCompressed(TStream* Stream) {
  TMemoryStream mem;
  PLCReadCompressed(Stream, &mem);
  // LoadFromStream takes only what lies after the current position. Left at the end, it would
  // count 0 bytes and clear the wave.
  mem.SetPosition(0);
  LoadFromStream(&mem);
}

void TPLCWave::SaveCompressed(TStream* Stream) {
  TMemoryStream mem;
  SaveToStream(&mem);
  mem.SetPosition(0);
  PLCWriteCompressed(&mem, Stream, mem.GetSize());
}

void TPLCWave::LoadFromFile(const std::string& FileName) {
  TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
  LoadData(&f, f.GetSize());
}

void TPLCWave::LoadFromStream(TStream* Stream) {
  LoadData(Stream, Stream->GetSize() - Stream->GetPosition());
}

void TPLCWave::SaveToFile(const std::string& FileName) {
  TFileStream f(FileName, fmCreate);
  SaveToStream(&f);
}

void TPLCWave::SaveToStream(TStream* Stream) {
  if (Empty()) return;
  Stream->WriteBuffer(data_->Memory(), int32_t(data_->GetSize()));
}

std::unique_ptr<TPLCWave> TPLCWave::CreateFromFile(const std::string& FileName) {
  auto w = std::make_unique<TPLCWave>();
  w->LoadFromFile(FileName);
  return w;
}

void TPLCWave::Assign(TPersistent* Source) {
  if (!Source) {
    Clear();
    return;
  }
  if (auto* w = dynamic_cast<TPLCWave*>(Source)) {
    if (w == this) return;
    auto mem = std::make_unique<TMemoryStream>();
    // The bytes are copied, so the two waves share no buffer. An empty source leaves an empty
    // stream here, which Empty treats like none.
    if (!w->Empty()) {
      mem->SetSize(w->Size());
      std::memcpy(mem->Memory(), w->data_->Memory(), size_t(w->Size()));
      w->data_->SetPosition(0);
    }
    SetData(mem.release());
    return;
  }
  TPLCObject::Assign(Source);
}
