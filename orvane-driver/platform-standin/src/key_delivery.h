// How the desktop's applications react to posted key events.
#ifndef ORVANE_STANDIN_KEY_DELIVERY_H_
#define ORVANE_STANDIN_KEY_DELIVERY_H_

#include <cstdint>

namespace standin {

// Delivers a key-down to the focused element of the active application. A
// text element moves its caret or selection with the arrow keys (Shift
// extends; Command goes to the line's ends, or with up and down the text's;
// Option with up and down goes to the paragraph's ends), and Command-C copies
// a non-empty selection to the pasteboard. Other keys change nothing.
void DeliverKeyDown(uint16_t keycode, uint64_t flags);

}  // namespace standin

#endif  // ORVANE_STANDIN_KEY_DELIVERY_H_
