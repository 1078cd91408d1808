package test;

import static test.Event.Kind.BAR;
import static test.Event.Kind.CONNECTED;
import static test.Event.Kind.DISCONNECTED;
import static test.Event.Kind.ERROR;
import static test.Event.Kind.TICK;

import java.net.ServerSocket;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import util.BarData;
import util.Contract;
import util.TickData;

/**
 * The Java bridge driven through util.JQumle against the simulated
 * historical-data server, which echoes each request's contract in its replies:
 * what the bridge sent is read back from the records it delivers.
 *
 * Usage: BridgeTest <qumle_sim_server> <scenario>. Each scenario runs in a JVM
 * of its own, since the bridge keeps one handle per process.
 */
public final class BridgeTest {
    private static final String HOST = "127.0.0.1";
    // The server's error for p1 == -1, code 404 and "无此合约" as GBK bytes.
    private static final String NO_SUCH_CONTRACT = "\u65e0\u6b64\u5408\u7ea6";
    private static final String DESTORY_MARK = "calling QumleDestory";
    private static final String MAIN_RETURNS_MARK = "main returns";

    private BridgeTest() {
    }

    public static void main(String[] args) throws Exception {
        if (args.length != 2) {
            System.out.println("usage: BridgeTest <qumle_sim_server> <scenario>");
            System.exit(2);
        }
        String server = args[0];
        switch (args[1]) {
            case "requests" -> requests(server);
            case "records" -> records(server);
            case "connection" -> connection(server);
            case "targets" -> targets(server);
            case "prototypes" -> prototypes(server);
            case "destory" -> destory(server);
            case "destory-child" -> destoryChild(server);
            case "main-returns" -> mainReturns(server, "main-returns-child");
            case "main-returns-child" -> mainReturnsChild(server, false);
            case "main-returns-in-callback" -> mainReturns(server, "main-returns-in-callback-child");
            case "main-returns-in-callback-child" -> mainReturnsChild(server, true);
            default -> {
                System.out.println("unknown scenario " + args[1]);
                System.exit(2);
            }
        }
    }

    // ---- helpers --------------------------------------------------------

    static Contract contract(String symbol) {
        return new Contract(symbol, "FUT", "SHFE", "CNY");
    }

    /** A recorder that ran QumleInit and QumleConnect and has seen the greeting. */
    static Recorder connect(SimServer server) throws Exception {
        Recorder r = new Recorder();
        r.QumleInit(new BarData(), new Contract(), new TickData());
        Check.equal(1, r.QumleConnect(HOST, server.port), "QumleConnect");
        r.events.next(CONNECTED, "connected");
        return r;
    }

    static BarData oneBar(Recorder r, int tickerId, Contract c) throws Exception {
        Check.equal(1, r.QumleReqHistoricalData(tickerId, c, 1, 0, 0, 0, 0), "bar request " + tickerId);
        Event e = r.events.next(BAR, "bar of " + tickerId);
        Check.equal((long) tickerId, e.id(), "tickerId");
        return e.bar();
    }

    /** A one-bar request whose bar must be the very next event. */
    static void expectMarkerNext(Recorder r, int tickerId) throws Exception {
        Check.equal(1, r.QumleReqHistoricalData(tickerId, contract("MARK"), 1, 0, 0, 0, 0), "marker request");
        Event e = r.events.next("marker bar " + tickerId);
        Check.that(e.kind() == BAR && e.id() == tickerId, "the marker bar " + tickerId + " comes next, got " + e);
    }

    static void checkContract(Contract sent, Contract got) {
        Check.equal(0L, got.contractId, "contractId");
        Check.equal(sent.symbol, got.symbol, "symbol");
        Check.equal(sent.secType, got.secType, "secType");
        Check.equal(sent.exchange, got.exchange, "exchange");
        Check.equal(sent.currency, got.currency, "currency");
        Check.equal("", got.localSymbol, "localSymbol");
    }

    static void checkBar(Contract sent, int i, BarData b) {
        Check.equal(i + 1L, b.dateTime, "dateTime of bar " + i);
        Check.equal(10.5 + i, b.open, "open of bar " + i);
        Check.equal(11.5 + i, b.high, "high of bar " + i);
        Check.equal(9.5 + i, b.low, "low of bar " + i);
        Check.equal(10.0 + i, b.close, "close of bar " + i);
        Check.equal(9.0 + i, b.ystClose, "ystClose of bar " + i);
        Check.equal(1000L + i, b.volume, "volume of bar " + i);
        Check.equal(50000L + i, b.iTurover, "iTurover of bar " + i);
        Check.equal(i, b.matchItems, "matchItems of bar " + i);
        checkContract(sent, b.contract);
    }

