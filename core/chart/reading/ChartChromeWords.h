#pragma once

#include <string>
#include <vector>

namespace halvex {

// Words that look like tickers but are chart chrome, currencies or order widgets, on either
// platform.
const std::vector<std::string>& nonSymbolWords();

}  // namespace halvex
