// What the browser build adds to the machine for its frontend: giving control back to the
// page. Only the browser build (emscripten, with Asyncify) has these.
#pragma once

namespace pc::browser {

// Lets the page's event loop run (its events, a repaint) and comes back as soon as it is the
// program's turn again: one round of the loop, not a timer.
void YieldToPage();

}  // namespace pc::browser