    static void checkTick(Contract sent, int i, TickData t) {
        Check.equal(i + 1L, t.dateTime, "dateTime of tick " + i);
        Check.equal(20.25 + i, t.tickPrice, "tickPrice of tick " + i);
        Check.equal(100L + i, t.volume, "volume of tick " + i);
        Check.equal(2000.5 + i, t.turover, "turover of tick " + i);
        Check.equal(i, t.matchItems, "matchItems of tick " + i);
        checkContract(sent, t.contract);
    }

    static void disconnect(Recorder r) throws Exception {
        Check.equal(0, r.QumleDisconnect(), "QumleDisconnect");
        r.events.next(DISCONNECTED, "disconnected");
    }

    static void finish(Recorder r) {
        Check.run("QumleDisconnect at the end", () -> disconnect(r));
    }

    // ---- scenarios ------------------------------------------------------

    static void requests(String serverPath) throws Exception {
        try (SimServer server = SimServer.start(serverPath)) {
            Recorder early = new Recorder();
            Check.run("before QumleInit nothing reaches qumle", () -> {
                Check.equal(0, early.QumleReqHistoricalData(1, contract("cu"), 1, 0, 0, 0, 0), "bar request");
                Check.equal(0, early.QumleReqHistoricalTickData(1, contract("cu"), 1, 0, 0), "tick request");
                Check.equal(0, early.QumleConnect(HOST, server.port), "QumleConnect");
                Check.equal(-1, early.QumleDisconnect(), "QumleDisconnect");
            });
            Recorder r = connect(server);

            Check.run("refused contracts give 2 to 6 in field order and send nothing", () -> {
                Object[][] cases = {
                    {"no contract", null, 2},
                    {"symbol null", new Contract(null, "FUT", "SHFE", "CNY"), 3},
                    {"symbol empty", new Contract("", "FUT", "SHFE", "CNY"), 3},
                    {"symbol and currency empty", new Contract("", "FUT", "SHFE", ""), 3},
                    {"every text null", new Contract(), 3},
                    {"secType empty", new Contract("cu", "", "SHFE", "CNY"), 4},
                    {"secType null, exchange empty", new Contract("cu", null, "", "CNY"), 4},
                    {"exchange null", new Contract("cu", "FUT", null, "CNY"), 5},
                    {"exchange empty", new Contract("cu", "FUT", "", ""), 5},
                    {"currency empty", new Contract("cu", "FUT", "SHFE", ""), 6},
                    {"currency null", new Contract("cu", "FUT", "SHFE", null), 6},
                };
                int tickerId = 100;
                for (Object[] c : cases) {
                    Contract contract = (Contract) c[1];
                    Check.equal(c[2], r.QumleReqHistoricalData(tickerId++, contract, 1, 0, 0, 0, 0),
                            "bar request, " + c[0]);
                    Check.equal(c[2], r.QumleReqHistoricalTickData(tickerId++, contract, 1, 0, 0),
                            "tick request, " + c[0]);
                }
                r.events.expectNone(300, "a refused request calls nothing");
                expectMarkerNext(r, 199);
            });

            Check.run("contractId goes out as 0 whatever Java holds", () -> {
                Contract c = contract("cu2409");
                c.contractId = 12345;
                c.localSymbol = "not sent";
                checkContract(contract("cu2409"), oneBar(r, 200, c).contract);
            });

            Check.run("a 15-byte symbol is sent whole", () -> {
                Contract c = contract("ABCDEFGHIJKLMNO");
                checkContract(c, oneBar(r, 210, c).contract);
            });

            Check.run("texts longer than 15 UTF-8 bytes are cut to 15 bytes", () -> {
                Contract sent = new Contract("ABCDEFGHIJKLMNOPQRSTUVWXYZ", "SECTYPE-0123456789",
                        "EXCHANGE-0123456789", "CURRENCY-0123456789");
                Contract cut = new Contract("ABCDEFGHIJKLMNO", "SECTYPE-0123456", "EXCHANGE-012345",
                        "CURRENCY-012345");
                checkContract(cut, oneBar(r, 220, sent).contract);
                // Six three-byte characters: the cut keeps the first five whole.
                Contract chinese = contract("\u4e00\u4e8c\u4e09\u56db\u4e94\u516d");
                Check.equal("\u4e00\u4e8c\u4e09\u56db\u4e94", oneBar(r, 221, chinese).contract.symbol,
                        "an 18-byte Chinese symbol cut to 15 bytes");
                Check.equal(1, r.QumleReqHistoricalTickData(222, sent, 1, 0, 0), "tick request");
                checkContract(cut, r.events.next(TICK, "tick of 222").tick().contract);
            });

            Check.run("a UTF-8 Chinese symbol arrives as the same characters", () -> {
                Contract c = contract("\u94dc\u671f\u8d27");  // 铜期货
                checkContract(c, oneBar(r, 230, c).contract);
            });

            finish(r);
        }
        Check.exitWithVerdict();
    }

