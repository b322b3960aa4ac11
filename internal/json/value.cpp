// Value construction, lookups and teardown.
#include <utility>

#include "internal/json/json.h"

namespace ploven::json {

Value Value::Bool(bool b) {
  Value v;
  v.v_.emplace<1>(b);
  return v;
}

Value Value::Number(double d) {
  Value v;
  v.v_.emplace<2>(d);
  return v;
}

Value Value::String(std::string s) {
  Value v;
  v.v_.emplace<3>(std::move(s));
  return v;
}

Value Value::MakeArray(Array a) {
  Value v;
  v.v_.emplace<4>(std::move(a));
  return v;
}

Value Value::MakeObject(Object o) {
  Value v;
  v.v_.emplace<5>(std::move(o));
  return v;
}

const Value* Value::Find(std::string_view key) const {
  if (!is_object()) return nullptr;
  const Object& o = as_object();
  // Backwards: with duplicate keys the last member is the one that counts.
  for (auto it = o.rbegin(); it != o.rend(); ++it) {
    if (it->key == key) return &it->value;
  }
  return nullptr;
}

std::string_view Value::GetString(std::string_view key) const {
  const Value* v = Find(key);
  if (v == nullptr || !v->is_string()) return {};
  return v->as_string();
}

std::string_view Value::type_name() const {
  switch (type()) {
    case Type::kNull:
      return "null";
    case Type::kBool:
      return "bool";
    case Type::kNumber:
      return "number";
    case Type::kString:
      return "string";
    case Type::kArray:
      return "array";
    case Type::kObject:
      return "object";
  }
  return "null";
}

namespace {

bool HasChildren(const Value& v) {
  if (v.is_array()) return !v.as_array().empty();
  if (v.is_object()) return !v.as_object().empty();
  return false;
}

// Moves the non-empty containers directly inside `v` to `pending`.
void DetachNested(Value& v, std::vector<Value>& pending) {
  if (v.is_array()) {
    for (Value& child : v.as_array()) {
      if (HasChildren(child)) pending.push_back(std::move(child));
    }
  } else if (v.is_object()) {
    for (Member& m : v.as_object()) {
      if (HasChildren(m.value)) pending.push_back(std::move(m.value));
    }
  }
}

}  // namespace

// A plain recursive destructor goes as deep as the document. Here every
// nested container is first moved to a flat work list, so each destructor
// that runs sees only scalars and emptied containers below it.
void Value::ReleaseChildren() {
  std::vector<Value> pending;
  DetachNested(*this, pending);
  while (!pending.empty()) {
    Value v = std::move(pending.back());
    pending.pop_back();
    DetachNested(v, pending);
  }
}

}  // namespace ploven::json
