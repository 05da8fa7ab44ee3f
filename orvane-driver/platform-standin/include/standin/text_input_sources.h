// Stand-in for the platform's text input sources and Unicode key translation.
#ifndef ORVANE_STANDIN_TEXT_INPUT_SOURCES_H_
#define ORVANE_STANDIN_TEXT_INPUT_SOURCES_H_

#include "standin/core_foundation.h"

struct TISInputSourceStandin;
typedef TISInputSourceStandin* TISInputSourceRef;
// The layout bytes held by kTISPropertyUnicodeKeyLayoutData.
struct UCKeyboardLayout;

// Property key of an input source: its key layout (CFDataRef, borrowed).
extern const CFStringRef kTISPropertyUnicodeKeyLayoutData;

enum : UInt16 {
  kUCKeyActionDown = 0,
  kUCKeyActionUp = 1,
  kUCKeyActionAutoKey = 2,
  kUCKeyActionDisplay = 3
};
// Modifier key bits; UCKeyTranslate takes them shifted right by 8.
enum : UInt32 { shiftKey = 0x200, optionKey = 0x800 };
enum : OSStatus { noErr = 0, paramErr = -50 };

// Copies the keyboard input source in use now.
TISInputSourceRef TISCopyCurrentKeyboardInputSource();
// Borrowed property of the source, or null.
void* TISGetInputSourceProperty(TISInputSourceRef source, CFStringRef key);
// The physical keyboard type.
UInt8 LMGetKbdType();

// Translates `keycode` under `modifier_key_state` (shift 2, option 8) into at
// most `max_length` UTF-16 units. A dead key yields no units.
OSStatus UCKeyTranslate(const UCKeyboardLayout* layout, UInt16 keycode, UInt16 key_action,
                        UInt32 modifier_key_state, UInt32 keyboard_type, OptionBits options,
                        UInt32* dead_key_state, UniCharCount max_length,
                        UniCharCount* actual_length, UniChar* text);

#endif  // ORVANE_STANDIN_TEXT_INPUT_SOURCES_H_
