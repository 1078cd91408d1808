package util;

/** One historical bar. The bridge creates these without running a constructor. */
public class BarData {
    public Contract contract;
    public long dateTime;
    public double open;
    public double high;
    public double low;
    public double close;
    public double ystClose;
    public long volume;
    public long iTurover;
    public int matchItems;
}
