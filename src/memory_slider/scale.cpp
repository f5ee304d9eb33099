/*
 * Builds an ascending list of stops once and answers each conversion from it, interpolating
 * linearly between neighbouring stops.
 */
#include "memory_slider/scale.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "common/memory_rule.hpp"

namespace qm::memory_slider {

namespace {

constexpr std::uint16_t kMinimum = memory_rule::kLeastMb;
constexpr std::uint16_t kCeiling = memory_rule::kCapMb;
constexpr std::uint16_t kStep = memory_rule::kStepMb;
constexpr std::array<std::uint16_t, 7> kPresets = {2048, 4096, 8192, 12288, 16384, 24576, 32768};

}  // namespace

MemoryScale MemoryScale::create(std::uint16_t max_mb) {
    // Integer division drops the part of a step: 16000 gives 31 steps, so 15872.
    const std::uint16_t top =
        max_mb < kMinimum ? kMinimum : std::min<std::uint16_t>(max_mb / kStep * kStep, kCeiling);
    std::vector<std::uint16_t> stops;
    for (auto preset : kPresets)
        if (preset <= top) stops.push_back(preset);
    // A maximum that is itself a preset is not added twice; two equal stops would make fraction
    // divide by zero.
    if (stops.empty() || stops.back() != top) stops.push_back(top);
    return MemoryScale(std::move(stops));
}

std::uint16_t MemoryScale::clamp(std::uint16_t mb) const { return std::clamp(mb, kMinimum, stops_.back()); }

float MemoryScale::clamp_position(float position) const {
    const float last = static_cast<float>(stops_.size() - 1);
    // Written as a negation because a comparison with NaN is false, and NaN must not reach the
    // conversion to an index.
    if (!(position >= 0)) return 0;
    return std::min(position, last);
}

std::uint16_t MemoryScale::preset(float position) const {
    const float nearest = std::round(position);
    return stops_[static_cast<std::size_t>(clamp_position(nearest))];
}

float MemoryScale::fraction(std::uint16_t mb) const {
    const std::size_t n = stops_.size();
    if (n == 1) return 0.0f;
    mb = clamp(mb);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        // Finds the first segment whose upper stop reaches the value. With stops 2048, 4096, 8192,
        // a value of 6144 lies halfway through the second segment: (1 + 0.5) / 2 = 0.75.
        if (stops_[i + 1] < mb) continue;
        const float within = static_cast<float>(mb - stops_[i]) / static_cast<float>(stops_[i + 1] - stops_[i]);
        return (static_cast<float>(i) + within) / static_cast<float>(n - 1);
    }
    return 1.0f;
}

std::uint16_t MemoryScale::intermediate(float position) const {
    const std::size_t n = stops_.size();
    if (n == 1) return kMinimum;
    position = clamp_position(position);
    // At the last stop the index is held one lower, so that an upper neighbour exists.
    const std::size_t i = std::min(static_cast<std::size_t>(position), n - 2);
    const float low = stops_[i];
    const float raw = low + (position - static_cast<float>(i)) * (static_cast<float>(stops_[i + 1]) - low);
    // With the same stops, position 1.3 gives 5324.8, which is 10.4 steps, so 5120.
    const float steps = std::clamp(std::round(raw / kStep), 0.0f, 65535.0f);
    const std::uint32_t mb = static_cast<std::uint32_t>(steps) * kStep;
    return static_cast<std::uint16_t>(std::clamp<std::uint32_t>(mb, kMinimum, stops_.back()));
}

std::uint16_t MemoryScale::step_up(std::uint16_t mb) const {
    return clamp(static_cast<std::uint16_t>(std::min<std::uint32_t>(mb + kStep, 65535)));
}

std::uint16_t MemoryScale::step_down(std::uint16_t mb) const {
    // The test avoids wrapping below zero; the clamp then lifts 0 to 2048.
    return clamp(mb > kStep ? static_cast<std::uint16_t>(mb - kStep) : 0);
}

}  // namespace qm::memory_slider
