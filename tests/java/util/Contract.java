package util;

/** One instrument, as the bridge reads it for a request and fills it in a record. */
public class Contract {
    public long contractId;
    public String symbol;
    public String secType;
    public String exchange;
    public String currency;
    public String localSymbol;

    public Contract() {
    }

    public Contract(String symbol, String secType, String exchange, String currency) {
        this.symbol = symbol;
        this.secType = secType;
        this.exchange = exchange;
        this.currency = currency;
    }
}
