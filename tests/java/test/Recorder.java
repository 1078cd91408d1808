package test;

import util.BarData;
import util.JQumle;
import util.TickData;

/** A util.JQumle that records every call of the bridge; the bridge finds the overrides on this class. */
class Recorder extends JQumle {
    /** Runs on the network thread after an event has been recorded. */
    interface RecordHook {
        void after(Event e) throws Exception;
    }

    final Events events = new Events();
    volatile boolean throwFromRecords;
    volatile RecordHook hook;

    @Override
    public void error(long tickId, long code, String message) {
        notice(Event.error(tickId, code, message));
    }

    @Override
    public void connected() {
        notice(Event.connected());
    }

    @Override
    public void disconnected() {
        notice(Event.disconnected());
    }

    @Override
    public void UpdateHistoricalBarData(long tickerId, BarData bar, int sendFlag) {
        record(Event.bar(tickerId, bar, sendFlag));
    }

    @Override
    public void UpdateHistoricalTick(long tickerId, TickData tick, int sendFlag) {
        record(Event.tick(tickerId, tick, sendFlag));
    }

    private void record(Event e) {
        notice(e);
        if (throwFromRecords) {
            throw new IllegalStateException("thrown on purpose by the test");
        }
    }

    private void notice(Event e) {
        events.add(e);
        RecordHook h = hook;
        if (h != null) {
            try {
                h.after(e);
            } catch (Exception ex) {
                throw new IllegalStateException(ex);
            }
        }
    }
}
