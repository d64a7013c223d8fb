#pragma once

#include <QHash>

#include <cstddef>
#include <utility>
#include <vector>

// A map that iterates in insertion order, as the app's maps of joins,
// accounts and calls do. Replacing a value keeps its place; erasing
// and inserting again moves the key to the end.
template <typename K, typename V> class OrderedMap {
public:
    using value_type = std::pair<K, V>;
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    [[nodiscard]] bool contains(const K &key) const { return _index.contains(key); }
    [[nodiscard]] std::size_t size() const { return _items.size(); }
    [[nodiscard]] bool empty() const { return _items.empty(); }

    // The value under key, or nullptr.
    [[nodiscard]] V *find(const K &key)
    {
        auto it = _index.constFind(key);
        return it == _index.cend() ? nullptr : &_items[*it].second;
    }
    [[nodiscard]] const V *find(const K &key) const
    {
        auto it = _index.constFind(key);
        return it == _index.cend() ? nullptr : &_items[*it].second;
    }

    // The value under key, or a default-made value when absent.
    [[nodiscard]] V value(const K &key, const V &fallback = V()) const
    {
        const V *v = find(key);
        return v ? *v : fallback;
    }

    // Inserts at the end, or replaces in place.
    void insert(const K &key, V value)
    {
        if (V *existing = find(key)) {
            *existing = std::move(value);
            return;
        }
        _index.insert(key, _items.size());
        _items.emplace_back(key, std::move(value));
    }

    // Like operator[] of the standard maps: inserts a default value at the end when absent.
    V &operator[](const K &key)
    {
        if (V *existing = find(key))
            return *existing;
        _index.insert(key, _items.size());
        _items.emplace_back(key, V());
        return _items.back().second;
    }

    bool erase(const K &key)
    {
        auto it = _index.constFind(key);
        if (it == _index.cend())
            return false;
        const std::size_t at = *it;
        _items.erase(_items.begin() + static_cast<std::ptrdiff_t>(at));
        _index.remove(key);
        for (std::size_t i = at; i < _items.size(); ++i)
            _index[_items[i].first] = i;
        return true;
    }

    void clear()
    {
        _items.clear();
        _index.clear();
    }

    [[nodiscard]] std::vector<K> keys() const
    {
        std::vector<K> out;
        out.reserve(_items.size());
        for (const auto &item : _items)
            out.push_back(item.first);
        return out;
    }

    iterator begin() { return _items.begin(); }
    iterator end() { return _items.end(); }
    const_iterator begin() const { return _items.begin(); }
    const_iterator end() const { return _items.end(); }

private:
    std::vector<value_type> _items;
    QHash<K, std::size_t> _index;
};
