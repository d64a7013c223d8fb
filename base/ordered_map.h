#pragma once

#include <QHash>

#include <cstddef>
#include <list>
#include <utility>
#include <vector>

// A map that iterates in insertion order, as the app's maps of joins,
// accounts and calls do. Replacing a value keeps its place; erasing
// and inserting again moves the key to the end. The elements are nodes of
// a list, so that an erase touches no other element (the map also holds
// outside input, whose keys may repeat many times) and a value found stays
// where it is while others come and go.
template <typename K, typename V> class OrderedMap {
public:
    using value_type = std::pair<K, V>;
    using iterator = typename std::list<value_type>::iterator;
    using const_iterator = typename std::list<value_type>::const_iterator;

    OrderedMap() = default;
    // A copy indexes its own elements; a move keeps the nodes and so the index.
    OrderedMap(const OrderedMap &other) : _items(other._items) { reindex(); }
    OrderedMap &operator=(const OrderedMap &other)
    {
        if (this != &other) {
            _items = other._items;
            reindex();
        }
        return *this;
    }
    OrderedMap(OrderedMap &&) noexcept = default;
    OrderedMap &operator=(OrderedMap &&) noexcept = default;
    ~OrderedMap() = default;

    [[nodiscard]] bool contains(const K &key) const { return _index.contains(key); }
    [[nodiscard]] std::size_t size() const { return _items.size(); }
    [[nodiscard]] bool empty() const { return _items.empty(); }

    // The value under key, or nullptr.
    [[nodiscard]] V *find(const K &key)
    {
        auto it = _index.constFind(key);
        return it == _index.cend() ? nullptr : &(*it)->second;
    }
    [[nodiscard]] const V *find(const K &key) const
    {
        auto it = _index.constFind(key);
        return it == _index.cend() ? nullptr : &(*it)->second;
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
        _items.emplace_back(key, std::move(value));
        _index.insert(_items.back().first, std::prev(_items.end()));
    }

    // Like operator[] of the standard maps: inserts a default value at the end when absent.
    V &operator[](const K &key)
    {
        if (V *existing = find(key))
            return *existing;
        _items.emplace_back(key, V());
        _index.insert(_items.back().first, std::prev(_items.end()));
        return _items.back().second;
    }

    // key is taken as a copy: callers pass a key that lives in the very
    // element being erased (a record's own id).
    bool erase(K key)
    {
        auto it = _index.find(key);
        if (it == _index.end())
            return false;
        const iterator at = *it;
        _index.erase(it);
        _items.erase(at);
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
    void reindex()
    {
        _index.clear();
        for (auto it = _items.begin(); it != _items.end(); ++it)
            _index.insert(it->first, it);
    }

    std::list<value_type> _items;
    QHash<K, iterator> _index;
};
