// The memory stops of the settings page's slider, from the installed memory, and the conversions between
// megabytes, a position on the track and a fraction of it. The slider widget and the memory card are built on
// it; nothing here knows of either.
//
// How the slider uses it:
//   - `MemoryScale::create(max)` makes the stops: the presets 2048, 4096, 8192, 12288, 16384, 24576, 32768 up
//     to the maximum, then the maximum itself (at least 2048, down to a multiple of 512, at most 32768).
//   - A track position runs from 0 to n−1 (n stops), the stops evenly spaced whatever their megabytes; a
//     fraction is a position divided by n−1.
//   - A click picks `preset(position)`, a drag `intermediate(position)`, an arrow or a Ctrl+wheel step
//     `step_up` / `step_down`; `fraction(value)` places the thumb.
//   - A value outside the scale (a stored setting above the maximum, or below 2048) is drawn at the nearer end
//     and moved into range by the first step, even when that step goes the other way: with stops up to 15872,
//     a stored 16000 steps "up" to 15872.
#pragma once

#include <cstdint>
#include <vector>

namespace qm::memory_slider {

class MemoryScale {
public:
    static MemoryScale create(std::uint16_t max_mb);

    // Ascending, at least one; the first is 2048, every one a multiple of 512 up to 32768, the last the maximum.
    const std::vector<std::uint16_t>& stops() const { return stops_; }

    // Megabytes kept within 2048..the last stop.
    std::uint16_t clamp(std::uint16_t mb) const;
    // The stop nearest to a track position (halves away from zero).
    std::uint16_t preset(float position) const;
    // The track fraction 0..1 of a value, clamped first.
    float fraction(std::uint16_t mb) const;
    // The value at a track position between its neighbouring stops, in steps of 512 (halves away from zero).
    std::uint16_t intermediate(float position) const;
    // One step of 512 up or down (saturating at 0 and 65535), then clamped.
    std::uint16_t step_up(std::uint16_t mb) const;
    std::uint16_t step_down(std::uint16_t mb) const;

private:
    explicit MemoryScale(std::vector<std::uint16_t> stops) : stops_(std::move(stops)) {}
    // The position limited to 0..n−1; a position that is not a number counts as 0.
    float clamp_position(float position) const;

    std::vector<std::uint16_t> stops_;
};

}  // namespace qm::memory_slider
