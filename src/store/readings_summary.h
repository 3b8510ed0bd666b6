#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace qx {

struct ControllerScope;

// Clock corrections of the logging software may put a reading slightly out of order.
constexpr double CLOCK_MARGIN_MS = 3600.0 * 1000.0;

// The readings of one control channel of one controller as they follow each other in
// row-id order: where its heat program starts and stops, and what cycle detection needs
// to carry on with later rows. Heat-cycle detection takes readings in time order; this is
// the same as long as the times of the valid readings never go back.
struct ChannelTrack {
    // Times of the readings where the program starts and where it stops, alternately,
    // beginning with a start.
    std::vector<double> transitions;
    // Readings left out as damaged: time not a number of the years readings are taken in,
    // or running state neither 0 nor 1.
    std::int64_t skipped = 0;
    bool any = false;  // at least one valid reading
    double first_time = 0;
    bool first_running = false;
    double last_time = 0;
    bool running = false;  // state of the last valid reading
    bool in_time_order = true;
    // False once the transitions were let go to keep the memory of a file bounded.
    bool kept = true;

    // One reading, in row-id order; an invalid one only counts as skipped.
    void add(bool valid, double time, bool running_now) {
        if (!valid) {
            ++skipped;
            return;
        }
        if (!any) {
            any = true;
            first_time = time;
            first_running = running_now;
        } else if (time < last_time && in_time_order) {
            in_time_order = false;
            std::vector<double>().swap(transitions);  // of no use any more
        }
        if (running_now != running && kept && in_time_order) {
            transitions.push_back(time);
        }
        running = running_now;
        last_time = time;
    }
    // The readings of a later stretch of rows, read on their own from a fresh start.
    void append(const ChannelTrack& later);
    // Whether the transitions give exactly what detection in time order gives.
    bool usable() const { return in_time_order && kept; }
    bool operator==(const ChannelTrack& other) const;
};

using ChannelTracks = std::array<ChannelTrack, 24>;

// Whether times follow row ids: no reading's time lies more than the margin before a time
// logged earlier, and none is missing or anything but a number (SQLite ranks text and
// blobs above every number, even text that starts with digits).
struct TimeOrder {
    bool follows = true;
    bool any = false;
    double earliest = std::numeric_limits<double>::infinity();
    double latest = -std::numeric_limits<double>::infinity();

    void add(std::optional<double> time) {
        if (!time) {
            follows = false;
            return;
        }
        follows = follows && *time >= latest - CLOCK_MARGIN_MS;
        any = true;
        earliest = std::min(earliest, *time);
        latest = std::max(latest, *time);
    }
    void append(const TimeOrder& later);
    bool operator==(const TimeOrder& other) const;
};

// What one pass over the readings of a controller file in row-id order finds, for the rows
// with ids up to last_id.
struct ReadingsSummary {
    std::int64_t last_id = 0;
    TimeOrder time_order;
    // Control channels over every row of a file without the column ip.
    ChannelTracks all;
    // In a file with the column ip (the combined database), the control channels of each
    // controller address that a row's ip equals, in the order the addresses first appear.
    bool has_ip = false;
    std::vector<std::pair<std::uint32_t, ChannelTracks>> by_address;
    // The ip values that are whole numbers of addresses, in the order they first appear.
    std::vector<std::uint32_t> addresses;

    // The tracks of one address, added when it first appears.
    ChannelTracks& tracks_of(std::uint32_t address);
    void note_address(std::uint32_t address);
    // The summary of the rows after last_id, read on their own.
    void append(const ReadingsSummary& later);
    // The track cycle detection asks for; none where the summary does not answer (a
    // controller of the combined database in a file without ip, or every row of one with).
    const ChannelTrack* track(const ControllerScope& scope, int channel_index) const;
    // Lets go of the longest transition lists until at most `max_transitions` are kept.
    void bound_memory(std::size_t max_transitions);
    std::size_t memory_bytes() const;
    bool operator==(const ReadingsSummary& other) const;
};

}  // namespace qx
