// A scripted object store for the stage tests (on the fault server of the object-store tests): one listing
// page of its objects under the asked prefix, object bodies after a chosen delay, chosen keys missing (404), and
// the number of object requests in flight at once.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "support/fault_server.hpp"

namespace qm::test {

class StoreDouble {
public:
    struct Object {
        std::string bytes;
        bool listed_only = false;  // listed, but a GET answers 404
    };

    using Objects = std::map<std::string, Object>;
    explicit StoreDouble(Objects objects, std::chrono::milliseconds delay = {});

    // The bucket's URL, "http://127.0.0.1:<port>/qm-test".
    std::string base_url() const;
    // Object GETs so far (listings not counted), and the most that were in flight at once.
    std::size_t object_requests() const { return object_requests_.load(); }
    std::size_t listing_requests() const { return listing_requests_.load(); }
    std::size_t max_in_flight() const { return max_in_flight_.load(); }
    // Keys fetched, in arrival order.
    std::vector<std::string> fetched() const;

private:
    FaultReply answer(const RecordedRequest& r);

    std::map<std::string, Object> objects_;
    std::chrono::milliseconds delay_;
    std::atomic<std::size_t> object_requests_{0};
    std::atomic<std::size_t> listing_requests_{0};
    std::atomic<std::size_t> in_flight_{0};
    std::atomic<std::size_t> max_in_flight_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> fetched_;
    std::unique_ptr<FaultServer> server_;  // last: stops before the rest goes
};

}  // namespace qm::test
