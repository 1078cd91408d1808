package test;

import java.util.concurrent.BlockingQueue;
import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.TimeUnit;

/** The calls of the bridge in arrival order, waited for with generous timeouts. */
final class Events {
    static final long WAIT_SECONDS = 10;

    private final BlockingQueue<Event> queue = new LinkedBlockingQueue<>();

    void add(Event e) {
        queue.add(e);
    }

    Event next(String waitingFor) throws InterruptedException {
        Event e = queue.poll(WAIT_SECONDS, TimeUnit.SECONDS);
        if (e == null) {
            throw new AssertionError("timed out waiting for " + waitingFor);
        }
        return e;
    }

    Event next(Event.Kind kind, String waitingFor) throws InterruptedException {
        Event e = next(waitingFor);
        Check.equal(kind, e.kind(), "kind of the event awaited as " + waitingFor + " (" + e + ")");
        return e;
    }

    /** The next event within millis, or null. */
    Event poll(long millis) throws InterruptedException {
        return queue.poll(millis, TimeUnit.MILLISECONDS);
    }

    void expectNone(long millis, String why) throws InterruptedException {
        Event e = queue.poll(millis, TimeUnit.MILLISECONDS);
        Check.that(e == null, why + ", but got " + e);
    }

    /** Forgets what a failed case may have left behind. */
    void clear() throws InterruptedException {
        while (queue.poll(200, TimeUnit.MILLISECONDS) != null) {
            // keep draining until the line is quiet
        }
    }
}
