package test;

import util.BarData;
import util.TickData;

/** One call the bridge made on the Java object. */
record Event(Kind kind, long id, long code, String message, int sendFlag, BarData bar, TickData tick) {
    enum Kind {
        ERROR, CONNECTED, DISCONNECTED, BAR, TICK
    }

    static Event error(long tickId, long code, String message) {
        return new Event(Kind.ERROR, tickId, code, message, 0, null, null);
    }

    static Event connected() {
        return new Event(Kind.CONNECTED, 0, 0, null, 0, null, null);
    }

    static Event disconnected() {
        return new Event(Kind.DISCONNECTED, 0, 0, null, 0, null, null);
    }

    static Event bar(long tickerId, BarData bar, int sendFlag) {
        return new Event(Kind.BAR, tickerId, 0, null, sendFlag, bar, null);
    }

    static Event tick(long tickerId, TickData tick, int sendFlag) {
        return new Event(Kind.TICK, tickerId, 0, null, sendFlag, null, tick);
    }

    @Override
    public String toString() {
        return switch (kind) {
            case ERROR -> "error(" + id + ", " + code + ", " + message + ")";
            case BAR -> "bar(" + id + ", dateTime " + bar.dateTime + ", flag " + sendFlag + ")";
            case TICK -> "tick(" + id + ", dateTime " + tick.dateTime + ", flag " + sendFlag + ")";
            default -> kind.toString().toLowerCase();
        };
    }
}
