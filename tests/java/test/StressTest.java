package test;

import static test.Event.Kind.BAR;
import static test.Event.Kind.CONNECTED;
import static test.Event.Kind.DISCONNECTED;
import static test.Event.Kind.ERROR;

import java.io.File;
import java.lang.ref.WeakReference;
import java.net.URL;
import java.net.URLClassLoader;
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
 * connect made inside a callback, the native library unloaded with its class
 * loader, and the process ending while bars stream in.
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

    private static final int LOADER_ROUNDS = 30;
    private static final long GC_SECONDS = 20;
    // A worker of an unloaded library that still runs crashes the VM within this.
    private static final long AFTER_UNLOAD_MILLIS = 2000;

    private static final int BARS_PER_REPLY = 400;
    private static final int BARS_BEFORE_END = 2000;
    private static final String ENDING_MARK = "ending now";
    private static final String RAN_ON_MARK = "the end returned";
    // Ending takes well under a second; a worker that is waited for until its
    // join gives up takes 5 s more. The bound lies between, far from both.
    private static final long EXIT_BOUND_MILLIS = 3000;

    private StressTest() {
    }

    /** How a streaming child ends, and the exit status that gives. */
    private enum Ending {
        MAIN_RETURNS("main returns", 0),
        SYSTEM_EXIT("System.exit(0)", 0),
        DESTORY("QumleDestory", 1);

        final String how;
        final int exitStatus;

        Ending(String how, int exitStatus) {
            this.how = how;
            this.exitStatus = exitStatus;
        }
    }

    public static void main(String[] args) throws Exception {
        if (args.length < 2) {
            System.out.println("usage: StressTest <qumle_sim_server> <scenario>");
            System.exit(2);
        }
        String server = args[0];
        switch (args[1]) {
            case "connect-in-callback" -> connectInCallback(server);
            case "unload-with-loader" -> unloadWithLoader(server);
            case "exit-main-returns" -> exitWhileStreaming(server, Ending.MAIN_RETURNS);
            case "exit-system-exit" -> exitWhileStreaming(server, Ending.SYSTEM_EXIT);
            case "exit-destory" -> exitWhileStreaming(server, Ending.DESTORY);
            // exit-child <Ending> <whether the bar method stops returning>
            case "exit-child" -> streamThenEnd(server, Ending.valueOf(args[2]), Boolean.parseBoolean(args[3]));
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

    /**
     * util.JQumle loaded again and again in a class loader of its own, which
     * is then collected: the VM unloads the bridge with it each time, while no
     * handle was ever made. The process must go on unharmed, and the bridge
     * must work in the application's own class loader afterwards.
     */
    static void unloadWithLoader(String serverPath) throws Exception {
        URL[] classPath = classPathUrls();
        Check.run("util.JQumle loaded by " + LOADER_ROUNDS + " class loaders, each collected", () -> {
            for (int round = 0; round < LOADER_ROUNDS; round++) {
                WeakReference<ClassLoader> gone = loadBridgeInOwnLoader(classPath, round);
                Check.that(collect(gone), "class loader " + round + " was collected");
            }
        });
        Check.run("the process goes on after the unloads", () -> {
            // The last loader's library is unloaded once the VM has let its name go.
            Check.that(loadBridgeHere(), "the bridge loads in the application class loader");
            Thread.sleep(AFTER_UNLOAD_MILLIS);
        });
        Check.run("the bridge works in the application class loader", () -> {
            try (SimServer server = SimServer.start(serverPath)) {
                Recorder r = connect(server);
                expectBarSoon(r, 1);
                Check.equal(0, r.QumleDisconnect(), "QumleDisconnect");
                r.events.next(DISCONNECTED, "disconnected");
            }
        });
        Check.exitWithVerdict();
    }

    static URL[] classPathUrls() throws Exception {
        List<URL> urls = new ArrayList<>();
        for (String entry : System.getProperty("java.class.path").split(File.pathSeparator)) {
            urls.add(new File(entry).toURI().toURL());
        }
        return urls.toArray(new URL[0]);
    }

    /**
     * Initialises util.JQumle in a new loader that does not delegate it to
     * this one, which loads the bridge for that loader. The VM refuses the
     * load while an earlier loader's copy has not been unloaded yet; that is
     * waited out.
     */
    static WeakReference<ClassLoader> loadBridgeInOwnLoader(URL[] classPath, int round) throws Exception {
        long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(GC_SECONDS);
        while (true) {
            URLClassLoader loader = new URLClassLoader("bridge-" + round, classPath,
                    ClassLoader.getPlatformClassLoader());
            try {
                Class<?> bridge = Class.forName("util.JQumle", true, loader);
                Check.that(bridge.getClassLoader() == loader, "util.JQumle comes from its own loader");
                WeakReference<ClassLoader> ref = new WeakReference<>(loader);
                loader.close();
                return ref;
            } catch (ExceptionInInitializerError | UnsatisfiedLinkError e) {
                loader.close();
                Check.that(System.nanoTime() < deadline, "the bridge loads in loader " + round + ": " + e);
                System.gc();
                Thread.sleep(20);
            }
        }
    }

    /** Loads the bridge for this class's loader, once the VM has unloaded the copy of any other. */
    static boolean loadBridgeHere() throws InterruptedException {
        long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(GC_SECONDS);
        while (true) {
            try {
                System.loadLibrary("JQumle");
                return true;
            } catch (UnsatisfiedLinkError e) {
                if (System.nanoTime() >= deadline) {
                    System.out.println("still refused: " + e);
                    return false;
                }
                System.gc();
                Thread.sleep(20);
            }
        }
    }

    static boolean collect(WeakReference<?> ref) throws InterruptedException {
        long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(GC_SECONDS);
        while (ref.get() != null && System.nanoTime() < deadline) {
            System.gc();
            Thread.sleep(20);
        }
        return ref.get() == null;
    }

    /**
     * Runs children that stream bars and then end, one with the network
     * thread going in and out of the bar method, one with it held inside:
     * neither end may wait for the network thread.
     */
    static void exitWhileStreaming(String serverPath, Ending ending) throws Exception {
        for (boolean held : new boolean[] {false, true}) {
            String when = held ? " with the bar method not returning" : " while bars stream";
            Check.run("the process ends soon after " + ending.how + when, () -> {
                ChildJvm child = ChildJvm.run("test.StressTest", serverPath, "exit-child", ending.name(),
                        String.valueOf(held));
                long millis = child.millisFromLineToExit(ENDING_MARK);
                Check.that(millis >= 0, "the child streamed bars and reached its end");
                Check.that(!child.output.contains(RAN_ON_MARK), "nothing ran after the end");
                Check.equal(ending.exitStatus, child.exitStatus, "exit status");
                System.out.println("ended " + millis + " ms after " + ending.how);
                Check.that(millis < EXIT_BOUND_MILLIS, "ended within " + EXIT_BOUND_MILLIS + " ms, took " + millis);
            });
        }
        Check.exitWithVerdict();
    }

    /**
     * Streams bars without pause, each full reply asking for the next from
     * the bar method, and ends the process while they flow: the network
     * thread is inside a Java method or about to enter one. With hold, the
     * bar method at the end does not return.
     */
    static void streamThenEnd(String serverPath, Ending ending, boolean hold) throws Exception {
        // The server ends with this process, when its stdin closes.
        SimServer server = SimServer.start(serverPath);
        Recorder r = connect(server);
        CountDownLatch streaming = new CountDownLatch(BARS_BEFORE_END);
        CountDownLatch held = new CountDownLatch(1);
        r.hook = e -> {
            if (e.kind() != BAR) {
                return;
            }
            if (hold && streaming.getCount() == 0) {
                held.countDown();
                Thread.sleep(TimeUnit.MINUTES.toMillis(5));
            }
            streaming.countDown();
            if (e.bar().dateTime == BARS_PER_REPLY) {
                r.QumleReqHistoricalData(1, CONTRACT, BARS_PER_REPLY, 0, 0, 0, 0);
            }
        };
        Check.equal(1, r.QumleReqHistoricalData(1, CONTRACT, BARS_PER_REPLY, 0, 0, 0, 0), "request");
        Check.that(streaming.await(Events.WAIT_SECONDS, TimeUnit.SECONDS), "bars are streaming");
        if (hold) {
            Check.that(held.await(Events.WAIT_SECONDS, TimeUnit.SECONDS), "the bar method is held");
        }
        System.out.println(ENDING_MARK);
        System.out.flush();
        switch (ending) {
            case MAIN_RETURNS -> {
                return;
            }
            case SYSTEM_EXIT -> System.exit(0);
            case DESTORY -> r.QumleDestory();
        }
        System.out.println(RAN_ON_MARK);
    }
}
