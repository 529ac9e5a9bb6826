/*
 * Keeps a JSON object as a vector of key and value pairs, and reads or changes a Value through the
 * variant inside it. The Object constructor removes repeated keys and set() looks a key up before
 * appending, so a lookup can stop at its first match. Reading a Value as the wrong kind gives an
 * empty optional, a null pointer or a shared null value, while set() and push_back() change its
 * kind instead.
 */
#include "platform/json/value.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <ostream>

#include "platform/json/codec.h"

namespace parvello::json {

Object::Object(std::initializer_list<Member> members) : Object(Members(members)) {}

Object::Object(Members members) : members_(std::move(members)) {
  const std::size_t n = members_.size();
  if (n < 2) return;
  // Up to eight members are compared pair by pair, at most 28 comparisons, without allocating;
  // only a found duplicate goes on to the sort.
  if (n <= 8) {
    bool duplicates = false;
    for (std::size_t i = 1; i < n && !duplicates; ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        if (members_[i].first == members_[j].first) {
          duplicates = true;
          break;
        }
      }
    }
    if (!duplicates) return;
  }
  // Sorting the places by key keeps large objects from costing n^2.
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  // Stability keeps equal keys in their original order, so each run starts at a key's first place
  // and ends at its last value. Keys a, b, a give the order 0, 2, 1.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return members_[a].first < members_[b].first; });
  std::vector<bool> dropped(n, false);
  for (std::size_t g = 0; g < n;) {
    std::size_t e = g + 1;
    while (e < n && members_[order[e]].first == members_[order[g]].first) ++e;
    if (e - g > 1) {
      // For a:1, b:2, a:3 the run is places 0 and 2: place 0 takes the value 3 and place 2 is
      // dropped, leaving a:3, b:2.
      members_[order[g]].second = std::move(members_[order[e - 1]].second);
      for (std::size_t k = g + 1; k < e; ++k) dropped[order[k]] = true;
    }
    g = e;
  }
  std::size_t out = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (dropped[i]) continue;
    // A member already in its final place is not moved onto itself, which could empty it.
    if (out != i) members_[out] = std::move(members_[i]);
    ++out;
  }
  members_.resize(out);
}

std::size_t Object::size() const { return members_.size(); }
bool Object::empty() const { return members_.empty(); }

// The pointer leads into the vector, so a later append or erase can leave it dangling.
const Value* Object::find(std::string_view key) const {
  for (const auto& m : members_) {
    if (m.first == key) return &m.second;
  }
  return nullptr;
}

Value* Object::find(std::string_view key) {
  for (auto& m : members_) {
    if (m.first == key) return &m.second;
  }
  return nullptr;
}

void Object::set(std::string key, Value value) {
  if (Value* v = find(key)) {
    *v = std::move(value);
    return;
  }
  members_.emplace_back(std::move(key), std::move(value));
}

bool Object::erase(std::string_view key) {
  for (auto it = members_.begin(); it != members_.end(); ++it) {
    if (it->first == key) {
      members_.erase(it);
      return true;
    }
  }
  return false;
}

// Order counts: the same members in another order compare unequal.
bool operator==(const Object& a, const Object& b) { return a.members_ == b.members_; }

bool Value::is_i64() const { return as_i64().has_value(); }

std::optional<bool> Value::as_bool() const {
  if (const bool* b = std::get_if<bool>(&data_)) return *b;
  return std::nullopt;
}

std::optional<std::uint64_t> Value::as_u64() const {
  if (const auto* u = std::get_if<std::uint64_t>(&data_)) return *u;
  return std::nullopt;
}

std::optional<std::int64_t> Value::as_i64() const {
  if (const auto* u = std::get_if<std::uint64_t>(&data_)) {
    // 2^63 - 1 still passes; 2^63 gives no value rather than wrapping to a negative.
    if (*u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return static_cast<std::int64_t>(*u);
    return std::nullopt;
  }
  if (const auto* i = std::get_if<std::int64_t>(&data_)) return *i;
  return std::nullopt;
}

std::optional<double> Value::as_f64() const {
  // Integers beyond 2^53 may round: 2^53 + 1 becomes 2^53.
  if (const auto* u = std::get_if<std::uint64_t>(&data_)) return static_cast<double>(*u);
  if (const auto* i = std::get_if<std::int64_t>(&data_)) return static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(&data_)) return *d;
  return std::nullopt;
}

const std::string* Value::as_string() const { return std::get_if<std::string>(&data_); }
const Array* Value::as_array() const { return std::get_if<Array>(&data_); }
Array* Value::as_array() { return std::get_if<Array>(&data_); }
const Object* Value::as_object() const { return std::get_if<Object>(&data_); }
Object* Value::as_object() { return std::get_if<Object>(&data_); }

const Value* Value::find(std::string_view key) const {
  const Object* o = as_object();
  return o ? o->find(key) : nullptr;
}

namespace {
// One object serves every miss, so operator[] can return a reference that outlives the call, and
// lookups can be chained through absent members.
const Value kNull;
}

const Value& Value::operator[](std::string_view key) const {
  const Value* v = find(key);
  return v ? *v : kNull;
}

const Value& Value::operator[](std::size_t index) const {
  const Array* a = as_array();
  return (a && index < a->size()) ? (*a)[index] : kNull;
}

void Value::set(std::string key, Value value) {
  // Whatever was held before, a string or an array say, is discarded.
  if (!is_object()) data_ = Object();
  std::get<Object>(data_).set(std::move(key), std::move(value));
}

void Value::push_back(Value value) {
  if (!is_array()) data_ = Array();
  std::get<Array>(data_).push_back(std::move(value));
}
void PrintTo(const Value& value, std::ostream* out) { *out << write(value); }

void PrintTo(const Object& object, std::ostream* out) { *out << write(Value(object)); }

}  // namespace parvello::json
