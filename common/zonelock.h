#pragma once
// The lock around the C library's time-zone reloads (tzset, mktime). The C library guards its zone
// state with a lock of its own that the thread checker cannot see, so every reload of ours also takes
// this one; threads that start reading local times at the same moment then stay apart.
#include <mutex>

namespace common {

std::mutex& ZoneMutex();

}  // namespace common
