#pragma once
// The external-medium controller for tests: keeps the events the file systems
// send it (evExtMediumRecognized, evExtMediumRemoved, evExtMediumJobDone ...)
// and the jobs it is asked to start.

#include <cstdint>
#include <vector>

#include "firmware/core/IExtMediumCtrl.hpp"
#include "support/RecordingReceiver.hpp"

class FakeExtMediumCtrl : public IExtMediumCtrl, public RecordingReceiver {
public:
    struct Job {
        std::uint32_t kind, medium;
        std::uint64_t from, to;
        bool operator==(const Job&) const = default;
    };
    std::vector<Job> jobs;
    void StartJob(std::uint32_t kind, std::uint32_t medium, std::uint64_t from, std::uint64_t to) override {
        jobs.push_back({kind, medium, from, to});
    }
};
