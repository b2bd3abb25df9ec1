// SPDX-License-Identifier: Zlib
// The whole state of a running game as one value: every unit registers its
// globals, single instances and lists here, the platform its generator,
// input, drawing state, channels and clock. The registry saves them into
// plain bytes (fixed-width little-endian, floats by their bit patterns,
// pictures and sounds by catalogue index: no pointers, the same on every
// machine of one build), restores them, and hashes them.
//
// A unit lists its globals once, each with its start value, in an X-list:
//
//   #define RELOJ_GLOBALES(X) X(int, segundos, 0) X(int, milise, MilliSecs() + 1000)
//   RELOJ_GLOBALES(NR_DECLARE)                       // in the header
//   RELOJ_GLOBALES(NR_DEFINE)                        // in the .cpp
//   void IniciarReloj() { RELOJ_GLOBALES(NR_RESET) }
//   void RegistrarReloj(nr::StateRegistry& r) { r.addGlobals({RELOJ_GLOBALES(NR_REGISTER)}); }
//
// so adding a global is one line. (The tests build these lines as they
// stand here.) A class whose instances or list members are state says which
// fields are, with `template <class F> static constexpr void campos(F&& f)`
// calling f("name", &Class::member) for each, and lists every data member
// it has: registering a class whose list leaves one out, or names one twice,
// does not compile.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/list.h"

class Image;
class Sound;
class Channel;

#define NR_DECLARE(type, name, start) extern type name;
#define NR_DEFINE(type, name, start) type name{};
#define NR_RESET(type, name, start) name = start;
// One entry of StateRegistry::addGlobals' list.
#define NR_REGISTER(type, name, start) ::nr::StateRegistry::Global{#name, name},

namespace nr {

class StateWriter;

// Appends fixed-width little-endian values.
class ByteWriter {
 public:
  explicit ByteWriter(std::vector<uint8_t>& out) : out_(out) {}
  void u8(uint8_t v) { out_.push_back(v); }
  void u32(uint32_t v) {
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                          static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    out_.insert(out_.end(), b, b + 4);
  }
  void u64(uint64_t v) {
    u32(static_cast<uint32_t>(v));
    u32(static_cast<uint32_t>(v >> 32));
  }
  void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
  void i64(int64_t v) { u64(static_cast<uint64_t>(v)); }
  void f32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    u32(bits);
  }
  size_t size() const { return out_.size(); }

 private:
  std::vector<uint8_t>& out_;
};

// Reads what ByteWriter wrote; past the end it reads zeros and fails.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  uint8_t u8() { return take(1) ? p_[-1] : 0; }
  uint32_t u32() {
    if (!take(4)) return 0;
    const uint8_t* b = p_ - 4;
    return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
  }
  uint64_t u64() {
    const uint64_t lo = u32();
    return lo | uint64_t{u32()} << 32;
  }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  int64_t i64() { return static_cast<int64_t>(u64()); }
  float f32() {
    const uint32_t bits = u32();
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
  }
  bool ok() const { return ok_; }
  bool atEnd() const { return p_ == end_; }

 private:
  bool take(size_t n) {
    if (static_cast<size_t>(end_ - p_) < n) {
      ok_ = false;
      p_ = end_;
      return false;
    }
    p_ += n;
    return true;
  }
  const uint8_t* p_;
  const uint8_t* end_;
  bool ok_ = true;
};

// 64-bit hash of bytes, eight at a time (a multiply-rotate mix in the manner
// of xxhash); the same on every machine.
uint64_t HashBytes(const uint8_t* data, size_t size);

// A class's campos list must name each of its data members once: a member
// left off would silently fall outside save, restore and hash. Checked when
// the class is registered, by binding an instance to exactly as many names
// as the list has entries (a compile error at the binding below means the
// class has more members, or fewer, than its list), and by matching each
// entry against all the others.
template <class T>
constexpr size_t CountCampos() {
  size_t n = 0;
  T::campos([&n](std::string_view, auto) { ++n; });
  return n;
}

// How many entries of T's list name `member`.
template <class T, class V>
constexpr size_t CamposNaming(V T::*member) {
  size_t n = 0;
  T::campos([&](std::string_view, auto other) {
    if constexpr (std::is_same_v<decltype(other), V T::*>)
      if (other == member) ++n;
  });
  return n;
}

// Each entry matches itself alone.
template <class T>
constexpr bool CamposNameNoMemberTwice() {
  size_t matches = 0;
  T::campos([&](std::string_view, auto member) { matches += CamposNaming(member); });
  return matches == CountCampos<T>();
}

