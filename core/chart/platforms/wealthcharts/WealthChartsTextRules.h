#pragma once

#include <string>

namespace halvex::wealthcharts {

// Whether a text is the WealthCharts watermark: its letters, upper-cased, contain "WEALTHCHARTS".
bool isWatermark(const std::string& text);

// Whether a text is a control of the order panel («Buy Mkt», «Flatten», «Cancel All», a lone
// «Qty»), which reads like a bracket or a quantity but is neither.
bool isOrderPanelControl(const std::string& text);

// Whether a text holds a P&L unit: a number followed by pt, pts, point(s) or USD, or a "$".
bool hasUnitToken(const std::string& text);

// Whether a text is an indicator's legend or value («EMA 20 close 5,012.25», «RSI (14) 55.2»)
// rather than a label: it never holds a unit, and it has a bracketed number, a number followed by a
// word, or a word followed by a decimal number.
bool isIndicatorLabel(const std::string& text);

}  // namespace halvex::wealthcharts