    static void records(String serverPath) throws Exception {
        try (SimServer server = SimServer.start(serverPath)) {
            Recorder r = connect(server);
            Contract c = contract("cu2409");

            Check.run("three bars make three calls in order with the same ids", () -> {
                Check.equal(1, r.QumleReqHistoricalData(300, c, 3, 7, 0, 0, 0), "request");
                for (int i = 0; i < 3; i++) {
                    Event e = r.events.next(BAR, "bar " + i);
                    Check.equal(300L, e.id(), "tickerId of bar " + i);
                    Check.equal(7, e.sendFlag(), "sendFlag of bar " + i);
                    checkBar(c, i, e.bar());
                }
                expectMarkerNext(r, 301);
            });

            Check.run("a message without bars or ticks makes no call", () -> {
                Check.equal(1, r.QumleReqHistoricalData(310, c, 0, 1, 0, 0, 0), "bar request");
                Check.equal(1, r.QumleReqHistoricalTickData(311, c, 0, 1, 0), "tick request");
                r.events.expectNone(300, "an empty message calls nothing");
                expectMarkerNext(r, 312);
            });

            Check.run("tickerId -1 arrives as -1L", () -> {
                Check.equal(1, r.QumleReqHistoricalData(-1, c, 1, 0, 0, 0, 0), "bar request");
                Check.equal(-1L, r.events.next(BAR, "bar").id(), "tickerId of the bar");
                Check.equal(1, r.QumleReqHistoricalTickData(-1, c, 1, 0, 0), "tick request");
                Check.equal(-1L, r.events.next(TICK, "tick").id(), "tickerId of the tick");
            });

            Check.run("ticks make one call each with their fields", () -> {
                Check.equal(1, r.QumleReqHistoricalTickData(320, c, 2, 9, 0), "request");
                for (int i = 0; i < 2; i++) {
                    Event e = r.events.next(TICK, "tick " + i);
                    Check.equal(320L, e.id(), "tickerId of tick " + i);
                    Check.equal(9, e.sendFlag(), "sendFlag of tick " + i);
                    checkTick(c, i, e.tick());
                }
                expectMarkerNext(r, 321);
            });

            Check.run("a GBK error text arrives as the same characters", () -> {
                Check.equal(1, r.QumleReqHistoricalData(330, c, -1, 0, 0, 0, 0), "bar request");
                Event e = r.events.next(ERROR, "error of 330");
                Check.equal(330L, e.id(), "tickId");
                Check.equal(404L, e.code(), "code");
                Check.equal(NO_SUCH_CONTRACT, e.message(), "message");
                Check.equal(1, r.QumleReqHistoricalTickData(331, c, -1, 0, 0), "tick request");
                Check.equal(NO_SUCH_CONTRACT, r.events.next(ERROR, "error of 331").message(), "message");
            });

            Check.run("a Java method that throws does not stop the next record", () -> {
                r.throwFromRecords = true;
                try {
                    Check.equal(1, r.QumleReqHistoricalData(340, c, 3, 0, 0, 0, 0), "bar request");
                    for (int i = 0; i < 3; i++) {
                        checkBar(c, i, r.events.next(BAR, "bar " + i + " of 340").bar());
                    }
                    Check.equal(1, r.QumleReqHistoricalTickData(341, c, 2, 0, 0), "tick request");
                    for (int i = 0; i < 2; i++) {
                        checkTick(c, i, r.events.next(TICK, "tick " + i + " of 341").tick());
                    }
                } finally {
                    r.throwFromRecords = false;
                }
                expectMarkerNext(r, 342);
            });

            // 400 bars of this contract, 108 bytes each on the wire, nearly fill
            // qumle's receive queue: the largest message it can take whole.
            Check.run("a message of 400 bars arrives whole and in order", () -> {
                Check.equal(1, r.QumleReqHistoricalData(350, c, 400, 3, 0, 0, 0), "request");
                for (int i = 0; i < 400; i++) {
                    Event e = r.events.next(BAR, "bar " + i + " of 400");
                    Check.equal(350L, e.id(), "tickerId");
                    checkBar(c, i, e.bar());
                }
                expectMarkerNext(r, 351);
            });

            finish(r);
        }
        Check.exitWithVerdict();
    }

