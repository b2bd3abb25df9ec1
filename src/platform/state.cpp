// SPDX-License-Identifier: Zlib
#include "platform/state.h"

#include <bit>
#include <cstdio>
#include <cstdlib>

#include "platform/image.h"
#include "platform/sound.h"
#include "platform/trace.h"

namespace nr {

uint64_t HashBytes(const uint8_t* data, size_t size) {
  constexpr uint64_t k1 = 0x9E3779B185EBCA87ull, k2 = 0xC2B2AE3D27D4EB4Full, k3 = 0x165667B19E3779F9ull;
  // The length is folded into the seed, so inputs that differ only in trailing zero bytes still
  // hash apart.
  uint64_t h = k3 ^ (size * k1);
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t w = 0;
    // Bytes are gathered most-significant first from the top, so each word is read little-endian
    // whatever the host's byte order.
    for (int b = 7; b >= 0; --b) w = w << 8 | data[i + static_cast<size_t>(b)];
    h ^= std::rotl(w * k2, 31) * k1;
    h = std::rotl(h, 27) * k1 + k3;
  }
  uint64_t tail = 0;
  // The 0 to 7 bytes left over are gathered the same way; with none, a zero tail is still mixed
  // in.
  for (size_t b = size; b > i; --b) tail = tail << 8 | data[b - 1];
  h ^= std::rotl(tail * k2, 31) * k1;
  // The final xor-shift-multiply steps spread every input bit over the whole result.
  h ^= h >> 33;
  h *= k2;
  h ^= h >> 29;
  h *= k3;
  h ^= h >> 32;
  return h;
}

void StateRegistry::Fail(const std::string& why) {
  std::fprintf(stderr, "neonrally: state registry: %s\n", why.c_str());
  // Registration mistakes stop the program at once, before any state is saved or hashed.
  std::abort();
}

// Names are how the trace record, the golden files and a desync report find
// a field: two fields of one name would make the later one shadow the first.
void StateRegistry::push(Field f) {
  for (const Field& other : fields_)
    if (other.name == f.name) Fail("field \"" + f.name + "\" registered twice");
  fields_.push_back(std::move(f));
}

void StateRegistry::addField(std::string_view name, std::function<void(ByteWriter&)> save,
                             std::function<void(ByteReader&)> restore) {
  Field f;
  f.name = std::string(name);
  f.save = std::move(save);
  f.restore = std::move(restore);
  push(std::move(f));
}

void StateRegistry::add(std::string_view name, int& v) {
  // int and float fields also get a put, so the trace can show them; the other scalar kinds have
  // none, and setTraceRecord refuses a key on them.
  addField(name, [&v](ByteWriter& w) { w.i32(v); }, [&v](ByteReader& r) { v = r.i32(); });
  fields_.back().put = [&v](StateWriter& w, std::string_view key) { w.put(key, v); };
}

void StateRegistry::add(std::string_view name, float& v) {
  addField(name, [&v](ByteWriter& w) { w.f32(v); }, [&v](ByteReader& r) { v = r.f32(); });
  fields_.back().put = [&v](StateWriter& w, std::string_view key) { w.put(key, v); };
}

void StateRegistry::add(std::string_view name, bool& v) {
  addField(name, [&v](ByteWriter& w) { w.u8(v ? 1 : 0); }, [&v](ByteReader& r) { v = r.u8() != 0; });
}

void StateRegistry::add(std::string_view name, long& v) {
  // long is always written as eight bytes, so the bytes match between machines where long is 32
  // and 64 bits wide.
  addField(name, [&v](ByteWriter& w) { w.i64(v); }, [&v](ByteReader& r) { v = static_cast<long>(r.i64()); });
}

void StateRegistry::add(std::string_view name, uint64_t& v) {
  addField(name, [&v](ByteWriter& w) { w.u64(v); }, [&v](ByteReader& r) { v = r.u64(); });
}

void StateRegistry::add(std::string_view name, std::shared_ptr<Image>& v) {
  addField(name, [this, &v](ByteWriter& w) { put(w, v); }, [this, &v](ByteReader& r) { get(r, v); });
}

// A channel is allocated once at start-up and keeps its number; what it
// plays is the platform's channel state.
void StateRegistry::add(std::string_view name, std::shared_ptr<Channel>& v) {
  // The number is written so that it counts in the hash; restoring reads it only to stay in step
  // with the fields after it.
  addField(name, [&v](ByteWriter& w) { w.i32(v ? v->number : 0); }, [](ByteReader& r) { r.i32(); });
}

void StateRegistry::PutValue(StateWriter& w, std::string_view key, int v) { w.put(key, v); }
void StateRegistry::PutValue(StateWriter& w, std::string_view key, float v) { w.put(key, v); }

