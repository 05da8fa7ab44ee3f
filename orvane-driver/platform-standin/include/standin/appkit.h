// Stand-in for the AppKit classes the plug-in messages, as plain functions
// named Class_selector (see foundation.h for the conventions).
#ifndef ORVANE_STANDIN_APPKIT_H_
#define ORVANE_STANDIN_APPKIT_H_

#include "standin/foundation.h"

struct NSWorkspace;
struct NSRunningApplication;
struct NSScreen;
struct NSPasteboard;
struct NSPasteboardItem;

typedef double CGFloat;
struct NSPoint {
  CGFloat x;
  CGFloat y;
};
struct NSSize {
  CGFloat width;
  CGFloat height;
};
struct NSRect {
  NSPoint origin;
  NSSize size;
};

typedef NSUInteger NSApplicationActivationOptions;
enum : NSApplicationActivationOptions { NSApplicationActivateIgnoringOtherApps = 2 };

NSWorkspace* NSWorkspace_sharedWorkspace();
// The application that receives key events, or nil.
NSRunningApplication* NSWorkspace_frontmostApplication(NSWorkspace* workspace);

// Nil when no application runs under `pid`.
NSRunningApplication* NSRunningApplication_runningApplicationWithProcessIdentifier(pid_t pid);
bool NSRunningApplication_isActive(NSRunningApplication* application);
pid_t NSRunningApplication_processIdentifier(NSRunningApplication* application);
// Nil for a process without a bundle.
NSURL* NSRunningApplication_bundleURL(NSRunningApplication* application);
bool NSRunningApplication_unhide(NSRunningApplication* application);
bool NSRunningApplication_activateWithOptions(NSRunningApplication* application,
                                              NSApplicationActivationOptions options);

// The pointer position in global coordinates, origin bottom left, y upwards.
NSPoint NSEvent_mouseLocation();

// Nil when there is no screen.
NSScreen* NSScreen_mainScreen();
NSArray* NSScreen_screens();
NSRect NSScreen_frame(NSScreen* screen);

extern NSString* const NSPasteboardTypeString;
NSPasteboard* NSPasteboard_generalPasteboard();
// Empties the pasteboard and announces the types that will be written.
NSInteger NSPasteboard_declareTypes_owner(NSPasteboard* pasteboard, NSArray* types, id owner);
NSArray* NSPasteboard_pasteboardItems(NSPasteboard* pasteboard);
// Writes the string into the pasteboard's first item, making one if needed.
bool NSPasteboard_setString_forType(NSPasteboard* pasteboard, NSString* string, NSString* type);
// Nil when the item holds no string.
NSString* NSPasteboardItem_stringForType(NSPasteboardItem* item, NSString* type);

#endif  // ORVANE_STANDIN_APPKIT_H_
