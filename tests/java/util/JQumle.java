package util;

/**
 * The Java face of the historical-data library. The native methods drive the
 * library; the event methods are called on the library's network thread and
 * do nothing here: a program overrides those it needs.
 */
public class JQumle {
    static {
        System.loadLibrary("JQumle");
    }

    public native void QumleInit(BarData barPrototype, Contract contractPrototype, TickData tickPrototype);

    public native int QumleConnect(String host, int port);

    public native int QumleDisconnect();

    public native void QumleDestory();

    public native int QumleReqHistoricalData(int tickerId, Contract contract, int param1, int param2,
            int param3, int param4, int param5);

    public native int QumleReqHistoricalTickData(int tickerId, Contract contract, int param1, int param2,
            int param3);

    public void error(long tickId, long code, String message) {
    }

    public void connected() {
    }

    public void disconnected() {
    }

    public void UpdateHistoricalBarData(long tickerId, BarData bar, int sendFlag) {
    }

    public void UpdateHistoricalTick(long tickerId, TickData tick, int sendFlag) {
    }
}
