// Accessibility elements over the desktop's element trees.
#include "standin/accessibility.h"

#include <algorithm>

#include "object.h"

using standin::As;
using standin::Element;
using standin::ElementPtr;

// Answers the accessibility calls from the element trees that hang off the desktop's processes. A
// handle wraps a shared pointer to an element, so every handle to one element reads and changes
// the same state, and tests see the changes directly in the tree. A client starts at a process's
// root, copies attributes or children to get further handles, then sets values or performs actions
// through them. Results are new objects the caller owns, apart from the shared boolean constants.
// A call that returns an error leaves its out parameter untouched.
struct AXUIElementStandin : StandinObject {
  explicit AXUIElementStandin(ElementPtr target)
      : StandinObject(kElementTypeId), element(std::move(target)) {}
  // Compares by identity of the element, not by content: fetching one child twice gives two
  // handles that are equal, while two elements with identical attributes are not.
  bool Equals(const StandinObject& other) const override {
    return other.type_id == kElementTypeId &&
           static_cast<const AXUIElementStandin&>(other).element == element;
  }
  // Shared with the tree, so a handle stays usable after the element is removed from its parent or
  // its process.
  ElementPtr element;
};

// Immutable box for a text range in UTF-16 units; a range is the one kind of AXValue known here.
struct AXValueStandin : StandinObject {
  explicit AXValueStandin(CFRange value) : StandinObject(kAxValueTypeId), range(value) {}
  CFRange range;
};

namespace {

// The handle must not be null; callers check that first, so they can return an error code instead.
Element& ElementOf(AXUIElementRef handle) {
  return *As<AXUIElementStandin>(handle, kElementTypeId)->element;
}

std::string NameOf(CFStringRef attribute) {
  return standin::ToUtf8(As<CFStringStandin>(attribute, kStringTypeId)->units);
}

// Returns an owned array of at most `count` children from `first`, cut off at the end of the list:
// with 5 children, first 3 and count 10 it holds 2.
CFArrayRef NewChildrenArray(const Element& element, size_t first, size_t count) {
  auto* array = new CFArrayStandin();
  for (size_t i = first; i < first + count && i < element.children.size(); ++i) {
    auto* child = new AXUIElementStandin(element.children[i]);
    array->Append(child);
    // Drops the reference from new, which leaves the array as the child handle's owner.
    CFRelease(child);
  }
  return array;
}

}  // namespace

bool AXIsProcessTrustedWithOptions(CFDictionaryRef) { return standin::TheDesktop().trusted; }

// Each call makes a new handle, equal to earlier ones for the same process; null when no process
// has the id.
AXUIElementRef AXUIElementCreateApplication(pid_t pid) {
  standin::Process* process = standin::TheDesktop().FindProcess(pid);
  return process ? new AXUIElementStandin(process->application) : nullptr;
}

AXError AXUIElementCopyAttributeValue(AXUIElementRef handle, CFStringRef attribute,
                                      CFTypeRef* value) {
  if (handle == nullptr || value == nullptr) return kAXErrorIllegalArgument;
  const Element& element = ElementOf(handle);
  std::string name = NameOf(attribute);
  if (name == "AXChildren") {
    *value = NewChildrenArray(element, 0, element.children.size());
    return kAXErrorSuccess;
  }
  if (name == "AXSelectedTextRange") {
    if (!element.selection) return kAXErrorNoValue;
    long start = std::min(element.selection->anchor, element.selection->focus);
    long end = std::max(element.selection->anchor, element.selection->focus);
    *value = new AXValueStandin(CFRange{start, end - start});
    return kAXErrorSuccess;
  }
  auto found = element.attributes.find(name);
  if (found == element.attributes.end()) return kAXErrorNoValue;
  const Element::Value& stored = found->second;
  switch (stored.kind) {
    case Element::Value::Kind::kString: *value = standin::NewString(stored.text); break;
    case Element::Value::Kind::kElement:
      if (!stored.element) return kAXErrorNoValue;
      *value = new AXUIElementStandin(stored.element);
      break;
    case Element::Value::Kind::kNumber: *value = new CFNumberStandin(stored.number); break;
    case Element::Value::Kind::kBoolean:
      *value = stored.boolean ? kCFBooleanTrue : kCFBooleanFalse;
      break;
  }
  return kAXErrorSuccess;
}

