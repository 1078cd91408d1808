package util;

/** One historical tick. The bridge creates these without running a constructor. */
public class TickData {
    public Contract contract;
    public long dateTime;
    public double tickPrice;
    public double turover;
    public long volume;
    public int matchItems;
}
