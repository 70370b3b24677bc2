#pragma once
// Durations as plain value classes in one unit each, converted with exact 32-bit products and
// integer divisions that truncate toward zero, and shown as short texts ("7m 5s", "2h 5m", "3days").
#include <cstdint>
#include <string>

namespace common {

class CDeciSeconds;
class CSeconds;
class CMinutes;
class CHours;

/// The text of a duration in seconds: "45s", "7m 5s", "42m", "2h 5m", "2h", "1day", "3days";
/// negative amounts get a leading "-".
std::string DurationText(int64_t seconds);

/// Base of the four unit classes: an amount in the class's own unit and the four conversions.
class CTimeUnit {
 public:
  explicit CTimeUnit(int32_t amount = 0) : amount_(amount) {}
  int32_t Amount() const { return amount_; }

  virtual CDeciSeconds ToDeciSeconds() const = 0;
  virtual CSeconds ToSeconds() const = 0;
  virtual CMinutes ToMinutes() const = 0;
  virtual CHours ToHours() const = 0;

 protected:
  ~CTimeUnit() = default;  // values are copied as their own class, never deleted through the base
  CTimeUnit(const CTimeUnit&) = default;
  CTimeUnit& operator=(const CTimeUnit&) = default;

  int32_t amount_;
};

/// Tenths of a second.
class CDeciSeconds final : public CTimeUnit {
 public:
  explicit CDeciSeconds(int32_t amount = 0) : CTimeUnit(amount) {}
  CDeciSeconds ToDeciSeconds() const override;
  CSeconds ToSeconds() const override;
  CMinutes ToMinutes() const override;
  CHours ToHours() const override;
  std::string DurationText() const;
};

class CSeconds final : public CTimeUnit {
 public:
  explicit CSeconds(int32_t amount = 0) : CTimeUnit(amount) {}
  CDeciSeconds ToDeciSeconds() const override;
  CSeconds ToSeconds() const override;
  CMinutes ToMinutes() const override;
  CHours ToHours() const override;
  std::string DurationText() const;
};

class CMinutes final : public CTimeUnit {
 public:
  explicit CMinutes(int32_t amount = 0) : CTimeUnit(amount) {}
  CDeciSeconds ToDeciSeconds() const override;
  CSeconds ToSeconds() const override;
  CMinutes ToMinutes() const override;
  CHours ToHours() const override;
  std::string DurationText() const;
};

class CHours final : public CTimeUnit {
 public:
  explicit CHours(int32_t amount = 0) : CTimeUnit(amount) {}
  CDeciSeconds ToDeciSeconds() const override;
  CSeconds ToSeconds() const override;
  CMinutes ToMinutes() const override;
  CHours ToHours() const override;
  std::string DurationText() const;
};

}  // namespace common
