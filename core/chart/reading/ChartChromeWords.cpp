/*
 * Returns one function-local static list, built on the first call and shared by every caller
 * after; each entry is upper case, so a text must be upper-cased before it can match.
 */
#include "core/chart/reading/ChartChromeWords.h"

namespace halvex {

const std::vector<std::string>& nonSymbolWords() {
    static const std::vector<std::string> words{
        "USD",    "US",      "EUR",   "GBP",    "JPY",    "CHF",     "AUD",   "CAD",    "DOM",        "ORDER",
        "ORDERS", "SYMBOL",  "LAST",  "CHG",    "VOL",    "VOLUME",  "BUY",   "SELL",   "BID",        "ASK",
        "MARKET", "LIMIT",   "STOP",  "UNITS",  "EXIT",   "EXITS",   "ALERT", "ALERTS", "REPLAY",     "PUBLISH",
        "TRADE",  "CRYPTO",  "INDICATORS", "OPEN", "HIGH", "LOW",    "CLOSE", "UTC",    "AM",         "PM",
        "NEW",    "ADD",     "ALL",   "MIN",    "MAX",    "AVG",     "PNL",   "TP",     "SL",         "WEALTHCHARTS"};
    return words;
}

}  // namespace halvex
