// The generic JSON value: null, boolean, exact integers, float, string,
// array and object, built in code or by the reader and given to the writer.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace parvello::json {

// Generic value: null, boolean, exact integers, float, string, array, object
// (members keep their order; a key occurs once).

class Value;
using Array = std::vector<Value>;

class Object {
 public:
  using Member = std::pair<std::string, Value>;
  using Members = std::vector<Member>;

  Object() = default;
  // A key given more than once keeps its first place and its last value.
  Object(std::initializer_list<Member> members);
  explicit Object(Members members);

  std::size_t size() const;
  bool empty() const;
  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  // Replaces the value of an existing key in its place, or appends.
  void set(std::string key, Value value);
  bool erase(std::string_view key);

  const Members& members() const { return members_; }
  // Whoever changes the members keeps the keys unique.
  Members& members() { return members_; }
  auto begin() const;
  auto end() const;

  friend bool operator==(const Object& a, const Object& b);

 private:
  Members members_;
};

class Value {
 public:
  // Non-negative integers are UInt, negative ones Int.
  enum class Kind : std::uint8_t { Null, Bool, UInt, Int, Float, String, Array, Object };

  Value() noexcept = default;
  Value(std::nullptr_t) noexcept {}
  Value(bool b) : data_(b) {}
  template <std::integral I>
    requires(!std::same_as<I, bool> && !std::same_as<I, char>)
  Value(I i) {
    if constexpr (std::is_signed_v<I>) {
      if (i < 0) {
        data_ = static_cast<std::int64_t>(i);
        return;
      }
    }
    data_ = static_cast<std::uint64_t>(i);
  }
  Value(double d) : data_(d) {}
  Value(const char* s) : data_(std::string(s)) {}
  Value(std::string s) : data_(std::move(s)) {}
  Value(std::string_view s) : data_(std::string(s)) {}
  Value(Array a) : data_(std::move(a)) {}
  Value(Object o) : data_(std::move(o)) {}

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool is_null() const { return kind() == Kind::Null; }
  bool is_bool() const { return kind() == Kind::Bool; }
  bool is_number() const { return kind() == Kind::UInt || kind() == Kind::Int || kind() == Kind::Float; }
  bool is_u64() const { return kind() == Kind::UInt; }
  bool is_i64() const;  // an integer that fits i64
  bool is_f64() const { return kind() == Kind::Float; }
  bool is_string() const { return kind() == Kind::String; }
  bool is_array() const { return kind() == Kind::Array; }
  bool is_object() const { return kind() == Kind::Object; }

  std::optional<bool> as_bool() const;
  std::optional<std::uint64_t> as_u64() const;  // integers from 0 to 2^64-1
  std::optional<std::int64_t> as_i64() const;   // integers that fit i64
  std::optional<double> as_f64() const;         // any number
  const std::string* as_string() const;
  const Array* as_array() const;
  Array* as_array();
  const Object* as_object() const;
  Object* as_object();

  // Object member, or nullptr when absent or not an object.
  const Value* find(std::string_view key) const;
  // Object member or array element; a null value when there is none.
  const Value& operator[](std::string_view key) const;
  const Value& operator[](std::size_t index) const;

  // Turn this into an object (or array) first if it is not one.
  void set(std::string key, Value value);
  void push_back(Value value);

  friend bool operator==(const Value& a, const Value& b) { return a.data_ == b.data_; }

 private:
  std::variant<std::nullptr_t, bool, std::uint64_t, std::int64_t, double, std::string, Array, Object> data_;
};

inline auto Object::begin() const { return members_.begin(); }
inline auto Object::end() const { return members_.end(); }

// How a test framework prints a value or an object (found by argument-
// dependent lookup, as GoogleTest's PrintTo): its compact JSON text, so a
// failed comparison shows what differs instead of the object's bytes.
void PrintTo(const Value& value, std::ostream* out);
void PrintTo(const Object& object, std::ostream* out);

}  // namespace parvello::json
