/*
 * Keeps a mutex-guarded running total of a folder's block-rounded space: Reserve adds to it,
 * walking the folder first only when no total exists or the request would pass the limit, and
 * Release subtracts.
 */
#include "service/storagequota.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace service {

namespace {

constexpr uint64_t kBlock = 4096;
// A refused item measures the folder again only this long after the last measurement, so a flood of
// refused requests cannot keep the server walking a large folder.
constexpr std::chrono::seconds kRemeasureAfter{5};

}  // namespace

StorageQuota::StorageQuota(std::string folder, uint64_t limit) : folder_(std::move(folder)), limit_(limit) {}

uint64_t StorageQuota::FileCharge(uint64_t bytes) {
  // Rounds up: 5000 bytes is 1 + 1 = 2 blocks, 8192; an empty file still costs one block.
  uint64_t blocks = bytes / kBlock + (bytes % kBlock ? 1 : 0);
  return (blocks ? blocks : 1) * kBlock;
}

uint64_t StorageQuota::FolderCharge() { return kBlock; }

uint64_t StorageQuota::Measure() const {
  uint64_t total = 0;
  std::error_code ec;
  fs::recursive_directory_iterator it(folder_, fs::directory_options::skip_permission_denied, ec);
  for (fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
    std::error_code statError;
    // symlink_status leaves links unfollowed, so a link is charged as one block.
    fs::file_status status = it->symlink_status(statError);
    if (statError) continue;
    if (fs::is_directory(status)) {
      total += FolderCharge();
    } else {
      uintmax_t size = fs::is_regular_file(status) ? it->file_size(statError) : 0;
      total += FileCharge(statError ? 0 : size);
    }
  }
  return total;
}

bool StorageQuota::Reserve(uint64_t bytes, uint64_t& used) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto now = std::chrono::steady_clock::now();
  // Compares against limit_ - used_ rather than adding, so a huge bytes cannot overflow; used_ >
  // limit_ is tested first so the subtraction cannot wrap.
  bool over = !measured_ || used_ > limit_ || bytes > limit_ - used_;
  if (over && (!measured_ || now - lastMeasure_ >= kRemeasureAfter)) {
    used_ = Measure();
    measured_ = true;
    lastMeasure_ = now;
  }
  used = used_;
  if (used_ > limit_ || bytes > limit_ - used_) return false;
  used_ += bytes;
  return true;
}

void StorageQuota::Release(uint64_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Clamps at zero, since a new measurement may already have dropped used_ below what was
  // reserved.
  used_ = bytes > used_ ? 0 : used_ - bytes;
}

}  // namespace service
