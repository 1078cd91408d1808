package test;

import static test.Event.Kind.BAR;
import static test.Event.Kind.CONNECTED;
import static test.Event.Kind.DISCONNECTED;
import static test.Event.Kind.ERROR;

import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.ThreadLocalRandom;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.concurrent.atomic.AtomicLong;
import util.BarData;
import util.Contract;
import util.TickData;

/**
 * The bridge under the loads that once stopped it: connects racing with a
 * connect made inside a callback.
 *
 * Usage: StressTest <qumle_sim_server> <scenario>. Each scenario runs in a JVM
 * of its own, since the bridge keeps one handle per process.
 */
public final class StressTest {
    private static final String HOST = "127.0.0.1";
    private static final Contract CONTRACT = new Contract("cu2409", "FUT", "SHFE", "CNY");
    // The simulated server answers a bar request whose param1 is -1 with an error.
    private static final int ERROR_REPLY = -1;

    // No callback and no connect for this long means the threads are stuck.
    private static final long STALL_SECONDS = 10;
    private static final int CONNECTING_THREADS = 4;
    private static final int CONNECTS_PER_THREAD = 250;

    private StressTest() {
    }

    public static void main(String[] args) throws Exception {
        if (args.length != 2) {
            System.out.println("usage: StressTest <qumle_sim_server> <scenario>");
            System.exit(2);
        }
        String server = args[0];
        switch (args[1]) {
            case "connect-in-callback" -> connectInCallback(server);
            default -> {
                System.out.println("unknown scenario " + args[1]);
                System.exit(2);
            }
        }
    }

    // ---- helpers --------------------------------------------------------

    /** A recorder that ran QumleInit and QumleConnect and has seen the greeting. */
    static Recorder connect(SimServer server) throws Exception {
        Recorder r = new Recorder();
        r.QumleInit(new BarData(), new Contract(), new TickData());
        Check.equal(1, r.QumleConnect(HOST, server.port), "QumleConnect");
        r.events.next(CONNECTED, "connected");
        return r;
    }

    /**
     * Ends the VM when progress stands still for STALL_SECONDS: a deadlock
     * would otherwise hang the test until CTest kills it, with nothing said.
     * The VM is halted, since an orderly exit would wait for the stuck threads.
     */
    static void watchProgress(AtomicLong progress) {
        Thread watchdog = new Thread(() -> {
            long seen = progress.get();
            long since = System.nanoTime();
            while (true) {
                try {
                    Thread.sleep(100);
                } catch (InterruptedException e) {
                    return;
                }
                long now = progress.get();
                if (now != seen) {
                    seen = now;
                    since = System.nanoTime();
                } else if (System.nanoTime() - since > TimeUnit.SECONDS.toNanos(STALL_SECONDS)) {
                    System.out.println("FAILED no callback and no connect for " + STALL_SECONDS
                            + " s: deadlocked? The Java threads follow; jstack "
                            + ProcessHandle.current().pid() + " shows their native frames.");
                    for (Map.Entry<Thread, StackTraceElement[]> t : Thread.getAllStackTraces().entrySet()) {
                        System.out.println("\"" + t.getKey().getName() + "\" " + t.getKey().getState());
                        for (StackTraceElement frame : t.getValue()) {
                            System.out.println("    at " + frame);
                        }
                    }
                    System.out.flush();
                    Runtime.getRuntime().halt(1);
                }
            }
        }, "watchdog");
        watchdog.setDaemon(true);
        watchdog.start();
    }

    /** Waits for the bar of a one-bar request made now, past whatever else is still arriving. */
    static void expectBarSoon(Recorder r, int tickerId) throws Exception {
        Check.equal(1, r.QumleReqHistoricalData(tickerId, CONTRACT, 1, 0, 0, 0, 0), "request " + tickerId);
        for (Event e = r.events.next("bar " + tickerId);; e = r.events.next("bar " + tickerId)) {
            if (e.kind() == BAR && e.id() == tickerId) {
                return;
            }
        }
    }

    // ---- scenarios ------------------------------------------------------

    /**
     * Threads connect one handle over and over while its error callback
     * connects it as well: a connect in progress and the network thread inside
     * a callback must never wait for each other.
     */
    static void connectInCallback(String serverPath) throws Exception {
        try (SimServer server = SimServer.start(serverPath)) {
            Recorder r = connect(server);
            AtomicLong progress = new AtomicLong();
            AtomicInteger callbackConnects = new AtomicInteger();
            AtomicInteger threadConnects = new AtomicInteger();
            CountDownLatch stopped = new CountDownLatch(1);
            r.hook = e -> {
                progress.incrementAndGet();
                if (e.kind() == ERROR && stopped.getCount() > 0 && r.QumleConnect(HOST, server.port) == 1) {
                    callbackConnects.incrementAndGet();
                    progress.incrementAndGet();
                }
            };
            watchProgress(progress);

            Check.run("connects of several threads and of the error callback all return", () -> {
                List<Thread> threads = new ArrayList<>();
                for (int t = 0; t < CONNECTING_THREADS; t++) {
                    final int first = 1000 * (t + 1);
                    Thread thread = new Thread(() -> {
                        ThreadLocalRandom random = ThreadLocalRandom.current();
                        for (int i = 0; i < CONNECTS_PER_THREAD; i++) {
                            if (r.QumleConnect(HOST, server.port) == 1) {
                                threadConnects.incrementAndGet();
                            }
                            progress.incrementAndGet();
                            // Its error reply makes the network thread connect too.
                            r.QumleReqHistoricalData(first + i, CONTRACT, ERROR_REPLY, 0, 0, 0, 0);
                            try {
                                Thread.sleep(random.nextInt(3));
                            } catch (InterruptedException e) {
                                return;
                            }
                        }
                    }, "connector-" + t);
                    thread.start();
                    threads.add(thread);
                }
                for (Thread thread : threads) {
                    thread.join();
                }
                stopped.countDown();
                System.out.println(threadConnects.get() + " connects of the threads, " + callbackConnects.get()
                        + " of the error callback");
                Check.that(threadConnects.get() > 0, "the threads connected");
                Check.that(callbackConnects.get() > 0, "the error callback connected");
            });

            Check.run("the bridge still connects and delivers afterwards", () -> {
                r.events.clear();
                Check.equal(1, r.QumleConnect(HOST, server.port), "QumleConnect");
                Event e = r.events.next("connected");
                while (e.kind() == DISCONNECTED) {
                    e = r.events.next("connected");
                }
                Check.equal(CONNECTED, e.kind(), "kind of " + e);
                expectBarSoon(r, 1);
                Check.equal(1, r.QumleReqHistoricalData(2, CONTRACT, ERROR_REPLY, 0, 0, 0, 0), "request 2");
                Check.equal(2L, r.events.next(ERROR, "error of 2").id(), "tickId");
                Check.equal(0, r.QumleDisconnect(), "QumleDisconnect");
                r.events.next(DISCONNECTED, "disconnected");
            });
        }
        Check.exitWithVerdict();
    }
}
