// The buckets of the addresses that sent records lately.
#include "board/address_rate.h"

#include <algorithm>
#include <cmath>

namespace board {

namespace {

// Past this many addresses the full buckets, which say nothing, are let go.
constexpr std::size_t kMostAddresses = 10000;

}  // namespace

// A token bucket: a new address starts full, a record let through costs one token, and the time
// since the last refill pays tokens back up to the capacity. *wait is written only when the answer
// is false.
bool AddressRate::Take(const std::string& address, std::chrono::steady_clock::time_point now,
                       int* wait) {
    if (perMinute_ <= 0) {
        return true;
    }
    const double capacity = perMinute_;
    const double perSecond = capacity / 60.0;
    std::lock_guard<std::mutex> lock(mutex_);
    const auto refill = [&](Bucket* bucket) {
        const double seconds = std::chrono::duration<double>(now - bucket->filled).count();
        bucket->tokens = std::min(capacity, bucket->tokens + seconds * perSecond);
        bucket->filled = now;
    };
    // A full bucket equals the one a new address gets below, so erasing it forgets nothing. A
    // part-spent one stays, even past the limit.
    if (buckets_.size() >= kMostAddresses) {
        for (auto it = buckets_.begin(); it != buckets_.end();) {
            refill(&it->second);
            it = it->second.tokens >= capacity ? buckets_.erase(it) : std::next(it);
        }
    }
    auto found = buckets_.find(address);
    if (found == buckets_.end()) {
        found = buckets_.emplace(address, Bucket{capacity, now}).first;
    }
    Bucket& bucket = found->second;
    refill(&bucket);
    // At 30 a minute, 0.5 tokens a second, a bucket holding 0.25 lacks 0.75 and gives a wait of
    // 1.5, rounded up to 2.
    if (bucket.tokens >= 1.0) {
        bucket.tokens -= 1.0;
        return true;
    }
    *wait = static_cast<int>(std::ceil((1.0 - bucket.tokens) / perSecond));
    return false;
}

}  // namespace board
