/*
 * Checks ChartTextConfusions::repaired against pairs of an engine reading and the text meant, one
 * test per family of confusion. Each table mixes lines that must change with look-alikes that must
 * stay as read, so a repair that loosens the surroundings it needs fails in the second half of a
 * table.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/chart/reading/ChartTextConfusions.h"

namespace halvex {
namespace {

// One reading, and the exact line repaired must return for it.
struct Case {
    const char* read;
    const char* expected;
};

// Runs every case through the whole chain rather than through a single repair, so the order of the
// repairs is exercised too; the streamed reading names the failing case.
void expectRepairs(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(ChartTextConfusions::repaired(c.read), c.expected) << c.read;
}

// Letter readings such as «O:2719.4» or «CO2» must stay, while «O1» becomes «0.1», which takes two
// repairs applied in turn.
TEST(ChartTextConfusions, ReadsLetterOAsZeroOnlyInsideNumbers) {
    expectRepairs({
        {"1 -O.25points x", "1 -0.25points x"},
        {"3 1O0.5O EUR", "3 100.50 EUR"},
        {"+1,2O5.00 USD", "+1,205.00 USD"},
        {"0.5O", "0.50"},
        {"O1 -9.82GBP", "0.1 -9.82GBP"},
        {"1 | 025 +12.50 USD", "1 | 0.25 +12.50 USD"},
        // letters stay letters
        {"Order placed", "Order placed"},
        {"O:2719.4 H:2720.0", "O:2719.4 H:2720.0"},
        {"O20885.50 H20893.75", "O20885.50 H20893.75"},
        {"CO2 10oz Co2", "CO2 10oz Co2"},
        {"09:30 01/12 1005 0.25", "09:30 01/12 1005 0.25"},
        {"EMA 20 close 20813.55", "EMA 20 close 20813.55"},
    });
}

TEST(ChartTextConfusions, RestoresUnitWordsAndSignsBentAroundAnAmount) {
    expectRepairs({
        {"1 -0.61pis x", "1 -0.61pts x"},
        {"2 -27.50pits xX", "2 -27.50pts xX"},
        {"1 772.00 poinis x", "1 772.00 points x"},
        {"10 | +0.40 paints", "10 | +0.40 points"},
        {"-889 tieks", "-889 ticks"},
        {"+12.5 pips", "+12.5 pips"},
        {"X -\u20142,060.00 USD", "X -2,060.00 USD"},
        {"x - -5.00 EUR", "x -5.00 EUR"},
        {"range 10 - 20, -- and \u2014", "range 10 - 20, -- and \u2014"},
        // not after an amount, not one confusion away, or a real word
        {"paints and pits", "paints and pits"},
        {"-0.61 pants", "-0.61 pants"},
        {"5 Min", "5 Min"},
        {"+0.40 pointsx", "+0.40 pointsx"},
    });
}

// The cases drop «S» before a digit, as in «MNQHS5», and keep it at the end of a word, as in
// «GCGS».
TEST(ChartTextConfusions, RestoresTheMonthAndDigitsOfFuturesSymbols) {
    expectRepairs({
        {"MNQHS5 - 30 - CME", "MNQH5 - 30 - CME"},
        {"/CLFS5 - 60 Min", "/CLF5 - 60 Min"},
        {"GCG\u00A7 -5-COMEX", "GCG5 -5-COMEX"},
        {"2 Q NQz4", "2 Q NQZ4"},
        {"2 Q ESzZ4", "2 Q ESZ4"},
        {"ESzX4", "ESZX4"},
        {"2 QNQi!", "2 QNQ1!"},
        // a bare «S» after a month letter can be a real ticker's last letter
        {"NVS GCGS", "NVS GCGS"},
        {"ES1! 15", "ES1! 15"},
    });
}

TEST(ChartTextConfusions, UpperCasesSymbolsReadWithLowerCaseLookAlikes) {
    expectRepairs({
        {"2 Q sOLusD", "2 Q SOLUSD"},
        {"ETHUsD", "ETHUSD"},
        // ordinary words, a single capital, and the close cross after a unit stay as read
        {"Solana / U.S. Dollar", "Solana / U.S. Dollar"},
        {"-383.00USDx", "-383.00USDx"},
        {"Vol Sim Account", "Vol Sim Account"},
    });
}

}  // namespace
}  // namespace halvex
