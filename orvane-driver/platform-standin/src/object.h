// The objects behind every stand-in platform handle: one reference-counted
// base and a derived struct per kind, plus the autorelease pool stack.
#ifndef ORVANE_STANDIN_OBJECT_H_
#define ORVANE_STANDIN_OBJECT_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "standin/core_foundation.h"
#include "standin/desktop.h"

enum StandinTypeId : CFTypeID {
  kStringTypeId = 1,
  kArrayTypeId,
  kDataTypeId,
  kNumberTypeId,
  kDictionaryTypeId,
  kBooleanTypeId,
  kUrlTypeId,
  kElementTypeId,
  kAxValueTypeId,
  kEventTypeId,
  kEventSourceTypeId,
  kInputSourceTypeId,
  kStaticCodeTypeId,
  kRequirementTypeId,
  kRunningApplicationTypeId,
  kWorkspaceTypeId,
  kScreenTypeId,
  kPasteboardTypeId,
  kPasteboardItemTypeId,
  kSetTypeId,
  kBufferTypeId,
};

struct StandinObject {
  explicit StandinObject(CFTypeID type);
  virtual ~StandinObject();
  StandinObject(const StandinObject&) = delete;
  StandinObject& operator=(const StandinObject&) = delete;

  // Value equality where the kind has one; identity otherwise.
  virtual bool Equals(const StandinObject& other) const { return this == &other; }
  // The text of the %@ format directive.
  virtual std::u16string Description() const;

  const CFTypeID type_id;
  long references = 1;
  bool immortal = false;  // constants and singletons: never freed
};

struct CFStringStandin : StandinObject {
  explicit CFStringStandin(std::u16string text)
      : StandinObject(kStringTypeId), units(std::move(text)) {}
  bool Equals(const StandinObject& other) const override;
  std::u16string Description() const override { return units; }
  std::u16string units;
};

// Holds one reference to each element when `retains` is set.
struct CFArrayStandin : StandinObject {
  explicit CFArrayStandin(bool retains_values = true)
      : StandinObject(kArrayTypeId), retains(retains_values) {}
  ~CFArrayStandin() override;
  void Append(CFTypeRef value);
  std::vector<CFTypeRef> values;
  bool retains;
};

struct CFDataStandin : StandinObject {
  explicit CFDataStandin(std::vector<uint8_t> data)
      : StandinObject(kDataTypeId), bytes(std::move(data)) {}
  std::vector<uint8_t> bytes;
};

struct CFNumberStandin : StandinObject {
  explicit CFNumberStandin(int64_t v) : StandinObject(kNumberTypeId), value(v) {}
  bool Equals(const StandinObject& other) const override;
  std::u16string Description() const override;
  int64_t value;
};

// Keys and values are retained.
struct CFDictionaryStandin : StandinObject {
  CFDictionaryStandin() : StandinObject(kDictionaryTypeId) {}
  ~CFDictionaryStandin() override;
  void Set(CFTypeRef key, CFTypeRef value);
  std::vector<std::pair<CFTypeRef, CFTypeRef>> entries;
};

struct CFBooleanStandin : StandinObject {
  explicit CFBooleanStandin(bool v) : StandinObject(kBooleanTypeId), value(v) {}
  bool value;
};

struct CFURLStandin : StandinObject {
  explicit CFURLStandin(std::string file_path)
      : StandinObject(kUrlTypeId), path(std::move(file_path)) {}
  std::u16string Description() const override;
  std::string path;  // UTF-8
};

// A buffer handed out by a message that returns a C string.
struct BufferStandin : StandinObject {
  explicit BufferStandin(std::string bytes)
      : StandinObject(kBufferTypeId), text(std::move(bytes)) {}
  std::string text;
};

namespace standin {

[[noreturn]] void Fail(const char* message);
void AutoreleaseObject(StandinObject* object);

// Casts a handle to its object, aborting when it is null or of another kind.
StandinObject* ObjectOf(CFTypeRef handle);
template <typename T>
T* As(CFTypeRef handle, CFTypeID type) {
  StandinObject* object = ObjectOf(handle);
  if (object->type_id != type) Fail("platform object of the wrong kind");
  return static_cast<T*>(object);
}
// Makes the object live for the whole process, outside LiveObjectCount.
void MakeImmortal(StandinObject* object);
template <typename T>
T* Immortal(T* object) {
  MakeImmortal(object);
  return object;
}

// Hands the object to the innermost autorelease pool and returns it; aborts
// when no pool is open.
template <typename T>
T* Autorelease(T* object) {
  AutoreleaseObject(object);
  return object;
}
CFStringStandin* NewString(const std::string& utf8);

}  // namespace standin

#endif  // ORVANE_STANDIN_OBJECT_H_
