#pragma once

#include <string>

namespace halvex {

// Undoes the recognition engine's usual confusions in a chart's text where the chart's small
// vocabulary says what was meant. The engine's language model cannot be taught our words, and in
// the small UI fonts of a chart it regularly reads «0» as «O» inside a number, drops the point
// after a leading zero («01» for «0.1»), bends a unit word after an amount («pts» as «pis» or
// «pits», «points» as «paints»), reads a minus twice («-—2,060.00»), splits or swaps the month
// digit of a futures symbol («MNQHS5», «GCG§») and lower-cases letters whose two cases look alike
// («sOLusD», «NQz4»). Every repair needs the surrounding shape (digits around the letter, an
// amount before the word, a symbol's root before the month), so ordinary words stay as read.
namespace ChartTextConfusions {

std::string repaired(const std::string& line);

// The single repairs, in the order `repaired` applies them.
std::string zerosInNumbers(const std::string& line);
std::string pointsAfterLeadingZeros(const std::string& line);
std::string unitWordsAfterAmounts(const std::string& line);
std::string signsReadTwice(const std::string& line);
std::string futuresMonthDigits(const std::string& line);
std::string symbolLetterCase(const std::string& line);

}  // namespace ChartTextConfusions

}  // namespace halvex