    static void connection(String serverPath) throws Exception {
        try (SimServer server = SimServer.start(serverPath)) {
            Recorder r = connect(server);

            Check.run("QumleDisconnect twice gives 0 then -1", () -> {
                Check.equal(0, r.QumleDisconnect(), "first QumleDisconnect");
                Check.equal(-1, r.QumleDisconnect(), "second QumleDisconnect");
                r.events.next(DISCONNECTED, "disconnected");
                r.events.expectNone(300, "one disconnected for one connection");
            });

            Check.run("a new connection after a disconnect delivers again", () -> {
                Check.equal(1, r.QumleConnect(HOST, server.port), "QumleConnect");
                r.events.next(CONNECTED, "connected");
                expectMarkerNext(r, 400);
            });

            Check.run("a message of unknown code ends the connection", () -> {
                Check.equal(1, r.QumleReqHistoricalData(410, contract("cu"), -2, 0, 0, 0, 0), "request");
                r.events.next(DISCONNECTED, "disconnected");
                Check.equal(-1, r.QumleDisconnect(), "QumleDisconnect after the loss");
                Check.equal(1, r.QumleConnect(HOST, server.port), "QumleConnect");
                r.events.next(CONNECTED, "connected");
                expectMarkerNext(r, 411);
            });

            Check.run("the server closing ends the connection", () -> {
                Check.equal(1, r.QumleReqHistoricalTickData(420, contract("cu"), -3, 0, 0), "request");
                r.events.next(DISCONNECTED, "disconnected");
                Check.equal(1, r.QumleConnect(HOST, server.port), "QumleConnect");
                r.events.next(CONNECTED, "connected");
                expectMarkerNext(r, 421);
            });

            Check.run("a refused connection gives 0", () -> {
                disconnect(r);
                int closedPort;
                try (ServerSocket s = new ServerSocket(0, 1, java.net.InetAddress.getByName(HOST))) {
                    closedPort = s.getLocalPort();
                }
                Check.equal(0, r.QumleConnect(HOST, closedPort), "QumleConnect to a closed port");
                r.events.expectNone(300, "a failed connect raises nothing");
            });
        }
        Check.exitWithVerdict();
    }

    static void targets(String serverPath) throws Exception {
        try (SimServer server = SimServer.start(serverPath)) {
            Recorder a = connect(server);
            Recorder b = new Recorder();
            Contract c = contract("cu");

            Check.run("events go to the object of the latest native call", () -> {
                oneBar(b, 500, c);
                a.events.expectNone(300, "the earlier target hears nothing");
                oneBar(a, 501, c);
                b.events.expectNone(300, "the replaced target hears nothing");
                // QumleDisconnect leaves the target as it is.
                Check.equal(0, b.QumleDisconnect(), "QumleDisconnect");
                a.events.next(DISCONNECTED, "disconnected");
                Check.equal(1, b.QumleConnect(HOST, server.port), "QumleConnect");
                b.events.next(CONNECTED, "connected");
                a.events.expectNone(300, "connected reaches the connecting object only");
            });

            Check.run("a Java method may call the native methods", () -> {
                b.hook = e -> {
                    if (e.id() == 510) {
                        Check.equal(1, b.QumleReqHistoricalTickData(511, c, 1, 0, 0), "nested request");
                    }
                };
                try {
                    oneBar(b, 510, c);
                    Check.equal(511L, b.events.next(TICK, "tick of the nested request").id(), "tickerId");
                } finally {
                    b.hook = null;
                }
            });

            Check.run("replacing the target while records flow loses none", () -> {
                final int requests = 200;
                for (int i = 0; i < requests; i++) {
                    Recorder caller = i % 2 == 0 ? a : b;
                    Check.equal(1, caller.QumleReqHistoricalData(600 + i, c, 2, 0, 0, 0, 0), "request " + i);
                }
                int bars = 0;
                long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(Events.WAIT_SECONDS * 3);
                while (bars < 2 * requests && System.nanoTime() < deadline) {
                    for (Recorder r : new Recorder[] {a, b}) {
                        Event e = r.events.poll(10);
                        if (e != null) {
                            Check.equal(BAR, e.kind(), "kind of " + e);
                            bars++;
                        }
                    }
                }
                Check.equal(2 * requests, bars, "bars delivered to either object");
                expectMarkerNext(b, 999);
            });

            finish(b);
        }
        Check.exitWithVerdict();
    }

