// The host time seam in a browser page, in place of pc/host_time.cpp. The page's clock is
// performance.now(); a wait gives control back to the page's event loop (Asyncify unwinds the
// program's stack and winds it up again when the wait is over), so the canvas is shown and keys
// arrive while the program sits in its retrace loop, and a waiting program costs no CPU.
#include <emscripten.h>

#include <cmath>
#include <cstdint>

#include "../host_time.h"
#include "browser.h"

// One round of the event loop: a message to ourselves runs after the events already queued,
// without the 4 ms floor that browsers put on chained timers.
EM_ASYNC_JS(void, zentar_yield_to_page, (), {
    if (!Module.zentarChannel) {
        Module.zentarChannel = new MessageChannel();
        Module.zentarWaiters = [];
        Module.zentarChannel.port1.onmessage = function() {
            var waiter = Module.zentarWaiters.shift();
            if (waiter) waiter();
        };
    }
    await new Promise(function(resolve) {
        Module.zentarWaiters.push(resolve);
        Module.zentarChannel.port2.postMessage(0);
    });
});

// A wait for input: a timer, or sooner the page's next event for the program (the page calls
// zentarPage.wake when it queues one).
EM_ASYNC_JS(void, zentar_idle, (double ms), {
    var page = Module.zentarPage;
    await new Promise(function(resolve) {
        var timer = 0;
        var done = function() {
            clearTimeout(timer);
            if (page && page.wake == done) page.wake = null;
            resolve();
        };
        timer = setTimeout(done, ms);
        if (page) page.wake = done;
    });
});

namespace pc {

int64_t HostNowNs() {
    // Milliseconds with a fraction; the browser may coarsen it (to 0.1 ms without cross-origin
    // isolation), which the clock's retrace latch absorbs.
    static double last_ms = 0;
    double now_ms = emscripten_get_now();
    if (now_ms < last_ms) now_ms = last_ms;  // never back
    last_ms = now_ms;
    return int64_t(now_ms * 1e6);
}

void HostSleepNs(int64_t ns) {
    if (ns <= 0) return;
    // A timer for whole milliseconds, rounded up: it fires a little late, never early. Waking
    // before the time would only have the program poll the clock until then, a core busy for
    // every millisecond of it (each reading of performance.now() is a call out of the program).
    emscripten_sleep(unsigned((ns + 999999) / 1000000));
}

// The timer never fires early: the clock sleeps right up to the moment it waits for and sees
// it at most a timer's lateness after it (the retrace latch reports a pulse it slept through).
int64_t HostWakeMarginNs() { return 0; }

void HostIdleNs(int64_t ns) {
    if (ns > 0) zentar_idle(double((ns + 999999) / 1000000));
}

// The page ends the wait at its input, so a long one holds nothing back; a quarter of a second
// keeps the retraces' report to the page (and a frame limit) from falling far behind, well
// short of the clock's long stall (64 frames).
int64_t HostIdleLimitNs() { return 250000000; }

namespace browser {

void YieldToPage() { zentar_yield_to_page(); }

}  // namespace browser
}  // namespace pc
