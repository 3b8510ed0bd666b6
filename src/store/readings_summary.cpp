/*
 * Merges the summaries of consecutive row-id stretches, each read on its own, into one summary as
 * if a single pass had read them all, and answers lookups into the result. ReadingsSummary::append
 * combines the time order, the per-channel tracks of a file without addresses, and the per-address
 * tracks. It relies on ChannelTrack::append and TimeOrder::append to correct for each later
 * stretch having been read as though nothing came before it. The argument of every append must be
 * the stretch that follows. bound_memory caps the transitions kept by discarding those of the
 * largest tracks.
 */
#include "store/readings_summary.h"

#include <algorithm>

#include "store/controller_db.h"

namespace qx {

void ChannelTrack::append(const ChannelTrack& later) {
    // Skipped readings are added even when the later stretch has no readings at all.
    skipped += later.skipped;
    if (!later.any) {
        return;
    }
    // With nothing read here yet, the later track is taken whole, keeping only the summed skipped
    // count.
    if (!any) {
        const std::int64_t total = skipped;
        *this = later;
        skipped = total;
        return;
    }
    // Order holds only if both parts were ordered and the later one starts no earlier than this
    // one ended. For example, last_time 100 and later.first_time 90 is not ordered.
    const bool ordered = in_time_order && later.in_time_order && later.first_time >= last_time;
    if (!ordered && in_time_order) {
        // Once order is lost, the transitions are freed, with their capacity, and are not
        // collected again.
        std::vector<double>().swap(transitions);
    }
    in_time_order = ordered;
    kept = kept && later.kept;
    if (usable()) {
        // The later stretch was read as if nothing ran before it: its first reading
        // started the program whenever it ran. Here the program may have been running.
        auto from = later.transitions.begin();
        if (running && later.first_running) {
            ++from;  // still running: no start there
        } else if (running) {
            transitions.push_back(later.first_time);  // stopped at that reading
        }
        transitions.insert(transitions.end(), from, later.transitions.end());
    }
    running = later.running;
    last_time = later.last_time;
}

bool ChannelTrack::operator==(const ChannelTrack& o) const {
    return transitions == o.transitions && skipped == o.skipped && any == o.any &&
           first_time == o.first_time && first_running == o.first_running &&
           last_time == o.last_time && running == o.running && in_time_order == o.in_time_order &&
           kept == o.kept;
}

// A later stretch without times can still break order through its own follows flag.
void TimeOrder::append(const TimeOrder& later) {
    if (!later.any) {
        follows = follows && later.follows;
        return;
    }
    // Every later time must also stand against the latest time before the stretch.
    follows = follows && later.follows && later.earliest >= latest - CLOCK_MARGIN_MS;
    any = true;
    earliest = std::min(earliest, later.earliest);
    latest = std::max(latest, later.latest);
}

bool TimeOrder::operator==(const TimeOrder& o) const {
    return follows == o.follows && any == o.any && earliest == o.earliest && latest == o.latest;
}

// Linear search. A new address is appended with empty tracks, so by_address keeps first-seen
// order.
ChannelTracks& ReadingsSummary::tracks_of(std::uint32_t address) {
    for (auto& [known, tracks] : by_address) {
        if (known == address) {
            return tracks;
        }
    }
    by_address.emplace_back(address, ChannelTracks{});
    return by_address.back().second;
}

void ReadingsSummary::note_address(std::uint32_t address) {
    if (std::find(addresses.begin(), addresses.end(), address) == addresses.end()) {
        addresses.push_back(address);
    }
}

void ReadingsSummary::append(const ReadingsSummary& later) {
    last_id = later.last_id;
    time_order.append(later.time_order);
    for (std::size_t k = 0; k < all.size(); ++k) {
        all[k].append(later.all[k]);
    }
    // A new address gets empty tracks here, so each of its channels takes the later track whole.
    for (const auto& [address, tracks] : later.by_address) {
        ChannelTracks& mine = tracks_of(address);
        for (std::size_t k = 0; k < mine.size(); ++k) {
            mine[k].append(tracks[k]);
        }
    }
    // Addresses keep first-seen order, with no duplicates.
    for (std::uint32_t address : later.addresses) {
        note_address(address);
    }
}

// Gives nullptr for a channel index out of range, or when the scope's kind does not match whether
// the file has ip. For a multi-db scope whose address never appeared, it gives a shared empty
// track.
const ChannelTrack* ReadingsSummary::track(const ControllerScope& scope, int channel_index) const {
    if (channel_index < 0 || channel_index >= int(all.size())) {
        return nullptr;
    }
    if (!scope.multi_db) {
        return has_ip ? nullptr : &all[std::size_t(channel_index)];
    }
    if (!has_ip) {
        return nullptr;
    }
    for (const auto& [address, tracks] : by_address) {
        if (address == scope.ip) {
            return &tracks[std::size_t(channel_index)];
        }
    }
    static const ChannelTrack no_readings;
    return &no_readings;
}

// Whole tracks are dropped, largest first, until the total fits. With tracks of 50, 30 and 10
// transitions and a maximum of 45, only the 50 is dropped, leaving 40.
void ReadingsSummary::bound_memory(std::size_t max_transitions) {
    std::vector<ChannelTrack*> tracks;
    std::size_t total = 0;
    auto gather = [&](ChannelTracks& group) {
        for (ChannelTrack& t : group) {
            total += t.transitions.size();
            tracks.push_back(&t);
        }
    };
    gather(all);
    for (auto& entry : by_address) {
        gather(entry.second);
    }
    std::sort(tracks.begin(), tracks.end(), [](const ChannelTrack* a, const ChannelTrack* b) {
        return a->transitions.size() > b->transitions.size();
    });
    for (ChannelTrack* t : tracks) {
        if (total <= max_transitions) {
            break;
        }
        total -= t->transitions.size();
        t->kept = false;
        std::vector<double>().swap(t->transitions);
    }
}

// Counts capacities rather than sizes, so reserved but unused space is included.
std::size_t ReadingsSummary::memory_bytes() const {
    std::size_t bytes = sizeof(*this) + addresses.capacity() * sizeof(std::uint32_t) +
                        by_address.capacity() * sizeof(by_address.front());
    auto count = [&bytes](const ChannelTracks& group) {
        for (const ChannelTrack& t : group) {
            bytes += t.transitions.capacity() * sizeof(double);
        }
    };
    count(all);
    for (const auto& entry : by_address) {
        count(entry.second);
    }
    return bytes;
}

bool ReadingsSummary::operator==(const ReadingsSummary& o) const {
    return last_id == o.last_id && time_order == o.time_order && all == o.all &&
           has_ip == o.has_ip && by_address == o.by_address && addresses == o.addresses;
}

}  // namespace qx