void StateRegistry::setCatalogue(std::vector<std::shared_ptr<Image>*> images,
                                 std::vector<std::shared_ptr<Sound>*> sounds) {
  images_ = std::move(images);
  sounds_ = std::move(sounds);
}

int32_t StateRegistry::imageIndex(const Image* image) const {
  if (!image) return -1;
  // The index is cached on the image; it is trusted only while that catalogue slot still holds
  // this very image, otherwise the list is searched again and the cache updated.
  const int32_t hint = image->catalogueIndex;
  if (hint >= 0 && static_cast<size_t>(hint) < images_.size() && images_[static_cast<size_t>(hint)]->get() == image)
    return hint;
  for (size_t i = 0; i < images_.size(); ++i) {
    if (images_[i]->get() != image) continue;
    image->catalogueIndex = static_cast<int32_t>(i);
    return static_cast<int32_t>(i);
  }
  // -2 falls outside the catalogue, so imageAt turns it, like -1, into a null picture on restore.
  return -2;
}

std::shared_ptr<Image> StateRegistry::imageAt(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= images_.size()) return nullptr;
  return *images_[static_cast<size_t>(index)];
}

int32_t StateRegistry::soundIndex(const Sound* sound) const {
  if (!sound) return -1;
  for (size_t i = 0; i < sounds_.size(); ++i)
    if (sounds_[i]->get() == sound) return static_cast<int32_t>(i);
  return -2;
}

std::shared_ptr<Sound> StateRegistry::soundAt(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= sounds_.size()) return nullptr;
  return *sounds_[static_cast<size_t>(index)];
}

void StateRegistry::setTraceRecord(const std::vector<TraceItem>& items) {
  trace_.clear();
  traceKeys_.clear();
  for (const TraceItem& item : items) {
    int found = -1;
    for (size_t i = 0; i < fields_.size(); ++i)
      if (fields_[i].name == item.field) found = static_cast<int>(i);
    const std::string quoted = std::string("\"") + item.field + "\"";
    if (found < 0) Fail("the trace record names " + quoted + ", which is no registered field");
    const Field& f = fields_[static_cast<size_t>(found)];
    if (item.key && !f.put) Fail("the trace record shows " + quoted + ", which the trace cannot write");
    if (!item.key && !f.present) Fail("the trace record gates on " + quoted + ", which is always present");
    int key = -1;
    if (item.key) {
      // Keys are copied into traceKeys_, and each entry keeps the index of its key there.
      key = static_cast<int>(traceKeys_.size());
      traceKeys_.emplace_back(item.key);
    }
    trace_.emplace_back(found, key);
  }
}

void StateRegistry::writeTrace(StateWriter& w) const {
  for (const auto& [field, key] : trace_) {
    const Field& f = fields_[static_cast<size_t>(field)];
    const bool present = !f.present || f.present();
    if (key < 0) {
      // A gate whose field is absent ends the record; a keyed field that is absent is only
      // skipped.
      if (!present) return;
      continue;
    }
    if (present) f.put(w, traceKeys_[static_cast<size_t>(key)]);
  }
}

void StateRegistry::save(std::vector<uint8_t>& out) const {
  out.clear();
  ByteWriter w(out);
  // Fields write in registration order with no names or lengths, so restore must see the same
  // fields registered in the same order.
  for (const Field& f : fields_) f.save(w);
}

bool StateRegistry::restore(const std::vector<uint8_t>& bytes) {
  ByteReader r(bytes.data(), bytes.size());
  for (const Field& f : fields_) f.restore(r);
  // Reads past the end give zeros to the fields left, and true needs every read to succeed and no
  // byte left over.
  return r.ok() && r.atEnd();
}

uint64_t StateRegistry::hash() const {
  // scratch_ keeps its storage between calls, so hashing each frame does not allocate again once
  // it has grown.
  save(scratch_);
  return HashBytes(scratch_.data(), scratch_.size());
}

void StateRegistry::offsets(std::vector<uint32_t>& out) const {
  out.clear();
  std::vector<uint8_t> bytes;
  ByteWriter w(bytes);
  for (const Field& f : fields_) {
    // out gets one entry per field plus the total, so field i lies in [out[i], out[i + 1]). For an
    // int then a bool: 0, 4, 5.
    out.push_back(static_cast<uint32_t>(w.size()));
    f.save(w);
  }
  out.push_back(static_cast<uint32_t>(w.size()));
}

StateRegistry& GameState() {
  // Built on the first call; every later call returns the same registry.
  static StateRegistry registry;
  return registry;
}

}  // namespace nr