AXError AXUIElementGetAttributeValueCount(AXUIElementRef handle, CFStringRef attribute,
                                          CFIndex* count) {
  if (handle == nullptr || count == nullptr) return kAXErrorIllegalArgument;
  // Children are the one countable attribute; another name is an illegal argument even if the
  // element has it.
  if (NameOf(attribute) != "AXChildren") return kAXErrorIllegalArgument;
  *count = static_cast<CFIndex>(ElementOf(handle).children.size());
  return kAXErrorSuccess;
}

AXError AXUIElementCopyAttributeValues(AXUIElementRef handle, CFStringRef attribute, CFIndex index,
                                       CFIndex max_values, CFArrayRef* values) {
  if (handle == nullptr || values == nullptr || index < 0 || max_values < 0) {
    return kAXErrorIllegalArgument;
  }
  if (NameOf(attribute) != "AXChildren") return kAXErrorIllegalArgument;
  const Element& element = ElementOf(handle);
  // An index equal to the child count is accepted and gives an empty array, so a client reading in
  // pages can stop on an empty page.
  if (static_cast<size_t>(index) > element.children.size()) return kAXErrorIllegalArgument;
  *values = NewChildrenArray(element, static_cast<size_t>(index), static_cast<size_t>(max_values));
  return kAXErrorSuccess;
}

AXError AXUIElementSetAttributeValue(AXUIElementRef handle, CFStringRef attribute,
                                     CFTypeRef value) {
  if (handle == nullptr || value == nullptr) return kAXErrorIllegalArgument;
  Element& element = ElementOf(handle);
  std::string name = NameOf(attribute);
  switch (CFGetTypeID(value)) {
    case kAxValueTypeId: {
      if (name != "AXSelectedTextRange") return kAXErrorIllegalArgument;
      CFRange range = As<AXValueStandin>(value, kAxValueTypeId)->range;
      if (range.location < 0 || range.length < 0) return kAXErrorIllegalArgument;
      element.selection = standin::Selection{range.location, range.location + range.length};
      return kAXErrorSuccess;
    }
    case kStringTypeId:
      element.SetString(name, standin::ToUtf8(As<CFStringStandin>(value, kStringTypeId)->units));
      return kAXErrorSuccess;
    case kBooleanTypeId: {
      Element::Value stored;
      stored.kind = Element::Value::Kind::kBoolean;
      stored.boolean = As<CFBooleanStandin>(value, kBooleanTypeId)->value;
      element.attributes[name] = stored;
      return kAXErrorSuccess;
    }
    default: return kAXErrorIllegalArgument;
  }
}

AXError AXUIElementCopyActionNames(AXUIElementRef handle, CFArrayRef* names) {
  if (handle == nullptr || names == nullptr) return kAXErrorIllegalArgument;
  auto* array = new CFArrayStandin();
  for (const std::string& action : ElementOf(handle).actions) {
    CFStringStandin* name = standin::NewString(action);
    array->Append(name);
    CFRelease(name);
  }
  *names = array;
  return kAXErrorSuccess;
}

AXError AXUIElementPerformAction(AXUIElementRef handle, CFStringRef action) {
  if (handle == nullptr) return kAXErrorIllegalArgument;
  Element& element = ElementOf(handle);
  std::string name = NameOf(action);
  // An action has to be listed on the element to succeed. An unlisted one is not recorded, so
  // `performed` holds successful calls alone, repeats included.
  if (std::find(element.actions.begin(), element.actions.end(), name) == element.actions.end()) {
    return kAXErrorActionUnsupported;
  }
  element.performed.push_back(name);
  return kAXErrorSuccess;
}

AXValueRef AXValueCreate(AXValueType type, const void* value) {
  // Other value types give null. The range is copied, so the caller's variable may go away
  // afterwards.
  if (type != kAXValueCFRangeType || value == nullptr) return nullptr;
  return new AXValueStandin(*static_cast<const CFRange*>(value));
}

bool AXValueGetValue(AXValueRef value, AXValueType type, void* out) {
  // The type is checked before writing, because `out` must point to a CFRange and a caller asking
  // for another type may have passed something smaller.
  if (type != kAXValueCFRangeType) return false;
  *static_cast<CFRange*>(out) = As<AXValueStandin>(value, kAxValueTypeId)->range;
  return true;
}
