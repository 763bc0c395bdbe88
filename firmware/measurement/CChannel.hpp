#pragma once
// Channel base: the operations every analog, digital and math channel
// implements, in the order of the channel interface, and the reset-pending
// flag that the group storage sets after it stored the channel's values.
//
// Value kinds: 0 none, 1 current value, 2/3/4 interval minimum, maximum and
// average, 5 to 8 counter of analysis 1 to 4, 9 total counter, 10 quantity of
// the last cycle.

#include <atomic>
#include <cstdint>

class CMeasurement;

class CChannel {
 public:
  virtual ~CChannel() { itsCMeasurement = nullptr; }

  virtual void ClearStatusBits(std::uint32_t kind, std::uint16_t mask) = 0;
  virtual void GetValue(double* value, std::uint16_t* status) const = 0;
  virtual std::uint16_t GetKindStatus(std::uint32_t kind) const = 0;
  virtual std::uint8_t IsResetPending() const { return resetPending.load(std::memory_order_relaxed); }
  virtual void GetStorageValues(double* first, double* second, std::uint16_t* status) const = 0;
  virtual void GetTenthValue(std::uint8_t tenth, float* value, std::uint16_t* status) const = 0;
  virtual void GetKindValue(std::uint32_t kind, double* value, std::uint16_t* status) const = 0;
  virtual void ResetInterval() = 0;
  virtual void SetValue(double value, std::uint16_t status) = 0;
  virtual void SetStatusBits(std::uint32_t kind, std::uint16_t mask) = 0;
  virtual void SetResetPending(std::uint8_t flag) { resetPending.store(flag, std::memory_order_relaxed); }
  virtual void RestoreKindValue(std::uint32_t kind, double value, std::uint8_t status) = 0;
  virtual void Process(std::int16_t target, std::uint64_t time, std::uint8_t tenth) = 0;
  virtual void ResetAnalysis(std::uint16_t) {}
  virtual void PrepareAnalysis(std::uint16_t) {}

  void SetItsCMeasurement(CMeasurement* measurement) { itsCMeasurement = measurement; }
  CMeasurement* GetItsCMeasurement() const { return itsCMeasurement; }

 protected:
  // Set by the group storage's thread, cleared by the measurement's.
  std::atomic<std::uint8_t> resetPending{0};
  CMeasurement* itsCMeasurement = nullptr;
};
