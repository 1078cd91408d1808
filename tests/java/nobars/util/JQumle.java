package util;

/**
 * A util.JQumle without UpdateHistoricalBarData, for the test of a program
 * that lacks it. The bridge looks methods up on the target object's class,
 * and the native methods bind only to a class named util.JQumle, so a
 * subclass of the full util.JQumle would always inherit the method. This
 * class is therefore a separate compilation of util.JQumle, in its own class
 * directory, loaded by its own JVM.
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

    public void UpdateHistoricalTick(long tickerId, TickData tick, int sendFlag) {
    }
}
