/*
 * Implements reference counting, value equality and the autorelease stack for the platform
 * handles. An object starts with one reference, which its creator either releases or hands to the
 * innermost pool; closing that pool releases it. Containers release what they hold when they are
 * destroyed, so one release can free a whole tree. The live count and the pool stack are
 * process-wide and have no locking.
 */
#include "object.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Counts constructed objects that are neither destroyed nor immortal.
long live_objects = 0;
// Each open pool holds the objects autoreleased into it.
std::vector<std::vector<StandinObject*>>& Pools() {
  // Built on first use, so it is ready even for a call made during another source file's static
  // initialization.
  static std::vector<std::vector<StandinObject*>> pools;
  return pools;
}

}  // namespace

StandinObject::StandinObject(CFTypeID type) : type_id(type) { ++live_objects; }

StandinObject::~StandinObject() {
  // MakeImmortal has already taken an immortal object out of the count.
  if (!immortal) --live_objects;
}

std::u16string StandinObject::Description() const { return u"<object>"; }

bool CFStringStandin::Equals(const StandinObject& other) const {
  // The kind is compared first because the cast is valid only for another string.
  return other.type_id == kStringTypeId &&
         static_cast<const CFStringStandin&>(other).units == units;
}

CFArrayStandin::~CFArrayStandin() {
  // Must match what Append did, so `retains` may not change once the array holds values.
  if (!retains) return;
  for (CFTypeRef value : values) CFRelease(value);
}

void CFArrayStandin::Append(CFTypeRef value) {
  if (retains) CFRetain(value);
  values.push_back(value);
}

bool CFNumberStandin::Equals(const StandinObject& other) const {
  return other.type_id == kNumberTypeId &&
         static_cast<const CFNumberStandin&>(other).value == value;
}

std::u16string CFNumberStandin::Description() const {
  return standin::ToUtf16(std::to_string(value));
}

CFDictionaryStandin::~CFDictionaryStandin() {
  for (auto& [key, value] : entries) {
    CFRelease(key);
    CFRelease(value);
  }
}

void CFDictionaryStandin::Set(CFTypeRef key, CFTypeRef value) {
  // The dictionary takes its own references, so the caller still has to release the ones it holds.
  CFRetain(key);
  CFRetain(value);
  entries.emplace_back(key, value);
}

std::u16string CFURLStandin::Description() const { return standin::ToUtf16("file://" + path); }

namespace standin {

void Fail(const char* message) {
  std::fprintf(stderr, "platform stand-in: %s\n", message);
  std::abort();
}

StandinObject* ObjectOf(CFTypeRef handle) {
  if (handle == nullptr) Fail("null platform object");
  return static_cast<StandinObject*>(const_cast<void*>(handle));
}

void MakeImmortal(StandinObject* object) {
  // The test keeps a second call from lowering the count twice.
  if (!object->immortal) --live_objects;
  object->immortal = true;
}

void AutoreleaseObject(StandinObject* object) {
  if (Pools().empty()) Fail("object autoreleased with no pool in place");
  // No retain happens here: the pool takes over a reference the caller already owns.
  Pools().back().push_back(object);
}

CFStringStandin* NewString(const std::string& utf8) { return new CFStringStandin(ToUtf16(utf8)); }

long LiveObjectCount() { return live_objects; }

int OpenAutoreleasePools() { return static_cast<int>(Pools().size()); }

}  // namespace standin

void* objc_autoreleasePoolPush() {
  Pools().emplace_back();
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the opaque token carries the pool's depth.
  return reinterpret_cast<void*>(Pools().size());
}

void objc_autoreleasePoolPop(void* token) {
  size_t depth = reinterpret_cast<size_t>(token);
  if (depth == 0 || depth > Pools().size()) standin::Fail("pop of a pool that is not open");
  // Closing an outer pool also closes those nested in it: with three open, token 2 closes the
  // third, then the second.
  while (Pools().size() >= depth) {
    // The pool leaves the stack before its objects are released, so anything a destructor
    // autoreleases goes to the enclosing pool and the loop below iterates over a list that cannot
    // change.
    std::vector<StandinObject*> objects = std::move(Pools().back());
    Pools().pop_back();
    for (StandinObject* object : objects) CFRelease(object);
  }
}

void CFRelease(CFTypeRef handle) {
  StandinObject* object = standin::ObjectOf(handle);
  if (object->immortal) return;
  if (object->references <= 0) standin::Fail("release of an object without references");
  if (--object->references == 0) delete object;
}

CFTypeRef CFRetain(CFTypeRef handle) {
  StandinObject* object = standin::ObjectOf(handle);
  if (!object->immortal) ++object->references;
  return handle;
}

CFTypeID CFGetTypeID(CFTypeRef handle) { return standin::ObjectOf(handle)->type_id; }

bool CFEqual(CFTypeRef a, CFTypeRef b) {
  // The left operand's kind chooses the comparison; a null on either side aborts.
  return standin::ObjectOf(a)->Equals(*standin::ObjectOf(b));
}
