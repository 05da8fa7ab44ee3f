// The current keyboard input source and Unicode key translation. The layout
// data is a table of fixed records: for each of the four modifier layers and
// each of the 128 key codes, one count byte and four UTF-16 units (little
// endian), after a four-byte tag.
#include "standin/text_input_sources.h"

#include <cstring>

#include "object.h"

using standin::As;

namespace {

constexpr char kLayoutTag[4] = {'K', 'L', 'T', '1'};
constexpr size_t kUnitsPerKey = 4;
// Comes to 9 bytes, so a full table takes 4 + 4 * 128 * 9 = 4612 bytes.
constexpr size_t kRecordSize = 1 + 2 * kUnitsPerKey;

// Layers are written in the order of `layout.keys`, and UCKeyTranslate finds them again by index,
// so the two must agree on that order.
std::vector<uint8_t> SerializeLayout(const standin::KeyboardLayout& layout) {
  std::vector<uint8_t> bytes(kLayoutTag, kLayoutTag + sizeof kLayoutTag);
  for (const auto& layer : layout.keys) {
    for (const std::u16string& produced : layer) {
      // Units beyond the fourth are dropped, and the count covers only those kept.
      size_t count = std::min(produced.size(), kUnitsPerKey);
      bytes.push_back(static_cast<uint8_t>(count));
      for (size_t i = 0; i < kUnitsPerKey; ++i) {
        // Unused places are filled with zeros so that all records have the same size, which the
        // offset calculation relies on.
        char16_t unit = i < count ? produced[i] : 0;
        // Low byte first: 0x20AC is stored as AC 20.
        bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
      }
    }
  }
  return bytes;
}

}  // namespace

// Serializes the layout when created, so later changes to the desktop's layout show only in a
// newly copied source.
struct TISInputSourceStandin : StandinObject {
  TISInputSourceStandin()
      : StandinObject(kInputSourceTypeId),
        layout_data(new CFDataStandin(SerializeLayout(standin::TheDesktop().layout))) {}
  ~TISInputSourceStandin() override { CFRelease(layout_data); }
  CFDataStandin* layout_data;
};

const CFStringRef kTISPropertyUnicodeKeyLayoutData = CFSTR("TISPropertyUnicodeKeyLayoutData");

TISInputSourceRef TISCopyCurrentKeyboardInputSource() { return new TISInputSourceStandin(); }

void* TISGetInputSourceProperty(TISInputSourceRef source, CFStringRef key) {
  auto* input_source = As<TISInputSourceStandin>(source, kInputSourceTypeId);
  if (!CFEqual(key, kTISPropertyUnicodeKeyLayoutData)) return nullptr;
  // The data is lent, not retained for the caller, so it must not be released and is gone once the
  // source is.
  return input_source->layout_data;
}

UInt8 LMGetKbdType() { return standin::TheDesktop().keyboard_type; }

// Expects the bytes of the serialized table, not a structure with fields. It keeps no state
// between calls: whatever the caller needs comes back through the pointers.
OSStatus UCKeyTranslate(const UCKeyboardLayout* layout, UInt16 keycode, UInt16 key_action,
                        UInt32 modifier_key_state, UInt32, OptionBits, UInt32* dead_key_state,
                        UniCharCount max_length, UniCharCount* actual_length, UniChar* text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(layout);
  if (bytes == nullptr || std::memcmp(bytes, kLayoutTag, sizeof kLayoutTag) != 0) return paramErr;
  if (keycode >= 128 || key_action > kUCKeyActionDisplay || dead_key_state == nullptr ||
      actual_length == nullptr) {
    return paramErr;
  }
  int layer;
  // The state holds the modifier bits shifted right by 8. Only these four exact values have a
  // layer, so any additional modifier bit gives paramErr.
  switch (modifier_key_state) {
    case 0: layer = standin::KeyboardLayout::kPlain; break;
    case shiftKey >> 8: layer = standin::KeyboardLayout::kShift; break;
    case optionKey >> 8: layer = standin::KeyboardLayout::kOption; break;
    case (shiftKey | optionKey) >> 8: layer = standin::KeyboardLayout::kShiftOption; break;
    default: return paramErr;
  }
  // Skips the tag and then whole records: key code 2 in layer 1 starts at 4 + (128 + 2) * 9 =
  // 1174.
  const uint8_t* record = bytes + sizeof kLayoutTag + (layer * 128 + keycode) * kRecordSize;
  // A key that produces nothing is reported as a dead key, with state 1 and length 0, and the call
  // still returns noErr.
  size_t count = record[0];
  *dead_key_state = count == 0 ? 1 : 0;
  *actual_length = 0;
  // Output stops at `max_length` without an error, and `*actual_length` counts the units written,
  // not those stored.
  for (size_t i = 0; i < count && i < max_length; ++i) {
    text[i] = static_cast<UniChar>(record[1 + 2 * i] | (record[2 + 2 * i] << 8));
    ++*actual_length;
  }
  return noErr;
}