// Never binds anything when run (t is null); instantiating it is the check.
template <size_t N, class T>
constexpr bool HasExactlyMembers(T* t) {
  if (t) {
    if constexpr (N == 0) static_assert(std::is_empty_v<T>, "an empty campos list on a class with members");
    else if constexpr (N == 1) { [[maybe_unused]] auto& [a] = *t; }
    else if constexpr (N == 2) { [[maybe_unused]] auto& [a, b] = *t; }
    else if constexpr (N == 3) { [[maybe_unused]] auto& [a, b, c] = *t; }
    else if constexpr (N == 4) { [[maybe_unused]] auto& [a, b, c, d] = *t; }
    else if constexpr (N == 5) { [[maybe_unused]] auto& [a, b, c, d, e] = *t; }
    else if constexpr (N == 6) { [[maybe_unused]] auto& [a, b, c, d, e, f] = *t; }
    else if constexpr (N == 7) { [[maybe_unused]] auto& [a, b, c, d, e, f, g] = *t; }
    else if constexpr (N == 8) { [[maybe_unused]] auto& [a, b, c, d, e, f, g, h] = *t; }
    else if constexpr (N == 9) { [[maybe_unused]] auto& [a, b, c, d, e, f, g, h, i] = *t; }
    else if constexpr (N == 10) { [[maybe_unused]] auto& [a, b, c, d, e, f, g, h, i, j] = *t; }
    else if constexpr (N == 11) { [[maybe_unused]] auto& [a, b, c, d, e, f, g, h, i, j, k] = *t; }
    else if constexpr (N == 12) { [[maybe_unused]] auto& [a, b, c, d, e, f, g, h, i, j, k, l] = *t; }
    else if constexpr (N == 13) { [[maybe_unused]] auto& [a, b, c, d, e, f, g, h, i, j, k, l, m] = *t; }
    else if constexpr (N == 14) { [[maybe_unused]] auto& [a, b, c, d, e, f, g, h, i, j, k, l, m, n] = *t; }
    else if constexpr (N == 15) { [[maybe_unused]] auto& [a, b, c, d, e, f, g, h, i, j, k, l, m, n, o] = *t; }
    else if constexpr (N == 16) { [[maybe_unused]] auto& [a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p] = *t; }
    else static_assert(N < 17, "a campos list longer than 16: add a line above");
  }
  return true;
}

template <class T>
constexpr bool CamposListEveryMemberOnce() {
  static_assert(CamposNameNoMemberTwice<T>(), "a campos list names one member twice");
  static_assert(HasExactlyMembers<CountCampos<T>(), T>(nullptr));
  return true;
}

class StateRegistry {
 public:
  // A global for addGlobals: its name and where it lives (NR_REGISTER).
  class Global {
   public:
    template <class V>
    Global(const char* name, V& value)
        : name_(name),
          value_(&value),
          add_([](StateRegistry& r, const char* n, void* v) { r.add(n, *static_cast<V*>(v)); }) {}
    void addTo(StateRegistry& r) const { add_(r, name_, value_); }

   private:
    const char* name_;
    void* value_;
    void (*add_)(StateRegistry&, const char*, void*);
  };

  struct Field {
    std::string name;
    std::function<void(ByteWriter&)> save;
    std::function<void(ByteReader&)> restore;
    // For the trace's state record: writes the value (a list its count).
    std::function<void(StateWriter&, std::string_view key)> put;
    // False while the instance that holds the field does not exist.
    std::function<bool()> present;
  };

  // ---- registration ----
  // Each name once: a second field of the same name aborts the program.
  // An X-list's globals, in its order: r.addGlobals({LIST(NR_REGISTER)}).
  void addGlobals(std::initializer_list<Global> globals) {
    for (const Global& g : globals) g.addTo(*this);
  }
  void add(std::string_view name, int& v);
  void add(std::string_view name, float& v);
  void add(std::string_view name, bool& v);
  void add(std::string_view name, long& v);
  void add(std::string_view name, uint64_t& v);
  void add(std::string_view name, std::shared_ptr<Image>& v);  // by catalogue index
  void add(std::string_view name, std::shared_ptr<Channel>& v);
  template <size_t N>
  void add(std::string_view name, std::array<int, N>& v) {
    addField(name, [&v](ByteWriter& w) { for (int x : v) w.i32(x); },
             [&v](ByteReader& r) { for (int& x : v) x = r.i32(); });
  }
  template <size_t N>
  void add(std::string_view name, std::array<float, N>& v) {
    addField(name, [&v](ByteWriter& w) { for (float x : v) w.f32(x); },
             [&v](ByteReader& r) { for (float& x : v) x = r.f32(); });
  }
  // A single instance: whether it exists, then each of its fields as
  // "name.field", present only while it exists. Restoring an instance that
  // does not exist creates it.
  template <class T>
  void add(std::string_view name, std::unique_ptr<T>& p) {
    static_assert(CamposListEveryMemberOnce<T>());
    addField(name, [&p](ByteWriter& w) { w.u8(p ? 1 : 0); },
             [&p](ByteReader& r) {
               if (!r.u8()) p.reset();
               else if (!p) p = std::make_unique<T>();
             });
    fields_.back().present = [&p] { return p != nullptr; };
    T::campos([&](std::string_view member, auto field) {
      addMember(std::string(name) + "." + std::string(member), p, field);
    });
  }
  // A list: its length, then each member's fields in order.
  template <class T>
  void add(std::string_view name, TListRef<T>& list) {
    static_assert(CamposListEveryMemberOnce<T>());
    Field f;
    f.name = std::string(name);
    f.save = [this, &list](ByteWriter& w) {
      if (!list) return w.i32(-1);
      w.i32(list->Count());
      for (const auto& e : *list) T::campos([&](std::string_view, auto field) { put(w, (*e).*field); });
    };
    f.restore = [this, &list](ByteReader& r) {
      const int n = r.i32();
      if (n < 0 || !r.ok()) return list.reset();
      if (!list) list = CreateList<T>();
      // Members are overwritten in place while the lengths agree.
      auto it = list->begin();
      int i = 0;
      for (; i < n && it != list->end(); ++i, ++it) {
        T& e = **it;
        T::campos([&](std::string_view, auto field) { get(r, e.*field); });
      }
      if (i < n) {
        // Bytes that run out end the list: a count from elsewhere is not trusted.
        for (; i < n && r.ok(); ++i) {
          auto e = std::make_shared<T>();
          T::campos([&](std::string_view, auto field) { get(r, (*e).*field); });
          list->AddLast(std::move(e));
        }
      } else {
        std::vector<std::shared_ptr<T>> extra;
        for (; it != list->end(); ++it) extra.push_back(*it);
        for (const auto& e : extra) list->Remove(e);
      }
    };
    f.put = [&list](StateWriter& w, std::string_view key) { PutValue(w, key, list ? list->Count() : 0); };
    f.present = [&list] { return list != nullptr; };
    push(std::move(f));
  }
  // Anything else, with its own encoding.
  void addField(std::string_view name, std::function<void(ByteWriter&)> save,
                std::function<void(ByteReader&)> restore);

