#pragma once

#include <algorithm>
#include <utility>
#include <vector>

namespace qx {

// A small map that keeps its keys in insertion order. Curve series, custom legends,
// title fields, chart entries and note numbers are all shown and stored in the order
// they were made, and they hold at most a few dozen entries, so a linear search is fine.
template <class K, class V>
class OrderedMap {
public:
    using value_type = std::pair<K, V>;
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    iterator begin() { return items_.begin(); }
    iterator end() { return items_.end(); }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }

    bool empty() const { return items_.empty(); }
    std::size_t size() const { return items_.size(); }
    void clear() { items_.clear(); }

    iterator find(const K& key) {
        return std::find_if(items_.begin(), items_.end(),
                            [&](const value_type& item) { return item.first == key; });
    }
    const_iterator find(const K& key) const {
        return std::find_if(items_.begin(), items_.end(),
                            [&](const value_type& item) { return item.first == key; });
    }
    bool contains(const K& key) const { return find(key) != end(); }

    // Inserts a default value at the end when the key is new.
    V& operator[](const K& key) {
        auto it = find(key);
        if (it != end()) {
            return it->second;
        }
        items_.emplace_back(key, V{});
        return items_.back().second;
    }

    // A new key goes to the end; an existing key keeps its place and takes the value.
    void set(const K& key, V value) { (*this)[key] = std::move(value); }

    const V* get(const K& key) const {
        auto it = find(key);
        return it == end() ? nullptr : &it->second;
    }
    V* get(const K& key) {
        auto it = find(key);
        return it == end() ? nullptr : &it->second;
    }

    bool erase(const K& key) {
        auto it = find(key);
        if (it == end()) {
            return false;
        }
        items_.erase(it);
        return true;
    }

    std::vector<K> keys() const {
        std::vector<K> out;
        out.reserve(items_.size());
        for (const auto& item : items_) {
            out.push_back(item.first);
        }
        return out;
    }

    bool operator==(const OrderedMap& other) const { return items_ == other.items_; }
    bool operator!=(const OrderedMap& other) const { return !(*this == other); }

private:
    std::vector<value_type> items_;
};

}  // namespace qx
