// How many records one address may send: a bucket per address that refills at a steady rate.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace board {

class AddressRate {
  public:
    // perMinute records a minute from each address, as a burst or spread out; 0 for no limit.
    explicit AddressRate(int perMinute) : perMinute_(perMinute) {}

    // True when address may send one more now; otherwise false with *wait, the whole seconds
    // until it may.
    bool Take(const std::string& address, std::chrono::steady_clock::time_point now, int* wait);

  private:
    struct Bucket {
        double tokens;
        std::chrono::steady_clock::time_point filled;
    };

    int perMinute_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace board
