// One RIFF WAVE file held in memory: checked on loading, played and stopped through winmm, and
// stored plainly or in compressed blocks.
#pragma once
#include <memory>
#include <string>

#include "components/plcclass.h"

class EInvalidWave : public Exception {
public:
  using Exception::Exception;
};
class EErrorCheckingWave : public Exception {
public:
  using Exception::Exception;
};

struct TPLCWaveInfo {
  uint32_t RiffSize = 0;
  bool PCM = false;
  int Channels = 0;  // 1, 2, or 0 for anything else
  uint32_t SamplesPerSec = 0;
};

// Checks the RIFF, WAVE and "fmt " tags at the start of Stream and reads the format fields; the
// position returns to 0. A read error raises EErrorCheckingWave.
bool PLCGetWaveInfo(TStream* Stream, TPLCWaveInfo& Info);

class TPLCWave : public TPLCObject {
public:
  TPLCWave() = default;
  ~TPLCWave() override;
  void Assign(TPersistent* Source) override;

  bool Empty() const { return !data_ || data_->GetSize() == 0; }
  int64_t Size() const { return data_ ? data_->GetSize() : 0; }
  TMemoryStream* GetData() const { return data_.get(); }
  // Takes ownership of Data (nullptr: none), stopping a sound that plays from the old data.
  void SetData(TMemoryStream* Data);
  void Clear();
  // Count bytes from Stream; a source of size 0 clears. Not a wave: EInvalidWave, and the
  // old sound stays.
  void LoadData(TStream* Stream, int64_t Count);

  void ReadData(TStream* Stream);   // int32 length, then the bytes
  void WriteData(TStream* Stream);
  void LoadPlain(TStream* Stream) { ReadData(Stream); }
  void SavePlain(TStream* Stream) { WriteData(Stream); }
  void LoadCompressed(TStream* Stream);
  void SaveCompressed(TStream* Stream);
  void LoadFromFile(const std::string& FileName);
  void LoadFromStream(TStream* Stream);
  void SaveToFile(const std::string& FileName);
  void SaveToStream(TStream* Stream);
  static std::unique_ptr<TPLCWave> CreateFromFile(const std::string& FileName);

  // Plays from memory without waiting; false when there is nothing to play or no device.
  bool Play();
  void Stop();

private:
  std::unique_ptr<TMemoryStream> data_;
};