  // The catalogue: pictures and sounds are saved as their index in it.
  void setCatalogue(std::vector<std::shared_ptr<Image>*> images,
                    std::vector<std::shared_ptr<Sound>*> sounds);
  int32_t imageIndex(const Image* image) const;  // -1: none, -2: not in the catalogue
  std::shared_ptr<Image> imageAt(int32_t index) const;
  int32_t soundIndex(const Sound* sound) const;
  std::shared_ptr<Sound> soundAt(int32_t index) const;
  const std::vector<std::shared_ptr<Image>*>& images() const { return images_; }

  // The trace's state record: `key` shows field `field`; an entry without a
  // key ends the record there unless `field` is present. The record is the
  // program's own table: an entry that names no registered field, a keyed
  // one whose field the trace cannot show, or a gate on a field that is
  // always present, aborts the program naming it.
  struct TraceItem {
    const char* key;
    const char* field;
  };
  void setTraceRecord(const std::vector<TraceItem>& items);
  void writeTrace(StateWriter& w) const;

  // ---- the value ----
  bool empty() const { return fields_.empty(); }
  const std::vector<Field>& fields() const { return fields_; }
  void save(std::vector<uint8_t>& out) const;
  std::vector<uint8_t> save() const {
    std::vector<uint8_t> out;
    save(out);
    return out;
  }
  // False (and the state half restored) on bytes of another build.
  bool restore(const std::vector<uint8_t>& bytes);
  uint64_t hash() const;
  // Where each field's bytes start in save()'s output; one more at the end.
  void offsets(std::vector<uint32_t>& out) const;

 private:
  template <class T, class V>
  void addMember(std::string name, std::unique_ptr<T>& p, V T::*field) {
    Field f;
    f.name = std::move(name);
    f.save = [this, &p, field](ByteWriter& w) { if (p) put(w, (*p).*field); };
    f.restore = [this, &p, field](ByteReader& r) { if (p) get(r, (*p).*field); };
    // A picture has no value the trace can show: no put.
    if constexpr (!std::is_same_v<V, std::shared_ptr<Image>>)
      f.put = [&p, field](StateWriter& w, std::string_view key) { if (p) PutValue(w, key, (*p).*field); };
    f.present = [&p] { return p != nullptr; };
    push(std::move(f));
  }
  void put(ByteWriter& w, int v) const { w.i32(v); }
  void put(ByteWriter& w, float v) const { w.f32(v); }
  void put(ByteWriter& w, const std::shared_ptr<Image>& v) const { w.i32(imageIndex(v.get())); }
  void push(Field f);
  [[noreturn]] static void Fail(const std::string& why);
  void get(ByteReader& r, int& v) const { v = r.i32(); }
  void get(ByteReader& r, float& v) const { v = r.f32(); }
  void get(ByteReader& r, std::shared_ptr<Image>& v) const { v = imageAt(r.i32()); }
  static void PutValue(StateWriter& w, std::string_view key, int v);
  static void PutValue(StateWriter& w, std::string_view key, float v);

  std::vector<Field> fields_;
  std::vector<std::shared_ptr<Image>*> images_;
  std::vector<std::shared_ptr<Sound>*> sounds_;
  std::vector<std::pair<int, int>> trace_;  // field index, key index; -1 key: a gate
  std::vector<std::string> traceKeys_;
  mutable std::vector<uint8_t> scratch_;
};

// The one registry of the running game.
StateRegistry& GameState();

// The platform's own game-visible state: the random generator, input
// counters and held keys, drawing state and image handles, allocated
// channels and what they play, presented frames, and the backend's clock.
void RegisterPlatformState(StateRegistry& registry);

}  // namespace nr