    /** Records of a class whose QumleInit prototype was null are skipped, each with a report. */
    static void prototypes(String serverPath) throws Exception {
        try (SimServer server = SimServer.start(serverPath)) {
            Contract c = contract("cu");
            Object[][] cases = {
                // bar, contract and tick prototypes; the reports for two bars and one tick
                {new BarData(), null, new TickData(), "cannot find class Contract", "cannot find class Contract"},
                {null, new Contract(), null, "cannot find class BarData", "cannot find class TickData"},
            };
            int nextTickerId = 700;
            for (Object[] p : cases) {
                final int tickerId = nextTickerId;
                nextTickerId += 10;
                Check.run("missing prototypes: " + p[3] + ", " + p[4], () -> {
                    // Each QumleInit makes a new handle; the previous one was disconnected.
                    Recorder r = new Recorder();
                    r.QumleInit((BarData) p[0], (Contract) p[1], (TickData) p[2]);
                    Check.equal(1, r.QumleConnect(HOST, server.port), "QumleConnect");
                    r.events.next(CONNECTED, "connected");
                    Check.equal(1, r.QumleReqHistoricalData(tickerId, c, 2, 0, 0, 0, 0), "bar request");
                    Check.equal(1, r.QumleReqHistoricalTickData(tickerId + 1, c, 1, 0, 0), "tick request");
                    for (String expected : new String[] {(String) p[3], (String) p[3], (String) p[4]}) {
                        Event e = r.events.next(ERROR, expected);
                        Check.equal(0L, e.id(), "tickId");
                        Check.equal(0L, e.code(), "code");
                        Check.equal(expected, e.message(), "message");
                    }
                    r.events.expectNone(300, "one report per skipped record");
                    disconnect(r);
                });
            }
        }
        Check.exitWithVerdict();
    }

    static void destory(String serverPath) throws Exception {
        Check.run("QumleDestory ends the process with exit status 1", () -> {
            ChildJvm child = ChildJvm.run("test.BridgeTest", serverPath, "destory-child");
            Check.that(child.output.contains(DESTORY_MARK), "the child reached QumleDestory");
            Check.that(!child.output.contains("QumleDestory returned"), "QumleDestory does not return");
            Check.equal(1, child.exitStatus, "exit status");
        });
        Check.exitWithVerdict();
    }

    static void destoryChild(String serverPath) throws Exception {
        // The server ends with this process, when its stdin closes.
        SimServer server = SimServer.start(serverPath);
        Recorder r = connect(server);
        oneBar(r, 1, contract("cu"));
        System.out.println(DESTORY_MARK);
        System.out.flush();
        r.QumleDestory();
        System.out.println("QumleDestory returned");
    }

    static void mainReturns(String serverPath, String childScenario) throws Exception {
        Check.run("the VM ends after main returns (" + childScenario + ")", () -> {
            ChildJvm child = ChildJvm.run("test.BridgeTest", serverPath, childScenario);
            Check.that(child.output.contains(MAIN_RETURNS_MARK), "the child's main ran to its end");
            Check.equal(0, child.exitStatus, "exit status");
        });
        Check.exitWithVerdict();
    }

    /**
     * Returns from main with the network thread attached, and connected. With
     * insideCallback the network thread is inside a Java method at that moment.
     */
    static void mainReturnsChild(String serverPath, boolean insideCallback) throws Exception {
        SimServer server = SimServer.start(serverPath);
        Recorder r = connect(server);
        if (insideCallback) {
            CountDownLatch entered = new CountDownLatch(1);
            r.hook = e -> {
                entered.countDown();
                Thread.sleep(TimeUnit.MINUTES.toMillis(5));
            };
            Check.equal(1, r.QumleReqHistoricalData(1, contract("cu"), 1, 0, 0, 0, 0), "request");
            Check.that(entered.await(Events.WAIT_SECONDS, TimeUnit.SECONDS), "the bar method was entered");
        } else {
            oneBar(r, 1, contract("cu"));
        }
        System.out.println(MAIN_RETURNS_MARK);
    }
}
