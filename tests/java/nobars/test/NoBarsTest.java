package test;

import static test.Event.Kind.CONNECTED;
import static test.Event.Kind.ERROR;
import static test.Event.Kind.TICK;

import util.BarData;
import util.Contract;
import util.JQumle;
import util.TickData;

/**
 * A util.JQumle without UpdateHistoricalBarData (see nobars/util/JQumle.java):
 * each bar message is reported once through error and its bars are dropped.
 *
 * Usage: NoBarsTest <qumle_sim_server>.
 */
public final class NoBarsTest {
    private static final String MISSING = "cannot find method UpdateHistoricalBarData";

    static final class Listener extends JQumle {
        final Events events = new Events();

        @Override
        public void error(long tickId, long code, String message) {
            events.add(Event.error(tickId, code, message));
        }

        @Override
        public void connected() {
            events.add(Event.connected());
        }

        @Override
        public void UpdateHistoricalTick(long tickerId, TickData tick, int sendFlag) {
            events.add(Event.tick(tickerId, tick, sendFlag));
        }
    }

    private NoBarsTest() {
    }

    public static void main(String[] args) throws Exception {
        try (SimServer server = SimServer.start(args[0])) {
            Listener l = new Listener();
            l.QumleInit(new BarData(), new Contract(), new TickData());
            Check.equal(1, l.QumleConnect("127.0.0.1", server.port), "QumleConnect");
            l.events.next(CONNECTED, "connected");
            Contract c = new Contract("cu", "FUT", "SHFE", "CNY");

            Check.run("a missing UpdateHistoricalBarData is reported once per message", () -> {
                int[] barCounts = {3, 1, 0};
                int tickerId = 10;
                for (int bars : barCounts) {
                    Check.equal(1, l.QumleReqHistoricalData(tickerId++, c, bars, 0, 0, 0, 0), "request");
                    Event e = l.events.next(ERROR, "the report for a message of " + bars + " bars");
                    Check.equal(0L, e.id(), "tickId");
                    Check.equal(0L, e.code(), "code");
                    Check.equal(MISSING, e.message(), "message");
                }
                // Were a message reported more than once, the extra report would come first.
                Check.equal(1, l.QumleReqHistoricalTickData(20, c, 1, 0, 0), "tick request");
                Event e = l.events.next("the tick of 20");
                Check.that(e.kind() == TICK && e.id() == 20, "the tick comes next, got " + e);
            });
            l.QumleDisconnect();
        }
        Check.exitWithVerdict();
    }
}
