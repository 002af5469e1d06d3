#pragma once
// The records a walk over a binary document may visit. Records may point
// back at their ancestors, so a walk is bounded by work rather than depth;
// the work counts against the load in progress (a scene or layout naming
// many files), or against the walk's own budget outside one.
#include "engine/foundation/LoadBudget.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace ge::studio {

class BinaryVisits {
public:
    // What a visited record builds, about: its value, name and text.
    static constexpr std::uint64_t kRecordBytes = 64;

    explicit BinaryVisits(std::string file) : _file(std::move(file)) {}

    // Whether `count` more records may be visited; false from the first
    // refusal on, so the walk stops there (the budget logs it once).
    bool take(int count)
    {
        if (!_stopped && count > 0)
            _stopped = !_load->take(LoadBudget::Kind::Bytes, static_cast<std::uint64_t>(count) * kRecordBytes, _file);
        return !_stopped;
    }

private:
    std::shared_ptr<LoadBudget> _load = LoadBudget::currentOrOwn();
    std::string _file;
    bool _stopped = false;
};

} // namespace ge::studio
