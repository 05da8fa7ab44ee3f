// Stand-in for the object runtime's autorelease pools. Objects handed out
// autoreleased are released when the innermost pool is popped.
#ifndef ORVANE_STANDIN_OBJC_RUNTIME_H_
#define ORVANE_STANDIN_OBJC_RUNTIME_H_

// Opens a pool and returns its token.
void* objc_autoreleasePoolPush();
// Releases everything autoreleased since the matching push, and closes every
// pool opened after it.
void objc_autoreleasePoolPop(void* token);

#endif  // ORVANE_STANDIN_OBJC_RUNTIME_H_
