#pragma once
// A cap on the disk space a store folder may take (crash uploads, the mail spool).
//
// Space is counted the way the disk spends it, at least: every file its size rounded up to whole
// 4 KiB blocks and every folder one block, so many tiny items fill the cap as surely as a few large
// ones. The folder is measured once on first use and the total kept up to date as items are added;
// when an item would pass the cap the folder is measured again (at most every few seconds), so
// space freed by the administrator or a mail reader counts again without a restart.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

namespace service {

class StorageQuota {
 public:
  /// folder: the store's root; limit: the most bytes it may take.
  StorageQuota(std::string folder, uint64_t limit);

  /// The space a file of this many bytes takes: whole blocks, at least one.
  static uint64_t FileCharge(uint64_t bytes);
  /// The space a folder takes (one block).
  static uint64_t FolderCharge();

  /// Sets aside bytes for an item about to be written. False (nothing set aside) when the folder
  /// would then take more than the limit; used is then what the folder takes now. Thread-safe.
  bool Reserve(uint64_t bytes, uint64_t& used);
  /// Gives back what Reserve set aside for an item that was not stored after all.
  void Release(uint64_t bytes);

  uint64_t Limit() const { return limit_; }

 private:
  uint64_t Measure() const;

  const std::string folder_;
  const uint64_t limit_;
  std::mutex mutex_;
  bool measured_ = false;
  uint64_t used_ = 0;
  std::chrono::steady_clock::time_point lastMeasure_{};
};

}  // namespace service
